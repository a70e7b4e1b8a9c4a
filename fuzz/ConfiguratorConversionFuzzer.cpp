// The camera configurators' conversions between the host's texts and a camera library's typed
// values: a library configurator over a fake library table that records what each call receives
// and answers what the input says, reached through the configurator's seven features as the host
// reaches them. Every write must hand the library exactly the value of the text (or refuse the
// text before any call), every read must show exactly the library's value in the host's form, a
// failure must leave the host's buffer as it was, and nothing may reach the library without a
// live camera of its kind.
#include "HostBuffer.h"
#include "ReferenceNumbers.h"
#include "support/InertCamera.h"

#include "camera/Camera.h"
#include "camera/LibraryCameraConfigurator.h"
#include "features/FeatureContainer.h"
#include "features/HostTextBuffer.h"
#include "features/XAVException.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace {

using fuzz::HostBuffer;
using fuzz::require;

/// A camera that does nothing but carry a library handle; kind 0 is the fake library's own,
/// another kind stands for a camera of another library, which the fake library does not take.
template <int kind> class FakeCamera final : public test_support::InertCamera {
public:
    explicit FakeCamera(std::uint64_t handle) : handle_(handle) { }
    std::uint64_t handle() const { return handle_; }

private:
    std::uint64_t handle_;
};

using OwnCamera = FakeCamera<0>;
using ForeignCamera = FakeCamera<1>;

/// What the fake library answers next and what it received last; set and read by one input.
struct LibraryState {
    std::int32_t status = 0;
    std::int64_t integer = 0;
    double floating = 0;
    std::int32_t flag = 0;
    std::optional<std::string> text;

    int calls = 0;
    std::uint64_t handle = 0;
    std::string name;
    std::int64_t writtenInteger = 0;
    double writtenFloat = 0;
    std::int32_t writtenFlag = 0;
    std::string writtenText;
};

LibraryState library;

std::int32_t received(std::uint64_t camera, const char* name)
{
    ++library.calls;
    library.handle = camera;
    library.name = name;
    return library.status;
}

/// A getter's answer, written (as a library does) only when it succeeds.
template <typename Value> std::int32_t answer(std::uint64_t camera, const char* name, Value* value, Value answer)
{
    const std::int32_t status = received(camera, name);
    if (status == 0)
        *value = answer;
    return status;
}

std::int32_t getText(std::uint64_t camera, const char* name, const char** value)
{
    return answer(camera, name, value, library.text ? library.text->c_str() : nullptr);
}
std::int32_t setText(std::uint64_t camera, const char* name, const char* value)
{
    library.writtenText = value;
    return received(camera, name);
}
std::int32_t getInteger(std::uint64_t camera, const char* name, std::int64_t* value)
{
    return answer(camera, name, value, library.integer);
}
std::int32_t setInteger(std::uint64_t camera, const char* name, std::int64_t value)
{
    library.writtenInteger = value;
    return received(camera, name);
}
std::int32_t getFloat(std::uint64_t camera, const char* name, double* value)
{
    return answer(camera, name, value, library.floating);
}
std::int32_t setFloat(std::uint64_t camera, const char* name, double value)
{
    library.writtenFloat = value;
    return received(camera, name);
}
std::int32_t getBoolean(std::uint64_t camera, const char* name, std::int32_t* value)
{
    return answer(camera, name, value, library.flag);
}
std::int32_t setBoolean(std::uint64_t camera, const char* name, std::int32_t value)
{
    library.writtenFlag = value;
    return received(camera, name);
}
std::int32_t execute(std::uint64_t camera, const char* name) { return received(camera, name); }

void raiseFakeError(std::int32_t status) { throw XAVException("fake error code: " + std::to_string(status)); }

std::optional<std::uint64_t> handleOfFakeCamera(const Camera& camera)
{
    if (const auto* own = dynamic_cast<const OwnCamera*>(&camera))
        return own->handle();
    return std::nullopt;
}

constexpr char kNoCamera[] = "No fake camera is bound.";

const CameraParameterLibrary kFakeLibrary{getText, setText, getInteger, setInteger, getFloat, setFloat, getBoolean,
    setBoolean, getText, setText, execute, raiseFakeError, handleOfFakeCamera, kNoCamera};

class FakeConfigurator final : public LibraryCameraConfigurator {
public:
    FakeConfigurator() : LibraryCameraConfigurator(kFakeLibrary, std::make_shared<ConnectorLock>()) { }
};

