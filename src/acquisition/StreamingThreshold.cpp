#include "acquisition/StreamingThreshold.h"

#include "platform/CacheSize.h"

#include <atomic>

namespace streaming {

namespace {
std::atomic<std::size_t>& threshold()
{
    static std::atomic<std::size_t> bytes{quor::templates::platform::lastLevelCacheBytes()};
    return bytes;
}
} // namespace

std::size_t thresholdBytes() { return threshold().load(std::memory_order_relaxed); }

void setThresholdBytes(std::size_t bytes) { threshold().store(bytes, std::memory_order_relaxed); }

} // namespace streaming
