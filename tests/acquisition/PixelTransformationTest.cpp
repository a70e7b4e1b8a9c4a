/*
 * Runs the transformations on small buffers of known bytes and compares the whole destination,
 * including four spare bytes behind the image, so that a write past the end shows up as well.
 * Buffers that no longer exist must make a transformation throw before it writes anything.
 */
#include "acquisition/PixelTransformation.h"
#include "features/XAVException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

// Fills the destination beforehand; a byte that still has this value was not written.
constexpr std::uint8_t kUntouched = 0xEE;

std::shared_ptr<Buffer> bufferOf(const std::vector<std::uint8_t>& bytes)
{
    auto buffer = std::make_shared<Buffer>(bytes.size());
    std::memcpy(buffer->data(), bytes.data(), bytes.size());
    return buffer;
}

// The destination after a transformation, with room for four bytes more than the image.
std::vector<std::uint8_t> transformed(const PixelTransformation& transformation, const std::shared_ptr<Buffer>& buffer)
{
    std::vector<std::uint8_t> destination(buffer->size() + 4, kUntouched);
    transformation.transform(destination.data(), buffer);
    return destination;
}

using Bytes = std::vector<std::uint8_t>;

} // namespace

TEST(PixelTransformation, PlanarSplitWritesOnlyWholePixels)
{
    // Ten bytes make three whole pixels: the planes are 3 6 9, 2 5 8 and 1 4 7, and the tenth byte
    // is dropped. Two bytes make no pixel, so nothing is written.
    const RGB8PackedToPlanar planar;
    EXPECT_EQ(transformed(planar, bufferOf({10, 20, 30, 11, 21, 31})),
        (Bytes{30, 31, 20, 21, 10, 11, kUntouched, kUntouched, kUntouched, kUntouched}));
    EXPECT_EQ(transformed(planar, bufferOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})),
        (Bytes{3, 6, 9, 2, 5, 8, 1, 4, 7, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched}));
    EXPECT_EQ(transformed(planar, bufferOf({1, 2})), (Bytes(6, kUntouched)));
}

TEST(PixelTransformation, NoTransformationCopiesExactlyTheImage)
{
    const NoTransformation copy;
    EXPECT_EQ(transformed(copy, bufferOf({1, 2})), (Bytes{1, 2, kUntouched, kUntouched, kUntouched, kUntouched}));

    Bytes image(921600);
    // The values wrap from 255 to 0, so the pattern repeats every 256 bytes.
    std::iota(image.begin(), image.end(), std::uint8_t{0});
    // Made at its full size: GCC 12 at -O3 takes an insert at the end for a copy out of bounds.
    Bytes expected(image.size() + 4, kUntouched);
    std::copy(image.begin(), image.end(), expected.begin());
    EXPECT_EQ(transformed(copy, bufferOf(image)), expected);
}

TEST(PixelTransformation, ABufferThatIsGoneIsNotRead)
{
    // The only owner is a temporary, so the buffer is gone at the end of this statement.
    std::weak_ptr<Buffer> gone = std::make_shared<Buffer>(6);
    Bytes destination(6, kUntouched);
    EXPECT_THROW(NoTransformation().transform(destination.data(), gone), XAVException);
    EXPECT_THROW(RGB8PackedToPlanar().transform(destination.data(), gone), XAVException);
    EXPECT_EQ(destination, Bytes(6, kUntouched));
}
