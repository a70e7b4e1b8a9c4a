#pragma once

#include "platform/RecursiveMutex.h"
#include "platform/ThreadSafety.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>

namespace quor::tools::logging {

/// One named logger of the facade. A message passes when its level is at least the threshold
/// and the calling thread is not muted. Thread-safe; owned by the Logging facade.
class Logger {
public:
    static std::unique_ptr<Logger> create(std::uint64_t id, std::uint32_t threshold);
    virtual ~Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    /// Whether a message of `level` from the calling thread passes. A level below the threshold
    /// costs one comparison and no lock.
    bool isEnabled(std::uint32_t level)
    {
        if (level < threshold_.load(std::memory_order_relaxed))
            return false;
        return isThreadEnabled();
    }

    /// Hands `text` to the dispatcher under this logger's id; does not test the level again.
    void log(std::uint32_t level, const char* text, std::uint32_t value32, std::uint64_t value64);
    void setThreshold(std::uint32_t threshold) { threshold_.store(threshold, std::memory_order_relaxed); }
    /// Switches the logger on or off for the calling thread; returns whether it was on.
    bool setThreadEnabled(bool enabled);

    std::uint64_t id() const { return id_; }

private:
    Logger() = default;
    bool isThreadEnabled();

    std::uint64_t id_ = 0;
    // Written by the dispatcher's set-level callback while other threads read it.
    std::atomic<std::uint32_t> threshold_{7};
    quor::templates::platform::RecursiveMutex mutedMutex_;
    // Threads for which the logger is off.
    std::set<std::uint32_t> mutedThreads_ GUARDED_BY(mutedMutex_);
};

} // namespace quor::tools::logging
