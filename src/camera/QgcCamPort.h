#pragma once

#include "camera/CamPort.h"

#include <cstdint>
#include <memory>
#include <vector>

/// A port of quor_genicam, reached through its library handle, which the connector sets up,
/// discovers on and frees. Holds at most one camera; every failure of its detection raises.
class QgcCamPort final : public CamPort {
public:
    /// A new port without a camera.
    static std::shared_ptr<QgcCamPort> create(std::uint32_t portIndex, std::uint64_t libraryHandle);

    explicit QgcCamPort(std::uint64_t libraryHandle) : libraryHandle_(libraryHandle) { }

private:
    /// Fetches the port's camera, checks its info record and connects it.
    std::vector<std::shared_ptr<Camera>> detectCameras() override;

    std::uint64_t libraryHandle_;
};
