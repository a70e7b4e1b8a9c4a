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

std::vector<NamedKernel> availableKernels()
{
    std::vector<NamedKernel> kernels{{"scalar", &planar::splitScalar}, {"best", planar::bestKernel()}};
    if (planar::SplitKernel kernel = planar::ssse3Kernel())
        kernels.push_back({"ssse3", kernel});
    if (planar::SplitKernel kernel = planar::avx2Kernel())
        kernels.push_back({"avx2", kernel});
    return kernels;
}

constexpr std::uint8_t kUntouched = 0xEE;

} // namespace

TEST(PlanarSplit, PutsTheThirdByteFirstAndTheFirstByteLast)
{
    const std::uint8_t source[] = {10, 20, 30, 11, 21, 31};
    for (const NamedKernel& k : availableKernels()) {
        std::uint8_t destination[7];
        std::fill(std::begin(destination), std::end(destination), kUntouched);
        k.kernel(source, destination, 2);
        EXPECT_EQ(std::vector<std::uint8_t>(destination, destination + 7),
            (std::vector<std::uint8_t>{30, 31, 20, 21, 10, 11, kUntouched}))
            << k.name;
    }
}

TEST(PlanarSplit, VectorisedKernelsMatchTheScalarOneForEveryPixelCount)
{
    std::mt19937 random(1234);
    std::vector<std::size_t> counts;
    for (std::size_t pixels = 0; pixels <= 130; ++pixels)
        counts.push_back(pixels);
    for (int i = 0; i < 20; ++i)
        counts.push_back(std::uniform_int_distribution<std::size_t>(131, 70000)(random));

    for (std::size_t pixels : counts) {
        // One byte of offset, so that nothing relies on aligned planes, and guard bytes after.
        std::vector<std::uint8_t> source(3 * pixels + 1);
        for (std::uint8_t& byte : source)
            byte = static_cast<std::uint8_t>(random());
        std::vector<std::uint8_t> expected(3 * pixels + 9, kUntouched);
        planar::splitScalar(source.data() + 1, expected.data() + 1, pixels);
        for (const NamedKernel& k : availableKernels()) {
            std::vector<std::uint8_t> actual(3 * pixels + 9, kUntouched);
            k.kernel(source.data() + 1, actual.data() + 1, pixels);
            ASSERT_EQ(actual, expected) << k.name << " with " << pixels << " pixels";
        }
    }
}
