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

// Sixteen pixels are 48 bytes, three 16-byte vectors. For the plane of `component`, the shuffle
// mask of vector `part` moves each pixel's byte of that component from this vector into its
// place, and marks (0x80: write zero) the places whose byte lies in another vector.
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
    const Planes planes(destination, pixels);
    std::size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const auto* in = reinterpret_cast<const __m128i*>(source + 3 * i);
        const __m128i a = _mm_loadu_si128(in);
        const __m128i b = _mm_loadu_si128(in + 1);
        const __m128i c = _mm_loadu_si128(in + 2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(planes.first + i), gather16<0>(a, b, c));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(planes.second + i), gather16<1>(a, b, c));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(planes.third + i), gather16<2>(a, b, c));
    }
    splitRange(source, planes, i, pixels);
}

// The same in-lane mask in both 128-bit lanes.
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

// Two 16-byte pieces, 48 bytes apart, as the low and high lane of one vector.
__attribute__((target("avx2"))) inline __m256i loadLanes(const std::uint8_t* low)
{
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + 48));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

__attribute__((target("avx2"))) void splitAvx2(
    const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels)
{
    const Planes planes(destination, pixels);
    std::size_t i = 0;
    // Each lane handles sixteen pixels: the low lane pixels i..i+15, the high lane i+16..i+31.
    for (; i + 32 <= pixels; i += 32) {
        const std::uint8_t* in = source + 3 * i;
        const __m256i a = loadLanes(in);
        const __m256i b = loadLanes(in + 16);
        const __m256i c = loadLanes(in + 32);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes.first + i), gather32<0>(a, b, c));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes.second + i), gather32<1>(a, b, c));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes.third + i), gather32<2>(a, b, c));
    }
    splitRange(source, planes, i, pixels);
}

} // namespace

SplitKernel ssse3Kernel() { return __builtin_cpu_supports("ssse3") ? &splitSsse3 : nullptr; }
SplitKernel avx2Kernel() { return __builtin_cpu_supports("avx2") ? &splitAvx2 : nullptr; }
#else
SplitKernel ssse3Kernel() { return nullptr; }
SplitKernel avx2Kernel() { return nullptr; }
#endif

SplitKernel bestKernel()
{
    static const SplitKernel best = [] {
        if (SplitKernel kernel = avx2Kernel())
            return kernel;
        if (SplitKernel kernel = ssse3Kernel())
            return kernel;
        return &splitScalar;
    }();
    return best;
}

} // namespace planar
