#pragma once
// The trace-hub log of one test, read back from a file of the test's own.

#include "platform/LibraryInitController.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace test_support {

/// For the lifetime of the object, trace-hub appends to a file named after the running test,
/// and the test holds one use of the library init controller, so the logging facade it binds
/// goes with the object. Made before any logger is fetched; `levels`, when given, sets
/// TRACE_HUB_LEVELS for the whole test.
class TraceLog {
public:
    explicit TraceLog(std::optional<std::string> levels = std::nullopt)
        : path_(testing::TempDir() + "trace-" + testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()
            + "-" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".log"),
          file_("TRACE_HUB_FILE", path_)
    {
        if (levels)
            levels_.emplace("TRACE_HUB_LEVELS", *levels);
        std::remove(path_.c_str());
        LibraryInitController::init();
    }
    ~TraceLog() { LibraryInitController::deinit(); }
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    /// Everything written so far.
    std::string text() const
    {
        std::ifstream file(path_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    std::string path_;
    ScopedEnvironment file_;
    std::optional<ScopedEnvironment> levels_;
};

} // namespace test_support
