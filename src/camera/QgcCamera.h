#pragma once

#include "camera/Camera.h"

#include <cstdint>
#include <memory>
#include <string>

/// A GenICam camera over quor_genicam. Its port connects it before the object is made, and the
/// library keeps the handle until the library handle is freed, so connecting, disconnecting,
/// acquisition and the geometry do nothing here, and the destructor releases nothing. The typed
/// parameters fail with quor_genicam's error-code failures (XAVException). Not thread-safe:
/// calls must not overlap.
class QgcCamera final : public Camera {
public:
    /// A new camera for `handle`, held by a shared reference made for this kind.
    static std::shared_ptr<QgcCamera> create(std::uint64_t handle);
    /// The name in the info record of `handle`; XAVException "Cam info is not defined" when the
    /// record or either of its two pointers is null.
    static std::string nameOfCamera(std::uint64_t handle);

    std::uint64_t getHandle() const { return handle_; }
    void setHandle(std::uint64_t handle) { handle_ = handle; }

    void connect() override { }
    void disconnect() override { }
    void startAcquisition() override { }
    void stopAcquisition() override { }
    void setWidth(std::int32_t) override { }
    void setHeight(std::int32_t) override { }
    void setParameterA(std::uint32_t) override { }
    void setParameterB(std::uint32_t) override { }
    /// The record is checked anew at every call, as nameOfCamera does.
    std::string getName() const override { return nameOfCamera(handle_); }

    void getBoolean(const std::string& name, bool& value) const override;
    void getInteger(const std::string& name, std::int64_t& value) const override;
    void getFloat(const std::string& name, double& value) const override;
    void getString(const std::string& name, std::string& value) const override;
    void setBoolean(const std::string& name, const bool& value) override;
    void setInteger(const std::string& name, const std::int64_t& value) override;
    void setFloat(const std::string& name, const double& value) override;
    void setString(const std::string& name, const std::string& value) override;

private:
    std::uint64_t handle_ = 0;
};
