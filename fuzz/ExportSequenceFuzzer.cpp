// A host's sequence of export calls with arbitrary positions, handles, names, values, indices,
// geometries and record sizes, decoded from the input. The adapter is loaded from the runtime
// tree once, as a host loads it, with the framekit5 stand-in's free-run off: pictures come only
// when the input delivers them. A host that keeps one channel open keeps the library loaded:
// the target holds channel 0 open between inputs, since loading the channels anew for every
// input would cost milliseconds. Each input ends as a host that lets go: acquisition stopped on
// every handle it holds, every handle it opened released; when an input released channel 0
// itself, so that the library tore itself down, channel 0 is opened anew. An input run alone
// thus starts from the state in which a fuzzing session starts.
//
// Checked beyond "no crash": every result is 0 or 1; a 1 comes with a zero-terminated text in
// the host's 256-byte error buffer and a 0 leaves that buffer untouched; a null error buffer
// always gives 1; the image exports' acqResult is 0 or 0x1000 with a 0 and 0x2000 with a 1;
// every text written for the host fits its buffer, and nothing is written beyond the host's
// buffers and records; a record's second function table only when its size exceeds 608; an
// image copy stays within the memory sized by the attributes just read.
#include "HostBuffer.h"

#include "adapter/Exports.h"
#include "framekit5/fk5sim.h"
#include "support/RuntimeLibrary.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using fuzz::HostBuffer;
using fuzz::require;

constexpr std::uint32_t kAcqPending = 0x1000;
constexpr std::uint32_t kAcqFailed = 0x2000;
/// Calls per input, so that an input's time stays bounded.
constexpr int kMaxCalls = 48;