enum class Value { String, Integer, Float, Boolean, Enumeration };
constexpr std::array kValues{Value::String, Value::Integer, Value::Float, Value::Boolean, Value::Enumeration};
constexpr std::array kValueFeatures{
    "CameraStringValue", "CameraIntValue", "CameraFloatValue", "CameraBooleanValue", "CameraEnumerationValue"};

std::string hostText(const std::string& bytes) { return std::string(bytes.c_str()); }
std::string shown(const std::string& text) { return hostText(text.substr(0, kHostTextMaxLength)); }

/// The configurator, the camera bound to it, and what the host last wrote as the key.
struct Rig {
    FakeConfigurator configurator;
    std::shared_ptr<FeatureContainer> features = configurator.getFeatures().lock();
    std::shared_ptr<Camera> camera;
    std::string key;
    bool shown = false;

    /// Whether a call reaches the library: the features shown and a live camera of its kind.
    bool reachesLibrary() const { return shown && camera && handleOfFakeCamera(*camera).has_value(); }
    std::uint64_t handle() const { return *handleOfFakeCamera(*camera); }
};

/// A host call as the exports make it: the failure's text goes into the error buffer.
template <typename Call> bool hostCall(HostBuffer& error, Call&& call)
{
    error.mark();
    try {
        call();
        return true;
    } catch (const std::exception& failure) {
        copyToBuffer(error.data(), failure.what());
        error.text("an error text fits the host's buffer");
        return false;
    }
}

std::string errorText(const HostBuffer& error)
{
    return std::string(error.text("an error text fits the host's buffer"));
}

/// The failure of a call that the library did not see or refused, in the container's words.
std::string expectedFailure(const Rig& rig, const char* operation, bool parsed)
{
    std::string reason;
    if (!rig.shown)
        reason = "Feature is not available.";
    else if (!parsed)
        reason = "Value cannot be parsed";
    else if (!rig.reachesLibrary())
        reason = kNoCamera;
    else
        reason = "fake error code: " + std::to_string(library.status);
    return shown(std::string(operation) + reason + ")");
}

/// The library was called exactly when the call could reach it, with the bound handle and key.
void requireLibraryCall(const Rig& rig, int callsBefore, bool parsed)
{
    const bool called = rig.reachesLibrary() && parsed;
    require(library.calls == callsBefore + (called ? 1 : 0), "the library is called once, and only when it can be");
    if (called)
        require(library.handle == rig.handle() && library.name == rig.key,
            "the library receives the bound camera's handle and the key's name");
}

/// Whether the value of `text` converts for `value`, and if so whether the library received it:
/// integers as strtoll reads them, floats as a standard input stream reads them (ReferenceNumbers.h).
struct Conversion {
    bool parsed = true;
    bool (*received)(const std::string& text) = nullptr;
};

Conversion conversionOf(Value value, const std::string& text)
{
    switch (value) {
    case Value::Integer: {
        const std::optional<std::int64_t> expected = fuzz::referenceInteger<std::int64_t>(text);
        return {expected.has_value(), [](const std::string& written) {
                    return library.writtenInteger == *fuzz::referenceInteger<std::int64_t>(written);
                }};
    }
    case Value::Float:
        return {fuzz::streamFloat(text).has_value(), [](const std::string& written) {
                    // Bit for bit: the nearest double, and the sign of a zero.
                    const double expected = *fuzz::streamFloat(written);
                    return std::memcmp(&library.writtenFloat, &expected, sizeof expected) == 0;
                }};
    case Value::Boolean:
        return {text == "True" || text == "False",
            [](const std::string& written) { return library.writtenFlag == (written == "True" ? 1 : 0); }};
    default:
        return {true, [](const std::string& written) { return library.writtenText == written; }};
    }
}

void writeValue(FuzzedDataProvider& input, Rig& rig, HostBuffer& error)
{
    const Value value = kValues[input.ConsumeIntegralInRange<std::size_t>(0, kValues.size() - 1)];
    const std::string text = hostText(input.ConsumeRandomLengthString(400));
    const int callsBefore = library.calls;
    const bool written = hostCall(
        error, [&] { rig.features->writeValue(kValueFeatures[static_cast<std::size_t>(value)], text.c_str()); });
    const Conversion conversion = conversionOf(value, text);
    requireLibraryCall(rig, callsBefore, conversion.parsed);
    const bool succeeds = rig.shown && conversion.parsed && rig.reachesLibrary() && library.status == 0;
    require(written == succeeds, "a write succeeds exactly when the text converts and the library takes it");
    if (!written)
        require(errorText(error) == expectedFailure(rig, "Feature could not be written. (", conversion.parsed),
            "a failed write says why");
    else if (conversion.received != nullptr)
        require(conversion.received(text), "the library receives the value of the host's text");
}

