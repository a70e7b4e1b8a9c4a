#pragma once

#include "camera/LibraryCameraConfigurator.h"

/// The camera configurator of GigE Vision cameras (EthCamera), over netcamkit; its failures
/// read "eth error code: " and the status.
class EthCameraConfigurator final : public LibraryCameraConfigurator {
public:
    EthCameraConfigurator();
};
