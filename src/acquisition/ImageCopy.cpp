#include "acquisition/ImageCopy.h"

#include "acquisition/StreamingThreshold.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QT_IMAGE_COPY_X86 1
#endif

namespace image_copy {

#if QT_IMAGE_COPY_X86
namespace {

constexpr std::size_t kLineBytes = 64;

// The stores bypass the cache, but the loads still wait for each line in turn: asking for the
// source this far ahead keeps more of them in flight. Measured from 3 to 24 kB on 37 MB images:
// alike within the noise, a few per cent ahead of none; 12 kB, as the split asks for.
constexpr std::size_t kPrefetchBytes = 12 * 1024;

// A head up to the destination's next line, whole lines with streaming stores, the rest as
// memcpy does. 16-byte stores reach the memory's speed already: 32- and 64-byte ones were no
// faster.
void copyStreaming(std::uint8_t* destination, const std::uint8_t* source, std::size_t bytes)
{
    const std::size_t head
        = std::min(bytes, (kLineBytes - reinterpret_cast<std::uintptr_t>(destination) % kLineBytes) % kLineBytes);
    std::memcpy(destination, source, head);
    std::size_t i = head;
    for (; i + kLineBytes <= bytes; i += kLineBytes) {
        if (i + kPrefetchBytes < bytes)
            __builtin_prefetch(source + i + kPrefetchBytes);
        const auto* from = reinterpret_cast<const __m128i*>(source + i);
        auto* to = reinterpret_cast<__m128i*>(destination + i);
        const __m128i a = _mm_loadu_si128(from);
        const __m128i b = _mm_loadu_si128(from + 1);
        const __m128i c = _mm_loadu_si128(from + 2);
        const __m128i d = _mm_loadu_si128(from + 3);
        _mm_stream_si128(to, a);
        _mm_stream_si128(to + 1, b);
        _mm_stream_si128(to + 2, c);
        _mm_stream_si128(to + 3, d);
    }
    std::memcpy(destination + i, source + i, bytes - i);
    // Streaming stores are weakly ordered, also against the stores after them: the fence makes the
    // image visible before anything that the caller writes next, such as a sign that it is there.
    _mm_sfence();
}

} // namespace
#endif

void copy(void* destination, const void* source, std::size_t bytes)
{
#if QT_IMAGE_COPY_X86
    if (streaming::pays(bytes)) {
        copyStreaming(static_cast<std::uint8_t*>(destination), static_cast<const std::uint8_t*>(source), bytes);
        return;
    }
#endif
    std::memcpy(destination, source, bytes);
}

} // namespace image_copy