#define QT_FUZZ_EXPORT(library, name)                                                                                  \
    decltype(&::name) name = test_support::librarySymbol<decltype(::name)>(*library, #name)

/// The adapter and the framekit5 stand-in as the process has them loaded, for all inputs.
struct Host {
    std::unique_ptr<SharedLibrary> adapter = test_support::loadedLibrary(test_support::adapterPath());
    std::unique_ptr<SharedLibrary> framekit
        = test_support::loadedLibrary(test_support::runtimePath("bin/libframekit5.so"));
    QT_FUZZ_EXPORT(adapter, GetVideoChannel);
    QT_FUZZ_EXPORT(adapter, SetupCommonParams);
    QT_FUZZ_EXPORT(adapter, ReleaseVideoChannel);
    QT_FUZZ_EXPORT(adapter, GetImage);
    QT_FUZZ_EXPORT(adapter, WaitForIntegration);
    QT_FUZZ_EXPORT(adapter, GetImageAttributes);
    QT_FUZZ_EXPORT(adapter, StartAcquisition);
    QT_FUZZ_EXPORT(adapter, StopAcquisition);
    QT_FUZZ_EXPORT(adapter, ExecuteCommand);
    QT_FUZZ_EXPORT(adapter, ReadValue);
    QT_FUZZ_EXPORT(adapter, WriteValue);
    QT_FUZZ_EXPORT(adapter, GetFeatureName);
    QT_FUZZ_EXPORT(adapter, GetFeatureType);
    QT_FUZZ_EXPORT(adapter, GetFeatureAttr);
    QT_FUZZ_EXPORT(adapter, GetValidEnum);
    QT_FUZZ_EXPORT(framekit, fk5sim_setFreeRun);
    QT_FUZZ_EXPORT(framekit, fk5sim_getGrabber);
    QT_FUZZ_EXPORT(framekit, fk5sim_deliverPictures);
};

#undef QT_FUZZ_EXPORT

Host* host = nullptr;
/// The handle of channel 0, held between inputs.
std::optional<std::uint64_t> anchor;

/// Both boards get one applet of two small DMA channels, gray and RGB, whose geometry is
/// bounded so that no host geometry makes large buffers.
void writeApplet(const std::string& path)
{
    std::ofstream file(path, std::ios::trunc);
    file << "framekit5 applet 1\nname = FuzzApplet\n\n[process 0]\ndma = 0 1\ncamera-ports = 0 1\n";
    const int formats[] = {3, 2};
    for (int dma = 0; dma < 2; ++dma)
        file << "\n[dma " << dma
             << "]\nwidth = 64\nheight = 48\nmax-width = 256\nmax-height = 256\nformat = " << formats[dma]
             << "\nframe-rate = 0\n";
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

/// Bytes per pixel of the host's pixel-format codes; the planar code 2 may stand for 3 or 6,
/// so the host allocates for the larger.
std::uint64_t hostBytesPerPixel(std::int32_t format)
{
    switch (format) {
    case 0:
        return 1;
    case 9:
        return 2;
    case 7:
        return 3;
    case 1:
        return 4;
    case 11:
    case 2:
        return 6;
    default:
        return 0;
    }
}

/// What one input has opened, released, started and learned. An image export on a channel
/// without a picture waits 7 ms for one, so an input makes at most one such call: on the other
/// channels, those it started, every DMA channel is delivered a picture first.
struct Session {
    std::vector<std::uint64_t> open;
    std::vector<std::uint64_t> released;
    std::vector<std::string> names;
    std::vector<std::uint64_t> started;
    bool waitLeft = true;
};

/// The error buffer of a call, or null now and then.
char* errorBuffer(FuzzedDataProvider& input, HostBuffer& error)
{
    error.mark();
    return input.ConsumeIntegral<std::uint8_t>() == 0 ? nullptr : error.data();
}

void requireResult(std::int32_t result, const char* errstr, const HostBuffer& error)
{
    require(result == 0 || result == 1, "an export returns 0 or 1");
    if (errstr == nullptr) {
        require(result == 1, "a null error buffer is a failure");
        return;
    }
    if (result == 0) {
        require(error.untouched(), "a success writes no error text");
        return;
    }
    require(!error.text("an error text fits the host's buffer").empty(), "a failure says why");
}

void requireAcqResult(std::int32_t result, const std::uint32_t* acqResult)
{
    if (acqResult == nullptr)
        return;
    if (result == 0)
        require(*acqResult == 0 || *acqResult == kAcqPending, "acqResult of a success is 0 or pending");
    else
        require(*acqResult == kAcqFailed, "acqResult of a failure is 0x2000");
}

std::uint64_t pickHandle(FuzzedDataProvider& input, const Session& session)
{
    switch (input.ConsumeIntegralInRange(0, 7)) {
    case 0:
        if (!session.released.empty())
            return session.released[input.ConsumeIntegralInRange<std::size_t>(0, session.released.size() - 1)];
        [[fallthrough]];
    case 1:
        return input.ConsumeIntegral<std::uint64_t>();
    default:
        if (!session.open.empty())
            return session.open[input.ConsumeIntegralInRange<std::size_t>(0, session.open.size() - 1)];
        return input.ConsumeIntegralInRange<std::uint64_t>(0, 8);
    }
}

std::string pickName(FuzzedDataProvider& input, const Session& session)
{
    if (!session.names.empty() && input.ConsumeIntegralInRange(0, 3) != 0)
        return session.names[input.ConsumeIntegralInRange<std::size_t>(0, session.names.size() - 1)];
    return std::string(input.ConsumeRandomLengthString(300).c_str());
}

std::uint32_t pickDimension(FuzzedDataProvider& input)
{
    const std::uint32_t usual[] = {0, 1, 2, 3, 16, 64, 255, 256, 257, 4096};
    if (input.ConsumeBool())
        return usual[input.ConsumeIntegralInRange<std::size_t>(0, std::size(usual) - 1)];
    return input.ConsumeIntegral<std::uint32_t>();
}

void getVideoChannel(FuzzedDataProvider& input, Session& session, HostBuffer& error)
{
    const std::uint32_t position = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint32_t>(0, 5)
                                                       : input.ConsumeIntegral<std::uint32_t>();
    const std::int32_t sizes[] = {684, 608, 609, 0, -1};
    const std::int32_t recordSize = input.ConsumeBool()
        ? sizes[input.ConsumeIntegralInRange<std::size_t>(0, std::size(sizes) - 1)]
        : input.ConsumeIntegral<std::int32_t>();
    const bool nullRecord = input.ConsumeIntegral<std::uint8_t>() == 0;
    char* errstr = errorBuffer(input, error);
    // The record in marked memory with a guard behind it.
    constexpr unsigned char kMarker = 0xA5;
    unsigned char memory[sizeof(VideoChannelRecord) + 64];
    std::memset(memory, kMarker, sizeof memory);
    std::memcpy(memory, &recordSize, sizeof recordSize);
    auto* record = reinterpret_cast<VideoChannelRecord*>(memory);
    const std::int32_t result = host->GetVideoChannel(errstr, position, nullRecord ? nullptr : record);
    requireResult(result, errstr, error);
    for (std::size_t offset = sizeof(VideoChannelRecord); offset < sizeof memory; ++offset)
        require(memory[offset] == kMarker, "nothing is written behind the record");
    if (result != 0)
        return;
    require(!nullRecord, "a null record is a failure");
    require(std::memchr(record->channelName, '\0', sizeof record->channelName) != nullptr
            && std::memchr(record->boardText, '\0', sizeof record->boardText) != nullptr,
        "the record's texts end within their fields");
    require(record->isFailed <= 1, "isFailed is 0 or 1");
    bool secondTableUntouched = true;
    for (std::size_t offset = offsetof(VideoChannelRecord, getFeatureName);
         offset < offsetof(VideoChannelRecord, isFailed); ++offset)
        secondTableUntouched = secondTableUntouched && memory[offset] == kMarker;
    require(secondTableUntouched == (recordSize <= 608), "the second function table only when recordSize exceeds 608");
    session.open.push_back(record->handle);
}

void releaseVideoChannel(FuzzedDataProvider& input, Session& session, HostBuffer& error)
{
    const std::uint64_t handle = pickHandle(input, session);
    // Releasing channel 0 tears the library down when nothing else is open, and the next call
    // loads it anew, which costs milliseconds: seldom, then.
    if (handle == *anchor && input.ConsumeIntegralInRange(0, 15) != 0)
        return;
    char* errstr = errorBuffer(input, error);
    const std::int32_t result = host->ReleaseVideoChannel(errstr, handle);
    requireResult(result, errstr, error);
    if (result == 0) {
        std::erase(session.open, handle);
        std::erase(session.started, handle);
    }
    session.released.push_back(handle);
}

void setupCommonParams(FuzzedDataProvider& input, Session& session, HostBuffer& error)
{
    const std::uint64_t handle = pickHandle(input, session);
    tsXAV_CommonParams params;
    std::memset(&params, 0xA5, sizeof params);
    params.width = pickDimension(input);
    params.height = pickDimension(input);
    params.xOffset = pickDimension(input);
    params.yOffset = pickDimension(input);
    const bool nullParams = input.ConsumeIntegral<std::uint8_t>() == 0;
    char* errstr = errorBuffer(input, error);
    requireResult(host->SetupCommonParams(errstr, handle, nullParams ? nullptr : &params), errstr, error);
}

void startOrStop(FuzzedDataProvider& input, Session& session, HostBuffer& error, bool start)
{
    const std::uint64_t handle = pickHandle(input, session);
    char* errstr = errorBuffer(input, error);
    const std::int32_t result = start ? host->StartAcquisition(errstr, handle) : host->StopAcquisition(errstr, handle);
    requireResult(result, errstr, error);
    if (result == 0 && start)
        session.started.push_back(handle);
    else if (result == 0)
        std::erase(session.started, handle);
}

/// Refused, and harmless, when the board is not open or the DMA channel does not acquire.
void deliver(std::int32_t board, std::uint32_t dma, std::int32_t count)
{
    if (FkGrabber* grabber = host->fk5sim_getGrabber(board))
        host->fk5sim_deliverPictures(grabber, dma, count);
}

void deliverPictures(FuzzedDataProvider& input)
{
    const auto board = input.ConsumeIntegralInRange(0, 2);
    deliver(board, input.ConsumeIntegralInRange<std::uint32_t>(0, 2), input.ConsumeIntegralInRange(0, 4));
}

/// Whether an image export on `handle` may run: a picture is delivered to every DMA channel of
/// both boards first when the input started it; else only the input's one wait is left.
bool readyForImage(Session& session, std::uint64_t handle)
{
    if (std::find(session.started.begin(), session.started.end(), handle) != session.started.end()) {
        for (std::int32_t board = 0; board < 2; ++board)
            for (std::uint32_t dma = 0; dma < 2; ++dma)
                deliver(board, dma, 1);
        return true;
    }
    return std::exchange(session.waitLeft, false);
}

void waitForIntegration(FuzzedDataProvider& input, Session& session, HostBuffer& error)
{
    const std::uint64_t handle = pickHandle(input, session);
    std::uint32_t acqResult = 0xA5A5A5A5;
    const bool nullAcq = input.ConsumeIntegral<std::uint8_t>() == 0;
    char* errstr = errorBuffer(input, error);
    std::uint32_t* acq = nullAcq ? nullptr : &acqResult;
    const std::int32_t result = host->WaitForIntegration(errstr, handle, acq);
    requireResult(result, errstr, error);
    requireAcqResult(result, acq);
}

/// The attributes, then (as a host does) the image into memory sized by them.
void getImage(FuzzedDataProvider& input, Session& session, HostBuffer& error)
{
    const std::uint64_t handle = pickHandle(input, session);
    if (!readyForImage(session, handle))
        return;
    tsXAV_ImageAttributes attributes;
    std::memset(&attributes, 0xA5, sizeof attributes);
    const std::int32_t sizes[] = {56, 44, 45, 0};
    attributes.recordSize = sizes[input.ConsumeIntegralInRange<std::size_t>(0, std::size(sizes) - 1)];
    std::uint32_t acqResult = 0xA5A5A5A5;
    char* errstr = errorBuffer(input, error);
    const std::int32_t described = host->GetImageAttributes(errstr, handle, &attributes, &acqResult);
    requireResult(described, errstr, error);
    requireAcqResult(described, &acqResult);
    if (attributes.recordSize <= 44) {
        const auto* timestamp = reinterpret_cast<const unsigned char*>(&attributes.timestamp);
        for (std::size_t byte = 0; byte < sizeof attributes.timestamp; ++byte)
            require(timestamp[byte] == 0xA5, "the timestamp only when recordSize exceeds 44");
    }
    // No picture came for the attributes: the copy would wait as long again.
    if (!input.ConsumeBool() || (acqResult == kAcqPending && !std::exchange(session.waitLeft, false)))
        return;
    std::vector<unsigned char> image;
    std::size_t size = 0;
    if (described == 0 && acqResult == 0) {
        // A format without a host code cannot be allocated for: the image is then not fetched.
        size = static_cast<std::size_t>(
            std::uint64_t{attributes.width} * attributes.height * hostBytesPerPixel(attributes.pixelFormat));
    }
    // A guard behind the image, for the builds without AddressSanitizer.
    constexpr std::size_t kGuard = 64;
    image.assign(size + kGuard, 0xA5);
    const bool nullImage = input.ConsumeIntegral<std::uint8_t>() == 0 || size == 0;
    acqResult = 0xA5A5A5A5;
    errstr = errorBuffer(input, error);
    const std::int32_t copied = host->GetImage(errstr, handle, nullImage ? nullptr : image.data(), &acqResult);
    requireResult(copied, errstr, error);
    requireAcqResult(copied, &acqResult);
    for (std::size_t offset = size; offset < image.size(); ++offset)
        require(image[offset] == 0xA5, "an image copy stays within the memory that its attributes size");
}

/// A text result in a host buffer (or a null one), checked like the error text.
void requireTextResult(std::int32_t result, const HostBuffer& value, bool nullValue)
{
    if (result == 0 && !nullValue)
        value.text("a result text fits the host's buffer");
}

void featureCall(FuzzedDataProvider& input, Session& session, HostBuffer& error, HostBuffer& value, int which)
{
    const std::uint64_t handle = pickHandle(input, session);
    const std::string name = pickName(input, session);
    const bool nullName = input.ConsumeIntegral<std::uint8_t>() == 0;
    const bool nullValue = input.ConsumeIntegral<std::uint8_t>() == 0;
    const char* namePointer = nullName ? nullptr : name.c_str();
    value.mark();
    char* valuePointer = nullValue ? nullptr : value.data();
    std::int32_t result = 0;
    switch (which) {
    case 0: {
        char* errstr = errorBuffer(input, error);
        result = host->ExecuteCommand(errstr, handle, namePointer);
        requireResult(result, errstr, error);
        break;
    }
    case 1: {
        char* errstr = errorBuffer(input, error);
        result = host->ReadValue(errstr, handle, namePointer, valuePointer);
        requireResult(result, errstr, error);
        requireTextResult(result, value, nullValue);
        break;
    }
    case 2: {
        const std::string text(input.ConsumeRandomLengthString(300).c_str());
        char* errstr = errorBuffer(input, error);
        result = host->WriteValue(errstr, handle, namePointer, nullValue ? nullptr : text.c_str());
        requireResult(result, errstr, error);
        break;
    }
    case 3: {
        std::int32_t type = 0x5A5A5A5A;
        char* errstr = errorBuffer(input, error);
        result = host->GetFeatureType(errstr, handle, namePointer, nullValue ? nullptr : &type);
        requireResult(result, errstr, error);
        if (result == 0)
            require(type == -1 || (type >= 1 && type <= 6), "a feature type is one of the host's codes");
        break;
    }
    case 4: {
        const std::uint32_t attribute = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint32_t>(0, 5)
                                                            : input.ConsumeIntegral<std::uint32_t>();
        char* errstr = errorBuffer(input, error);
        result = host->GetFeatureAttr(errstr, handle, namePointer, attribute, valuePointer);
        requireResult(result, errstr, error);
        requireTextResult(result, value, nullValue);
        break;
    }
    default: {
        const std::int32_t index = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::int32_t>(-1, 8)
                                                       : input.ConsumeIntegral<std::int32_t>();
        char* errstr = errorBuffer(input, error);
        result = host->GetValidEnum(errstr, handle, namePointer, index, valuePointer);
        requireResult(result, errstr, error);
        requireTextResult(result, value, nullValue);
    }
    }
}

void getFeatureName(FuzzedDataProvider& input, Session& session, HostBuffer& error, HostBuffer& value)
{
    const std::uint64_t handle = pickHandle(input, session);
    const std::uint32_t position = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint32_t>(0, 63)
                                                       : input.ConsumeIntegral<std::uint32_t>();
    const bool nullName = input.ConsumeIntegral<std::uint8_t>() == 0;
    value.mark();
    char* errstr = errorBuffer(input, error);
    const std::int32_t result = host->GetFeatureName(errstr, handle, position, nullName ? nullptr : value.data());
    requireResult(result, errstr, error);
    if (result == 0 && !nullName) {
        const std::string_view name = value.text("a feature name fits the host's buffer");
        require(!name.empty(), "a feature has a name");
        session.names.emplace_back(name);
    }
}

/// Opens channel 0 as the handle held between inputs.
void openAnchor()
{
    char error[HostBuffer::kSize];
    VideoChannelRecord record{};
    record.recordSize = sizeof record;
    if (host->GetVideoChannel(error, 0, &record) != 0) {
        std::fprintf(stderr, "export_sequence_fuzzer: channel 0 does not open: %s\n", error);
        std::abort();
    }
    anchor = record.handle;
}

/// Stops acquisition on every handle the input holds, releases those it opened, and opens
/// channel 0 anew when the input released it.
void endSession(Session& session, HostBuffer& error)
{
    for (const std::uint64_t handle : session.open) {
        error.mark();
        host->StopAcquisition(error.data(), handle);
        if (handle != anchor) {
            error.mark();
            requireResult(host->ReleaseVideoChannel(error.data(), handle), error.data(), error);
        }
    }
    if (std::find(session.open.begin(), session.open.end(), *anchor) == session.open.end())
        openAnchor();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    try {
        const std::string applet = std::string(QT_FUZZ_OUTPUT_DIR) + "/applet.dsg";
        writeApplet(applet);
        ::setenv("QUOR_TALVEK_APPLET_0", applet.c_str(), 1);
        ::setenv("QUOR_TALVEK_APPLET_1", applet.c_str(), 1);
        // Failures are logged at level 4 and above; they go nowhere, for speed.
        ::setenv("TRACE_HUB_FILE", "/dev/null", 1);
        host = new Host;
        host->fk5sim_setFreeRun(0);
        openAnchor();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "export_sequence_fuzzer: %s\n", failure.what());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    Session session;
    session.open.push_back(*anchor);
    HostBuffer error;
    HostBuffer value;
    for (int call = 0; call < kMaxCalls && input.remaining_bytes() > 0; ++call) {
        switch (const int which = input.ConsumeIntegralInRange(0, 15)) {
        case 0:
        case 1:
            getVideoChannel(input, session, error);
            break;
        case 2:
            releaseVideoChannel(input, session, error);
            break;
        case 3:
            setupCommonParams(input, session, error);
            break;
        case 4:
        case 5:
            startOrStop(input, session, error, which == 4);
            break;
        case 6:
            deliverPictures(input);
            break;
        case 7:
            waitForIntegration(input, session, error);
            break;
        case 8:
            getImage(input, session, error);
            break;
        case 9:
            getFeatureName(input, session, error, value);
            break;
        default:
            featureCall(input, session, error, value, which - 10);
        }
    }
    endSession(session, error);
    return 0;
}
