#include "acquisition/PlanarSplit.h"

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
// and a split has four streams to wait for. So every step asks for the lines of the pixels this
// far ahead, in the source and in the three planes, while it works on its own. Measured on images
// from 30 kB to 37 MB: from 1.1 to 1.25 times as fast above the second-level cache's size, no
// slower below it. Streaming stores were measured too: slower at every size on one core.
constexpr std::size_t kPrefetchPixels = 1024;

inline void prefetchAhead(const std::uint8_t* source, const Planes& planes, std::size_t i, std::size_t pixels)
{
    const std::size_t ahead = i + kPrefetchPixels;
    if (ahead + kStepPixels > pixels)
        return;
    const std::uint8_t* pixelsAhead = source + 3 * ahead;
    __builtin_prefetch(pixelsAhead);
    __builtin_prefetch(pixelsAhead + 64);
    __builtin_prefetch(pixelsAhead + 128);
    __builtin_prefetch(planes.first + ahead, 1);
    __builtin_prefetch(planes.second + ahead, 1);
    __builtin_prefetch(planes.third + ahead, 1);
}

// Runs `step` on every whole step of pixels, the remaining pixels one at a time. Inlined into
// each kernel, so that its instruction set's step is inlined too.
template <typename Step>
__attribute__((always_inline)) inline void splitInSteps(
    const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels, Step step)
{
    const Planes planes(destination, pixels);
    std::size_t i = 0;
    for (; i + kStepPixels <= pixels; i += kStepPixels) {
        prefetchAhead(source, planes, i, pixels);
        step(source + 3 * i, planes, i);
    }
    splitRange(source, planes, i, pixels);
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

__attribute__((target("ssse3"))) void splitSsse3(
    const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels)
{
    splitInSteps(
        source, destination, pixels,
        [](const std::uint8_t* in, const Planes& planes, std::size_t i) __attribute__((target("ssse3"))) {
            for (std::size_t j = 0; j < kStepPixels; j += 16) {
                const auto* piece = reinterpret_cast<const __m128i*>(in + 3 * j);
                const __m128i a = _mm_loadu_si128(piece);
                const __m128i b = _mm_loadu_si128(piece + 1);
                const __m128i c = _mm_loadu_si128(piece + 2);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(planes.first + i + j), gather16<0>(a, b, c));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(planes.second + i + j), gather16<1>(a, b, c));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(planes.third + i + j), gather16<2>(a, b, c));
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

__attribute__((target("avx2"))) void splitAvx2(
    const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels)
{
    splitInSteps(
        source, destination, pixels,
        [](const std::uint8_t* in, const Planes& planes, std::size_t i) __attribute__((target("avx2"))) {
            for (std::size_t j = 0; j < kStepPixels; j += 32) {
                const std::uint8_t* piece = in + 3 * j;
                const __m256i a = loadLanes2(piece);
                const __m256i b = loadLanes2(piece + 16);
                const __m256i c = loadLanes2(piece + 32);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes.first + i + j), gather32<0>(a, b, c));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes.second + i + j), gather32<1>(a, b, c));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes.third + i + j), gather32<2>(a, b, c));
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

__attribute__((target("avx512bw"))) void splitAvx512(
    const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels)
{
    splitInSteps(
        source, destination, pixels,
        [](const std::uint8_t* in, const Planes& planes, std::size_t i) __attribute__((target("avx512bw"))) {
            const __m512i a = loadLanes4(in);
            const __m512i b = loadLanes4(in + 16);
            const __m512i c = loadLanes4(in + 32);
            _mm512_storeu_si512(planes.first + i, gather64<0>(a, b, c));
            _mm512_storeu_si512(planes.second + i, gather64<1>(a, b, c));
            _mm512_storeu_si512(planes.third + i, gather64<2>(a, b, c));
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