/// The host's text of the library's answer.
std::string expectedRead(Value value)
{
    switch (value) {
    case Value::Integer:
        return std::to_string(library.integer);
    case Value::Float: {
        char text[64];
        std::snprintf(text, sizeof text, "%g", library.floating);
        return text;
    }
    case Value::Boolean:
        return library.flag != 0 ? "True" : "False";
    default:
        return library.text ? shown(*library.text) : std::string();
    }
}

void readValue(FuzzedDataProvider& input, Rig& rig, HostBuffer& error, HostBuffer& buffer)
{
    const Value value = kValues[input.ConsumeIntegralInRange<std::size_t>(0, kValues.size() - 1)];
    switch (value) {
    case Value::Integer:
        library.integer = input.ConsumeIntegral<std::int64_t>();
        break;
    case Value::Float: {
        // Any bit pattern: infinities, NaNs and subnormals included.
        const auto bits = input.ConsumeIntegral<std::uint64_t>();
        std::memcpy(&library.floating, &bits, sizeof bits);
        break;
    }
    case Value::Boolean:
        library.flag = input.ConsumeIntegral<std::int32_t>();
        break;
    default:
        if (input.ConsumeIntegral<std::uint8_t>() == 0)
            library.text.reset();
        else
            library.text = hostText(input.ConsumeRandomLengthString(400));
    }
    const int callsBefore = library.calls;
    buffer.mark();
    const bool read = hostCall(
        error, [&] { rig.features->readValue(kValueFeatures[static_cast<std::size_t>(value)], buffer.data()); });
    requireLibraryCall(rig, callsBefore, true);
    require(read == (rig.reachesLibrary() && library.status == 0), "a read succeeds exactly when the library answers");
    if (!read) {
        require(buffer.untouched(), "a failed read leaves the host's buffer as it was");
        require(
            errorText(error) == expectedFailure(rig, "Feature could not be read. (", true), "a failed read says why");
        return;
    }
    require(std::string(buffer.text("a read text fits the host's buffer")) == expectedRead(value),
        "a read shows the library's value in the host's form");
}

void writeKey(FuzzedDataProvider& input, Rig& rig, HostBuffer& error, HostBuffer& buffer)
{
    const std::string key = hostText(input.ConsumeRandomLengthString(400));
    const bool written = hostCall(error, [&] { rig.features->writeValue("CameraFeatureKey", key.c_str()); });
    require(written == rig.shown, "the key is written while the features are shown");
    if (written)
        rig.key = key;
    buffer.mark();
    if (hostCall(error, [&] { rig.features->readValue("CameraFeatureKey", buffer.data()); }))
        require(std::string(buffer.text("the key fits the host's buffer")) == shown(rig.key),
            "the key reads back as written");
}

void executeCommand(Rig& rig, HostBuffer& error)
{
    const int callsBefore = library.calls;
    const bool executed = hostCall(error, [&] { rig.features->executeCommand("CameraCommand"); });
    requireLibraryCall(rig, callsBefore, true);
    require(executed == (rig.reachesLibrary() && library.status == 0), "a command runs when the library takes it");
    if (!executed)
        require(errorText(error) == expectedFailure(rig, "Command could not be executed. (", true),
            "a failed command says why");
}

void bindCamera(FuzzedDataProvider& input, Rig& rig)
{
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        rig.camera = std::make_shared<OwnCamera>(input.ConsumeIntegral<std::uint64_t>());
        rig.configurator.setCamera(rig.camera);
        break;
    case 1:
        rig.camera = std::make_shared<ForeignCamera>(input.ConsumeIntegral<std::uint64_t>());
        rig.configurator.setCamera(rig.camera);
        break;
    case 2:
        rig.camera.reset();
        rig.configurator.setCamera({});
        break;
    default:
        // The bound camera goes; the configurator holds it weakly and must see that.
        rig.camera.reset();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    library = LibraryState();
    Rig rig;
    HostBuffer error;
    HostBuffer buffer;
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange(0, 6)) {
        case 0:
            writeValue(input, rig, error);
            break;
        case 1:
            readValue(input, rig, error, buffer);
            break;
        case 2:
            writeKey(input, rig, error, buffer);
            break;
        case 3:
            executeCommand(rig, error);
            break;
        case 4:
            bindCamera(input, rig);
            break;
        case 5:
            rig.shown = !rig.shown;
            if (rig.shown)
                rig.configurator.showFeatures();
            else
                rig.configurator.hideFeatures();
            break;
        default:
            library.status = input.ConsumeBool() ? 0 : input.ConsumeIntegral<std::int32_t>();
        }
    }
    return 0;
}
