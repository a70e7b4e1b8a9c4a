/*
 * Gives derived features their property reads and error check, using the handle, parameter id and
 * DMA index that must be set beforehand.
 */
#include "framekit/FkFeature.h"

#include "framekit/FramekitBinding.h"

#include <algorithm>
#include <stdexcept>

std::size_t FkFeature::readProperty(std::int32_t property, char* buffer, std::uint32_t capacity) const
{
    std::uint32_t size = capacity;
    checkFramekitResult(fk::Fk_getParameterPropertyEx(fkHandle_, static_cast<std::int32_t>(parameterId_), property,
        static_cast<std::uint32_t>(dmaIndex_), buffer, &size));
    // A size above the capacity is cut: 200 reported for 64 offered returns 64, so callers can use
    // the result as a length within their buffer.
    return std::min(size, capacity);
}

void FkFeature::readPropertyText(std::int32_t property, char* buffer, std::uint32_t capacity) const
{
    readProperty(property, buffer, capacity);
    buffer[capacity - 1] = '\0';
}

void FkFeature::checkFramekitResult(std::int32_t result) const
{
    if (result == 0)
        return;
    // Copied at once: framekit5 keeps the text only until this thread asks for another.
    const char* description = fk::Fk_getLastErrorDescription(fkHandle_);
    // A null description becomes an empty message, since a string cannot be built from null.
    throw std::runtime_error(description != nullptr ? description : "");
}
