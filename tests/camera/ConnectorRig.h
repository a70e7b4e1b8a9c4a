#pragma once
// A camera connector made by the factory for a board of the framekit5 stand-in, and the host's
// view of its features: read, write, execute and which of them are available.

#include "CameraStandIns.h"
#include "camera/CameraConnector.h"
#include "features/HostTextBuffer.h"
#include "framekit/AppletWrapper.h"
#include "framekit/BoardWrapper.h"
#include "framekit/StandInSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace connector_test {

using camera_test::lines;
using camera_test::NetcamkitControl;
using camera_test::QuorGenicamControl;

/// The applet text of one process whose camera ports have the given camera indices.
inline std::string appletWithCameraPorts(const std::string& cameraIndices)
{
    return "framekit5 applet 1\nname = CameraPorts\n[process 0]\ndma = 0\ncamera-ports = " + cameraIndices
        + "\n[dma 0]\nframe-rate = 0\n";
}

/// Board `boardIndex` of the inventory `inventory`, opened with an applet of `appletText`, and
/// the connector that CameraConnector::create makes for it. The connector goes first, then the
/// applet, the board and the inventory.
class ConnectorRig {
public:
    ConnectorRig(const std::string& inventory, const std::string& appletText, std::int32_t boardIndex = 0)
        : inventory_(inventory), appletFile_("applet.dsg", appletText), board_(BoardWrapper::create(boardIndex))
    {
        FkGrabber* grabber = fk::Fk_InitEx(appletFile_.path().c_str(), boardIndex, 0);
        if (grabber == nullptr)
            throw std::runtime_error("the test board does not open");
        applet_ = std::make_shared<AppletWrapper>(grabber);
        connector_ = CameraConnector::create(board_, applet_);
        features_ = connector_->getFeatures().lock();
    }

    CameraConnector& connector() const { return *connector_; }
    /// The connector's container, as a channel of the applet lists it.
    const std::shared_ptr<FeatureContainer>& features() const { return features_; }
    ConnectorState state() const { return connector_->getState(); }

    void execute(const char* name) const { features_->executeCommand(name); }
    void write(const char* name, const std::string& value) const { features_->writeValue(name, value.c_str()); }
    std::string read(const char* name) const
    {
        char value[kHostTextBufferSize];
        std::memset(value, '#', sizeof value);
        features_->readValue(name, value);
        return value;
    }
    /// The names of the features that are available now, in the host's order.
    std::vector<std::string> available() const
    {
        std::vector<std::string> names;
        for (std::uint32_t position = 0; position < features_->getFeatureCount(); ++position)
            if (features_->getFeatureByIndex(position)->isAvailable())
                names.push_back(features_->getFeatureName(position));
        return names;
    }

private:
    camera_test::TestInventory inventory_;
    framekit_test::TemporaryFile appletFile_;
    std::shared_ptr<BoardWrapper> board_;
    std::shared_ptr<AppletWrapper> applet_;
    std::shared_ptr<CameraConnector> connector_;
    std::shared_ptr<FeatureContainer> features_;
};

} // namespace connector_test
