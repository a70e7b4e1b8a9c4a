/*
 * Filters and forwards the messages of one named logger. Callers ask isEnabled first, which tests
 * the threshold and then the muted threads; log tests neither and passes the text on under the
 * logger's id.
 */
#include "logging/Logger.h"

#include "logging/Logging.h"
#include "platform/os.h"

namespace quor::tools::logging {

using quor::templates::platform::RecursiveMutexGuard;
namespace os = quor::templates::platform::os;

std::unique_ptr<Logger> Logger::create(std::uint64_t id, std::uint32_t threshold)
{
    std::unique_ptr<Logger> logger(new Logger);
    logger->id_ = id;
    logger->setThreshold(threshold);
    return logger;
}

void Logger::log(std::uint32_t level, const char* text, std::uint32_t value32, std::uint64_t value64)
{
    Logging::dispatch(id_, level, text, value32, value64);
}

bool Logger::isThreadEnabled()
{
    RecursiveMutexGuard guard(&mutedMutex_);
    return mutedThreads_.count(os::currentThreadId()) == 0;
}

bool Logger::setThreadEnabled(bool enabled)
{
    RecursiveMutexGuard guard(&mutedMutex_);
    const std::uint32_t self = os::currentThreadId();
    const bool wasEnabled = mutedThreads_.count(self) == 0;
    // The set holds muted threads, so a thread that never called this is on, and one enabling call
    // undoes repeated muting.
    if (enabled)
        mutedThreads_.erase(self);
    else
        mutedThreads_.insert(self);
    return wasEnabled;
}

} // namespace quor::tools::logging
