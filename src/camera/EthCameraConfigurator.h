#pragma once

#include "camera/LibraryCameraConfigurator.h"

/// The camera configurator of GigE Vision cameras (EthCamera), over netcamkit; its failures
/// read "eth error code: " and the status.
class EthCameraConfigurator final : public LibraryCameraConfigurator {
public:
    /// Its features' host calls hold `lock`, the lock of its connector.
    explicit EthCameraConfigurator(std::shared_ptr<ConnectorLock> lock);
};
