#pragma once

#include <cstdint>

/// The state of a camera connector, which decides which of its features the host can use. Each
/// state but Uninitialized builds on another (CameraConnector::setState): NoPorts on
/// Uninitialized, NoPortSelected on NoPorts, NoCamera on NoPortSelected, NoCameraSelected on
/// NoCamera, CameraSelected on NoCameraSelected, CameraDetected and CameraConnected on
/// CameraSelected.
enum class ConnectorState : std::int32_t {
    /// Initialized, but no camera port is known.
    NoPorts = 0,
    /// The camera library is not set up.
    Uninitialized = 1,
    /// PortIndex names a port, and that port has no camera.
    NoCamera = 2,
    /// There are ports, but PortIndex is not below their number.
    NoPortSelected = 3,
    /// Never the state itself: the level that names the selected camera.
    CameraSelected = 4,
    /// The selected port has cameras, but CameraIndex is not below their number.
    NoCameraSelected = 5,
    /// A camera is selected that is not connected; never reached, as every port connects the
    /// camera that it holds.
    CameraDetected = 6,
    /// The selected port's camera is connected and selected.
    CameraConnected = 7,
};
