#pragma once

#include "camera/LibraryCameraConfigurator.h"

/// The camera configurator of GenICam cameras (QgcCamera), over quor_genicam; its failures read
/// "qgc error code: " and the status.
class QgcCameraConfigurator final : public LibraryCameraConfigurator {
public:
    QgcCameraConfigurator();
};
