// Boards, applets and parameters of the framekit5 stand-in through the binding.
#include "StandInSupport.h"
#include "framekit/FramekitBinding.h"
#include "platform/SharedLibrary.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace framekit_test;
using test_support::ScopedEnvironment;

namespace {

// A null grabber asks for the error that belongs to no handle, which is where the tests look after
// an open has returned null. A null description becomes "(null)", because building a std::string
// from a null pointer is undefined.
std::string lastError(FkGrabber* grabber)
{
    const char* text = fk::Fk_getLastErrorDescription(grabber);
    return text != nullptr ? text : "(null)";
}

// Folds value and error code into one number, so that a single EXPECT_EQ can check either outcome.
// A failed read returns the code rather than whatever is left in `value`.
std::int32_t intParameter(FkGrabber* grabber, std::int32_t id, std::uint32_t index, std::int32_t in = 0)
{
    std::int32_t value = in;
    const std::int32_t result = fk::Fk_getParameterWithType(grabber, id, &value, index, FkTypeInt32);
    return result == 0 ? value : result;
}

// The variable works in both directions: the call reads the position from it and overwrites it
// with the answer. In dual-process-rgb.dsg, process 1 with position 0 going in comes back as DMA
// id 2.
std::int32_t positional(FkGrabber* grabber, std::int32_t id, std::uint32_t process, std::int32_t position)
{
    std::int32_t value = position;
    const std::int32_t result = fk::Fk_getParameter(grabber, id, &value, process);
    return result == 0 ? value : result;
}

// `size` enters as the capacity of `text`. A failure comes back as "error " and the code, so
// tables of expected strings can also hold refusals.
std::string property(FkGrabber* grabber, std::int32_t id, std::int32_t which, std::uint32_t dma = 0)
{
    char text[256] = {};
    std::uint32_t size = sizeof text;
    const std::int32_t result = fk::Fk_getParameterPropertyEx(grabber, id, which, dma, text, &size);
    return result == 0 ? std::string(text) : "error " + std::to_string(result);
}

std::string systemText(FkGrabber* grabber, std::int32_t selector, std::int32_t argument)
{
    char text[256] = {};
    // One byte less than the zeroed buffer is offered, so the last byte stays zero and the text is
    // terminated even if the answer fills everything it was given.
    std::uint32_t size = 255;
    const std::int32_t result = fk::Fk_getSystemInformation(grabber, selector, 0, argument, text, &size);
    return result == 0 ? std::string(text) : "error " + std::to_string(result);
}

// The length of `dmaIds` is the number of processes that the test walks. `processCount` cannot
// serve for that, since it may hold an error code instead of a count.
struct AppletCase {
    const char* file;
    bool configuration;
    std::int32_t processCount;                    // or the error code
    std::vector<std::int32_t> dmaCounts;          // per process, or the error code
    std::vector<std::vector<std::int32_t>> dmaIds; // per process
    std::vector<std::vector<std::int32_t>> cameraIndices;
};

} // namespace

TEST(StandInApplets, SampleAppletsDescribeTheirProcessesDmaChannelsAndCameraPorts)
{
    // Two rows expect a count to be refused while the details behind it still answer.
    // single-area-gray.dsg has no process count but describes process 0, and InfoOnlyApplet.dll
    // has no DMA count parameter but lists the DMA ids 0 and 1.
    const AppletCase cases[] = {
        {"single-area-gray.dsg", false, FkErrorParameterNotAvailable, {1}, {{0}}, {{0}}},
        {"dual-process-rgb.dsg", false, 2, {2, 2}, {{0, 1}, {2, 3}}, {{0, 1}, {2, 3}}},
        {"board-config.kcf", true, 1, {1}, {{0}}, {{0}}},
        {"InfoOnlyApplet.dll", false, 1, {FkErrorParameterNotAvailable}, {{0, 1}}, {{0}}},
    };
    for (const AppletCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = runtimePath(std::string("applets/") + c.file);
        // An applet and a board configuration have separate entry points, and each refuses the
        // other's files, so the case has to say which one to use.
        FkGrabber* grabber = c.configuration ? fk::Fk_InitConfigEx(path.c_str(), 1, 0) : fk::Fk_InitEx(path.c_str(), 1, 0);
        // The assertion ends the test, because the reads below would otherwise pass a null handle.
        ASSERT_NE(grabber, nullptr) << lastError(nullptr);
        EXPECT_EQ(intParameter(grabber, FkParamProcessCount, 0), c.processCount);
        for (std::uint32_t process = 0; process < c.dmaIds.size(); ++process) {
            EXPECT_EQ(intParameter(grabber, FkParamDmaCount, process), c.dmaCounts[process]);
            EXPECT_EQ(intParameter(grabber, FkParamCameraPortCount, process),
                      static_cast<std::int32_t>(c.cameraIndices[process].size()));
            for (std::size_t position = 0; position < c.dmaIds[process].size(); ++position)
                EXPECT_EQ(positional(grabber, FkParamDmaId, process, static_cast<std::int32_t>(position)),
                          c.dmaIds[process][position]);
            for (std::size_t position = 0; position < c.cameraIndices[process].size(); ++position)
                EXPECT_EQ(positional(grabber, FkParamCameraIndex, process, static_cast<std::int32_t>(position)),
                          c.cameraIndices[process][position]);
        }
        // The index just past the last process must be refused as an index. For InfoOnlyApplet.dll
        // this separates two answers: index 0 gives FkErrorParameterNotAvailable, index 1 gives
        // FkErrorInvalidDmaIndex.
        EXPECT_EQ(intParameter(grabber, FkParamDmaCount, static_cast<std::uint32_t>(c.dmaIds.size())),
                  FkErrorInvalidDmaIndex);
        // Every case opens board 1, and a board opens once at a time, so a grabber left open here
        // would make the next case fail.
        EXPECT_EQ(fk::Fk_FreeGrabber(grabber), 0);
    }
}

