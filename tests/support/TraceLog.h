#pragma once
// The trace-hub log of one test, read back from a file of the test's own.

#include "platform/LibraryInitController.h"
#include "support/Environment.h"
#include "support/TestOutput.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace test_support {

/// For the lifetime of the object, trace-hub appends to a file named after the running test in
/// the test program's output directory, and the test holds one use of the library init
/// controller, so the logging facade it binds goes with the object. Made before any logger is
/// fetched; `levels`, when given, sets TRACE_HUB_LEVELS for the whole test. A log that cannot be
/// made empty fails the test: it would hold an earlier run's lines or none at all.
class TraceLog {
public:
    explicit TraceLog(std::optional<std::string> levels = std::nullopt)
        : path_(testFilePath("trace", ".log")), file_("TRACE_HUB_FILE", path_.string())
    {
        if (levels)
            levels_.emplace("TRACE_HUB_LEVELS", *levels);
        if (!std::ofstream(path_, std::ios::trunc))
            throw std::runtime_error("cannot make the trace log " + path_.string() + ": " + std::strerror(errno));
        LibraryInitController::init();
    }
    ~TraceLog() { LibraryInitController::deinit(); }
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    /// Everything written so far.
    std::string text() const { return fileText(path_); }

private:
    std::filesystem::path path_;
    ScopedEnvironment file_;
    std::optional<ScopedEnvironment> levels_;
};

} // namespace test_support
