#pragma once

#include "camera/Camera.h"

#include <cstdint>
#include <memory>
#include <vector>

/// What a camera port knows about its cameras. The strategy owns them: releasing it ends them.
///
/// A strategy is held by its port and, for the length of one call, by a shared copy. Ending its
/// cameras is an explicit step, `release`, which may fail; the destructor ends whatever is still
/// held and never throws, because a strategy dies inside a shared_ptr's disposal. Takes no
/// lock: used by host threads through the camera connector only.
class ConnectionStrategy {
public:
    ConnectionStrategy() = default;
    /// Ends the cameras still held, dropping every failure.
    virtual ~ConnectionStrategy() = default;
    ConnectionStrategy(const ConnectionStrategy&) = delete;
    ConnectionStrategy& operator=(const ConnectionStrategy&) = delete;

    virtual std::uint64_t cameraCount() const = 0;
    virtual std::weak_ptr<Camera> camera(std::uint64_t index) const = 0;
    /// Lets every camera go, so that the strategy holds none afterwards, even when this raises.
    virtual void release() = 0;
};

/// No camera: the count is 0 and every camera index raises XAVException.
class NoConnection final : public ConnectionStrategy {
public:
    std::uint64_t cameraCount() const override { return 0; }
    std::weak_ptr<Camera> camera(std::uint64_t index) const override;
    void release() override { }
};

/// One connected camera, camera index 0. Its release disconnects the camera.
class ConnectedConnection final : public ConnectionStrategy {
public:
    /// `camera` is connected; not null.
    explicit ConnectedConnection(std::shared_ptr<Camera> camera);
    /// Disconnects the camera when it was not released; a failure is dropped.
    ~ConnectedConnection() override;

    std::uint64_t cameraCount() const override { return 1; }
    /// XAVException for any index but 0.
    std::weak_ptr<Camera> camera(std::uint64_t index) const override;
    /// Disconnects the camera and lets it go; a failed disconnect raises after the camera is
    /// let go (it then releases its library handle all the same).
    void release() override;

private:
    std::shared_ptr<Camera> camera_;
};

/// A list of cameras in the order found, none of them connected by the strategy.
class DetectedConnection final : public ConnectionStrategy {
public:
    /// Moves the cameras of `cameras` behind those held; `cameras` is left empty.
    void append(std::vector<std::shared_ptr<Camera>>& cameras);
    void add(std::shared_ptr<Camera> camera);

    std::uint64_t cameraCount() const override { return cameras_.size(); }
    /// std::out_of_range for an index past the end.
    std::weak_ptr<Camera> camera(std::uint64_t index) const override;
    void release() override { cameras_.clear(); }

private:
    std::vector<std::shared_ptr<Camera>> cameras_;
};
