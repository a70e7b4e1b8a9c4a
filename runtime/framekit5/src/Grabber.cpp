#include "Grabber.h"

#include "BuiltInParameters.h"
#include "Failure.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

namespace fk5 {

namespace {

// For named built-in ids only, as the row is dereferenced unchecked.
const char* geometryName(std::int32_t id) { return findBuiltInParameter(id)->name; }

Failure unknownParameter(std::int32_t id)
{
    return Failure(FkErrorParameterNotAvailable, "the applet has no parameter " + std::to_string(id));
}

// Makes the terminating null part of the string, so that size() counts it: "7" becomes two bytes.
// The property answers rely on this when they are joined or measured.
std::string asText(const std::string& text) { return std::string(text.c_str(), text.size() + 1); }

// The type code by which the typed calls pass a value of a parameter of type `type`.
std::int32_t typedCallCode(std::int32_t type) { return type == FkTypeSize ? FkTypeUInt64 : type; }

// A typed call names the parameter's own type, as typedCallCode gives it, and no other.
void checkTypeCode(std::int32_t requested, std::int32_t own, const char* access)
{
    if (requested != typedCallCode(own))
        throw Failure(FkErrorInvalidArgument,
            "a parameter of type " + std::to_string(own) + " must be " + access + " with the type code "
                + std::to_string(typedCallCode(own)) + ", not " + std::to_string(requested));
}

// The channel's value of a DMA-channel parameter; requires the channel's mutex.
ParameterValue& channelValue(DmaChannel& channel, std::int32_t id)
{
    ParameterValue* value = channel.findParameter(id);
    if (value == nullptr)
        throw unknownParameter(id);
    return *value;
}

void appendInt32(std::string& bytes, std::int32_t value)
{
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes.append(raw, sizeof raw);
}

} // namespace

Grabber::Grabber(
    BoardEntry board, AppletFile applet, std::uint64_t timestampFrequency, const AcquisitionShared& shared)
    : board_(std::move(board)), applet_(std::move(applet))
{
    for (const auto& [id, setup] : applet_.description.dmaChannels)
        dmaChannels_.emplace(std::piecewise_construct, std::forward_as_tuple(id),
            std::forward_as_tuple(id, setup, applet_.description.parameters, timestampFrequency, shared));
}

DmaChannel& Grabber::dmaChannel(std::uint32_t id)
{
    // The key is the DMA id from the description, not a position in a process.
    const auto found = dmaChannels_.find(id);
    if (found == dmaChannels_.end())
        throw Failure(FkErrorInvalidDmaIndex, "the applet has no DMA channel " + std::to_string(id));
    return found->second;
}

const ExtraParameter* Grabber::findExtra(std::int32_t id) const
{
    for (const ExtraParameter& parameter : applet_.description.parameters)
        if (parameter.id == id)
            return &parameter;
    return nullptr;
}

const ProcessSetup& Grabber::process(std::uint32_t index) const
{
    const auto& processes = applet_.description.processes;
    if (index >= processes.size())
        throw Failure(FkErrorInvalidDmaIndex, "the applet has no process " + std::to_string(index));
    return processes[index];
}

std::int32_t Grabber::parameterIdByName(std::string_view name) const
{
    // Built-in names come first, so an extra of the same name would not be found by it.
    if (const BuiltInParameter* builtIn = findBuiltInParameter(name))
        return builtIn->id;
    for (const ExtraParameter& parameter : applet_.description.parameters)
        if (parameter.name == name)
            return parameter.id;
    throw Failure(FkErrorParameterNotAvailable, "the applet has no parameter named '" + std::string(name) + "'");
}

// The process parameters; the two positional ones read their position from `in`.
std::int32_t Grabber::processValue(std::int32_t id, std::uint32_t index, const void* in, std::int32_t inType) const
{
    if (id == FkParamProcessCount && index != 0)
        throw Failure(FkErrorInvalidArgument, "the process count is read with the index 0");
    // The process is checked before the availability, so a bad index is reported as such even for
    // a parameter the applet does not offer.
    const ProcessSetup& setup = process(index);
    if (applet_.description.unavailable.count(id) != 0)
        throw Failure(FkErrorParameterNotAvailable, "the applet does not offer parameter " + std::to_string(id));
    // Generic over the list, because DMA ids are unsigned and camera indices signed. With the DMA
    // ids 4 and 7, position 1 answers 7 and position 2 throws.
    const auto positional = [&](const auto& list, const char* what) {
        if (in == nullptr)
            throw Failure(FkErrorInvalidArgument, std::string("the ") + what + " position is read from the value");
        std::int64_t position = 0;
        // The temporary value only lends its 64-bit type to the conversion, which lets a negative
        // position arrive as such and be refused below.
        ParameterValue::signedInteger(FkTypeInt64, 0).convertedFrom(in, inType).toSigned(position);
        if (position < 0 || static_cast<std::uint64_t>(position) >= list.size())
            throw Failure(FkErrorInvalidValue, "process " + std::to_string(index) + " has no " + what + " position " +
                                                   std::to_string(position));
        return static_cast<std::int32_t>(list[static_cast<std::size_t>(position)]);
    };
    switch (id) {
    case FkParamProcessCount: return static_cast<std::int32_t>(applet_.description.processes.size());
    case FkParamDmaCount: return static_cast<std::int32_t>(setup.dmaIds.size());
    case FkParamCameraPortCount: return static_cast<std::int32_t>(setup.cameraIndices.size());
    case FkParamDmaId: return positional(setup.dmaIds, "DMA");
    // Of the built-in process parameters, only FkParamCameraIndex is left for this branch.
    default: return positional(setup.cameraIndices, "camera-port");
    }
}

void Grabber::getParameter(std::int32_t id, void* value, std::uint32_t index, std::optional<std::int32_t> type)
{
    if (value == nullptr)
        throw Failure(FkErrorInvalidArgument, "the value's address is null");
    const BuiltInParameter* builtIn = findBuiltInParameter(id);
    if (builtIn != nullptr && builtIn->scope == ParameterScope::Buffer)
        throw Failure(FkErrorInvalidArgument, "parameter " + std::to_string(id) + " is read with Fk_getParameterEx");
    if (builtIn != nullptr && builtIn->scope == ParameterScope::Process) {
        if (type)
            checkTypeCode(*type, builtIn->type, "read");
        const std::int32_t answer = processValue(id, index, value, builtIn->type);
        ParameterValue::signedInteger(builtIn->type, answer).writeAs(value, builtIn->type);
        return;
    }
    DmaChannel& channel = dmaChannel(index);
    std::lock_guard lock(channel.mutex());
    const ParameterValue& current = channelValue(channel, id);
    if (type)
        checkTypeCode(*type, current.type(), "read");
    current.writeAs(value, typedCallCode(current.type()));
}

// Expects an id that the channel is known to have: one that is not built in must then be an extra,
// which is why the result of findExtra is used unchecked.
void Grabber::checkDmaWrite(std::int32_t id, const ParameterValue& value, const DmaChannel& channel) const
{
    const BuiltInParameter* builtIn = findBuiltInParameter(id);
    if (builtIn == nullptr) {
        const ExtraParameter* extra = findExtra(id);
        std::int64_t number = 0;
        // Without entries any converted value is accepted. With the entries 0 and 2, a write of 1
        // is refused, as is a value that does not convert to a signed integer.
        if (!extra->entries.empty() &&
            (!value.toSigned(number) || std::none_of(extra->entries.begin(), extra->entries.end(),
                                                     [&](const EnumEntry& entry) { return entry.value == number; })))
            throw Failure(FkErrorInvalidValue, value.toText() + " is no entry of parameter '" + extra->name + "'");
        return;
    }
    if (!builtIn->writeable)
        throw Failure(FkErrorInvalidValue, std::string(builtIn->name) + " is read-only");
    // The callback thread reads the geometry anew for each picture, so it may change only while
    // the channel is Idle. Extras returned above and can be written during an acquisition.
    if (channel.state() != DmaChannel::State::Idle)
        throw Failure(FkErrorAcquisitionRunning,
                      std::string(builtIn->name) + " stays as it is while DMA channel " + std::to_string(channel.id()) +
                          " acquires");
    std::uint64_t number = 0;
    value.toUnsigned(number);
    const DmaChannelSetup& setup = channel.setup();
    const bool isSize = id == FK_WIDTH || id == FK_HEIGHT;
    const std::uint64_t limit = (id == FK_WIDTH || id == FK_XOFFSET) ? setup.maxWidth : setup.maxHeight;
    // Sizes run from 1 up to and including the limit, offsets from 0 to one below it. With a
    // maxWidth of 4096, a width of 4096 passes and an x offset of 4096 is refused.
    if (isSize ? (number < 1 || number > limit) : number >= limit)
        throw Failure(FkErrorInvalidValue, std::string(geometryName(id)) + " " + std::to_string(number) +
                                               (isSize ? " lies outside 1 to " + std::to_string(limit)
                                                       : " is not below " + std::to_string(limit)));
}

void Grabber::setParameter(std::int32_t id, const void* value, std::uint32_t index, std::optional<std::int32_t> type)
{
    const BuiltInParameter* builtIn = findBuiltInParameter(id);
    if (builtIn != nullptr && builtIn->scope != ParameterScope::DmaChannel)
        throw Failure(FkErrorInvalidValue, "parameter " + std::to_string(id) + " is read-only");
    DmaChannel& channel = dmaChannel(index);
    std::lock_guard lock(channel.mutex());
    ParameterValue& current = channelValue(channel, id);
    if (type)
        checkTypeCode(*type, current.type(), "written");
    ParameterValue changed = current.convertedFrom(value, type.value_or(current.type()));
    checkDmaWrite(id, changed, channel);
    current = std::move(changed);
}

std::string Grabber::property(std::int32_t id, std::int32_t property, std::optional<std::uint32_t> index)
{
    const BuiltInParameter* builtIn = findBuiltInParameter(id);
    const ExtraParameter* extra = findExtra(id);
    if (builtIn == nullptr && extra == nullptr)
        throw unknownParameter(id);
    switch (property) {
    case FkPropertyValue: {
        if (builtIn != nullptr && builtIn->scope == ParameterScope::Buffer)
            throw Failure(FkErrorInvalidArgument, "parameter " + std::to_string(id) + " is read with Fk_getParameterEx");
        if (builtIn != nullptr && builtIn->scope == ParameterScope::Process) {
            if (id == FkParamDmaId || id == FkParamCameraIndex)
                throw Failure(FkErrorInvalidArgument,
                              "parameter " + std::to_string(id) + " takes a position and is read with Fk_getParameter");
            return asText(std::to_string(processValue(id, index.value_or(0), nullptr, FkTypeInt32)));
        }
        if (!index && dmaChannels_.empty())
            throw Failure(FkErrorInvalidDmaIndex, "the applet has no DMA channel");
        DmaChannel& channel = dmaChannel(index.value_or(dmaChannels_.begin()->first));
        std::lock_guard lock(channel.mutex());
        return asText(channelValue(channel, id).toText());
    }
    case FkPropertyType:
        return asText(std::to_string(builtIn != nullptr ? builtIn->type : extra->initial.type()));
    case FkPropertyEnumSize:
    case FkPropertyEnumEntries: {
        if (extra == nullptr || extra->entries.empty())
            throw Failure(FkErrorParameterNotAvailable, "parameter " + std::to_string(id) + " has no entries");
        std::string list;
        for (const EnumEntry& entry : extra->entries) {
            appendInt32(list, entry.value);
            list += asText(entry.name);
        }
        appendInt32(list, -1);
        return property == FkPropertyEnumEntries ? list : asText(std::to_string(list.size()));
    }
    default:
        throw Failure(FkErrorInvalidArgument, "property " + std::to_string(property) + " is unknown");
    }
}

FkMemHead* Grabber::addMemoryHead(std::uintptr_t token, std::uint64_t bufferCount, std::uint64_t bufferSize)
{
    // The token must not be in use: emplace would keep the older head, and the new handle would
    // name that one.
    memoryHeads_.emplace(token, MemoryHead(bufferCount, bufferSize));
    // The handle is the token in pointer form, an identifier and not an address, so it must not be
    // dereferenced.
    return reinterpret_cast<FkMemHead*>(token);
}

MemoryHead& Grabber::memoryHead(FkMemHead* handle)
{
    // The handle is only compared as a number, so a stale or foreign one ends in a Failure and not
    // in a memory access.
    const auto found = memoryHeads_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == memoryHeads_.end())
        throw Failure(FkErrorInvalidHandle, "the memory head is not one of this frame grabber");
    return found->second;
}

void Grabber::removeMemoryHead(FkMemHead* handle)
{
    MemoryHead& head = memoryHead(handle);
    if (head.inUse)
        throw Failure(FkErrorAcquisitionRunning, "a DMA channel acquires into the memory head");
    if (DmaChannel* bound = boundChannel(head)) {
        std::lock_guard lock(bound->mutex());
        if (bound->boundHead(handle) != nullptr)
            bound->forgetBoundHead();
    }
    memoryHeads_.erase(reinterpret_cast<std::uintptr_t>(handle));
}

DmaChannel* Grabber::boundChannel(const MemoryHead& head)
{
    return head.boundDma ? &dmaChannel(*head.boundDma) : nullptr;
}

} // namespace fk5
