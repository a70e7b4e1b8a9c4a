#pragma once

#include "camera/Camera.h"
#include "camera/ConnectionStrategy.h"

#include <cstdint>
#include <memory>
#include <vector>

/// One place where a camera can sit behind a frame grabber. The port holds a connection
/// strategy, always: a NoConnection until a detection finds and connects a camera, which the
/// port then holds in a ConnectedConnection. The acquisition commands go to that camera.
///
/// Created as its concrete kind through its `create` and held by shared_ptr made for that kind
/// (the destructor is protected and not virtual), in its camera connector's port map; the
/// library handle that a kind addresses belongs to the connector. Takes no lock: used by host
/// threads through the connector only.
class CamPort {
public:
    CamPort(const CamPort&) = delete;
    CamPort& operator=(const CamPort&) = delete;

    /// Called once by the connector right after creation; no kind needs a set-up step yet.
    virtual void init() { }

    /// The acquisition commands and settings, forwarded to the connected camera; XAVException
    /// "No camera is connected" without one, and whatever the camera raises.
    void startAcquisition();
    void stopAcquisition();
    void setWidth(std::int32_t width);
    void setHeight(std::int32_t height);
    void setParameterA(std::uint32_t value);
    void setParameterB(std::uint32_t value);

    std::uint32_t getPortIndex() const { return portIndex_; }
    void setPortIndex(std::uint32_t portIndex) { portIndex_ = portIndex; }
    std::weak_ptr<ConnectionStrategy> getStrategy() const { return strategy_; }
    bool isConnected() const;
    /// Camera 0 of `strategy` when it is a ConnectedConnection; XAVException "No camera is
    /// connected" otherwise.
    static std::weak_ptr<Camera> connectedCamera(const std::shared_ptr<ConnectionStrategy>& strategy);

    /// Ends the current camera, then looks for a camera anew and connects the first that
    /// connects. When ending the camera or the search raises, the failure goes on and the port is
    /// left without a camera.
    void detect();
    /// Ends the current camera and leaves the port without one; a failed disconnect raises
    /// after the camera is let go. For whoever closes the port before it is destroyed, so
    /// that the failure reaches the caller instead of being dropped.
    void release();

protected:
    CamPort() = default;
    ~CamPort() = default;

    /// The cameras of this port in the order found, each connected or to be connected.
    virtual std::vector<std::shared_ptr<Camera>> detectCameras() = 0;

private:
    /// The camera of the current strategy, held for the length of one forwarded call.
    std::shared_ptr<Camera> lockConnectedCamera() const;

    std::uint32_t portIndex_ = 0;
    std::shared_ptr<ConnectionStrategy> strategy_ = std::make_shared<NoConnection>();
};
