/*
 * Moves parameter values between the host's text and a camera library that is reached only through
 * a table of functions. Every read, write and command goes through callLibrary, which finds the
 * parameter's name and the bound camera's handle and raises on a nonzero status. Reads call the
 * library first and then format the result; number and boolean writes parse first, so text that
 * cannot be parsed never reaches the camera.
 */
#include "camera/LibraryCameraConfigurator.h"

#include "camera/CameraValueText.h"
#include "features/HostTextBuffer.h"
#include "features/ValueText.h"
#include "features/XAVException.h"

#include <string>

namespace {

// Turns an empty parse result into the exception that the host sees.
template <typename Value> Value parsedOrRefused(const std::optional<Value>& value)
{
    if (!value)
        throw XAVException("Value cannot be parsed");
    return *value;
}

} // namespace

// The local name and the shared camera pointer live until the call returns, so the text and handle
// given to the library stay valid throughout. No camera and a camera of a foreign kind end in the
// same exception.
template <typename Call> void LibraryCameraConfigurator::callLibrary(Call call) const
{
    const std::string name = parameterName();
    const std::shared_ptr<Camera> camera = lockCamera();
    const std::optional<std::uint64_t> handle = camera ? library_.handleOf(*camera) : std::nullopt;
    if (!handle)
        throw XAVException(library_.noCameraText);
    if (const std::int32_t status = call(*handle, name.c_str()); status != 0)
        library_.raiseError(status);
}

// The library hands out a pointer to its own text, so the text is copied to the host at once. If
// the call raises, the host's buffer is not written.
void LibraryCameraConfigurator::readString(char* value)
{
    const char* text = nullptr;
    callLibrary([&](std::uint64_t camera, const char* name) { return library_.getString(camera, name, &text); });
    // The library's text is read up to its zero, never beyond; null reads as the empty text.
    copyToBuffer(value, kHostTextMaxLength, text);
}

void LibraryCameraConfigurator::writeString(const char* value)
{
    callLibrary([&](std::uint64_t camera, const char* name) { return library_.setString(camera, name, value); });
}

void LibraryCameraConfigurator::readInteger(char* value)
{
    std::int64_t number = 0;
    callLibrary([&](std::uint64_t camera, const char* name) { return library_.getInteger(camera, name, &number); });
    copyToBuffer(value, std::to_string(number));
}

// The whole 64-bit range is open here; limits of the single parameter show up only as a status
// from the library.
void LibraryCameraConfigurator::writeInteger(const char* value)
{
    const std::int64_t number = parsedOrRefused(parseDecimal<std::int64_t>(value));
    callLibrary([&](std::uint64_t camera, const char* name) { return library_.setInteger(camera, name, number); });
}

void LibraryCameraConfigurator::readFloat(char* value)
{
    double number = 0;
    callLibrary([&](std::uint64_t camera, const char* name) { return library_.getFloat(camera, name, &number); });
    copyToBuffer(value, floatText(number));
}

void LibraryCameraConfigurator::writeFloat(const char* value)
{
    const double number = parsedOrRefused(parseDecimal<double>(value));
    callLibrary([&](std::uint64_t camera, const char* name) { return library_.setFloat(camera, name, number); });
}

void LibraryCameraConfigurator::readBoolean(char* value)
{
    std::int32_t flag = 0;
    callLibrary([&](std::uint64_t camera, const char* name) { return library_.getBoolean(camera, name, &flag); });
    copyToBuffer(value, booleanText(flag != 0));
}

// A parsed false is a value and not a refusal: it is sent as 0, and only text that is no boolean
// raises.
void LibraryCameraConfigurator::writeBoolean(const char* value)
{
    const std::int32_t flag = parsedOrRefused(parseBooleanText(value)) ? 1 : 0;
    callLibrary([&](std::uint64_t camera, const char* name) { return library_.setBoolean(camera, name, flag); });
}

void LibraryCameraConfigurator::readEnumeration(char* value)
{
    const char* entry = nullptr;
    callLibrary([&](std::uint64_t camera, const char* name) { return library_.getEnumeration(camera, name, &entry); });
    copyToBuffer(value, kHostTextMaxLength, entry);
}

// The entry's text is passed on unparsed, so an unknown entry can be refused only by the library's
// status.
void LibraryCameraConfigurator::writeEnumeration(const char* value)
{
    callLibrary([&](std::uint64_t camera, const char* name) { return library_.setEnumeration(camera, name, value); });
}

// Nothing is read back; returning without an exception is the only sign of success.
void LibraryCameraConfigurator::execute()
{
    callLibrary([&](std::uint64_t camera, const char* name) { return library_.executeCommand(camera, name); });
}
