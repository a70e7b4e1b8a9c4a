#pragma once
// The simulated GenICam rig: library handles set up on boards, the cameras of their ports and
// the camera handles given out. One lock guards it; every Qgc_ function is one call of it.

#include "CallGate.h"
#include "CameraInventory.h"
#include "CameraParameters.h"
#include "QgcFunctions.h"
#include "TextPool.h"
#include "quor_genicam/qgcsim.h"

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qgc {

struct CameraKey {
    std::uint32_t board;
    std::uint32_t port;
    auto operator<=>(const CameraKey&) const = default;
};

class GenicamRig {
public:
    static GenicamRig& instance();

    camsim::CallGate& gate() { return gate_; }
    camsim::TextPool& texts() { return texts_; }

    /// Journal subjects.
    std::string librarySubject(std::uint64_t libraryHandle);
    std::string portSubject(std::uint64_t libraryHandle, std::uint32_t portIndex);
    std::string cameraSubject(std::uint64_t cameraHandle);

    std::int32_t initLibrary(std::int32_t boardIndex, std::uint64_t& libraryHandle);
    std::int32_t freeLibrary(std::uint64_t libraryHandle);
    std::int32_t discover(std::uint64_t libraryHandle);
    std::int32_t portCount(std::uint64_t libraryHandle);
    std::int32_t cameraByPort(std::uint64_t libraryHandle, std::uint32_t portIndex, std::uint64_t& cameraHandle);
    /// The record that the camera's info fault chooses, or null.
    const QgcCameraInfo* cameraInfo(std::uint64_t cameraHandle);
    std::int32_t connect(std::uint64_t cameraHandle);

    /// Runs `access` on the parameters of the connected camera of the handle, as `function`.
    template <typename Access>
    std::int32_t accessParameters(Function function, std::uint64_t cameraHandle, Access&& access)
    {
        std::lock_guard lock(mutex_);
        std::int32_t status = QgcOk;
        LiveCamera* camera = connectedCamera(function, cameraHandle, status);
        return camera != nullptr ? statusOf(access(camera->parameters)) : status;
    }

    // Control functions.
    std::int32_t setInfoFault(const CameraKey& key, std::int32_t fault);

private:
    struct LiveCamera {
        explicit LiveCamera(const camsim::CameraDescription& camera)
            : description(&camera), parameters(camera.parameters)
        {
        }

        const camsim::CameraDescription* description;
        camsim::CameraParameters parameters;
        bool connected = false;
        // One record for each fault that gives one, by QgcsimInfoFault.
        std::array<QgcCameraInfo, 3> records{};
    };
    struct OpenLibrary {
        std::uint32_t boardIndex;
        bool discovered = false;
        std::map<std::uint32_t, std::uint64_t> cameraHandles; // by port, once given
    };

    GenicamRig();

    void loadInventory();
    OpenLibrary* library(std::uint64_t libraryHandle);
    /// The camera of a handle, or null with the refusal in `status`; a failure that the
    /// inventory gives the camera for `function` is a refusal too.
    LiveCamera* camera(Function function, std::uint64_t cameraHandle, std::int32_t& status);
    LiveCamera* connectedCamera(Function function, std::uint64_t cameraHandle, std::int32_t& status);
    static std::int32_t statusOf(camsim::Outcome outcome);

    camsim::CallGate gate_;
    camsim::TextPool texts_;

    std::mutex mutex_;
    std::optional<camsim::CameraInventory> inventory_;
    std::map<CameraKey, LiveCamera> cameras_;
    std::map<std::uint64_t, OpenLibrary> libraries_;
    std::map<std::uint64_t, CameraKey> handles_;
    std::map<CameraKey, std::int32_t> infoFaults_; // a test's setting: it outlasts set-ups
    std::uint64_t librariesOpened_ = 0;
    std::uint64_t handlesGiven_ = 0;
};

} // namespace qgc
