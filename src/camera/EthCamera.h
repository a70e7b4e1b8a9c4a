#pragma once

#include "camera/Camera.h"

#include <cstdint>
#include <memory>

/// A GigE Vision camera over netcamkit. Failures are netcamkit's error-code failures
/// (XAVException), except that start, stop and setWidth raise std::runtime_error with
/// netcamkit's description of the status.
///
/// Owns its camera handle: a successful disconnect sets it to 0, and the destructor releases
/// whatever handle it holds then, 0 included. Not thread-safe: calls must not overlap.
class EthCamera final : public Camera {
public:
    /// A new camera that owns `handle`, held by a shared reference made for this kind.
    static std::shared_ptr<EthCamera> create(std::uint64_t handle);

    EthCamera() = default;
    /// Releases the handle; the library's answer is not asked for.
    ~EthCamera();

    std::uint64_t getHandle() const { return handle_; }
    void setHandle(std::uint64_t handle) { handle_ = handle; }

    void connect() override;
    /// On success the handle becomes 0; on failure it is kept, for the destructor to release.
    void disconnect() override;
    void startAcquisition() override;
    void stopAcquisition() override;
    void setWidth(std::int32_t width) override;
    void setHeight(std::int32_t height) override;
    void setParameterA(std::uint32_t) override { }
    void setParameterB(std::uint32_t) override { }
    /// The name in netcamkit's info record of the handle.
    std::string getName() const override;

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
