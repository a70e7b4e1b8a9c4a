#include "platform/CacheSize.h"

#include "platform/os.h"

namespace quor::templates::platform {

std::size_t lastLevelCacheBytes()
{
    static const std::size_t bytes = [] {
        const std::size_t told = os::systemLastLevelCacheBytes();
        return told != 0 ? told : kFallbackLastLevelCacheBytes;
    }();
    return bytes;
}

} // namespace quor::templates::platform
