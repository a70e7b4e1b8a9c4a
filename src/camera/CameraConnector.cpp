/*
 * Turns the ports, their cameras and the two host-written indices into one connector state, and
 * the state into the set of features the host can use. Commands and index writes arrive through
 * callbacks that hold the connector's lock. An index write leads to refreshState, which snapshots
 * the selection, picks the state and hands it to setState; that builds the state up from the lower
 * ones. The derived constructor must install the configurator before the first refresh, because
 * even the lowest state hides the configurator's features.
 */
#include "camera/CameraConnector.h"

#include "features/XAVException.h"

#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

namespace {
using quor::tools::logging::logTrace;
constexpr const char* kSource = "camera/CameraConnector";
// Log sites keep the line numbers by which readers of the log know them.
constexpr int kUpdateStateTraceLine = 165;
constexpr int kFoundPortsTraceLine = 244;
constexpr int kFoundCamerasTraceLine = 259;

// Creates the feature without constructor arguments, so it serves only default-constructible
// kinds; the camera name feature, which needs the lock at construction, is built by hand.
template <typename Feature>
std::shared_ptr<Feature> makeFeature(const char* name, const char* description, bool readable, bool writeable)
{
    auto feature = std::make_shared<Feature>();
    feature->setName(name);
    feature->setDescription(description);
    feature->setReadable(readable);
    feature->setWriteable(writeable);
    return feature;
}

} // namespace

CameraConnector::CameraConnector()
    : lock_(std::make_shared<ConnectorLock>()),
      initializeFeature_(makeCommand("InitializeCameraConnector",
          "This function must be called prior to any other function call to the connector.",
          &CameraConnector::initialize)),
      closeFeature_(makeCommand("CloseCameraConnector",
          "This function must be called after no function of the connector is needed anymore.",
          &CameraConnector::close)),
      portIndexObserver_(makeRefreshingObserver()),
      portIndexFeature_(
          makeFeature<NumberFeature<std::int32_t>>("PortIndex", "Selects a port for further actions.", true, true)),
      portCountFeature_(
          makeFeature<NumberFeature<std::uint64_t>>("PortCount", "Number of the available ports.", true, false)),
      detectFeature_(makeCommand("Detect", "This function detects cameras.", &CameraConnector::detect)),
      cameraCountFeature_(makeFeature<NumberFeature<std::uint64_t>>(
          "CameraCount", "Number of the detected/connected cameras on the selected port.", true, false)),
      cameraIndexObserver_(makeRefreshingObserver()),
      cameraIndexFeature_(makeFeature<NumberFeature<std::uint64_t>>(
          "CameraIndex", "Selects a camera for further actions.", true, true)),
      cameraNameFeature_(std::make_shared<LockedStringFeature>(lock_)),
      startAcquisitionFeature_(makeCommand("StartAcquisition", "This function starts the acquisition on the camera.",
          &CameraConnector::startAcquisition)),
      stopAcquisitionFeature_(makeCommand(
          "StopAcquisition", "This function stops the acquisition on the camera.", &CameraConnector::stopAcquisition)),
      features_(std::make_shared<FeatureContainer>())
{
    cameraNameFeature_->setName("CameraName");
    cameraNameFeature_->setDescription("Name of the selected camera.");
    cameraNameFeature_->setReadable(true);
    portIndexFeature_->addObserver(portIndexObserver_);
    cameraIndexFeature_->addObserver(cameraIndexObserver_);

    // Set directly rather than through refreshState: the configurator that setState dereferences
    // is not installed yet, and a virtual call from this constructor would not reach a derived
    // override.
    initializeFeature_->setAvailable(true);
    // In the order in which the host lists them.
    for (const std::shared_ptr<AdapterFeature>& feature : std::initializer_list<std::shared_ptr<AdapterFeature>>{
             initializeFeature_, closeFeature_, detectFeature_, startAcquisitionFeature_, stopAcquisitionFeature_,
             cameraCountFeature_, cameraIndexFeature_, cameraNameFeature_, portIndexFeature_, portCountFeature_})
        features_->addFeature(feature);
}

