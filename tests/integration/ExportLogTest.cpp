// The exports' lines in trace-hub's log.

#include "integration/AdapterHost.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace integration_test {
namespace {

using test_support::fileText;

// One log file collects a whole session: a read before the open, the open, a failing read, a wait
// with a null errstr, the release and a read after it. The file is searched once at the end, so
// the absence check covers the calls on both sides of the session.
TEST(ExportLog, TracesAndErrorLinesWhileTheHolderIsSet)
{
    const std::string log = test_support::testFilePath("trace", ".log").string();
    // Creates the file empty, so that lines left by an earlier run cannot satisfy the searches
    // below.
    std::ofstream(log, std::ios::trunc).close();
    // Set before the rig and the adapter are constructed, and destroyed after them.
    const test_support::ScopedEnvironment file("TRACE_HUB_FILE", log);
    const test_support::ScopedEnvironment levels("TRACE_HUB_LEVELS", "1");
    Rig rig;
    Adapter adapter;
    ErrorText error;
    char value[256] = "";
    // Before the first GetVideoChannel nothing is logged.
    EXPECT_EQ(adapter.ReadValue(error.get(), 1, "BufferCount", value), 1);
    EXPECT_EQ(error.str(), "Invalid channelID");
    VideoChannelRecord record = hostRecord();
    ASSERT_EQ(adapter.GetVideoChannel(error.get(), 0, &record), 0) << error.str();
    EXPECT_EQ(adapter.ReadValue(error.get(), record.handle, "NoSuchFeature", value), 1);
    // Copied now because the later calls write into the same error buffer.
    const std::string readFailure = error.str();
    std::uint32_t acq = 0;
    // With no errstr the host gets no text, so the log is where this failure's wording can be
    // checked.
    EXPECT_EQ(adapter.WaitForIntegration(nullptr, record.handle, &acq), 1);
    EXPECT_EQ(adapter.ReleaseVideoChannel(error.get(), record.handle), 0);
    // After the tear-down nothing is logged either.
    EXPECT_EQ(adapter.ReadValue(error.get(), record.handle, "BufferCount", value), 1);

    const std::string text = fileText(log);
    // The read before the open did fail with this text, so finding it here would mean that the
    // call had been logged.
    EXPECT_EQ(text.find("Invalid channelID"), std::string::npos) << text;
    EXPECT_NE(text.find("source-file=QuorTalvekAdapter,source-line="), std::string::npos) << text;
    EXPECT_NE(text.find("|Enter GetVideoChannel\n"), std::string::npos) << text;
    EXPECT_NE(text.find("|Leave GetVideoChannel: 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[5] quor.Talvek.Interface: thread-id="), std::string::npos) << text;
    // The leading bar and the closing newline pin the whole message, not just a part of it.
    EXPECT_NE(text.find("|ReadValue exception: " + readFailure + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("|Leave ReadValue: 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("|WaitForIntegration exception: errstr is an invalid pointer.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("|Leave ReleaseVideoChannel: 0\n"), std::string::npos) << text;
}

// The offsets go together: a refused x offset leaves the y offset as it was, and its failure is
// a level-4 line, not a failure of the export.
TEST(ExportLog, ARefusedOffsetIsALineOfLevel4AndLeavesBothOffsetsAsTheyWere)
{
    const std::string log = test_support::testFilePath("trace", ".log").string();
    std::ofstream(log, std::ios::trunc).close();
    const test_support::ScopedEnvironment file("TRACE_HUB_FILE", log);
    Rig rig;
    Adapter adapter;
    ErrorText error;
    VideoChannelRecord record = hostRecord();
    ASSERT_EQ(adapter.GetVideoChannel(error.get(), 0, &record), 0) << error.str();
    adapter.keep(record.handle);
    // FkFeatureKey selects the parameter that FkIntValue then reads, so the write must come first.
    // Offsets 3 and 5 give "3", then "3,5".
    const auto offsets = [&] {
        std::string both;
        for (const char* key : {"FK_XOFFSET", "FK_YOFFSET"}) {
            char value[256] = "";
            EXPECT_EQ(adapter.WriteValue(error.get(), record.handle, "FkFeatureKey", key), 0) << error.str();
            EXPECT_EQ(adapter.ReadValue(error.get(), record.handle, "FkIntValue", value), 0) << error.str();
            both += both.empty() ? value : std::string(",") + value;
        }
        return both;
    };
    tsXAV_CommonParams params{};
    params.width = 32;
    params.height = 16;
    params.xOffset = 3;
    params.yOffset = 5;
    ASSERT_EQ(adapter.SetupCommonParams(error.get(), record.handle, &params), 0) << error.str();
    EXPECT_EQ(offsets(), "3,5");

    params.xOffset = 4096; // not below the channel's largest width
    // Differs from the stored 5, so a y offset applied on its own would read back as "3,7".
    params.yOffset = 7;
    EXPECT_EQ(adapter.SetupCommonParams(error.get(), record.handle, &params), 0) << error.str();
    EXPECT_EQ(offsets(), "3,5");
    const std::string text = fileText(log);
    const std::size_t failure = text.find("|Cannot set image offset: Cannot set FK_XOFFSET\n");
    // Fatal, because the position is used as an index below.
    ASSERT_NE(failure, std::string::npos) << text;
    // When no newline precedes, rfind gives npos, and adding 1 wraps it to 0.
    const std::size_t lineStart = text.rfind('\n', failure) + 1; // 0 for the first line
    // Searches only the part of this line before the bar, so another line's level cannot match.
    EXPECT_NE(text.substr(lineStart, failure - lineStart).find("[4] quor.Talvek.Interface: thread-id="), std::string::npos)
        << text;
}

} // namespace
} // namespace integration_test
