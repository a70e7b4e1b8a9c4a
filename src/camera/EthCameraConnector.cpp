#include "camera/EthCameraConnector.h"

#include "camera/CameraLibraryError.h"
#include "camera/EthCamPort.h"
#include "camera/EthCamera.h"
#include "camera/EthCameraConfigurator.h"
#include "features/XAVException.h"
#include "framekit/AppletProcess.h"
#include "framekit/AppletWrapper.h"
#include "framekit/BoardWrapper.h"
#include "netcamkit/netcamkit.h"

#include <vector>

EthCameraConnector::EthCameraConnector() : actionCommands_(std::make_shared<EthActionCommands>(lock()))
{
    installConfigurator(std::make_shared<EthCameraConfigurator>(lock()));
    addFeatures(actionCommands_->getFeatures());
    refreshState();
}

// The ports go first because a camera's destructor still calls the library with its handle, which
// needs the board open.
EthCameraConnector::~EthCameraConnector()
{
    ports().clear();
    if (boardHandle_ != 0)
        Eth_freeBoard(boardHandle_);
}

void EthCameraConnector::initialize()
{
    // A repeated call changes nothing: the ports and their cameras stay as they are.
    if (boardHandle_ != 0)
        return;
    const std::shared_ptr<BoardWrapper> board(this->board());
    std::uint64_t handle = 0;
    if (const std::int32_t status = Eth_initBoard(static_cast<std::uint32_t>(board->getBoardIndex()), 0, &handle);
        status != 0)
        raiseNetcamkitError(status);
    // Stored before the ports are built, because buildPortMap hands it to each port and closeBoard
    // needs it to free the board.
    boardHandle_ = handle;
    beginSession();
    actionCommands_->setBoardHandle(boardHandle_);
    try {
        buildPortMap();
        refreshState();
    } catch (...) {
        // Left open, the board would count as initialized with nothing able to close it.
        closeBoard();
        throw;
    }
}

void EthCameraConnector::buildPortMap()
{
    const std::shared_ptr<AppletWrapper> applet = this->applet().lock();
    if (!applet)
        throw XAVException("No applet is loaded!");
    // Cleared only after the applet was found, so a missing applet leaves the map untouched.
    ports().clear();
    for (const std::shared_ptr<AppletProcess>& process : applet->getProcesses()) {
        const std::int32_t cameraPortCount = process->getCameraPortCount();
        std::vector<std::shared_ptr<CamPort>> made;
        for (std::int32_t position = 0; position < cameraPortCount; ++position) {
            try {
                const std::int32_t cameraIndex = process->getCameraIndex(static_cast<std::uint32_t>(position));
                std::shared_ptr<CamPort> port
                    = EthCamPort::create(static_cast<std::uint32_t>(cameraIndex), boardHandle_);
                port->init();
                made.push_back(std::move(port));
            } catch (...) {
                // A camera port that cannot be made is left out; the others serve.
            }
        }
        // Camera ports of one camera index reach one netcamkit port: the later one serves it.
        for (std::shared_ptr<CamPort>& port : made)
            ports().insert_or_assign(static_cast<std::int32_t>(port->getPortIndex()), std::move(port));
    }
    refreshState();
}

void EthCameraConnector::detect()
{
    // The walk releases the selected camera; should the refresh below fail, nothing may keep
    // its handle or stay shown for it.
    actionCommands_->hideFeatures();
    actionCommands_->setCameraHandle(0);
    configurator().hideFeatures();
    try {
        for (const auto& [key, port] : ports())
            port->detect();
    } catch (...) {
        // Ports before the failing one may already hold new cameras, so the state is recomputed
        // before the failure passes on.
        refreshState();
        throw;
    }
    refreshState();
}

void EthCameraConnector::close()
{
    if (boardHandle_ == 0)
        throw XAVException("Eth camera connector is not initialized");
    closeBoard();
}

// Serves both close and a failed initialize. With the handle back at 0, another initialize opens
// the board again and another close raises.
void EthCameraConnector::closeBoard()
{
    endSession([this]() REQUIRES(*lock()) {
        Eth_freeBoard(boardHandle_);
        boardHandle_ = 0;
    });
}

void EthCameraConnector::setState(ConnectorState state)
{
    actionCommands_->hideFeatures();
    actionCommands_->setCameraHandle(0);
    CameraConnector::setState(state);
    if (state != ConnectorState::CameraConnected)
        return;
    const std::shared_ptr<CamPort> port = selectedPort().lock();
    const std::shared_ptr<Camera> camera = port->getStrategy().lock()->camera(0).lock();
    const auto* ethCamera = dynamic_cast<const EthCamera*>(camera.get());
    if (ethCamera == nullptr)
        return;
    // The netcamkit port is the port's own index, whatever PortIndex counted to. Shown last, so
    // that the features never offer a call without the camera's handle.
    actionCommands_->setPortIndex(port->getPortIndex());
    actionCommands_->setCameraHandle(ethCamera->getHandle());
    actionCommands_->showFeatures();
}
