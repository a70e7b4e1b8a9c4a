/*
 * Reads and writes framekit5 parameters as text through four features: one holds the parameter's
 * name, the other three forward the host's calls to the methods here. An access locks the port,
 * asks framekit5 for the type of the named parameter, refuses a type that does not suit the
 * feature, looks up the id and only then reads or sets the value. The key text and the weak port
 * reference are the state these steps share, so a port must be bound and a name written first.
 * Failures leave as exceptions, except that the static typed setters hand back framekit5's result
 * for the caller to check.
 */
#include "framekit/FkConfigurator.h"

#include "features/HostTextBuffer.h"
#include "features/ValueText.h"
#include "features/XAVException.h"
#include "framekit/FramekitBinding.h"
#include "framekit/FramekitError.h"

#include <optional>
#include <string>
#include <utility>

namespace {

// framekit5 answers the type property in at most this many bytes.
constexpr std::uint32_t kTypeTextCapacity = 128;

// For calls whose only success is 0. An id lookup cannot use it, because there a positive result
// is a valid answer.
void checkFramekitResult(std::int32_t result)
{
    if (result != 0)
        raiseFramekitError(result);
}

// Needed in two places: boundPort calls it after locking the weak reference, and the static typed
// setters call it on the pointer a caller passes in, which may be null.
void requirePort(const std::shared_ptr<DmaPort>& port)
{
    if (!port)
        throw XAVException("No DMA port is bound to the grabber parameters.");
}

std::uint32_t portIndexOf(const DmaPort& port) { return static_cast<std::uint32_t>(port.getPortIndex()); }

// The one setter behind the five typed ones: they differ only in the target type and its code.
template <DecimalNumber Value, FkParameterType typeCode>
std::int32_t setTypedParameter(const char* text, std::int32_t id, const std::shared_ptr<DmaPort>& port)
{
    requirePort(port);
    // Converted before framekit5 is called, so a text that does not convert throws and nothing is
    // set.
    const Value converted = charArrayToNumber<Value>(text);
    // framekit5 gets only an address and a type code, so typeCode must describe exactly the type
    // of Value; a mismatch would make it misread the bytes.
    return fk::Fk_setParameterWithType(port->getFkHandle(), id, &converted, portIndexOf(*port), typeCode);
}

std::shared_ptr<ProxyFeature> makeValueFeature(const char* name, const char* description, FeatureType type,
    ProxyFeature::ReadFunction read, ProxyFeature::WriteFunction write)
{
    auto feature = std::make_shared<ProxyFeature>();
    feature->setName(name);
    feature->setDescription(description);
    feature->setType(type);
    feature->setReadable(true);
    feature->setWriteable(true);
    feature->setAvailable(true);
    feature->setReadFunction(std::move(read));
    feature->setWriteFunction(std::move(write));
    return feature;
}

} // namespace

// The callbacks capture this, which stays valid because the class cannot be copied or moved. They
// run only when a feature is accessed, so capturing it before construction has finished does no
// harm.
FkConfigurator::FkConfigurator()
    : features_(std::make_shared<FeatureContainer>()),
      key_(std::make_shared<StringFeature>()),
      stringValue_(makeValueFeature(
          "FkStringValue", "Access string parameter of the framekit.", FeatureType::String,
          [this](char* value) { getString(value); }, [this](const char* value) { setString(value); })),
      intValue_(makeValueFeature(
          "FkIntValue", "Access integer parameter of the framekit.", FeatureType::Integer,
          [this](char* value) { getInt(value); }, [this](const char* value) { setInt(value); })),
      floatValue_(makeValueFeature(
          "FkFloatValue", "Access float parameter of the framekit.", FeatureType::Float,
          [this](char* value) { getFloat(value); }, [this](const char* value) { setFloat(value); }))
{
    key_->setName("FkFeatureKey");
    key_->setDescription("Parameter name to access the framekit.");
    key_->setReadable(true);
    key_->setWriteable(true);
    key_->setAvailable(true);
    features_->addFeature(key_);
    features_->addFeature(stringValue_);
    features_->addFeature(intValue_);
    features_->addFeature(floatValue_);
}

FkConfigurator::~FkConfigurator()
{
    // The value features hold a reference to this object and may outlive it in a channel's
    // container; unavailable, they refuse before they reach it.
    for (ProxyFeature* feature : {stringValue_.get(), intValue_.get(), floatValue_.get()})
        feature->setAvailable(false);
}

std::shared_ptr<DmaPort> FkConfigurator::boundPort() const
{
    // The lock gives null both when no port was ever bound and when the bound one is gone. The
    // returned pointer keeps the port alive, so callers hold it in a local until their last
    // framekit5 call.
    std::shared_ptr<DmaPort> port = dmaPort_.lock();
    requirePort(port);
    return port;
}

std::int32_t FkConfigurator::getParameterId() const { return parameterId(*boundPort()); }

std::int32_t FkConfigurator::getParameterType() const { return parameterType(*boundPort()); }

std::int32_t FkConfigurator::parameterId(const DmaPort& port) const
{
    const std::int32_t id = fk::Fk_getParameterIdByName(port.getFkHandle(), key_->getValue().c_str());
    // Only negative results are errors; 0 passes as an id. The binding's -2130 for a missing entry
    // point is raised here too.
    if (id < 0)
        raiseFramekitError(id);
    return id;
}

std::int32_t FkConfigurator::parameterType(const DmaPort& port) const
{
    const std::int32_t id = parameterId(port);
    // One byte more than offered stays zero, so the text ends even when framekit5 fills all.
    char text[kTypeTextCapacity + 1] = {};
    // Passed in as the capacity, 128 and not the array's 129, which is what keeps text[128] out of
    // framekit5's reach.
    std::uint32_t size = kTypeTextCapacity;
    checkFramekitResult(fk::Fk_getParameterProperty(port.getFkHandle(), id, FkPropertyType, text, &size));
    // The type code arrives as decimal text, so it is parsed like any other number before it can
    // be compared with the FkType codes.
    return charArrayToNumber<std::int32_t>(text);
}