TEST(StandInApplets, ADllAppletNamesItsLibraryWhoseInfoAnswersTheDmaCount)
{
    struct DllCase {
        const char* file;
        bool exportsInfo;
    };
    for (const DllCase c : {DllCase{"InfoOnlyApplet.dll", true}, DllCase{"NoInfoApplet.dll", false}}) {
        SCOPED_TRACE(c.file);
        FkGrabber* grabber = fk::Fk_InitEx(runtimePath(std::string("applets/") + c.file).c_str(), 0, 0);
        ASSERT_NE(grabber, nullptr) << lastError(nullptr);
        // The path is taken from the grabber rather than reused from the table, so the library
        // loaded below is the one that the applet itself names.
        const std::string dllPath = systemText(grabber, FkInfoAppletDllPath, 0);
        EXPECT_EQ(dllPath, runtimePath(std::string("applets/") + c.file));
        const auto library = makeSharedLibrary(dllPath.c_str());
        ASSERT_TRUE(library->isLoaded());
        // A missing export shows as a null pointer. For NoInfoApplet.dll that is the expected
        // result, so the check below compares it with the table and lets the test go on.
        const auto info = reinterpret_cast<FkAppletInfoFunction>(getLibrarySymbol(library->handle(), "Info"));
        EXPECT_EQ(info != nullptr, c.exportsInfo);
        if (info != nullptr) {
            // The two channels agree with the DMA ids 0 and 1 that the same applet lists, although
            // its FkParamDmaCount is not available. The library is thus the place where this count
            // can be had.
            EXPECT_EQ(info(FkAppletInfoDmaCount, 0, 0, 0, 0), 2);
            // Sets the first and then the last reserved argument to 1 while the others stay 0, so
            // a refusal can be traced to that one argument.
            for (const auto& reserved : {std::array{1, 0, 0, 0}, std::array{0, 0, 0, 1}})
                EXPECT_EQ(info(FkAppletInfoDmaCount, reserved[0], reserved[1], reserved[2], reserved[3]),
                    FkErrorInvalidArgument);
        }
        EXPECT_EQ(fk::Fk_FreeGrabber(grabber), 0);
    }
    // An applet described by a text file has no library behind it, so the query must fail with a
    // code rather than return the path of the .dsg file.
    FkGrabber* textApplet = fk::Fk_InitEx(runtimePath("applets/single-area-gray.dsg").c_str(), 0, 0);
    EXPECT_EQ(systemText(textApplet, FkInfoAppletDllPath, 0), "error " + std::to_string(FkErrorParameterNotAvailable));
    EXPECT_EQ(fk::Fk_FreeGrabber(textApplet), 0);
}

