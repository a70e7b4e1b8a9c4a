#pragma once

#include "camera/CameraConnector.h"

#include <cstdint>

/// The camera connector of applets on GenICam frame grabbers, over quor_genicam. Initialize
/// sets up the library on the applet's frame-grabber handle; every detect runs the discovery,
/// makes one port per library port and connects its camera at once. A port that fails is
/// logged at level 4 and left out, and the ports that remain are keyed 0 … count − 1 in library
/// order, so that each of them can be selected. Camera parameters go through a
/// QgcCameraConfigurator.
class QgcCameraConnector final : public CameraConnector {
public:
    /// State Uninitialized, no library handle; the factory then gives the applet and the board.
    QgcCameraConnector();
    /// Releases the ports before it frees the library.
    ~QgcCameraConnector() override;

private:
    /// Rebuilds every port; a failed discovery is logged at level 4 and leaves no port, and the
    /// detect still succeeds. XAVException "Camera connector is not initialized." without a
    /// library handle.
    void detect() override REQUIRES(*lock());
    /// Sets up the library unless it is set up already; XAVException "qgc error code: <status>"
    /// when quor_genicam refuses. No port is known before the first detect.
    void initialize() override REQUIRES(*lock());
    /// Releases the ports and frees the library; XAVException "Camera connector is not
    /// initialized" when it is not set up.
    void close() override REQUIRES(*lock());
    /// Runs the discovery (XAVException "qgc error code: <status>" when it fails) and puts into
    /// `ports` each library port whose camera is found and connected.
    void scanPorts(PortMap& ports, std::uint64_t libraryHandle) const;

    // 0 while the library is not set up.
    std::uint64_t libraryHandle_ GUARDED_BY(*lock()) = 0;
};
