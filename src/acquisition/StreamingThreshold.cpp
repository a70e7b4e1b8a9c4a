#include "acquisition/StreamingThreshold.h"

#include "platform/CacheSize.h"

#include <atomic>

namespace streaming {

namespace {
// Read when the library is loaded rather than on the first picture: reading the system's account
// allocates, and the picture path allocates nothing.
std::atomic<std::size_t> threshold{quor::templates::platform::lastLevelCacheBytes()};
} // namespace

std::size_t thresholdBytes() { return threshold.load(std::memory_order_relaxed); }

void setThresholdBytes(std::size_t bytes) { threshold.store(bytes, std::memory_order_relaxed); }

} // namespace streaming
