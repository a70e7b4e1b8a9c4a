#include "acquisition/PlanarSplit.h"

#include "acquisition/StreamingThreshold.h"

#include <algorithm>
#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QT_PLANAR_X86 1
#endif

namespace planar {

namespace {

struct Planes {
    Planes(std::uint8_t* destination, std::size_t pixels)
        : first(destination), second(destination + pixels), third(destination + 2 * pixels)
    {
    }
    std::uint8_t* first;
    std::uint8_t* second;
    std::uint8_t* third;
};

// Pixels begin..end-1, one at a time: the scalar form, and the tail of the vectorised ones.
inline void splitRange(const std::uint8_t* source, const Planes& planes, std::size_t begin, std::size_t end)
{
    for (std::size_t i = begin; i < end; ++i) {
        planes.first[i] = source[3 * i + 2];
        planes.second[i] = source[3 * i + 1];
        planes.third[i] = source[3 * i];
    }
}

} // namespace

void splitScalar(const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels)
{
    splitRange(source, Planes(destination, pixels), 0, pixels);
}

#if QT_PLANAR_X86
namespace {

// The vectorised kernels split 64 pixels per step: one cache line of each plane.
constexpr std::size_t kStepPixels = 64;

// One core that waits for each missing line in turn reaches well below the memory's bandwidth,
// and a split has four streams to wait for. So every step with regular stores asks for the lines
// of the pixels this far ahead, in the source and in the three planes, while it works on its own.
// Measured on images from 30 kB to 37 MB: from 1.1 to 1.25 times as fast above the second-level
// cache's size, no slower below it.
constexpr std::size_t kPrefetchPixels = 1024;

// With streaming stores only the source is asked for ahead: a prefetch of a plane's lines brings
// into the cache what those stores bypass it for, and takes away their gain (measured: none left).
// Measured from 1024 to 8192 pixels (3 to 24 kB of source) on 37 MB images: 2048 and above alike,
// a few per cent ahead of none, a quarter where planes take regular stores; write prefetches for
// those planes gained nothing.
constexpr std::size_t kStreamingPrefetchPixels = 4096;

inline void prefetchSourceAhead(const std::uint8_t* source, std::size_t i, std::size_t distance, std::size_t pixels)
{
    const std::size_t ahead = i + distance;
    if (ahead + kStepPixels > pixels)
        return;
    const std::uint8_t* pixelsAhead = source + 3 * ahead;
    __builtin_prefetch(pixelsAhead);
    __builtin_prefetch(pixelsAhead + 64);
    __builtin_prefetch(pixelsAhead + 128);
}

inline void prefetchAhead(const std::uint8_t* source, const Planes& planes, std::size_t i, std::size_t pixels)
{
    prefetchSourceAhead(source, i, kPrefetchPixels, pixels);
    const std::size_t ahead = i + kPrefetchPixels;
    if (ahead + kStepPixels > pixels)
        return;
    __builtin_prefetch(planes.first + ahead, 1);
    __builtin_prefetch(planes.second + ahead, 1);
    __builtin_prefetch(planes.third + ahead, 1);
}

// Which planes a step writes with streaming stores: none on the regular path, known when it is
// compiled, so that its steps stay as they were.
struct RegularStores {
    static constexpr bool streams(int) { return false; }
};

struct StreamingStores {
    std::array<bool, 3> planes{};
    bool streams(int plane) const { return planes[plane]; }
};

// The streaming path's start: the pixels before `head` are split one at a time, so that from
// there on the planes in `stores` start their steps at the kernel's store alignment. The planes'
// distances differ by the pixel count, so one head may not align them all: it aligns as many as
// it can, and the others are written with regular stores.
struct StreamingStart {
    std::size_t head = 0;
    StreamingStores stores;
};

StreamingStart streamingStart(const Planes& planes, std::size_t alignment, std::size_t pixels)
{
    const std::uintptr_t starts[3] = {reinterpret_cast<std::uintptr_t>(planes.first),
        reinterpret_cast<std::uintptr_t>(planes.second), reinterpret_cast<std::uintptr_t>(planes.third)};
    StreamingStart best;
    int bestAligned = 0;
    for (const std::uintptr_t start : starts) {
        const std::size_t head = (alignment - start % alignment) % alignment;
        StreamingStart candidate{std::min(head, pixels), {}};
        int aligned = 0;
        for (int plane = 0; plane < 3; ++plane) {
            candidate.stores.planes[plane] = (starts[plane] + head) % alignment == 0;
            aligned += candidate.stores.planes[plane] ? 1 : 0;
        }
        if (aligned > bestAligned) {
            best = candidate;
            bestAligned = aligned;
        }
    }
    return best;
}

// Runs `step` on every whole step of pixels, the remaining pixels one at a time; above the
// streaming threshold with streaming stores from the head on (`alignment`: that of the kernel's
// streaming stores), ended by a fence, since those stores are weakly ordered against the ones
// after them. Inlined into each kernel, so that its instruction set's step is inlined too.
template <typename Step>
__attribute__((always_inline)) inline void splitInSteps(
    const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels, std::size_t alignment, Step step)
{
    const Planes planes(destination, pixels);
    if (!streaming::pays(3 * pixels)) {
        std::size_t i = 0;
        for (; i + kStepPixels <= pixels; i += kStepPixels) {
            prefetchAhead(source, planes, i, pixels);
            step(source + 3 * i, planes, i, RegularStores{});
        }
        splitRange(source, planes, i, pixels);
        return;
    }
    const StreamingStart start = streamingStart(planes, alignment, pixels);
    splitRange(source, planes, 0, start.head);
    std::size_t i = start.head;
    for (; i + kStepPixels <= pixels; i += kStepPixels) {
        prefetchSourceAhead(source, i, kStreamingPrefetchPixels, pixels);
        step(source + 3 * i, planes, i, start.stores);
    }
    splitRange(source, planes, i, pixels);
    _mm_sfence();
}

// Sixteen pixels are 48 bytes, three 16-byte vectors. For the plane of `component`, the shuffle
// mask of vector `part` moves each pixel's byte of that component from this vector into its
// place, and marks (0x80: write zero) the places whose byte lies in another vector. The wider
// kernels apply the same mask in every 128-bit lane, each lane holding sixteen pixels.
constexpr std::array<std::uint8_t, 16> shuffleMask(int component, int part)
{
    std::array<std::uint8_t, 16> mask{};
    for (int pixel = 0; pixel < 16; ++pixel) {
        const int byte = 3 * pixel + component - 16 * part;
        mask[pixel] = (byte >= 0 && byte < 16) ? static_cast<std::uint8_t>(byte) : 0x80;
    }
    return mask;
}

template <int Component, int Part> inline constexpr std::array<std::uint8_t, 16> kMask = shuffleMask(Component, Part);

// The source component of each destination plane.
constexpr int kPlaneComponent[3] = {2, 1, 0};

template <int Component, int Part> __attribute__((target("ssse3"))) inline __m128i mask16()
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMask<Component, Part>.data()));
}

