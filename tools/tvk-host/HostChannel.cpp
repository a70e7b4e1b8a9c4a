/*
 * Turns each operation on an open channel into a call through a function address held in the
 * channel's record. The usual path is the same throughout: look up the slot, call it with an error
 * buffer and the handle, then convert a nonzero result into an exception that carries the buffer's
 * text. List queries first compare that text with the known end-of-list answers, and image calls
 * also weigh a second status that separates a finished image from a pending one. Only the wait for
 * integration uses a pointer supplied at construction instead of a slot.
 */
#include "HostChannel.h"

#include "AdapterError.h"

#include <cstring>
#include <stdexcept>

namespace {

constexpr std::uint32_t kAcqDone = 0;
constexpr std::uint32_t kAcqPending = 0x1000;

// The adapter's answers to a position past the end of a list: a host learns where its lists end
// from nothing else.
constexpr char kNoFeatureAtPosition[] = "Cannot find feature with the given index";
constexpr char kNoEnumerationEntryAtIndex[] = "Invalid enum index!";

/// The export behind a slot of the record's function table.
template <typename Function> Function* slot(std::uint64_t address, const char* exportName)
{
    // A slot left at zero becomes a named error here instead of a call through a null pointer.
    if (address == 0)
        throw std::runtime_error(std::string("the channel's record has no address for ") + exportName);
    // The cast cannot tell which function lies at the address, so each caller must name the same
    // export in the record field, the decltype and the text.
    return reinterpret_cast<Function*>(address);
}

// Result 0 alone means success, whatever the buffer holds. The 0 given to AdapterError fills the
// place of the acquisition status, which these calls do not have.
void check(const char* exportName, std::int32_t result, const ErrorBuffer& error)
{
    if (result != 0)
        throw AdapterError(exportName, result, 0, error.text);
}

/// True when an image function did its work, false when it found no image yet.
bool checkImageCall(const char* exportName, std::int32_t result, std::uint32_t acqResult, const ErrorBuffer& error)
{
    if (result == 0 && acqResult == kAcqDone)
        return true;
    if (result == 0 && acqResult == kAcqPending)
        return false;
    // Either code can bring us here: result 0 with status 0x2000 throws just as a nonzero result
    // with status 0 does, and the exception carries both.
    throw AdapterError(exportName, result, acqResult, error.text);
}

/// A zero-terminated text of at most 255 characters from a record's 256-byte field.
std::string fieldText(const char (&field)[256]) { return std::string(field, strnlen(field, sizeof field)); }

} // namespace

// The record is copied and no method changes the copy, so name, width, height and the failed flag
// stay as they were at opening, even after setGeometry.
HostChannel::HostChannel(const VideoChannelRecord& record, WaitForIntegrationFunction waitForIntegration)
    : record_(record), waitForIntegration_(waitForIntegration)
{
}

std::string HostChannel::name() const { return fieldText(record_.channelName); }

std::string HostChannel::boardText() const { return fieldText(record_.boardText); }

std::string HostChannel::readValue(const std::string& feature) const
{
    ErrorBuffer error;
    char value[256] = {};
    // The buffer goes to check by reference, so its text is read only inside check, after the
    // adapter's call has returned.
    check("ReadValue",
        slot<decltype(::ReadValue)>(record_.readValue, "ReadValue")(error.text, handle(), feature.c_str(), value),
        error);
    // The array starts zeroed, so a successful call that writes nothing yields an empty string.
    return fieldText(value);
}

void HostChannel::writeValue(const std::string& feature, const std::string& value) const
{
    ErrorBuffer error;
    check("WriteValue",
        slot<decltype(::WriteValue)>(record_.writeValue, "WriteValue")(
            error.text, handle(), feature.c_str(), value.c_str()),
        error);
}

void HostChannel::execute(const std::string& feature) const
{
    ErrorBuffer error;
    check("ExecuteCommand",
        slot<decltype(::ExecuteCommand)>(record_.executeCommand, "ExecuteCommand")(
            error.text, handle(), feature.c_str()),
        error);
}

std::optional<std::string> HostChannel::featureName(std::uint32_t position) const
{
    ErrorBuffer error;
    char name[256] = {};
    const std::int32_t result = slot<decltype(::GetFeatureName)>(record_.getFeatureName, "GetFeatureName")(
        error.text, handle(), position, name);
    // This test has to come before check, which would turn the normal end of the list into an
    // exception. A caller can thus count positions up from 0 until it gets nothing.
    if (result != 0 && std::strcmp(error.text, kNoFeatureAtPosition) == 0)
        return std::nullopt;
    check("GetFeatureName", result, error);
    return fieldText(name);
}

