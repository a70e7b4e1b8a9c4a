#pragma once

#include "framekit/Buffer.h"

#include <cstdint>
#include <memory>

/// Copies a buffer's image into host memory on the calling host thread, outside every lock.
/// Transformations are stateless: one instance may run on several threads at once.
class PixelTransformation {
public:
    virtual ~PixelTransformation() = default;

    /// Writes the image of `buffer` into `destination`, which must hold the buffer's size in
    /// bytes. Keeps the buffer alive while it copies; raises XAVException when the buffer no
    /// longer exists (its ring was replaced meanwhile), without writing anything.
    virtual void transform(void* destination, const std::weak_ptr<Buffer>& buffer) const = 0;

protected:
    static std::shared_ptr<Buffer> lockBuffer(const std::weak_ptr<Buffer>& buffer);
};

/// The image unchanged, as one block copy (past the caches when it is larger than they are).
class NoTransformation final : public PixelTransformation {
public:
    void transform(void* destination, const std::weak_ptr<Buffer>& buffer) const override;
};

/// Packed three-component pixels to three planes: plane 0 holds the third component of every
/// pixel, plane 1 the second, plane 2 the first. Components beyond the last whole pixel are
/// neither read nor written.
template <typename Component> class RGBPackedToPlanar : public PixelTransformation {
public:
    void transform(void* destination, const std::weak_ptr<Buffer>& buffer) const override;
};

// Only the 8-bit form exists; it is vectorised where the processor allows.
template <>
void RGBPackedToPlanar<std::uint8_t>::transform(void* destination, const std::weak_ptr<Buffer>& buffer) const;

class RGB8PackedToPlanar final : public RGBPackedToPlanar<std::uint8_t> { };