TEST(StandInApplets, FilesOfTheWrongKindOrFormAreRefusedWithTheirReason)
{
    const TemporaryFile unknownKey("unknown-key.dsg", "framekit5 applet 1\n[process 0]\ndma = 0\nspeed = 3\n");
    // The numbering starts at process 1, which leaves process 0 missing.
    const TemporaryFile gap("gap.dsg", "framekit5 applet 1\n[process 1]\ndma = 0\n");
    const TemporaryFile geometry("geometry.dsg", "framekit5 applet 1\n[process 0]\ndma = 0\n[dma 0]\nwidth = 0\n");
    const TemporaryFile noTag("no-tag.dsg", "[process 0]\ndma = 0\n");
    struct RefusedCase {
        // Owns its text, because `runtimePath` and `TemporaryFile::path` hand back strings that
        // would be gone by the time the loop used a plain pointer to them.
        std::string path;
        bool configuration;
        const char* reason;
    };
    // The first three rows give existing sample files to the wrong entry point; the others fail on
    // a missing file or on the text itself. The temporary files must outlive the loop, since the
    // rows hold their paths but do not keep the files.
    const RefusedCase cases[] = {
        {runtimePath("applets/board-config.kcf"), false, "is not an applet file"},
        {runtimePath("applets/single-area-gray.dsg"), true, "is not a configuration file"},
        {runtimePath("applets/InfoOnlyApplet.dll"), true, "is not a configuration file"},
        {runtimePath("applets/missing.dsg"), false, "cannot be opened"},
        {unknownKey.path(), false, "line 4: unknown process key 'speed'"},
        {gap.path(), false, "numbered 0, 1, ... without gaps"},
        {geometry.path(), false, "width and height lie in 1 to"},
        {noTag.path(), false, "line 1: the first line is"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.path);
        const char* path = c.path.c_str();
        EXPECT_EQ(c.configuration ? fk::Fk_InitConfigEx(path, 0, 0) : fk::Fk_InitEx(path, 0, 0), nullptr);
        // All these refusals share one error number, so the reason can be told from the
        // description alone. Both are read with a null handle because the failed open returned
        // none.
        EXPECT_EQ(fk::Fk_getLastErrorNumber(nullptr), FkErrorAppletFile);
        EXPECT_NE(lastError(nullptr).find(c.reason), std::string::npos) << lastError(nullptr);
    }
}

TEST(StandInBoards, TheInventoryNamedByTheEnvironmentGivesBoardsTypesNamesTextsAndFailures)
{
    // The first board gives no index and is expected at 0. Index 1 is left out on purpose, so that
    // a gap in the numbering can be queried. The `failures` entries name an entry point and the
    // code it has to fail with on that board.
    const TemporaryFile inventory("inventory.json", R"({
        "timestampFrequency": 1000,
        "boards": [
            {"type": 4356, "name": "Lab GigE", "text": "left rig"},
            {"index": 2, "type": 4097, "failures": {"Fk_InitEx": -2060, "Fk_AllocMemHead": -9}},
            {"index": 3, "type": 4866, "failures": {"Fk_AllocMemHead": -9}, "cameraPorts": []}
        ]})");
    // Must be set before Fk_InitLibraries, which reads the inventory. Declared after the file, it
    // is destroyed first, so the variable never names a file that is already removed.
    ScopedEnvironment named("FK5SIM_INVENTORY", inventory.path());
    ASSERT_EQ(fk::Fk_InitLibraries(nullptr), 0) << lastError(nullptr);
    EXPECT_EQ(fk::Fk_getBoardType(0), FkBoardTypeGigEQuad);
    EXPECT_EQ(fk::Fk_getBoardType(1), FkErrorBoardNotAvailable);
    EXPECT_EQ(fk::Fk_getBoardType(2), FkBoardTypeParallel);
    // Board 0 carries a name of its own, which replaces the usual name for its type. A type that
    // is not known, such as 12345 below, gives null.
    EXPECT_STREQ(fk::Fk_getBoardNameByType(FkBoardTypeGigEQuad, 1), "Lab GigE");
    EXPECT_STREQ(fk::Fk_getBoardNameByType(FkBoardTypeGenICamB2, 1), "FK GenICam B2");
    EXPECT_EQ(fk::Fk_getBoardNameByType(12345, 1), nullptr);
    EXPECT_EQ(systemText(nullptr, FkInfoBoardText, 0), "left rig");
    // Board 3 has no "text" in the inventory, so a text made from its index takes its place.
    EXPECT_EQ(systemText(nullptr, FkInfoBoardText, 3), "board #3");
    EXPECT_EQ(systemText(nullptr, FkInfoTimestampFrequency, 0), "1000");

    const std::string applet = runtimePath("applets/single-area-gray.dsg");
    // Board 2 is listed, yet its open must fail with the scripted code -2060. No handle exists
    // afterwards, so the code is read with a null one.
    EXPECT_EQ(fk::Fk_InitEx(applet.c_str(), 2, 0), nullptr);
    EXPECT_EQ(fk::Fk_getLastErrorNumber(nullptr), -2060);
    // Board 3 scripts a failure for Fk_AllocMemHead alone, so it opens normally and the failure is
    // recorded on its own handle.
    FkGrabber* failing = fk::Fk_InitEx(applet.c_str(), 3, 0);
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(fk::Fk_AllocMemHead(failing, 0, 0), nullptr);
    EXPECT_EQ(fk::Fk_getLastErrorNumber(failing), -9);
    FkGrabber* first = fk::Fk_InitEx(applet.c_str(), 0, 0);
    ASSERT_NE(first, nullptr);
    // Board 0 is still held by `first`. The refusal goes to the null handle and must not touch the
    // error state of `first`, which is checked to be 0 below.
    EXPECT_EQ(fk::Fk_InitEx(applet.c_str(), 0, 0), nullptr) << "a board opens once at a time";
    EXPECT_EQ(fk::Fk_getLastErrorNumber(nullptr), FkErrorBoardNotAvailable);
    EXPECT_NE(fk::Fk_AllocMemHead(first, 0, 0), nullptr);
    EXPECT_EQ(fk::Fk_getLastErrorNumber(first), 0) << "no failure on this handle";
    EXPECT_EQ(fk::Fk_FreeGrabber(first), 0);
    EXPECT_EQ(fk::Fk_FreeGrabber(failing), 0);
}