template <int Plane> __attribute__((target("ssse3"))) inline __m128i gather16(__m128i a, __m128i b, __m128i c)
{
    constexpr int k = kPlaneComponent[Plane];
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, mask16<k, 0>()), _mm_shuffle_epi8(b, mask16<k, 1>())),
        _mm_shuffle_epi8(c, mask16<k, 2>()));
}

inline void put16(std::uint8_t* at, __m128i bytes, bool streaming)
{
    if (streaming)
        _mm_stream_si128(reinterpret_cast<__m128i*>(at), bytes);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
}

__attribute__((target("ssse3"))) void splitSsse3(
    const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels)
{
    splitInSteps(source, destination, pixels, 16,
        [](const std::uint8_t* in, const Planes& planes, std::size_t i, const auto& stores)
            __attribute__((target("ssse3"))) {
                for (std::size_t j = 0; j < kStepPixels; j += 16) {
                    const auto* piece = reinterpret_cast<const __m128i*>(in + 3 * j);
                    const __m128i a = _mm_loadu_si128(piece);
                    const __m128i b = _mm_loadu_si128(piece + 1);
                    const __m128i c = _mm_loadu_si128(piece + 2);
                    put16(planes.first + i + j, gather16<0>(a, b, c), stores.streams(0));
                    put16(planes.second + i + j, gather16<1>(a, b, c), stores.streams(1));
                    put16(planes.third + i + j, gather16<2>(a, b, c), stores.streams(2));
                }
            });
}

template <int Component, int Part> __attribute__((target("avx2"))) inline __m256i mask32()
{
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMask<Component, Part>.data())));
}

template <int Plane> __attribute__((target("avx2"))) inline __m256i gather32(__m256i a, __m256i b, __m256i c)
{
    constexpr int k = kPlaneComponent[Plane];
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(a, mask32<k, 0>()), _mm256_shuffle_epi8(b, mask32<k, 1>())),
        _mm256_shuffle_epi8(c, mask32<k, 2>()));
}

// Two 16-byte pieces, 48 bytes apart, as the two lanes of one vector.
__attribute__((target("avx2"))) inline __m256i loadLanes2(const std::uint8_t* first)
{
    const __m128i lane0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i lane1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 48));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lane0), lane1, 1);
}

