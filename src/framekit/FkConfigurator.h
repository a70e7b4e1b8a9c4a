#pragma once

#include "features/FeatureContainer.h"
#include "features/ProxyFeature.h"
#include "features/StringFeature.h"
#include "framekit/DmaPort.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

/// Access to any framekit5 parameter of one DMA port by its name: the host writes the name into
/// "FkFeatureKey", then reads or writes "FkStringValue", "FkIntValue" or "FkFloatValue" as the
/// parameter's type asks. Values cross as text; a number's text is converted to the parameter's
/// own type before it is set. The id and type are looked up anew from the key at every access.
///
/// Ownership: the channel owns the configurator and lists its features. The three value features
/// call back into the configurator through a plain reference that they do not own, so the
/// configurator must outlive every use of them; should it go first, its destructor makes them
/// unavailable, and a container that still lists them refuses instead of calling into a
/// destroyed object. The DMA port is borrowed (weak); the board tree outlives the channels.
///
/// Threading: takes no lock. Host threads call it through the feature calls; calls that only
/// read the key may run at once, but a write of "FkFeatureKey" must not overlap any other call
/// of the same configurator. framekit5's callback thread never enters here.
class FkConfigurator {
public:
    /// Creates the container and its four features, in the order the host lists them.
    FkConfigurator();
    virtual ~FkConfigurator();
    FkConfigurator(const FkConfigurator&) = delete;
    FkConfigurator& operator=(const FkConfigurator&) = delete;

    /// Binds the configurator to the port whose parameters it accesses; once, before use.
    void setDmaPort(std::weak_ptr<DmaPort> port) { dmaPort_ = std::move(port); }
    std::weak_ptr<FeatureContainer> getFeatures() const { return features_; }

    /// The framekit5 id of the parameter named by "FkFeatureKey"; XAVException when framekit5
    /// knows no such name.
    std::int32_t getParameterId() const;
    /// The parameter's type code (FkParameterType); XAVException when framekit5 refuses the
    /// question, std::runtime_error when its answer is not a number.
    std::int32_t getParameterType() const;

    /// Write framekit5's text of the value into `value`, the caller's 256-byte buffer, after
    /// checking that the parameter's type suits the feature; XAVException otherwise.
    virtual void getString(char* value);
    /// Sets a string parameter to the text itself.
    virtual void setString(const char* value);
    virtual void getInt(char* value);
    /// Converts the text to the parameter's integer type and sets it; a text that does not
    /// convert raises std::runtime_error and leaves the parameter as it was.
    virtual void setInt(const char* value);
    virtual void getFloat(char* value);
    virtual void setFloat(const char* value);

    /// The typed setters: convert `text` to the target type (formatted-input rules of
    /// charArrayToNumber; std::runtime_error when it does not convert) and set parameter `id` of
    /// `port` with that type's code. Return framekit5's result. Reentrant.
    static std::int32_t setInt32Parameter(const char* text, std::int32_t id, const std::shared_ptr<DmaPort>& port);
    static std::int32_t setUInt32Parameter(const char* text, std::int32_t id, const std::shared_ptr<DmaPort>& port);
    static std::int32_t setInt64Parameter(const char* text, std::int32_t id, const std::shared_ptr<DmaPort>& port);
    static std::int32_t setUInt64Parameter(const char* text, std::int32_t id, const std::shared_ptr<DmaPort>& port);
    static std::int32_t setDoubleParameter(const char* text, std::int32_t id, const std::shared_ptr<DmaPort>& port);

private:
    /// The value features, each of which accepts its own set of parameter types.
    enum class ValueKind { String, Integer, Float };

    /// The bound port; XAVException when none is bound or it is gone.
    std::shared_ptr<DmaPort> boundPort() const;
    /// The value feature that serves a framekit5 type; none for a type that none serves.
    static std::optional<ValueKind> kindOfType(std::int32_t type);
    /// XAVException with the feature's refusal of a type it does not serve.
    [[noreturn]] static void refuseType(ValueKind kind);
    static void requireKind(std::int32_t type, ValueKind kind);
    std::int32_t parameterId(const DmaPort& port) const;
    std::int32_t parameterType(const DmaPort& port) const;
    void readValue(ValueKind kind, char* value) const;

    // Destroyed in reverse order: the port reference first, the container last.
    std::shared_ptr<FeatureContainer> features_;
    std::shared_ptr<StringFeature> key_;
    std::shared_ptr<ProxyFeature> stringValue_;
    std::shared_ptr<ProxyFeature> intValue_;
    std::shared_ptr<ProxyFeature> floatValue_;
    std::weak_ptr<DmaPort> dmaPort_;
};
