// The vectorised split kernels and the image copy against their plain forms, the scalar split and
// memcpy, on both sides of the streaming threshold.
#include "acquisition/ImageCopy.h"
#include "acquisition/PlanarSplit.h"
#include "acquisition/StreamingThreshold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <random>
#include <string>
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
    if (planar::SplitKernel kernel = planar::avx512Kernel())
        kernels.push_back({"avx512", kernel});
    return kernels;
}

constexpr std::uint8_t kUntouched = 0xEE;
// Room after the destination for a write past its end to show.
constexpr std::size_t kGuardBytes = 72;

struct Case {
    std::size_t pixels;
    std::size_t sourceOffset;      // from a 64-byte boundary
    std::size_t destinationOffset; // from a 64-byte boundary
};

// Every pixel count up to three steps past the largest head (so every distance between the planes'
// alignments), each with every destination offset and every source offset; then counts past the
// distances that the kernels prefetch, with a few offsets. Nothing may rely on aligned pixels or
// planes.
const std::vector<Case>& cases()
{
    static const std::vector<Case> all = [] {
        std::vector<Case> table;
        for (std::size_t pixels = 0; pixels <= 260; ++pixels) {
            for (std::size_t destination = 0; destination < 64; ++destination)
                table.push_back({pixels, (7 * destination + 3) % 64, destination});
        }
        std::mt19937 random(1234);
        const std::size_t offsets[][2] = {{0, 0}, {1, 1}, {5, 62}, {63, 17}, {32, 48}, {16, 0}};
        for (int i = 0; i < 12; ++i) {
            const std::size_t pixels = std::uniform_int_distribution<std::size_t>(261, 70000)(random);
            for (const auto& [source, destination] : offsets)
                table.push_back({pixels, source, destination});
        }
        return table;
    }();
    return all;
}

// The two sides of the threshold: every size of the table above it, then every size below it.
const std::size_t kThresholds[] = {0, std::numeric_limits<std::size_t>::max()};

const char* sideOf(std::size_t threshold) { return threshold == 0 ? "above" : "below"; }

// Sets the threshold for the scope of a test and restores the one before.
class ScopedThreshold {
public:
    explicit ScopedThreshold(std::size_t bytes) : previous_(streaming::thresholdBytes())
    {
        streaming::setThresholdBytes(bytes);
    }
    ~ScopedThreshold() { streaming::setThresholdBytes(previous_); }
    ScopedThreshold(const ScopedThreshold&) = delete;
    ScopedThreshold& operator=(const ScopedThreshold&) = delete;

private:
    std::size_t previous_;
};

// `size` bytes that start `offset` bytes past a 64-byte boundary and end where their allocation
// ends, so that a read or a write past them leaves it (AddressSanitizer tells).
class PlacedBytes {
public:
    PlacedBytes(std::size_t offset, std::size_t size, std::uint8_t fill)
        : whole_(offset + size),
          memory_(static_cast<std::uint8_t*>(::operator new(whole_, kLine))),
          offset_(offset)
    {
        std::memset(memory_, fill, whole_);
    }
    ~PlacedBytes() { ::operator delete(memory_, kLine); }
    PlacedBytes(const PlacedBytes&) = delete;
    PlacedBytes& operator=(const PlacedBytes&) = delete;

    std::uint8_t* data() { return memory_ + offset_; }
    /// Every byte of the allocation, those before the start included.
    std::vector<std::uint8_t> all() const { return std::vector<std::uint8_t>(memory_, memory_ + whole_); }

private:
    static constexpr std::align_val_t kLine{64};
    std::size_t whole_;
    std::uint8_t* memory_;
    std::size_t offset_;
};

void randomise(PlacedBytes& bytes, std::size_t size, std::mt19937& random)
{
    for (std::size_t i = 0; i < size; ++i)
        bytes.data()[i] = static_cast<std::uint8_t>(random());
}

struct VectorisedKernel {
    const char* instructions;
    planar::SplitKernel (*find)();
    const char* testName;
};

const VectorisedKernel kVectorisedKernels[]
    = {{"SSSE3", &planar::ssse3Kernel, "Ssse3"}, {"AVX2", &planar::avx2Kernel, "Avx2"},
        {"AVX-512BW", &planar::avx512Kernel, "Avx512"}};

void PrintTo(const VectorisedKernel& kernel, std::ostream* out) { *out << kernel.instructions; }

class VectorisedSplit : public testing::TestWithParam<VectorisedKernel> { };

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

TEST_P(VectorisedSplit, MatchesTheScalarKernelForEveryCountAndAlignmentOnBothSidesOfTheThreshold)
{
    const planar::SplitKernel kernel = GetParam().find();
    if (kernel == nullptr)
        GTEST_SKIP() << "this processor lacks " << GetParam().instructions << ": its kernel is not tested here";
    std::mt19937 random(99);
    for (const std::size_t threshold : kThresholds) {
        const ScopedThreshold side(threshold);
        for (const Case& c : cases()) {
            const std::size_t bytes = 3 * c.pixels;
            PlacedBytes source(c.sourceOffset, bytes, 0);
            randomise(source, bytes, random);
            PlacedBytes expected(c.destinationOffset, bytes + kGuardBytes, kUntouched);
            planar::splitScalar(source.data(), expected.data(), c.pixels);
            PlacedBytes actual(c.destinationOffset, bytes + kGuardBytes, kUntouched);
            kernel(source.data(), actual.data(), c.pixels);
            ASSERT_EQ(actual.all(), expected.all())
                << c.pixels << " pixels " << sideOf(threshold) << " the threshold, offsets " << c.sourceOffset
                << " and " << c.destinationOffset;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, VectorisedSplit, testing::ValuesIn(kVectorisedKernels),
    [](const testing::TestParamInfo<VectorisedKernel>& info) { return std::string(info.param.testName); });

TEST(ImageCopy, MatchesMemcpyForEveryLengthAndAlignmentOnBothSidesOfTheThreshold)
{
    std::mt19937 random(98);
    for (const std::size_t threshold : kThresholds) {
        const ScopedThreshold side(threshold);
        for (const Case& c : cases()) {
            for (std::size_t bytes = 3 * c.pixels; bytes < 3 * c.pixels + 3; ++bytes) {
                PlacedBytes source(c.sourceOffset, bytes, 0);
                randomise(source, bytes, random);
                PlacedBytes expected(c.destinationOffset, bytes + kGuardBytes, kUntouched);
                std::memcpy(expected.data(), source.data(), bytes);
                PlacedBytes actual(c.destinationOffset, bytes + kGuardBytes, kUntouched);
                image_copy::copy(actual.data(), source.data(), bytes);
                ASSERT_EQ(actual.all(), expected.all()) << bytes << " bytes " << sideOf(threshold)
                                                        << " the threshold, offsets " << c.sourceOffset
                                                        << " and " << c.destinationOffset;
            }
        }
    }
}