std::optional<FkConfigurator::ValueKind> FkConfigurator::kindOfType(std::int32_t type)
{
    switch (type) {
    case FkTypeString:
        return ValueKind::String;
    case FkTypeInt32:
    case FkTypeUInt32:
    case FkTypeInt64:
    case FkTypeUInt64:
    case FkTypeSize:
        return ValueKind::Integer;
    case FkTypeDouble:
        return ValueKind::Float;
    default:
        return std::nullopt;
    }
}

void FkConfigurator::refuseType(ValueKind kind)
{
    if (kind == ValueKind::String)
        throw XAVException("Parameter is not a string!");
    if (kind == ValueKind::Integer)
        throw XAVException("Parameter is not an integer type!");
    // Float is what remains after the two tests. Throwing without a condition keeps the promise
    // that this function does not return.
    throw XAVException("Parameter is not a float type!");
}

void FkConfigurator::requireKind(std::int32_t type, ValueKind kind)
{
    // An empty optional is unequal to every kind, so a type that no feature serves is refused here
    // as well.
    if (kindOfType(type) != kind)
        refuseType(kind);
}

void FkConfigurator::readValue(ValueKind kind, char* value) const
{
    // One locked port serves the type check, the id lookup and the read, so all three address the
    // same handle even if the configurator is bound anew meanwhile.
    const std::shared_ptr<DmaPort> port = boundPort();
    requireKind(parameterType(*port), kind);
    const std::int32_t id = parameterId(*port);
    // framekit5 writes the text straight into the caller's buffer.
    std::uint32_t size = kHostTextBufferSize;
    // A refusal throws here, before the terminator below is written, so after an exception the
    // caller must not rely on the buffer's content.
    checkFramekitResult(
        fk::Fk_getParameterPropertyEx(port->getFkHandle(), id, FkPropertyValue, portIndexOf(*port), value, &size));
    // The host reads a zero-terminated text, whatever framekit5 left in the last byte.
    value[kHostTextMaxLength] = '\0';
}

void FkConfigurator::getString(char* value) { readValue(ValueKind::String, value); }

void FkConfigurator::getInt(char* value) { readValue(ValueKind::Integer, value); }

void FkConfigurator::getFloat(char* value) { readValue(ValueKind::Float, value); }

void FkConfigurator::setString(const char* value)
{
    const std::shared_ptr<DmaPort> port = boundPort();
    requireKind(parameterType(*port), ValueKind::String);
    const std::int32_t id = parameterId(*port);
    // The text goes to framekit5 unconverted and without a type code, unlike the numeric setters.
    checkFramekitResult(fk::Fk_setParameter(port->getFkHandle(), id, value, portIndexOf(*port)));
}

void FkConfigurator::setInt(const char* value)
{
    const std::shared_ptr<DmaPort> port = boundPort();
    const std::int32_t type = parameterType(*port);
    const std::int32_t id = parameterId(*port);
    std::int32_t result = 0;
    // The switch replaces requireKind because each integer type needs its own conversion: "42" for
    // an FkTypeInt64 parameter becomes a 64-bit 42 sent with that code. The cases must cover the
    // types kindOfType counts as Integer, or a value could be read but not set.
    switch (type) {
    case FkTypeInt32:
        result = setInt32Parameter(value, id, port);
        break;
    case FkTypeUInt32:
        result = setUInt32Parameter(value, id, port);
        break;
    case FkTypeInt64:
        result = setInt64Parameter(value, id, port);
        break;
    // framekit5's further integer type is set as an unsigned 64-bit value.
    case FkTypeUInt64:
    case FkTypeSize:
        result = setUInt64Parameter(value, id, port);
        break;
    default:
        // Does not return, so the initial 0 in result cannot pass for a successful set.
        refuseType(ValueKind::Integer);
    }
    checkFramekitResult(result);
}

void FkConfigurator::setFloat(const char* value)
{
    const std::shared_ptr<DmaPort> port = boundPort();
    requireKind(parameterType(*port), ValueKind::Float);
    const std::int32_t id = parameterId(*port);
    checkFramekitResult(setDoubleParameter(value, id, port));
}

std::int32_t FkConfigurator::setInt32Parameter(const char* text, std::int32_t id, const std::shared_ptr<DmaPort>& port)
{
    return setTypedParameter<std::int32_t, FkTypeInt32>(text, id, port);
}

std::int32_t FkConfigurator::setUInt32Parameter(const char* text, std::int32_t id, const std::shared_ptr<DmaPort>& port)
{
    return setTypedParameter<std::uint32_t, FkTypeUInt32>(text, id, port);
}

std::int32_t FkConfigurator::setInt64Parameter(const char* text, std::int32_t id, const std::shared_ptr<DmaPort>& port)
{
    return setTypedParameter<std::int64_t, FkTypeInt64>(text, id, port);
}

std::int32_t FkConfigurator::setUInt64Parameter(const char* text, std::int32_t id, const std::shared_ptr<DmaPort>& port)
{
    // Also serves FkTypeSize parameters, which are therefore sent with the code FkTypeUInt64
    // rather than their own.
    return setTypedParameter<std::uint64_t, FkTypeUInt64>(text, id, port);
}

std::int32_t FkConfigurator::setDoubleParameter(const char* text, std::int32_t id, const std::shared_ptr<DmaPort>& port)
{
    return setTypedParameter<double, FkTypeDouble>(text, id, port);
}
