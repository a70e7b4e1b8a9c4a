#pragma once
// The simulated GigE Vision rig: open boards, the cameras of their ports and the camera handles
// given out. One lock guards it; every Eth_ function is one call of it.

#include "CallGate.h"
#include "CameraInventory.h"
#include "CameraParameters.h"
#include "EthFunctions.h"
#include "TextPool.h"
#include "netcamkit/ncksim.h"

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nck {

// Names a camera by its place, and so stays valid when handles come and go.
struct CameraKey {
    std::uint32_t board;
    std::uint32_t port;
    std::int32_t position;
    // Compares the fields in their declared order, which makes the key usable in a map and sorts
    // cameras by board, then port, then position.
    auto operator<=>(const CameraKey&) const = default;
};

class NetcamRig {
public:
    static NetcamRig& instance();

    // Handed out without the rig's lock, since calls pass the gate before they reach the rig.
    camsim::CallGate& gate() { return gate_; }
    camsim::TextPool& texts() { return texts_; }

    /// Journal subjects.
    std::string boardSubject(std::uint64_t boardHandle);
    std::string portSubject(std::uint64_t boardHandle, std::uint32_t portIndex);
    std::string cameraSubject(std::uint64_t cameraHandle);

    std::int32_t initBoard(std::uint32_t boardIndex, std::uint64_t& boardHandle);
    std::int32_t freeBoard(std::uint64_t boardHandle);
    std::int32_t discover(std::uint64_t boardHandle);
    std::int32_t cameraCount(std::uint64_t boardHandle, std::uint32_t portIndex);
    std::int32_t cameraByIndex(
        std::uint64_t boardHandle, std::uint32_t portIndex, std::int32_t position, std::uint64_t& cameraHandle);
    const EthCameraInfo* cameraInfo(std::uint64_t cameraHandle);
    /// EthErrorInvalidHandle, counted, for a handle other than 0 that names no camera handle.
    std::int32_t release(std::uint64_t cameraHandle);
    std::int32_t connect(std::uint64_t cameraHandle);
    std::int32_t disconnect(std::uint64_t cameraHandle);
    std::int32_t setAcquiring(std::uint64_t cameraHandle, bool acquiring);
    const char* errorDescription(std::int32_t status);

    /// Runs `access` on the parameters of the camera connected through the handle, as `function`.
    template <typename Access>
    std::int32_t accessParameters(Function function, std::uint64_t cameraHandle, Access&& access)
    {
        // The lock is held while access runs, so access must not call a rig method that locks;
        // texts() does not and may be used.
        std::lock_guard lock(mutex_);
        std::int32_t status = EthOk;
        LiveCamera* camera = connectedCamera(function, cameraHandle, status);
        // access runs only for a connected camera; otherwise the refusal comes back and access is
        // not called.
        return camera != nullptr ? statusOf(access(camera->parameters)) : status;
    }

    std::int32_t setActionSetting(std::uint64_t cameraHandle, const std::string& name, std::uint32_t value);
    std::int32_t sendActionCommand(std::uint64_t boardHandle, std::uint32_t portIndex, std::uint32_t deviceKey,
        std::uint32_t groupKey, std::uint32_t groupMask);

    // Control functions.
    std::int32_t actionSetting(const CameraKey& key, const std::string& name, std::uint32_t& value);
    std::int32_t actionCommandCount(std::uint32_t boardIndex);
    std::int32_t actionCommand(std::uint32_t boardIndex, std::int32_t n, NcksimActionCommand& command);
    std::int64_t counter(std::int32_t counter, const CameraKey& key);

private:
    // What can change about a camera, beside the fixed description from the inventory.
    struct LiveCamera {
        explicit LiveCamera(const camsim::CameraDescription& camera)
            : description(&camera), parameters(camera.parameters)
        {
        }

        // Points into inventory_ and is not owned.
        const camsim::CameraDescription* description;
        camsim::CameraParameters parameters;
        // The handle that holds the connection, 0 for none.
        std::uint64_t connectedThrough = 0;
        bool acquiring = false;
        // Keyed by the full setting name; a missing entry means not set, which differs from 0.
        std::map<std::string, std::uint32_t> actionSettings;
        std::int64_t actionsActedOn = 0;
    };
    struct OpenBoard {
        std::uint32_t index;
        bool discovered = false;
    };
    struct CameraHandle {
        CameraKey key;
        std::uint64_t boardHandle;
        // Owned by the handle, so cameraInfo can give out its address until the handle is erased.
        std::unique_ptr<EthCameraInfo> info;
    };

    NetcamRig();

    void loadInventory();
    OpenBoard* board(std::uint64_t boardHandle);
    const std::vector<std::vector<camsim::CameraDescription>>* portsOf(std::uint32_t boardIndex) const;
    /// The camera of a handle, or null with the refusal in `status`; a failure that the
    /// inventory gives the camera for `function` is a refusal too.
    LiveCamera* camera(Function function, std::uint64_t cameraHandle, std::int32_t& status);
    // Like camera(), but also refuses a handle that does not hold the connection.
    LiveCamera* connectedCamera(Function function, std::uint64_t cameraHandle, std::int32_t& status);
    void disconnect(LiveCamera& camera);
    static std::int32_t statusOf(camsim::Outcome outcome);

    camsim::CallGate gate_;
    camsim::TextPool texts_;

    std::mutex mutex_;
    std::optional<camsim::CameraInventory> inventory_;
    std::map<CameraKey, LiveCamera> cameras_;
    std::map<std::uint64_t, OpenBoard> boards_;
    std::map<std::uint64_t, CameraHandle> handles_;
    std::map<std::uint32_t, std::vector<NcksimActionCommand>> commands_;
    std::uint64_t boardsOpened_ = 0;
    std::uint64_t handlesGiven_ = 0;
    // A caller's faults that the C interface cannot refuse, since the library was loaded.
    std::int64_t strayReleases_ = 0;
    std::int64_t camerasConnectedAtFree_ = 0;
};

} // namespace nck
