#pragma once
// The progress of a grab on standard error.

#include <chrono>
#include <cstdint>
#include <filesystem>

/// "image n/N: <file>" for each image written: on a terminal one line that rewrites itself; on
/// anything else (a log file, a pipe) plain lines, at most one a second and the last image's, so
/// that a log shows a long grab going on without a line for each image. Bound to one thread.
class ProgressLine {
public:
    explicit ProgressLine(std::uint32_t total);
    /// Ends the terminal's line, also when a failure leaves the grab early.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(std::uint32_t image, const std::filesystem::path& file);
    /// Ends the terminal's line if one was begun; what follows begins a line of its own.
    void finish();

private:
    using Clock = std::chrono::steady_clock;

    std::uint32_t total_;
    bool terminal_;
    bool lineBegun_ = false;
    Clock::time_point lastPrinted_;
};