CameraConnector::~CameraConnector() = default;

// The action is a member pointer called through `this`, so for the virtual detect, initialize and
// close the call lands in the back-end's override when the host executes the command. Binding them
// while the base is still being constructed is therefore fine, as long as none is executed before
// the derived object is complete.
std::shared_ptr<CommandFeature> CameraConnector::makeCommand(
    const char* name, const char* description, void (CameraConnector::*action)())
{
    auto feature = makeFeature<CommandFeature>(name, description, false, false);
    feature->setCommand(underLock(lock_, *feature, [this, action] { (this->*action)(); }));
    return feature;
}

std::shared_ptr<FeatureObserverCallback> CameraConnector::makeRefreshingObserver()
{
    auto observer = std::make_shared<FeatureObserverCallback>();
    // Right in every state, so no availability check: the written value is stored already, and
    // a refresh recomputes the state from whatever holds now.
    observer->setCallback([this](AdapterFeature*) {
        const ConnectorLockHold held(*lock());
        refreshState();
    });
    return observer;
}

// Stores the configurator before asking for its container, of which it hands out only a weak
// reference; the member keeps that container alive.
void CameraConnector::installConfigurator(std::shared_ptr<CameraConfigurator> configurator)
{
    configurator_ = std::move(configurator);
    features_->addFeatures(configurator_->getFeatures());
}

// Changes no feature availability and leaves the stored state alone; the new session shows only
// once refreshState runs.
void CameraConnector::beginSession()
{
    portIndexFeature_->setValue(0);
    cameraIndexFeature_->setValue(0);
    initialized_ = true;
}

void CameraConnector::refreshState()
{
    // One snapshot serves the whole refresh. Hosts store an index without the lock, so reading the
    // features again at a deeper level could mix two selections and address a port or camera that
    // was never range-checked.
    selection_ = {portIndexFeature_->getValue(), cameraIndexFeature_->getValue()};
    if (!initialized_) {
        setState(ConnectorState::Uninitialized);
        return;
    }
    const std::uint64_t portCount = ports_.size();
    logTrace(getLogger(), kSource, kFoundPortsTraceLine, "Connector State (found ports): ", portCount);
    portCountFeature_->setValue(portCount);
    // A negative PortIndex, widened with its sign and compared unsigned, is out of range.
    const auto selected = static_cast<std::uint64_t>(static_cast<std::int64_t>(selection_.port));
    if (portCount == 0) {
        setState(ConnectorState::NoPorts);
        return;
    }
    // With two ports, PortIndex 0 and 1 pass; 2 stops here, and so does -1, which becomes
    // 18446744073709551615.
    if (selected >= portCount) {
        setState(ConnectorState::NoPortSelected);
        return;
    }
    const std::shared_ptr<CamPort> port = selectedPort().lock();
    const std::uint64_t cameraCount = port->getStrategy().lock()->cameraCount();
    cameraCountFeature_->setValue(cameraCount);
    logTrace(getLogger(), kSource, kFoundCamerasTraceLine, "Connector State (found cameras): ", cameraCount);
    // With one camera, CameraIndex 0 passes and 1 gives NoCameraSelected. The last two states
    // enable the same features and differ only in the value stored.
    if (cameraCount == 0)
        setState(ConnectorState::NoCamera);
    else if (selection_.camera >= cameraCount)
        setState(ConnectorState::NoCameraSelected);
    else
        setState(port->isConnected() ? ConnectorState::CameraConnected : ConnectorState::CameraDetected);
}