TEST(StandInBoards, AnInventoryThatCannotBeReadLeavesNoBoardAndSaysWhy)
{
    struct BrokenCase {
        const char* text;
        const char* reason;
    };
    // In the third row the first board gives no index and so takes 0, which clashes with the
    // explicit 0 of the second.
    const BrokenCase cases[] = {
        {"{", "is not JSON"},
        {R"({"boards": [{"name": "x"}]})", "boards[0]: needs \"type\""},
        {R"({"boards": [{"type": 1}, {"index": 0, "type": 2}]})", "two boards have the index 0"},
        {R"({"boards": [{"type": 1, "failures": {"Fk_Nothing": -1}}]})", "'Fk_Nothing' is no entry point"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.text);
        const TemporaryFile inventory("broken.json", c.text);
        ScopedEnvironment named("FK5SIM_INVENTORY", inventory.path());
        // Each pass must report the fault of its own file, so the inventory has to be read again
        // on every call and not kept from an earlier one.
        EXPECT_EQ(fk::Fk_InitLibraries(nullptr), FkErrorInventory);
        EXPECT_NE(lastError(nullptr).find(c.reason), std::string::npos) << lastError(nullptr);
        // No board is kept from a partly valid text: the third row describes a board 0 before the
        // clash, and it must not be available either.
        EXPECT_EQ(fk::Fk_getBoardType(0), FkErrorBoardNotAvailable);
    }
}

// The sample applet's DMA channel 0 and its extra parameters of every type.
class StandInParameters : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests use
        // `grabber_` without checking it.
        grabber_ = fk::Fk_InitEx(runtimePath("applets/single-area-gray.dsg").c_str(), 0, 0);
        ASSERT_NE(grabber_, nullptr) << lastError(nullptr);
    }
    // Gives board 0 back, which the next test's SetUp needs in order to open it again.
    void TearDown() override { EXPECT_EQ(fk::Fk_FreeGrabber(grabber_), 0); }

    // The entry point sees just an address and a type code, so `Value` must have the size and form
    // that `type` stands for. This is why callers spell out types such as `std::int64_t{800}`
    // instead of passing a plain literal.
    template <typename Value>
    std::int32_t set(const char* name, Value value, std::int32_t type)
    {
        return fk::Fk_setParameterWithType(grabber_, fk::Fk_getParameterIdByName(grabber_, name), &value, 0, type);
    }
    // Reads through the property text, which works for every parameter type including strings, so
    // one string comparison serves all of them.
    std::string valueOf(const char* name) { return property(grabber_, fk::Fk_getParameterIdByName(grabber_, name), FkPropertyValue); }

    FkGrabber* grabber_ = nullptr;
};

