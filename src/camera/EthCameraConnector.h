#pragma once

#include "camera/CameraConnector.h"
#include "camera/EthActionCommands.h"

#include <cstdint>
#include <memory>

/// The camera connector of applets on GigE Vision frame grabbers, over netcamkit. Initialize
/// opens the board by its index and builds one port per camera index that the frame grabber
/// gives for the camera ports of the applet's processes, keyed by it: the port's netcamkit port.
/// PortIndex counts the ports in ascending camera index from 0, so every port can be selected
/// whatever the camera indices are (0 … n-1 select their own camera index). Detect then looks for
/// a camera on each port. Camera parameters go through an EthCameraConfigurator, ACTION commands
/// through an EthActionCommands, whose features are shown only in state CameraConnected, for the
/// selected port's netcamkit port and the handle of its camera.
class EthCameraConnector final : public CameraConnector {
public:
    /// State Uninitialized, the board closed; the factory then gives the applet and the board.
    EthCameraConnector();
    /// Releases the ports (disconnecting and releasing their cameras) before it frees the board.
    ~EthCameraConnector() override;

private:
    /// Detects the camera of every port, in ascending key order, then refreshes the state, also
    /// when a port's detection fails, whose failure then passes on; the ports after it keep
    /// their cameras. The ACTION commands and the configurator are hidden first, for the port's
    /// old camera is released as its detection starts.
    void detect() override REQUIRES(*lock());
    /// Opens the board and builds the ports, unless the board is open already. XAVException "eth
    /// error code: <status>" when netcamkit refuses the board; when a later step fails, the
    /// board is freed again, so that a further initialize starts afresh.
    void initialize() override REQUIRES(*lock());
    /// Releases the ports and frees the board; XAVException "Eth camera connector is not
    /// initialized" when the board is not open.
    void close() override REQUIRES(*lock());
    /// Hides the ACTION commands and clears their camera handle at every level; in
    /// CameraConnected shows them for the selected port's netcamkit port and its camera.
    void setState(ConnectorState state) override REQUIRES(*lock());
    /// One port per camera index of the camera ports of the applet's processes; a camera port
    /// that cannot be made is left out, and a later one with the same camera index replaces an
    /// earlier one.
    /// XAVException "No applet is loaded!" when the applet is gone; a process whose camera-port
    /// count cannot be read ends the build with that failure.
    void buildPortMap() REQUIRES(*lock());
    /// Frees the board after the ports went, and returns to state Uninitialized.
    void closeBoard() REQUIRES(*lock());

    // 0 while the board is not open.
    std::uint64_t boardHandle_ GUARDED_BY(*lock()) = 0;
    std::shared_ptr<EthActionCommands> actionCommands_;
};