__attribute__((target("avx2"))) inline void put32(std::uint8_t* at, __m256i bytes, bool streaming)
{
    if (streaming)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(at), bytes);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), bytes);
}

__attribute__((target("avx2"))) void splitAvx2(
    const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels)
{
    splitInSteps(source, destination, pixels, 32,
        [](const std::uint8_t* in, const Planes& planes, std::size_t i, const auto& stores)
            __attribute__((target("avx2"))) {
                for (std::size_t j = 0; j < kStepPixels; j += 32) {
                    const std::uint8_t* piece = in + 3 * j;
                    const __m256i a = loadLanes2(piece);
                    const __m256i b = loadLanes2(piece + 16);
                    const __m256i c = loadLanes2(piece + 32);
                    put32(planes.first + i + j, gather32<0>(a, b, c), stores.streams(0));
                    put32(planes.second + i + j, gather32<1>(a, b, c), stores.streams(1));
                    put32(planes.third + i + j, gather32<2>(a, b, c), stores.streams(2));
                }
            });
}

// The 16-byte mask in each of the four lanes. (Loaded, not broadcast: GCC 12 warns about the
// broadcast's undefined start value.)
template <int Component, int Part>
inline constexpr std::array<std::uint8_t, 64> kMask4Lanes = [] {
    std::array<std::uint8_t, 64> lanes{};
    for (std::size_t byte = 0; byte < lanes.size(); ++byte)
        lanes[byte] = kMask<Component, Part>[byte % 16];
    return lanes;
}();

template <int Component, int Part> __attribute__((target("avx512bw"))) inline __m512i mask64()
{
    return _mm512_loadu_si512(kMask4Lanes<Component, Part>.data());
}

template <int Plane> __attribute__((target("avx512bw"))) inline __m512i gather64(__m512i a, __m512i b, __m512i c)
{
    constexpr int k = kPlaneComponent[Plane];
    return _mm512_or_si512(
        _mm512_or_si512(_mm512_shuffle_epi8(a, mask64<k, 0>()), _mm512_shuffle_epi8(b, mask64<k, 1>())),
        _mm512_shuffle_epi8(c, mask64<k, 2>()));
}

// Four 16-byte pieces, 48 bytes apart, as the four lanes of one vector.
__attribute__((target("avx512bw"))) inline __m512i loadLanes4(const std::uint8_t* first)
{
    __m512i lanes = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first)));
    lanes = _mm512_inserti32x4(lanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 48)), 1);
    lanes = _mm512_inserti32x4(lanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 96)), 2);
    return _mm512_inserti32x4(lanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 144)), 3);
}

__attribute__((target("avx512bw"))) inline void put64(std::uint8_t* at, __m512i bytes, bool streaming)
{
    if (streaming)
        _mm512_stream_si512(reinterpret_cast<__m512i*>(at), bytes);
    else
        _mm512_storeu_si512(at, bytes);
}

__attribute__((target("avx512bw"))) void splitAvx512(
    const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels)
{
    splitInSteps(source, destination, pixels, 64,
        [](const std::uint8_t* in, const Planes& planes, std::size_t i, const auto& stores)
            __attribute__((target("avx512bw"))) {
                const __m512i a = loadLanes4(in);
                const __m512i b = loadLanes4(in + 16);
                const __m512i c = loadLanes4(in + 32);
                put64(planes.first + i, gather64<0>(a, b, c), stores.streams(0));
                put64(planes.second + i, gather64<1>(a, b, c), stores.streams(1));
                put64(planes.third + i, gather64<2>(a, b, c), stores.streams(2));
            });
}

} // namespace

SplitKernel ssse3Kernel() { return __builtin_cpu_supports("ssse3") ? &splitSsse3 : nullptr; }
SplitKernel avx2Kernel() { return __builtin_cpu_supports("avx2") ? &splitAvx2 : nullptr; }
SplitKernel avx512Kernel() { return __builtin_cpu_supports("avx512bw") ? &splitAvx512 : nullptr; }
#else
SplitKernel ssse3Kernel() { return nullptr; }
SplitKernel avx2Kernel() { return nullptr; }
SplitKernel avx512Kernel() { return nullptr; }
#endif

SplitKernel bestKernel()
{
    static const SplitKernel best = [] {
        if (SplitKernel kernel = avx512Kernel())
            return kernel;
        if (SplitKernel kernel = avx2Kernel())
            return kernel;
        if (SplitKernel kernel = ssse3Kernel())
            return kernel;
        return &splitScalar;
    }();
    return best;
}

} // namespace planar