TEST_F(StandInParameters, NamesIdsTypesAndValuesAsTheAppletDescribesThem)
{
    struct Described {
        const char* name;
        std::int32_t id;
        const char* type;
        const char* value;
    };
    // The type column holds the numeric type code as text, the way the property call returns it.
    const Described described[] = {
        {"FK_WIDTH", FK_WIDTH, "2", "640"},           {"FK_HEIGHT", FK_HEIGHT, "2", "480"},
        {"FK_XOFFSET", FK_XOFFSET, "2", "0"},         {"FK_FORMAT", FK_FORMAT, "1", "3"},
        {"TriggerMode", 20010, "1", "0"},             {"LineGain", 20020, "2", "4"},
        {"TimestampOffset", 20030, "3", "-250"},      {"PixelClock", 20040, "4", "85000000"},
        {"ExposureTime", 20050, "5", "8000.5"},       {"Label", 20060, "6", "area scan"},
        {"BufferAlignment", 20070, "7", "4096"},
    };
    for (const Described& d : described) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(fk::Fk_getParameterIdByName(grabber_, d.name), d.id);
        // Room for a one-digit code and its terminator; `size` tells the call how much it may
        // write.
        char type[8] = {};
        std::uint32_t size = sizeof type;
        EXPECT_EQ(fk::Fk_getParameterProperty(grabber_, d.id, FkPropertyType, type, &size), 0);
        EXPECT_STREQ(type, d.type);
        EXPECT_EQ(property(grabber_, d.id, FkPropertyValue), d.value);
    }
    // An unknown name yields an error code in the place of an id, so a result must be checked
    // before it is used as one.
    EXPECT_EQ(fk::Fk_getParameterIdByName(grabber_, "NoSuchParameter"), FkErrorParameterNotAvailable);
    // The untyped read cannot tell how large the variable is, so it has to match the parameter's
    // own type, here a 32-bit unsigned integer.
    std::uint32_t width = 0;
    EXPECT_EQ(fk::Fk_getParameter(grabber_, FK_WIDTH, &width, 0), 0);
    EXPECT_EQ(width, 640u);
}

TEST_F(StandInParameters, WritesConvertBetweenIntegerTypesWhenTheValueFitsAndKeepTheRange)
{
    struct Write {
        // Held as a function so that the write happens inside the loop, with its effect checked
        // before the next one runs.
        std::function<std::int32_t()> write;
        std::int32_t result;
        const char* name;
        const char* value;
    };
    // The rows build on each other: a refused write must leave the last accepted value. FK_WIDTH
    // goes from 640 to 800, and 0 and 2049 then leave it at 800. For TimestampOffset, 2^63 is one
    // more than a signed 64-bit integer can hold, while BufferAlignment takes 2^40, which is
    // 1099511627776. A double parameter takes no integer, even one it could represent exactly.
    const Write writes[] = {
        {[&] { return set("FK_WIDTH", std::int64_t{800}, FkTypeInt64); }, 0, "FK_WIDTH", "800"},
        {[&] { return set("FK_WIDTH", std::uint32_t{0}, FkTypeUInt32); }, FkErrorInvalidValue, "FK_WIDTH", "800"},
        {[&] { return set("FK_WIDTH", std::uint32_t{2049}, FkTypeUInt32); }, FkErrorInvalidValue, "FK_WIDTH", "800"},
        {[&] { return set("FK_XOFFSET", std::uint32_t{2047}, FkTypeUInt32); }, 0, "FK_XOFFSET", "2047"},
        {[&] { return set("FK_FORMAT", std::int32_t{1}, FkTypeInt32); }, FkErrorInvalidValue, "FK_FORMAT", "3"},
        {[&] { return set("LineGain", std::int32_t{-1}, FkTypeInt32); }, FkErrorInvalidValue, "LineGain", "4"},
        {[&] { return set("TimestampOffset", std::uint64_t{1} << 63, FkTypeUInt64); }, FkErrorInvalidValue,
            "TimestampOffset", "-250"},
        {[&] { return set("BufferAlignment", std::uint64_t{1} << 40, FkTypeUInt64); }, 0, "BufferAlignment",
            "1099511627776"},
        {[&] { return set("BufferAlignment", std::uint64_t{1}, FkTypeSize); }, FkErrorInvalidArgument,
            "BufferAlignment", "1099511627776"},
        {[&] { return set("ExposureTime", 12.25, FkTypeDouble); }, 0, "ExposureTime", "12.25"},
        {[&] { return set("ExposureTime", std::int32_t{12}, FkTypeInt32); }, FkErrorInvalidValue, "ExposureTime",
            "12.25"},
        {[&] { return set("TriggerMode", std::int32_t{1}, FkTypeInt32); }, 0, "TriggerMode", "1"},
        {[&] { return set("TriggerMode", std::int32_t{2}, FkTypeInt32); }, FkErrorInvalidValue, "TriggerMode", "1"},
        {[&] { return fk::Fk_setParameter(grabber_, 20060, " spaced text ", 0); }, 0, "Label", " spaced text "},
        {[&] { return set("Label", std::int32_t{1}, FkTypeInt32); }, FkErrorInvalidValue, "Label", " spaced text "},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.write(), w.result);
        // Checked after refusals too, since a write that returned an error but changed the value
        // would otherwise go unnoticed.
        EXPECT_EQ(valueOf(w.name), w.value);
    }
    char text[256];
    EXPECT_EQ(fk::Fk_getParameter(grabber_, 20060, text, 0), FkErrorInvalidArgument) << "strings are read as text";
}

