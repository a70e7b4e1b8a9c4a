#pragma once

#include "camera/Camera.h"
#include "camera/ConnectorLock.h"
#include "camera/LockedStringFeature.h"
#include "features/FeatureContainer.h"
#include "features/ProxyFeature.h"

#include <memory>
#include <string>
#include <utility>

/// Access to any parameter of the selected camera by its name, through seven features: the host
/// writes the name into "CameraFeatureKey", then reads or writes the value feature of the
/// parameter's kind or executes "CameraCommand". The back-ends implement the eleven operations
/// over their camera library.
///
/// Ownership: the camera connector owns the configurator and merges its features into its own
/// container. The value features call back into the configurator through a plain pointer, so it
/// must outlive every use of them; should it go first, its destructor makes them unavailable, and
/// a container that still lists them refuses instead of calling into a destroyed object. The
/// camera is borrowed (weak) and held only for the length of one operation.
///
/// Threading: every channel of an applet lists the features, so host threads call them at once;
/// each operation, and each read or write of "CameraFeatureKey", holds the lock of the
/// connector (ConnectorLock), under which the connector also binds the camera and shows or
/// hides the features.
class CameraConfigurator {
public:
    /// Creates the container and the seven features, unavailable, in the order the host lists
    /// them; their host calls hold `lock`.
    explicit CameraConfigurator(std::shared_ptr<ConnectorLock> lock);
    virtual ~CameraConfigurator();
    CameraConfigurator(const CameraConfigurator&) = delete;
    CameraConfigurator& operator=(const CameraConfigurator&) = delete;

    std::weak_ptr<FeatureContainer> getFeatures() const { return features_; }
    /// The camera that later operations address, in place of the previous one.
    void setCamera(std::weak_ptr<Camera> camera) { camera_ = std::move(camera); }
    void showFeatures() { setFeaturesAvailable(true); }
    void hideFeatures() { setFeaturesAvailable(false); }

protected:
    /// The current value of "CameraFeatureKey".
    std::string parameterName() const { return key_->getValue(); }
    /// The bound camera, or null when none is bound or it is gone.
    std::shared_ptr<Camera> lockCamera() const { return camera_.lock(); }

private:
    /// The reads write at most 255 characters and a zero into the host's 256-byte buffer, and
    /// nothing when they fail; the writes take the host's zero-terminated text.
    virtual void readString(char* value) = 0;
    virtual void writeString(const char* value) = 0;
    virtual void readInteger(char* value) = 0;
    virtual void writeInteger(const char* value) = 0;
    virtual void readFloat(char* value) = 0;
    virtual void writeFloat(const char* value) = 0;
    virtual void readBoolean(char* value) = 0;
    virtual void writeBoolean(const char* value) = 0;
    virtual void readEnumeration(char* value) = 0;
    virtual void writeEnumeration(const char* value) = 0;
    virtual void execute() = 0;

    void setFeaturesAvailable(bool available);

    // Destroyed in reverse order: the camera reference first, the container last.
    std::shared_ptr<FeatureContainer> features_;
    std::shared_ptr<LockedStringFeature> key_;
    std::shared_ptr<ProxyFeature> stringValue_;
    std::shared_ptr<ProxyFeature> integerValue_;
    std::shared_ptr<ProxyFeature> floatValue_;
    std::shared_ptr<ProxyFeature> booleanValue_;
    std::shared_ptr<ProxyFeature> enumerationValue_;
    std::shared_ptr<ProxyFeature> command_;
    // Bound and read under the connector's lock (not checked by the lock analysis: the connector
    // and the feature functions reach the lock through references of their own).
    std::weak_ptr<Camera> camera_;
};
