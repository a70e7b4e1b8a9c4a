#pragma once
// A picture larger than the last-level cache cannot stay in it: regular stores would first read
// every destination line into the cache and then evict it again, while streaming stores write the
// lines to memory directly. Below that size the regular stores are faster, since the host finds the
// picture in the cache. Thread-safe.

#include <cstddef>

namespace streaming {

/// The destination size in bytes above which the copy and the split write with streaming stores:
/// the last-level cache's size, unless set otherwise.
std::size_t thresholdBytes();

/// Whether a destination of `bytes` bytes is written with streaming stores.
inline bool pays(std::size_t bytes) { return bytes > thresholdBytes(); }

/// Replaces the threshold for the whole process: for tests, which take small pictures to both
/// sides of it.
void setThresholdBytes(std::size_t bytes);

} // namespace streaming
