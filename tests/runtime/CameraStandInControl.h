#pragma once
// The control functions of the camera-library stand-ins, looked up by name in the libraries of
// the runtime tree (the same ones that a program links), and files of test inventories.

#include "netcamkit/ncksim.h"
#include "platform/RuntimeRoot.h"
#include "quor_genicam/qgcsim.h"
#include "support/Environment.h"
#include "support/TestOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace camera_standin_test {

/// The exported functions of one library of the runtime tree, by name.
class ControlFunctions {
public:
    explicit ControlFunctions(const char* library) : library_(openRuntimeLibrary(library, nullptr))
    {
        EXPECT_NE(library_, nullptr) << library << " does not open";
    }

    template <typename Function> Function get(const char* name) const
    {
        auto address
            = library_ != nullptr ? reinterpret_cast<Function>(getLibrarySymbol(library_->handle(), name)) : nullptr;
        if (address == nullptr)
            throw std::runtime_error(std::string("no control function ") + name);
        return address;
    }

    /// The whole journal of a library, through its get-journal function.
    template <typename Function> std::string journal(const char* name) const
    {
        const auto copy = get<Function>(name);
        std::string text(copy(nullptr, 0) + 1, '\0');
        text.resize(copy(text.data(), text.size()));
        return text;
    }

private:
    std::unique_ptr<SharedLibrary> library_;
};

class NetcamkitControl {
public:
    std::int32_t failNextCalls(const char* function, std::int32_t code, std::int32_t count) const
    {
        return functions_.get<decltype(&ncksim_failNextCalls)>("ncksim_failNextCalls")(function, code, count);
    }
    std::string journal() const { return functions_.journal<decltype(&ncksim_getJournal)>("ncksim_getJournal"); }
    void clearJournal() const { functions_.get<decltype(&ncksim_clearJournal)>("ncksim_clearJournal")(); }
    std::int32_t actionSetting(
        std::uint32_t board, std::uint32_t port, std::int32_t position, const char* name, std::uint32_t& value) const
    {
        return functions_.get<decltype(&ncksim_getActionSetting)>("ncksim_getActionSetting")(
            board, port, position, name, &value);
    }
    /// The ACTION commands that the board sent, in order.
    std::vector<NcksimActionCommand> actionCommands(std::uint32_t board) const
    {
        const auto count = functions_.get<decltype(&ncksim_getActionCommandCount)>("ncksim_getActionCommandCount");
        const auto command = functions_.get<decltype(&ncksim_getActionCommand)>("ncksim_getActionCommand");
        std::vector<NcksimActionCommand> commands(static_cast<std::size_t>(std::max(count(board), 0)));
        for (std::size_t n = 0; n < commands.size(); ++n)
            EXPECT_EQ(command(board, static_cast<std::int32_t>(n), &commands[n]), EthOk);
        return commands;
    }
    std::int64_t counter(
        std::int32_t counter, std::uint32_t board = 0, std::uint32_t port = 0, std::int32_t position = 0) const
    {
        return functions_.get<decltype(&ncksim_getCounter)>("ncksim_getCounter")(counter, board, port, position);
    }
    std::int32_t holdNextCall(const char* function) const
    {
        return functions_.get<decltype(&ncksim_holdNextCall)>("ncksim_holdNextCall")(function);
    }
    std::int32_t awaitHeldCall(std::int32_t timeoutMs) const
    {
        return functions_.get<decltype(&ncksim_awaitHeldCall)>("ncksim_awaitHeldCall")(timeoutMs);
    }
    void releaseHeldCall() const { functions_.get<decltype(&ncksim_releaseHeldCall)>("ncksim_releaseHeldCall")(); }

private:
    ControlFunctions functions_{"netcamkit"};
};

class QuorGenicamControl {
public:
    std::int32_t failNextCalls(const char* function, std::int32_t code, std::int32_t count) const
    {
        return functions_.get<decltype(&qgcsim_failNextCalls)>("qgcsim_failNextCalls")(function, code, count);
    }
    std::int32_t setInfoFault(std::uint32_t board, std::uint32_t port, std::int32_t fault) const
    {
        return functions_.get<decltype(&qgcsim_setInfoFault)>("qgcsim_setInfoFault")(board, port, fault);
    }
    std::string journal() const { return functions_.journal<decltype(&qgcsim_getJournal)>("qgcsim_getJournal"); }
    void clearJournal() const { functions_.get<decltype(&qgcsim_clearJournal)>("qgcsim_clearJournal")(); }
    std::int32_t holdNextCall(const char* function) const
    {
        return functions_.get<decltype(&qgcsim_holdNextCall)>("qgcsim_holdNextCall")(function);
    }
    std::int32_t awaitHeldCall(std::int32_t timeoutMs) const
    {
        return functions_.get<decltype(&qgcsim_awaitHeldCall)>("qgcsim_awaitHeldCall")(timeoutMs);
    }
    void releaseHeldCall() const { functions_.get<decltype(&qgcsim_releaseHeldCall)>("qgcsim_releaseHeldCall")(); }

private:
    ControlFunctions functions_{"quor_genicam"};
};

/// An inventory file of a test, named by FK5SIM_INVENTORY while the object lives; make it before
/// the first call of a stand-in. It lies in the test program's output directory of the build
/// tree, named after the running test, so that no two tests, builds or runs share it.
class TestInventory {
public:
    explicit TestInventory(const std::string& json)
        : path_(test_support::testFilePath("camsim", ".json")), environment_("FK5SIM_INVENTORY", path_.string())
    {
        std::ofstream file(path_, std::ios::binary | std::ios::trunc);
        file << json;
        file.close();
        if (!file)
            throw std::runtime_error("cannot write the test inventory " + path_.string());
    }
    ~TestInventory()
    {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TestInventory(const TestInventory&) = delete;
    TestInventory& operator=(const TestInventory&) = delete;

private:
    std::filesystem::path path_;
    test_support::ScopedEnvironment environment_;
};

} // namespace camera_standin_test
