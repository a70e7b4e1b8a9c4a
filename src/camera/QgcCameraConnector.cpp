/*
 * Runs the life cycle of a quor_genicam library handle and of the ports found through it.
 * Initialize obtains the handle, detect rebuilds the port map from a fresh discovery, and close or
 * the destructor frees the library. A nonzero handle is the sign that the library is set up, and
 * detect and close refuse to run without it.
 */
#include "camera/QgcCameraConnector.h"

#include "camera/CameraLibraryError.h"
#include "camera/QgcCamPort.h"
#include "camera/QgcCameraConfigurator.h"
#include "features/XAVException.h"
#include "framekit/AppletWrapper.h"
#include "quor_genicam/quor_genicam.h"

#include <exception>
#include <memory>

namespace {
using quor::tools::logging::kFailureLevel;
using quor::tools::logging::logError;

// The discovery's arguments that quor_genicam expects.
constexpr std::uint32_t kMaxPorts = 255;
constexpr std::uint32_t kDiscoveryTimeoutMs = 5000;
constexpr std::uint32_t kDiscoveryFlags = 0;
} // namespace

QgcCameraConnector::QgcCameraConnector()
{
    // The configurator receives the connector's own lock, so both work under the same one.
    installConfigurator(std::make_shared<QgcCameraConfigurator>(lock()));
    refreshState();
}

QgcCameraConnector::~QgcCameraConnector()
{
    // The ports carry the library handle, so they go first.
    ports().clear();
    if (libraryHandle_ != 0)
        Qgc_freeLibrary(libraryHandle_);
}

void QgcCameraConnector::initialize()
{
    if (libraryHandle_ != 0)
        return;
    const std::shared_ptr<AppletWrapper> applet(this->applet());
    std::uint64_t handle = 0;
    // The handle arrives in a local variable, so a refused setup leaves the member at 0 and a
    // later initialize tries again.
    if (const std::int32_t status = Qgc_initLibrary(applet->getFrameGrabber(), 0, &handle); status != 0)
        raiseQuorGenicamError(status);
    libraryHandle_ = handle;
    beginSession();
    refreshState();
}

void QgcCameraConnector::detect()
{
    if (libraryHandle_ == 0)
        throw XAVException("Camera connector is not initialized.");
    // Cleared before the scan, so a failed discovery cannot leave ports of an earlier detect
    // behind.
    ports().clear();
    try {
        scanPorts(ports(), libraryHandle_);
    } catch (const std::exception& failure) {
        logError(getLogger(), kFailureLevel, failure.what());
    }
    refreshState();
}

void QgcCameraConnector::scanPorts(PortMap& ports, std::uint64_t libraryHandle) const
{
    if (const std::int32_t status = Qgc_discoverCameras(libraryHandle, kMaxPorts, kDiscoveryTimeoutMs, kDiscoveryFlags);
        status != 0)
        raiseQuorGenicamError(status);
    // With a count of zero the loop does not run and the map stays empty, which is no failure.
    const std::int32_t portCount = Qgc_getPortCount(libraryHandle);
    for (std::int32_t libraryPort = 0; libraryPort < portCount; ++libraryPort) {
        // Each port has its own try block, so one failing port does not stop the ones after it.
        try {
            std::shared_ptr<CamPort> port = QgcCamPort::create(static_cast<std::uint32_t>(libraryPort), libraryHandle);
            port->init();
            port->detect();
            // The next key, not the library's number: a port left out leaves no gap.
            const auto key = static_cast<std::int64_t>(ports.size());
            // If library ports 0, 1 and 2 are scanned and 1 fails, port 0 gets key 0 and port 2
            // gets key 1.
            ports.emplace(key, std::move(port));
        } catch (const std::exception& failure) {
            logError(getLogger(), kFailureLevel, "Cannot detect cameras on port ", libraryPort, ": ", failure.what());
        } catch (...) {
            // Without a text there is nothing to tell; the port is left out all the same.
        }
    }
}

void QgcCameraConnector::close()
{
    if (libraryHandle_ == 0)
        throw XAVException("Camera connector is not initialized");
    // Setting the handle back to 0 lets initialize set up the library again and keeps the
    // destructor from freeing it a second time.
    endSession([this]() REQUIRES(*lock()) {
        Qgc_freeLibrary(libraryHandle_);
        libraryHandle_ = 0;
    });
}