TEST_F(StandInParameters, AnswersThatDoNotFitLeaveTheBufferAndTellTheSizeNeeded)
{
    char text[8];
    // The filler makes any stray write visible: after the refused call all eight bytes must still
    // be 'x'.
    std::memset(text, 'x', sizeof text);
    // "640" needs three characters and a terminator, so 3 is one byte short. The call must raise
    // `size` to 4.
    std::uint32_t size = 3;
    EXPECT_EQ(fk::Fk_getParameterPropertyEx(grabber_, FK_WIDTH, FkPropertyValue, 0, text, &size), FkErrorBufferTooSmall);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::string(text, sizeof text), std::string(8, 'x'));
    // Repeats the call with the size just reported, which is how a caller is meant to recover from
    // a buffer that is too small.
    EXPECT_EQ(fk::Fk_getParameterPropertyEx(grabber_, FK_WIDTH, FkPropertyValue, 0, text, &size), 0);
    EXPECT_STREQ(text, "640");
}

TEST_F(StandInParameters, EnumerationEntriesComeAsTheirSizeAndTheirRecords)
{
    // Each record is a 32-bit value followed by its terminated name, without padding. "Off" takes
    // 4 + 4 = 8 bytes, "On" takes 4 + 3 = 7, and the closing value takes 4, which makes 19.
    EXPECT_EQ(property(grabber_, 20010, FkPropertyEnumSize), "19");
    char list[64] = {};
    std::uint32_t size = sizeof list;
    ASSERT_EQ(fk::Fk_getParameterPropertyEx(grabber_, 20010, FkPropertyEnumEntries, 0, list, &size), 0);
    ASSERT_EQ(size, 19u);
    // Values are copied out with memcpy because records are packed: the last one starts at offset
    // 15, where a direct 32-bit read would be misaligned.
    std::int32_t value = 0;
    std::memcpy(&value, list, 4);
    EXPECT_EQ(value, 0);
    EXPECT_STREQ(list + 4, "Off");
    std::memcpy(&value, list + 8, 4);
    EXPECT_EQ(value, 1);
    EXPECT_STREQ(list + 12, "On");
    // A value of -1 without a name ends the list, so a reader needs no separate count of entries.
    std::memcpy(&value, list + 15, 4);
    EXPECT_EQ(value, -1);
    // LineGain is a plain number, so it has no entries, and asking for their size is an error
    // rather than "0".
    EXPECT_EQ(property(grabber_, 20020, FkPropertyEnumSize), "error " + std::to_string(FkErrorParameterNotAvailable));
}

