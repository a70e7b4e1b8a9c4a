/*
 * Gives a working channel its own feature container, and routes a placeholder's unsupported
 * operations into one function that raises the stored error text.
 */
#include "adapter/VideoChannel.h"

#include "acquisition/AcquisitionEngine.h"
#include "camera/CameraConnector.h"
#include "features/FeatureContainer.h"
#include "framekit/FkConfigurator.h"

#include <stdexcept>

// The lock pointer starts out null, so setProcessLock must run before processLock() is called.
XavVideoChannel::XavVideoChannel() : features_(std::make_shared<FeatureContainer>()) { }

std::weak_ptr<DmaPort> FailedVideoChannel::getDmaPort() const { fail(); }

std::weak_ptr<AppletProcess> FailedVideoChannel::getAppletProcess() const { fail(); }

std::weak_ptr<AcquisitionEngine> FailedVideoChannel::getAcquisitionEngine() const { fail(); }

std::weak_ptr<FeatureContainer> FailedVideoChannel::getFeatures() const { fail(); }

AppletProcessLock& FailedVideoChannel::processLock() const { fail(); }

// Being [[noreturn]], it lets the callers above go without a return statement.
void FailedVideoChannel::fail() const { throw std::runtime_error(errorText_); }
