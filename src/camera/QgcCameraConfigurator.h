#pragma once

#include "camera/LibraryCameraConfigurator.h"

/// The camera configurator of GenICam cameras (QgcCamera), over quor_genicam; its failures read
/// "qgc error code: " and the status.
class QgcCameraConfigurator final : public LibraryCameraConfigurator {
public:
    /// Its features' host calls hold `lock`, the lock of its connector.
    explicit QgcCameraConfigurator(std::shared_ptr<ConnectorLock> lock);
};
