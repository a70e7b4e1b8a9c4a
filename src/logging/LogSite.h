#pragma once
// The one way the adapter logs: a class keeps its logger in a CachedLogger, and each site calls
// logTrace or logError, which test the level before any text is built.

#include "logging/Logging.h"
#include "platform/os.h"

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>

namespace quor::tools::logging {

/// Entry, exit and step traces.
inline constexpr std::uint32_t kTraceLevel = 1;
/// Failures that the operation survives and goes on after.
inline constexpr std::uint32_t kFailureLevel = 4;
/// Caught errors, and a picture that arrives while no acquisition runs.
inline constexpr std::uint32_t kErrorLevel = 5;

/// A class's logger, fetched under its name on first use and kept. Thread-safe: threads that
/// race fetch the same logger. Must not outlive the facade that made the logger.
class CachedLogger {
public:
    explicit CachedLogger(const char* name) noexcept : name_(name) {}

    Logger& get() const
    {
        Logger* logger = logger_.load(std::memory_order_acquire);
        if (logger == nullptr) {
            logger = &Logging::instance()->getLogger(name_);
            logger_.store(logger, std::memory_order_release);
        }
        return *logger;
    }

private:
    const char* name_;
    mutable std::atomic<Logger*> logger_{nullptr};
};

namespace detail {
template <typename... Parts>
std::string compose(const Parts&... parts)
{
    std::ostringstream text;
    (text << ... << parts);
    return text.str();
}
} // namespace detail

/// A level-1 site: "source-file=<source>,source-line=<line>,thread-id=<id>|<message parts>".
template <typename... Parts>
void logTrace(Logger& logger, const char* source, int line, const Parts&... message)
{
    if (!logger.isEnabled(kTraceLevel))
        return;
    const std::string text = detail::compose("source-file=", source, ",source-line=", line, ",thread-id=",
                                             quor::templates::platform::os::currentThreadId(), "|", message...);
    logger.log(kTraceLevel, text.c_str(), 0, 0);
}

/// A site in an error handler or on the frame grabber's callback thread:
/// "thread-id=<id>|<message parts>".
template <typename... Parts>
void logError(Logger& logger, std::uint32_t level, const Parts&... message)
{
    if (!logger.isEnabled(level))
        return;
    const std::string text =
        detail::compose("thread-id=", quor::templates::platform::os::currentThreadId(), "|", message...);
    logger.log(level, text.c_str(), 0, 0);
}

} // namespace quor::tools::logging