std::int32_t HostChannel::featureType(const std::string& feature) const
{
    ErrorBuffer error;
    std::int32_t type = 0;
    check("GetFeatureType",
        slot<decltype(::GetFeatureType)>(record_.getFeatureType, "GetFeatureType")(
            error.text, handle(), feature.c_str(), &type),
        error);
    return type;
}

std::string HostChannel::featureAttribute(const std::string& feature, std::uint32_t attribute) const
{
    ErrorBuffer error;
    char text[256] = {};
    check("GetFeatureAttr",
        slot<decltype(::GetFeatureAttr)>(record_.getFeatureAttr, "GetFeatureAttr")(
            error.text, handle(), feature.c_str(), attribute, text),
        error);
    return fieldText(text);
}

std::optional<std::string> HostChannel::enumerationEntry(const std::string& feature, std::int32_t index) const
{
    ErrorBuffer error;
    char entry[256] = {};
    const std::int32_t result = slot<decltype(::GetValidEnum)>(record_.getValidEnum, "GetValidEnum")(
        error.text, handle(), feature.c_str(), index, entry);
    // As in featureName, both conditions are needed: the text counts only when the call failed,
    // and any other failure falls through to check and throws.
    if (result != 0 && std::strcmp(error.text, kNoEnumerationEntryAtIndex) == 0)
        return std::nullopt;
    check("GetValidEnum", result, error);
    return fieldText(entry);
}

void HostChannel::setGeometry(std::uint32_t width, std::uint32_t height) const
{
    ErrorBuffer error;
    // The braces clear the whole structure, so fields not set below do not reach the adapter with
    // stray stack contents.
    tsXAV_CommonParams params{};
    params.width = width;
    params.height = height;
    check("SetupCommonParams",
        slot<decltype(::SetupCommonParams)>(record_.setupCommonParams, "SetupCommonParams")(
            error.text, handle(), &params),
        error);
}

void HostChannel::startAcquisition() const
{
    ErrorBuffer error;
    check("StartAcquisition",
        slot<decltype(::StartAcquisition)>(record_.startAcquisition, "StartAcquisition")(error.text, handle()), error);
}

void HostChannel::stopAcquisition() const
{
    ErrorBuffer error;
    check("StopAcquisition",
        slot<decltype(::StopAcquisition)>(record_.stopAcquisition, "StopAcquisition")(error.text, handle()), error);
}

bool HostChannel::waitForIntegration() const
{
    ErrorBuffer error;
    // Starting from pending matters because done is 0: if a call returned 0 without writing the
    // status, a zero start would report an image that was never delivered.
    std::uint32_t acqResult = kAcqPending;
    // The pointer is called without a null test; HostAdapter's constructor throws if the export is
    // absent, so the channels it makes have one.
    const std::int32_t result = waitForIntegration_(error.text, handle(), &acqResult);
    return checkImageCall("WaitForIntegration", result, acqResult, error);
}

bool HostChannel::imageAttributes(tsXAV_ImageAttributes& attributes) const
{
    ErrorBuffer error;
    std::uint32_t acqResult = kAcqPending;
    // Whatever the caller had in the structure is lost, even when the answer is pending or a
    // failure. The size must be set after this reset, which would otherwise wipe it.
    attributes = tsXAV_ImageAttributes{};
    attributes.recordSize = sizeof attributes;
    const std::int32_t result = slot<decltype(::GetImageAttributes)>(record_.getImageAttributes, "GetImageAttributes")(
        error.text, handle(), &attributes, &acqResult);
    return checkImageCall("GetImageAttributes", result, acqResult, error);
}

bool HostChannel::getImage(void* destination) const
{
    ErrorBuffer error;
    std::uint32_t acqResult = kAcqPending;
    // No length goes with the destination, so the caller has to size it beforehand from what
    // imageAttributes reported.
    const std::int32_t result
        = slot<decltype(::GetImage)>(record_.getImage, "GetImage")(error.text, handle(), destination, &acqResult);
    return checkImageCall("GetImage", result, acqResult, error);
}

// The handle stays in the record afterwards, so nothing here stops a second release of it or of a
// copy. HostAdapter keeps to one release per opened channel by emptying its list first.
void HostChannel::release() const
{
    ErrorBuffer error;
    check("ReleaseVideoChannel",
        slot<decltype(::ReleaseVideoChannel)>(record_.releaseVideoChannel, "ReleaseVideoChannel")(error.text, handle()),
        error);
}
