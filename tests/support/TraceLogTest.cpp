// The per-test trace log: made empty in the build tree, or the test fails saying why.
#include "support/TraceLog.h"
#include "support/FailureText.h"
#include "support/TestOutput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

using test_support::failureText;
using test_support::testFilePath;
using test_support::TraceLog;
using testing::HasSubstr;

TEST(TraceLog, StartsEmptyWhateverAnEarlierRunLeftInItsFile)
{
    std::ofstream(testFilePath("trace", ".log")) << "a line of an earlier run\n";
    const TraceLog log;
    EXPECT_EQ(log.text(), "");
}

TEST(TraceLog, ALogThatCannotBeMadeFailsTheTestNamingItsFile)
{
    // A directory that is not empty stands where the file would be.
    const std::filesystem::path path = testFilePath("trace", ".log");
    std::filesystem::create_directories(path);
    std::ofstream(path / "occupied") << "x";
    EXPECT_THAT(failureText<std::runtime_error>([] { const TraceLog log; }),
        HasSubstr("cannot make the trace log " + path.string() + ": "));
    std::filesystem::remove_all(path);
}
