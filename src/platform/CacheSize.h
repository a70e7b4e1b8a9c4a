#pragma once
// The size of the cache that decides whether a picture still fits on its way to the host.

#include <cstddef>

namespace quor::templates::platform {

/// Where the system does not tell: as large as the level-3 caches of common processors, so that
/// only pictures that surely miss the cache are taken for larger than it.
inline constexpr std::size_t kFallbackLastLevelCacheBytes = std::size_t{32} << 20;

/// The size in bytes of the last-level cache that one core shares, read from the system on the
/// first call; kFallbackLastLevelCacheBytes where the system does not tell. Thread-safe.
std::size_t lastLevelCacheBytes();

} // namespace quor::templates::platform