// Works by recursion: CameraConnected descends through CameraSelected, NoCameraSelected, NoCamera,
// NoPortSelected and NoPorts to Uninitialized, which hides everything but the initialize command,
// and then each level adds its share on the way back. Features left over from a deeper state thus
// vanish without a separate undo step. Each level also stores its own state, so getState on
// another thread can briefly see a lower one.
void CameraConnector::setState(ConnectorState state)
{
    logTrace(
        getLogger(), kSource, kUpdateStateTraceLine, "Connector update state : ", static_cast<std::int32_t>(state));
    switch (state) {
    case ConnectorState::Uninitialized:
        configurator_->hideFeatures();
        initializeFeature_->setAvailable(true);
        for (AdapterFeature* feature :
            std::initializer_list<AdapterFeature*>{closeFeature_.get(), portIndexFeature_.get(),
                portCountFeature_.get(), detectFeature_.get(), cameraCountFeature_.get(), cameraIndexFeature_.get(),
                cameraNameFeature_.get(), startAcquisitionFeature_.get(), stopAcquisitionFeature_.get()})
            feature->setAvailable(false);
        break;
    case ConnectorState::NoPorts:
        setState(ConnectorState::Uninitialized);
        // Swaps the offer made by the level below: an initialized connector can be closed but not
        // initialized again.
        initializeFeature_->setAvailable(false);
        closeFeature_->setAvailable(true);
        detectFeature_->setAvailable(true);
        break;
    case ConnectorState::NoPortSelected:
        setState(ConnectorState::NoPorts);
        // PortIndex has to be available although no port is selected, since writing it is how the
        // host corrects an index out of range.
        portIndexFeature_->setAvailable(true);
        portCountFeature_->setValue(ports_.size());
        portCountFeature_->setAvailable(true);
        break;
    case ConnectorState::NoCamera:
        setState(ConnectorState::NoPortSelected);
        cameraCountFeature_->setValue(selectedPort().lock()->getStrategy().lock()->cameraCount());
        cameraCountFeature_->setAvailable(true);
        cameraIndexFeature_->setAvailable(true);
        break;
    case ConnectorState::NoCameraSelected:
        setState(ConnectorState::NoCamera);
        break;
    case ConnectorState::CameraSelected:
        setState(ConnectorState::NoCameraSelected);
        // Converting the weak reference this way throws std::bad_weak_ptr if the camera is gone,
        // instead of yielding null. When this or getName raises, the levels above do not finish:
        // the acquisition commands and the configurator's features stay hidden.
        cameraNameFeature_->setValue(std::shared_ptr<Camera>(selectedCamera())->getName());
        cameraNameFeature_->setAvailable(true);
        break;
    case ConnectorState::CameraDetected:
    case ConnectorState::CameraConnected:
        setState(ConnectorState::CameraSelected);
        startAcquisitionFeature_->setAvailable(true);
        stopAcquisitionFeature_->setAvailable(true);
        // Bind first, then show, so that the features never appear while still addressing the
        // previous camera.
        configurator_->setCamera(selectedCamera());
        configurator_->showFeatures();
        break;
    }
    state_.store(state, std::memory_order_release);
}

// Counts positions, not keys: with ports under keys 3 and 7, index 1 yields the port with key 7
// and index 2 yields null.
std::shared_ptr<CamPort> CameraConnector::portAt(std::int32_t portIndex) const
{
    if (portIndex < 0 || static_cast<std::size_t>(portIndex) >= ports_.size())
        return nullptr;
    return std::next(ports_.begin(), portIndex)->second;
}

std::weak_ptr<CamPort> CameraConnector::selectedPort() const
{
    std::shared_ptr<CamPort> port = portAt(selection_.port);
    if (!port)
        throw XAVException("Selected port is not available.");
    return port;
}

std::weak_ptr<Camera> CameraConnector::selectedCamera() const
{
    return selectedPort().lock()->getStrategy().lock()->camera(selection_.camera);
}

void CameraConnector::startAcquisition() { portForAcquisition("start").startAcquisition(); }

void CameraConnector::stopAcquisition() { portForAcquisition("stop").stopAcquisition(); }

// Reads PortIndex afresh instead of using the refresh's snapshot, so a value the host has just
// written counts even if its observer is still waiting for the lock. The single read keeps the
// check and the error text on the same index.
CamPort& CameraConnector::portForAcquisition(const char* action) const
{
    const std::int32_t index = portIndexFeature_->getValue();
    const std::shared_ptr<CamPort> port = portAt(index);
    if (!port)
        throw XAVException(std::string("Cannot ") + action + " aquisition: camera port index (" + std::to_string(index)
            + ") is invalid");
    // The map keeps the port while the lock is held.
    return *port;
}
