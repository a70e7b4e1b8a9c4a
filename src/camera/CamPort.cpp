/*
 * Forwards acquisition commands to the camera held by the port's current connection strategy, and
 * swaps that strategy on release and detection. Each command locks the camera for its own duration
 * and raises XAVException when there is none. Detection goes through release() first, so the old
 * camera is ended before the search begins.
 */
#include "camera/CamPort.h"

#include "features/XAVException.h"

#include <utility>

namespace {

[[noreturn]] void refuseWithoutCamera() { throw XAVException("No camera is connected"); }

} // namespace

// Decided by the kind of strategy alone; whether its camera still exists is not checked.
bool CamPort::isConnected() const { return dynamic_cast<const ConnectedConnection*>(strategy_.get()) != nullptr; }

std::weak_ptr<Camera> CamPort::connectedCamera(const std::shared_ptr<ConnectionStrategy>& strategy)
{
    // The cast also gives null for a null strategy, so that case is refused here before camera(0)
    // is asked.
    if (dynamic_cast<const ConnectedConnection*>(strategy.get()) == nullptr)
        refuseWithoutCamera();
    return strategy->camera(0);
}

std::shared_ptr<Camera> CamPort::lockConnectedCamera() const
{
    // This local share keeps the strategy alive while its camera is being locked.
    const std::shared_ptr<ConnectionStrategy> strategy = strategy_;
    std::shared_ptr<Camera> camera = connectedCamera(strategy).lock();
    // A camera released by another call since the strategy was taken counts as none.
    if (!camera)
        refuseWithoutCamera();
    return camera;
}

// In these forwarders the temporary shared_ptr lasts until the end of the full expression, so the
// camera cannot be destroyed during the call.
void CamPort::startAcquisition() { lockConnectedCamera()->startAcquisition(); }
void CamPort::stopAcquisition() { lockConnectedCamera()->stopAcquisition(); }
void CamPort::setWidth(std::int32_t width) { lockConnectedCamera()->setWidth(width); }
void CamPort::setHeight(std::int32_t height) { lockConnectedCamera()->setHeight(height); }
void CamPort::setParameterA(std::uint32_t value) { lockConnectedCamera()->setParameterA(value); }
void CamPort::setParameterB(std::uint32_t value) { lockConnectedCamera()->setParameterB(value); }

void CamPort::release()
{
    // The port holds no camera from here on, whatever the release of the old one raises.
    const std::shared_ptr<ConnectionStrategy> previous = std::exchange(strategy_, std::make_shared<NoConnection>());
    previous->release();
}

void CamPort::detect()
{
    // If this raises, no search runs and the port already holds a NoConnection.
    release();
    std::vector<std::shared_ptr<Camera>> cameras = detectCameras();
    if (!cameras.empty())
        strategy_ = std::make_shared<ConnectedConnection>(std::move(cameras.front()));
}
