/*
 * Compares the kernels that split packed three-byte pixels into planes. One test pins the plane
 * order with literal bytes; the other takes the scalar kernel as the reference and runs the
 * available kernels on the same random pixels, over many pixel counts and offsets.
 */
#include "acquisition/PlanarSplit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

struct NamedKernel {
    const char* name;
    planar::SplitKernel kernel;
};

// The getters of the vectorised kernels may return null, and such a kernel is left out. The best
// kernel may therefore be listed twice, under its own name and as "best".
std::vector<NamedKernel> availableKernels()
{
    std::vector<NamedKernel> kernels{{"scalar", &planar::splitScalar}, {"best", planar::bestKernel()}};
    if (planar::SplitKernel kernel = planar::ssse3Kernel())
        kernels.push_back({"ssse3", kernel});
    if (planar::SplitKernel kernel = planar::avx2Kernel())
        kernels.push_back({"avx2", kernel});
    if (planar::SplitKernel kernel = planar::avx512Kernel())
        kernels.push_back({"avx512", kernel});
    return kernels;
}

constexpr std::uint8_t kUntouched = 0xEE;

} // namespace

TEST(PlanarSplit, PutsTheThirdByteFirstAndTheFirstByteLast)
{
    const std::uint8_t source[] = {10, 20, 30, 11, 21, 31};
    for (const NamedKernel& k : availableKernels()) {
        // Two pixels fill six bytes; the seventh shows whether a kernel writes past the last
        // plane.
        std::uint8_t destination[7];
        std::fill(std::begin(destination), std::end(destination), kUntouched);
        k.kernel(source, destination, 2);
        EXPECT_EQ(std::vector<std::uint8_t>(destination, destination + 7),
            (std::vector<std::uint8_t>{30, 31, 20, 21, 10, 11, kUntouched}))
            << k.name;
    }
}

TEST(PlanarSplit, VectorisedKernelsMatchTheScalarOneForEveryPixelCountAndOffset)
{
    // The fixed seed makes each run use the same counts and pixels, so a failure can be repeated.
    std::mt19937 random(1234);
    std::vector<std::size_t> counts;
    for (std::size_t pixels = 0; pixels <= 200; ++pixels)
        counts.push_back(pixels);
    // Beyond the distance that the kernels prefetch.
    for (int i = 0; i < 20; ++i)
        counts.push_back(std::uniform_int_distribution<std::size_t>(201, 70000)(random));
    // Offsets of source and destination from a 64-byte boundary: nothing may rely on aligned
    // pixels or planes.
    const std::size_t offsets[][2] = {{0, 0}, {1, 1}, {5, 62}, {63, 17}, {32, 48}};

    for (std::size_t pixels : counts) {
        for (const auto& [sourceOffset, destinationOffset] : offsets) {
            // The largest source offset is 63, so the 64 extra bytes cover it. The destination has
            // 72 extra bytes for offsets up to 62, which leaves at least 10 guard bytes behind the
            // planes.
            std::vector<std::uint8_t> source(3 * pixels + 64);
            for (std::uint8_t& byte : source)
                byte = static_cast<std::uint8_t>(random());
            const std::uint8_t* from = source.data() + sourceOffset;
            // Guard bytes before and after the planes.
            std::vector<std::uint8_t> expected(3 * pixels + 72, kUntouched);
            planar::splitScalar(from, expected.data() + destinationOffset, pixels);
            for (const NamedKernel& k : availableKernels()) {
                std::vector<std::uint8_t> actual(3 * pixels + 72, kUntouched);
                k.kernel(from, actual.data() + destinationOffset, pixels);
                // The whole vectors are compared, so a changed guard byte fails the test just as a
                // wrong pixel does.
                ASSERT_EQ(actual, expected) << k.name << " with " << pixels << " pixels, offsets " << sourceOffset
                                            << " and " << destinationOffset;
            }
        }
    }
}
