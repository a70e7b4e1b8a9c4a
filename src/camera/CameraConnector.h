#pragma once

#include "camera/CamPort.h"
#include "camera/CameraConfigurator.h"
#include "camera/ConnectorLock.h"
#include "camera/ConnectorState.h"
#include "camera/LockedStringFeature.h"
#include "features/CommandFeature.h"
#include "features/FeatureContainer.h"
#include "features/FeatureObserver.h"
#include "features/NumberFeature.h"
#include "logging/LogSite.h"
#include "platform/ThreadSafety.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

class AppletWrapper;
class BoardWrapper;

/// The camera connector of one applet, shared by all channels of the applet: ten control
/// features through which the host sets up the camera library, looks at the camera ports,
/// selects a port, detects cameras, selects a camera and starts or stops it, followed by the
/// features of the back-end's camera configurator (and, on GigE Vision boards, of its ACTION
/// commands). Which features are available follows from the state (ConnectorState), which
/// refreshState recomputes after every change of ports, cameras or selection.
///
/// The back-ends derive from it: they set up and free their library (initialize, close), find
/// the cameras (detect), and create the camera configurator.
///
/// Ownership: owns its ports (and through them the cameras), features, observers, container and
/// configurator; refers to its applet and board weakly, which outlive it (channels, which hold
/// the connector, go before the boards).
///
/// Threading: several host threads may use the channels of the applet at once, and with them
/// this connector. Each feature action and observer holds the connector's lock (ConnectorLock)
/// for its whole length, and checks under it that its feature is still available; every
/// operation below runs under that lock or in the constructor and destructor, so the ports,
/// handles, flags, state and texts change under it alone.
class CameraConnector {
public:
    /// The connector of the board's camera back-end, given the applet and the board; the board
    /// exists during the call. XAVException "Cam port type is not connectable." when the
    /// board's type is neither a GigE Vision nor a GenICam type.
    static std::unique_ptr<CameraConnector> create(
        std::weak_ptr<BoardWrapper> board, std::weak_ptr<AppletWrapper> applet);

    /// The derived destructor frees the library first; then the members go in reverse order.
    virtual ~CameraConnector();
    CameraConnector(const CameraConnector&) = delete;
    CameraConnector& operator=(const CameraConnector&) = delete;

    /// The logger "quor.Talvek.CameraConnector", fetched on first use.
    quor::tools::logging::Logger& getLogger() const { return logger_.get(); }

    /// The connector's features; the board container merges them into every channel of the
    /// applet.
    std::weak_ptr<FeatureContainer> getFeatures() const { return features_; }
    /// Set by the factory right after construction, before any host call.
    void setApplet(std::weak_ptr<AppletWrapper> applet) { applet_ = std::move(applet); }
    void setBoard(std::weak_ptr<BoardWrapper> board) { board_ = std::move(board); }
    /// The state that setState applied last; safe from any thread.
    ConnectorState getState() const { return state_.load(std::memory_order_acquire); }

protected:
    /// The ports under their own index (CamPort::getPortIndex, the key), in ascending key order:
    /// PortIndex counts them in this order from 0, whatever their keys, and the detection walks
    /// them in it.
    using PortMap = std::map<std::int64_t, std::shared_ptr<CamPort>>;

    /// Builds the container and the ten features, of which only "InitializeCameraConnector" is
    /// available, and starts in state 1. The derived constructor installs the configurator and
    /// then applies the state with refreshState.
    CameraConnector();

    /// Recomputes the state from the ports, PortIndex, the selected port's cameras and
    /// CameraIndex, and applies it with setState. PortIndex and CameraIndex are read once, at
    /// the start: a host writes them before it takes the lock, and a write that lands meanwhile
    /// takes effect in the refresh of its own observer, which follows.
    void refreshState() REQUIRES(*lock());
    /// Applies `state` for the selection that the refresh read: first, through this virtual
    /// function, the state that it builds on (ConnectorState), so that an override runs at every
    /// level, then its own changes of features and values; last the state is stored. A code
    /// outside ConnectorState changes nothing but the stored state.
    virtual void setState(ConnectorState state) REQUIRES(*lock());
    /// The port that the refresh's PortIndex counts to; XAVException "Selected port is not
    /// available." when there is none (the states that name a port rule that out).
    std::weak_ptr<CamPort> selectedPort() const REQUIRES(*lock());

