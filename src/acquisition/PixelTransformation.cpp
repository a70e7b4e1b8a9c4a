/*
 * Both transforms first turn the weak reference into an owning one, held until the copy returns,
 * then pass the raw bytes to a block copy or a plane-splitting kernel.
 */
#include "acquisition/PixelTransformation.h"

#include "acquisition/ImageCopy.h"
#include "acquisition/PlanarSplit.h"
#include "features/XAVException.h"

std::shared_ptr<Buffer> PixelTransformation::lockBuffer(const std::weak_ptr<Buffer>& buffer)
{
    std::shared_ptr<Buffer> locked = buffer.lock();
    if (!locked)
        throw XAVException("The image buffer no longer exists.");
    return locked;
}

void NoTransformation::transform(void* destination, const std::weak_ptr<Buffer>& buffer) const
{
    const std::shared_ptr<Buffer> image = lockBuffer(buffer);
    image_copy::copy(destination, image->data(), image->size());
}

template <>
void RGBPackedToPlanar<std::uint8_t>::transform(void* destination, const std::weak_ptr<Buffer>& buffer) const
{
    const std::shared_ptr<Buffer> image = lockBuffer(buffer);
    // The kernel takes a count of pixels, not bytes, and the division drops any remainder: 3001
    // bytes give 1000 pixels.
    planar::bestKernel()(
        static_cast<const std::uint8_t*>(image->data()), static_cast<std::uint8_t*>(destination), image->size() / 3);
}