TEST_F(StandInParameters, UnknownHandlesIndicesIdsAndBuffersAreRefusedWithACode)
{
    // An address that no open call returned. The calls given it must answer with a code, so they
    // have to recognise a handle before they use it.
    auto* stranger = reinterpret_cast<FkGrabber*>(std::uintptr_t{0x1234});
    // One buffer of 16 bytes, so 0 is the sole valid buffer index. No buffer is added successfully
    // in this test, which is what the start and picture cases rely on.
    FkMemHead* head = fk::Fk_AllocMemHead(grabber_, 16, 1);
    ASSERT_NE(head, nullptr);
    std::vector<unsigned char> buffer(16);
    std::uint32_t value = 0;
    struct Refused {
        const char* call;
        // 64 bits wide, so results of different integer widths can be compared in one table.
        std::int64_t result;
        std::int64_t expected;
    };
    // The calls run while the array is being filled, in the order written, and the loop below
    // merely compares the results. The acquisition never starts, so the stop near the end must be
    // refused. As an unknown memory head the grabber's own address is passed: a live handle, but
    // of the wrong kind.
    const Refused refused[] = {
        {"unknown handle", fk::Fk_getParameter(stranger, FK_WIDTH, &value, 0), FkErrorInvalidHandle},
        {"null handle", fk::Fk_AcquireEx(nullptr, 0, FkInfinite, FkAcquireBlocking, head), FkErrorInvalidHandle},
        {"unknown DMA index", fk::Fk_getParameter(grabber_, FK_WIDTH, &value, 9), FkErrorInvalidDmaIndex},
        {"unknown parameter", fk::Fk_getParameter(grabber_, 99999, &value, 0), FkErrorParameterNotAvailable},
        {"null value", fk::Fk_getParameter(grabber_, FK_WIDTH, nullptr, 0), FkErrorInvalidArgument},
        {"buffer index outside the head", fk::Fk_AddMem(grabber_, buffer.data(), 16, 1, head), FkErrorInvalidMemory},
        {"null buffer", fk::Fk_AddMem(grabber_, nullptr, 16, 0, head), FkErrorInvalidArgument},
        {"unknown memory head", fk::Fk_DelMem(grabber_, reinterpret_cast<FkMemHead*>(grabber_), 0),
         FkErrorInvalidHandle},
        {"start without buffers", fk::Fk_AcquireEx(grabber_, 0, FkInfinite, FkAcquireBlocking, head),
         FkErrorInvalidMemory},
        {"unblock of a buffer that is not blocked", fk::Fk_setStatusEx(grabber_, FkCmdUnblock, 1, 0, head),
         FkErrorInvalidMemory},
        {"unblock of buffer 0 - 1", fk::Fk_setStatusEx(grabber_, FkCmdUnblock, 0, 0, head), FkErrorInvalidMemory},
        {"picture in no buffer", fk::Fk_getImageEx(grabber_, FkSelectBufferOfPicture, 7, 0, 0, head),
         FkErrorPictureNotAvailable},
        {"unknown image selector", fk::Fk_getImageEx(grabber_, 221, 7, 0, 0, head), FkErrorInvalidArgument},
        {"unknown status", fk::Fk_getStatusEx(grabber_, 31, 0, 0, head), FkErrorInvalidArgument},
        {"unknown system information", fk::Fk_getSystemInformation(nullptr, 5, 0, 0, &value, &value),
         FkErrorInvalidArgument},
        {"stop without start", fk::Fk_stopAcquireEx(grabber_, 0, head, 0), FkErrorAcquisitionNotRunning},
        {"last error of an unknown handle", fk::Fk_getLastErrorNumber(stranger), FkErrorInvalidHandle},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(r.result, r.expected) << r.call;
    // This call returns a pointer and has no room for a code, so null stands for failure and the
    // reason is read from the handle straight afterwards, before another call can replace it.
    EXPECT_EQ(fk::Fk_getImagePtrEx(grabber_, 7, 0, head), nullptr);
    EXPECT_EQ(fk::Fk_getLastErrorNumber(grabber_), FkErrorPictureNotAvailable);
    EXPECT_EQ(fk::Fk_FreeMemHead(grabber_, head), 0);
}

// Every value that the interface fixes for an argument is checked: a caller that passes another
// one learns it from the code instead of being served anyway.
TEST_F(StandInParameters, ValuesThatTheInterfaceFixesAreRefusedWithACode)
{
    // Starts from a record with the fixed values in place and lets `change` alter one field, so a
    // refusal can be blamed on that field.
    const auto callbackRecord = [&](auto change) {
        FkApcControl control{
            0, 0, [](std::int64_t, void*) { return 0; }, nullptr, FkApcTimeoutInfinite, FkApcFlagsDefault};
        change(control);
        return fk::Fk_registerApcHandler(grabber_, 0, &control, 0);
    };
    const auto systemInformation = [](FkGrabber* grabber, std::int32_t selector, std::int32_t argument) {
        char text[256];
        std::uint32_t size = sizeof text;
        return fk::Fk_getSystemInformation(grabber, selector, 0, argument, text, &size);
    };
    // The variable is 64 bits wide, enough for every type code requested here, so a read that is
    // wrongly accepted cannot write past it.
    const auto typedRead = [&](std::int32_t id, std::uint32_t index, std::int32_t type) {
        std::uint64_t value = 0;
        return fk::Fk_getParameterWithType(grabber_, id, &value, index, type);
    };
    // Turns a null result into the code recorded for it. The argument is evaluated first, so the
    // error read is the one from that call. A call that unexpectedly succeeds gives 0, which the
    // comparison below reports.
    const auto lastErrorIfNull
        = [&](const void* result) { return result == nullptr ? fk::Fk_getLastErrorNumber(nullptr) : 0; };
    std::vector<unsigned char> buffer(16);
    struct Refused {
        const char* value;
        // Deferred until the loop, so that each last error is read right after the call that
        // caused it.
        std::function<std::int32_t()> call;
    };
    // Two rows rest on arithmetic: 17 bytes do not divide evenly among 2 buffers, and a head of 32
    // bytes for 2 buffers expects 16 each, so a buffer of 8 is refused.
    const Refused refused[] = {
        {"callback record's version", [&] { return callbackRecord([](FkApcControl& c) { c.version = 1; }); }},
        {"callback record's reserved field", [&] { return callbackRecord([](FkApcControl& c) { c.reserved = 1; }); }},
        {"callback record's time-out", [&] { return callbackRecord([](FkApcControl& c) { c.timeout = 0; }); }},
        {"callback record's flags", [&] { return callbackRecord([](FkApcControl& c) { c.flags = 0; }); }},
        {"board-name form", [&] { return lastErrorIfNull(fk::Fk_getBoardNameByType(FkBoardTypeGigEDual, 2)); }},
        {"argument of the time-stamp frequency",
            [&] { return systemInformation(nullptr, FkInfoTimestampFrequency, 1); }},
        {"handle of the time-stamp frequency",
            [&] { return systemInformation(grabber_, FkInfoTimestampFrequency, 0); }},
        {"handle of the board text", [&] { return systemInformation(grabber_, FkInfoBoardText, 0); }},
        {"argument of the applet's DLL path", [&] { return systemInformation(grabber_, FkInfoAppletDllPath, 1); }},
        {"index of the process count", [&] { return typedRead(FkParamProcessCount, 1, FkTypeInt32); }},
        {"type of a typed read", [&] { return typedRead(FkParamDmaCount, 0, FkTypeUInt32); }},
        {"type of a typed read of a width", [&] { return typedRead(FK_WIDTH, 0, FkTypeUInt64); }},
        {"type code FkTypeSize in a typed read", [&] { return typedRead(20070, 0, FkTypeSize); }},
        {"total size of a memory head", [&] { return lastErrorIfNull(fk::Fk_AllocMemHead(grabber_, 17, 2)); }},
        {"size of a buffer of a memory head",
            [&] { return fk::Fk_AddMem(grabber_, buffer.data(), 8, 0, fk::Fk_AllocMemHead(grabber_, 32, 2)); }},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(r.call(), FkErrorInvalidArgument) << r.value;
    EXPECT_EQ(StandInControl().counter(Fk5simCounterRegisteredCallbacks), 0);
    // The same parameter was refused above with FkTypeSize, so this shows that the type code was
    // the cause and not the parameter.
    EXPECT_EQ(typedRead(20070, 0, FkTypeUInt64), 0) << "an FkTypeSize value is read as FkTypeUInt64";
}

// The latch holds one call inside the library until the test lets it go, and no other.
TEST_F(StandInParameters, TheLatchHoldsTheNextCallOfItsEntryPointUntilReleased)
{
    StandInControl control;
    EXPECT_EQ(control.holdNextCall("Fk_Nothing"), FkErrorInvalidArgument);
    ASSERT_EQ(control.holdNextCall("Fk_getParameterWithType"), 0);
    EXPECT_EQ(control.awaitHeldCall(0), 1) << "nothing held yet";
    std::uint32_t width = 0;
    EXPECT_EQ(fk::Fk_getParameter(grabber_, FK_WIDTH, &width, 0), 0) << "another entry point passes";

    std::atomic<bool> returned{false};
    std::thread held([&] {
        std::uint32_t value = 0;
        EXPECT_EQ(fk::Fk_getParameterWithType(grabber_, FK_WIDTH, &value, 0, FkTypeUInt32), 0);
        returned = true;
    });
    ASSERT_EQ(control.awaitHeldCall(5000), 0);
    EXPECT_FALSE(returned) << "the held call waits inside the library";
    control.releaseHeldCall();
    held.join();
    EXPECT_TRUE(returned);
    std::uint32_t value = 0;
    EXPECT_EQ(fk::Fk_getParameterWithType(grabber_, FK_WIDTH, &value, 0, FkTypeUInt32), 0)
        << "the latch is disarmed once released";
}