    const std::shared_ptr<ConnectorLock>& lock() const { return lock_; }
    PortMap& ports() REQUIRES(*lock()) { return ports_; }
    const std::weak_ptr<AppletWrapper>& applet() const { return applet_; }
    const std::weak_ptr<BoardWrapper>& board() const { return board_; }
    CameraConfigurator& configurator() const { return *configurator_; }
    /// The back-end's configurator (its features' host calls hold lock()); its features follow
    /// the connector's own. Called once by the derived constructor, before refreshState.
    void installConfigurator(std::shared_ptr<CameraConfigurator> configurator);
    /// Appends further features of the back-end behind those held.
    void addFeatures(std::weak_ptr<FeatureContainer> features) { features_->addFeatures(std::move(features)); }

    /// After the library was set up: PortIndex and CameraIndex 0, without observers; initialized.
    void beginSession() REQUIRES(*lock());
    /// Ends the library's session: the ports go first (their cameras are disconnected and
    /// released), then `freeLibrary` runs, and the connector returns to state 1.
    template <typename FreeLibrary> void endSession(FreeLibrary freeLibrary) REQUIRES(*lock())
    {
        ports_.clear();
        freeLibrary();
        initialized_ = false;
        refreshState();
    }

private:
    /// The actions of "Detect", "InitializeCameraConnector" and "CloseCameraConnector".
    virtual void detect() REQUIRES(*lock()) = 0;
    virtual void initialize() REQUIRES(*lock()) = 0;
    virtual void close() REQUIRES(*lock()) = 0;
    /// The actions of "StartAcquisition" and "StopAcquisition": the port that PortIndex counts to
    /// starts or stops its camera; XAVException "Cannot start aquisition: camera port index
    /// (<PortIndex>) is invalid" (or "stop") without such a port.
    void startAcquisition() REQUIRES(*lock());
    void stopAcquisition() REQUIRES(*lock());
    CamPort& portForAcquisition(const char* action) const REQUIRES(*lock());
    /// The port that `portIndex` counts to in key order, or null.
    std::shared_ptr<CamPort> portAt(std::int32_t portIndex) const REQUIRES(*lock());

    /// The camera at the refresh's CameraIndex of the selected port; the invariants of the states
    /// that name a camera guarantee that there is one.
    std::weak_ptr<Camera> selectedCamera() const REQUIRES(*lock());
    std::shared_ptr<CommandFeature> makeCommand(
        const char* name, const char* description, void (CameraConnector::*action)());
    /// An observer that recomputes the state after a host write of a selection.
    std::shared_ptr<FeatureObserverCallback> makeRefreshingObserver();

    quor::tools::logging::CachedLogger logger_{"quor.Talvek.CameraConnector"};
    // Declared first so that it goes last: every feature function holds a share of it anyway.
    std::shared_ptr<ConnectorLock> lock_;
    std::weak_ptr<AppletWrapper> applet_;
    std::weak_ptr<BoardWrapper> board_;
    PortMap ports_ GUARDED_BY(*lock());
    /// PortIndex and CameraIndex as the current refresh read them.
    struct Selection {
        std::int32_t port = 0;
        std::uint64_t camera = 0;
    };
    Selection selection_ GUARDED_BY(*lock());
    std::shared_ptr<CommandFeature> initializeFeature_;
    std::shared_ptr<CommandFeature> closeFeature_;
    std::shared_ptr<FeatureObserverCallback> portIndexObserver_;
    std::shared_ptr<NumberFeature<std::int32_t>> portIndexFeature_;
    std::shared_ptr<NumberFeature<std::uint64_t>> portCountFeature_;
    std::shared_ptr<CommandFeature> detectFeature_;
    std::shared_ptr<NumberFeature<std::uint64_t>> cameraCountFeature_;
    std::shared_ptr<FeatureObserverCallback> cameraIndexObserver_;
    std::shared_ptr<NumberFeature<std::uint64_t>> cameraIndexFeature_;
    std::shared_ptr<LockedStringFeature> cameraNameFeature_;
    std::shared_ptr<CommandFeature> startAcquisitionFeature_;
    std::shared_ptr<CommandFeature> stopAcquisitionFeature_;
    std::shared_ptr<FeatureContainer> features_;
    // Set by the derived constructor before the first setState, which relies on it.
    std::shared_ptr<CameraConfigurator> configurator_;
    // True between a successful initialize and close.
    bool initialized_ GUARDED_BY(*lock()) = false;
    // The last state given to setState; atomic for getState alone.
    std::atomic<ConnectorState> state_{ConnectorState::Uninitialized};
};
