#pragma once
// Helpers for tests against the framekit5 stand-in: its control functions, paths in the runtime
// tree, and files that a test writes.

#include "framekit/FramekitBinding.h"
#include "framekit5/fk5sim.h"
#include "platform/RuntimeRoot.h"
#include "support/FailureText.h"
#include "support/RuntimeLibrary.h"
#include "support/TestOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace framekit_test {

using test_support::failureText;

using test_support::pathBelow;
using test_support::runtimePath;

/// The runtime tree whose framekit5 lacks Fk_getParameterPropertyEx, beside the runtime root.
inline std::string partialRuntimeRoot()
{
    const char* root = getRuntimeRoot();
    return root != nullptr ? std::string(root) + "-partial" : std::string();
}

/// The stand-in's control functions, in the framekit5 of `root` (null: the runtime root), the
/// same library that the binding loads from there.
class StandInControl {
public:
    explicit StandInControl(const char* root = nullptr) : library_(openRuntimeLibrary("framekit5", root)) { }

    std::int32_t deliver(FkGrabber* grabber, std::uint32_t dma, std::int32_t count)
    {
        return function<decltype(&fk5sim_deliverPictures)>("fk5sim_deliverPictures")(grabber, dma, count);
    }
    /// Lets `passing` calls of the entry point pass, then fails `count` calls with `code`.
    std::int32_t failNextCalls(const char* entryPoint, std::int32_t code, std::int32_t passing, std::int32_t count)
    {
        return function<decltype(&fk5sim_failNextCalls)>("fk5sim_failNextCalls")(entryPoint, code, passing, count);
    }
    /// The latch: holds the next call of the entry point until releaseHeldCall.
    std::int32_t holdNextCall(const char* entryPoint)
    {
        return function<decltype(&fk5sim_holdNextCall)>("fk5sim_holdNextCall")(entryPoint);
    }
    /// 0 once a call is held, 1 when none came within `timeoutMs`.
    std::int32_t awaitHeldCall(std::int32_t timeoutMs)
    {
        return function<decltype(&fk5sim_awaitHeldCall)>("fk5sim_awaitHeldCall")(timeoutMs);
    }
    void releaseHeldCall() { function<decltype(&fk5sim_releaseHeldCall)>("fk5sim_releaseHeldCall")(); }
    void setFreeRun(bool enabled) { function<decltype(&fk5sim_setFreeRun)>("fk5sim_setFreeRun")(enabled ? 1 : 0); }
    std::int64_t counter(std::int32_t counter, FkGrabber* grabber = nullptr, std::uint32_t dma = 0)
    {
        return function<decltype(&fk5sim_getCounter)>("fk5sim_getCounter")(counter, grabber, dma);
    }

private:
    template <typename Function> Function function(const char* name)
    {
        if (library_ == nullptr) {
            ADD_FAILURE() << "framekit5 does not open";
            return nullptr;
        }
        auto address = reinterpret_cast<Function>(getLibrarySymbol(library_->handle(), name));
        EXPECT_NE(address, nullptr) << name;
        return address;
    }

    std::unique_ptr<SharedLibrary> library_;
};

/// The text of a dsg applet of one process with `dmaCount` DMA channels (ids 0, 1, ...) of the
/// given geometry and pixel format that deliver pictures only on request.
inline std::string appletText(int dmaCount, int width, int height, int format)
{
    std::string text = "framekit5 applet 1\nname = TestApplet\n\n[process 0]\ndma =";
    for (int dma = 0; dma < dmaCount; ++dma)
        text.append(" ").append(std::to_string(dma));
    text += "\ncamera-ports = 0\n";
    for (int dma = 0; dma < dmaCount; ++dma)
        text += "\n[dma " + std::to_string(dma) + "]\nwidth = " + std::to_string(width)
            + "\nheight = " + std::to_string(height) + "\nformat = " + std::to_string(format) + "\nframe-rate = 0\n";
    return text;
}

/// A file with the given text in the running test's output directory (numbered, so that a test
/// can make several of one name), removed with the object. A file that cannot be written fails
/// the test at once rather than later as an applet or inventory that does not open.
class TemporaryFile {
public:
    TemporaryFile(const std::string& name, const std::string& text)
        : path_(
            test_support::testFilePath(std::to_string(counter()++) + "-" + std::filesystem::path(name).stem().string(),
                std::filesystem::path(name).extension().string()))
    {
        std::ofstream file(path_, std::ios::binary | std::ios::trunc);
        file << text;
        if (!file.flush())
            throw std::runtime_error("cannot write the test file " + path_.string());
    }
    ~TemporaryFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    std::string path() const { return path_.string(); }

private:
    static std::atomic<int>& counter()
    {
        static std::atomic<int> next{0};
        return next;
    }

    std::filesystem::path path_;
};

} // namespace framekit_test
