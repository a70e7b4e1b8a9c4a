/*
 * Keeps the state of the simulated boards and cameras and answers the calls made on them. Opening
 * a board while none is open reads the inventory and builds one live camera for each camera on a
 * GigE board; a board handle then leads, after a discovery, to camera handles, and a camera handle
 * to its live camera. Public operations lock mutex_ for their whole work, while the lookup helpers
 * take no lock and rely on the caller's. Expected failures come back as status codes, some of them
 * set per camera and function in the inventory.
 */
#include "NetcamRig.h"

#include "InventoryLocation.h"
#include "framekit5/framekit5.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace nck {

namespace {

// Handles of boards and cameras lie in ranges of their own, so that one passed for the other is
// refused.
constexpr std::uint64_t kBoardHandleBase = 0x4e43'4b42'0000'0000ULL;
// The bases lie 2^32 apart and handles count up from 1 above their base, so 0 is never given out
// and can mean "no handle" elsewhere.
constexpr std::uint64_t kCameraHandleBase = 0x4e43'4b43'0000'0000ULL;

bool isGigEBoard(std::int32_t type) { return type == FkBoardTypeGigEDual || type == FkBoardTypeGigEQuad; }

std::string cameraText(const CameraKey& key)
{
    return "camera " + std::to_string(key.board) + "/" + std::to_string(key.port) + "/" + std::to_string(key.position);
}

/// The group N of "<prefix>N", N in decimal without leading zeros; none for another name.
std::optional<std::uint32_t> groupOf(const std::string& name, std::string_view prefix)
{
    // A name equal to the prefix is refused here too, so the digits below are never empty.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string digits = name.substr(prefix.size());
    // Nine digits reach at most 999999999, which fits 32 bits, so std::stoul cannot throw and the
    // cast loses nothing. Refusing leading zeros leaves one spelling per group: "actionGroupKey7"
    // gives 7, "actionGroupKey07" gives none. sendActionCommand depends on that, since it rebuilds
    // the names with std::to_string.
    if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(digits));
}

EthCameraInfo describe(const CameraKey& key, const camsim::CameraDescription& camera)
{
    EthCameraInfo info{};
    const std::uint8_t mac[6] = {0x02, 0x4e, 0x43, static_cast<std::uint8_t>(key.board),
        static_cast<std::uint8_t>(key.port), static_cast<std::uint8_t>(key.position)};
    std::memcpy(info.macAddress, mac, sizeof mac);
    // 169.254.<board>.<16 port + position + 1>: a link-local address per camera.
    info.ipAddress = (169U << 24) | (254U << 16) | ((key.board & 0xffU) << 8)
        | ((key.port * 16U + static_cast<std::uint32_t>(key.position) + 1U) & 0xffU);
    info.subnetMask = 0xffff0000U;
    info.boardIndex = key.board;
    info.portIndex = key.port;
    info.position = key.position;
    // A longer name is cut to 127 bytes; the record started zeroed, so a terminating zero always
    // follows.
    const std::size_t length = std::min(camera.name.size(), sizeof info.name - 1);
    std::memcpy(info.name, camera.name.data(), length);
    return info;
}

} // namespace

// Eight address bytes and six 32-bit fields come first: 8 + 6 * 4 = 32. Callers may read the name
// by offset, so a new field must not go before it.
static_assert(offsetof(EthCameraInfo, name) == 32, "the camera's name lies at byte 32 of its record");

NetcamRig& NetcamRig::instance()
{
    // Built on the first call; the language makes that initialization happen once even when
    // several threads arrive together.
    static NetcamRig rig;
    return rig;
}

// The gate keeps only a span of the names, which is sound because the array has static storage.
// Its order has to match Function, since the gate knows functions by position.
NetcamRig::NetcamRig() : gate_(kFunctionNames, EthErrorOutOfMemory) { }

// Locks for the lookup alone, apart from the operation that it names. The text has to be made
// before a call that ends the handle: after freeBoard the same handle would read "handle <n>".
std::string NetcamRig::boardSubject(std::uint64_t boardHandle)
{
    std::lock_guard lock(mutex_);
    const OpenBoard* open = board(boardHandle);
    return open != nullptr ? "board " + std::to_string(open->index) : "handle " + std::to_string(boardHandle);
}

std::string NetcamRig::portSubject(std::uint64_t boardHandle, std::uint32_t portIndex)
{
    std::lock_guard lock(mutex_);
    const OpenBoard* open = board(boardHandle);
    return open != nullptr ? "port " + std::to_string(open->index) + "/" + std::to_string(portIndex)
                           : "handle " + std::to_string(boardHandle);
}

std::string NetcamRig::cameraSubject(std::uint64_t cameraHandle)
{
    std::lock_guard lock(mutex_);
    const auto found = handles_.find(cameraHandle);
    return found != handles_.end() ? cameraText(found->second.key) : "handle " + std::to_string(cameraHandle);
}

// Expects the caller to hold mutex_ and no board to be open, because it throws away every live
// camera, and handles_ refers to those by key.
void NetcamRig::loadInventory()
{
    cameras_.clear();
    commands_.clear();
    // The assignment happens only when reading succeeds; on an InventoryError the previous
    // inventory is still in place, and initBoard drops it.
    inventory_ = camsim::readCameraInventory(inventory::inventoryPath(), [](std::string_view name) {
        return std::find(kFunctionNames.begin(), kFunctionNames.end(), name) != kFunctionNames.end();
    });
    for (const auto& [index, board] : inventory_->boards) {
        // Boards of other types get no live cameras; initBoard refuses to open them as well.
        if (!isGigEBoard(board.type))
            continue;
        for (std::size_t port = 0; port < board.ports.size(); ++port)
            for (std::size_t position = 0; position < board.ports[port].size(); ++position) {
                const camsim::CameraDescription& description = board.ports[port][position];
                cameras_.emplace(CameraKey{static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(port),
                                     static_cast<std::int32_t>(position)},
                    LiveCamera(description));
            }
    }
}

// The caller must hold mutex_ and use the pointer only under that lock, since freeBoard erases the
// entry.
NetcamRig::OpenBoard* NetcamRig::board(std::uint64_t boardHandle)
{
    const auto found = boards_.find(boardHandle);
    return found != boards_.end() ? &found->second : nullptr;
}

// Null without an inventory or for an unknown board. For an open board it is never null, as the
// inventory is not replaced while any board is open; callers that start from an OpenBoard
// therefore use the result unchecked.
const std::vector<std::vector<camsim::CameraDescription>>* NetcamRig::portsOf(std::uint32_t boardIndex) const
{
    const camsim::BoardCameras* cameras
        = inventory_ ? inventory_->board(static_cast<std::int32_t>(boardIndex)) : nullptr;
    return cameras != nullptr ? &cameras->ports : nullptr;
}

std::int32_t NetcamRig::initBoard(std::uint32_t boardIndex, std::uint64_t& boardHandle)
{
    std::lock_guard lock(mutex_);
    // With another board still open the state is kept: if boards 0 and 1 are open and 1 is freed
    // and opened again, its cameras keep their ACTION settings. Only when the last board has gone
    // does the next opening start afresh.
    if (boards_.empty()) {
        try {
            loadInventory();
        } catch (const camsim::InventoryError& error) {
            // Leaves neither old inventory nor old cameras behind, so later queries do not answer
            // from a file that could not be read again.
            inventory_.reset();
            cameras_.clear();
            std::fprintf(stderr, "netcamkit: %s\n", error.what());
            return EthErrorInventory;
        }
    }
    const camsim::BoardCameras* cameras
        = inventory_ ? inventory_->board(static_cast<std::int32_t>(boardIndex)) : nullptr;
    if (cameras == nullptr || !isGigEBoard(cameras->type))
        return EthErrorBoardNotAvailable;
    // A board can be open once at a time; a second opening gets the same status as a board that
    // does not exist.
    if (std::any_of(boards_.begin(), boards_.end(), [&](const auto& open) { return open.second.index == boardIndex; }))
        return EthErrorBoardNotAvailable;
    // The count never goes back, so a freed handle does not come to name a board opened later.
    boardHandle = kBoardHandleBase + ++boardsOpened_;
    boards_.emplace(boardHandle, OpenBoard{boardIndex});
    // Also creates the empty list for a first opening. Commands are kept by board index, not by
    // handle, and so stay readable after the board is freed.
    commands_[boardIndex].clear();
    return EthOk;
}

// Drops all of the board's camera handles before the board itself. This keeps handles_ empty
// whenever no board is open, which loadInventory needs: a handle left over could name a camera
// that the new inventory lacks, and cameras_.at would throw.
std::int32_t NetcamRig::freeBoard(std::uint64_t boardHandle)
{
    std::lock_guard lock(mutex_);
    if (board(boardHandle) == nullptr)
        return EthErrorInvalidHandle;
    for (auto handle = handles_.begin(); handle != handles_.end();) {
        if (handle->second.boardHandle != boardHandle) {
            ++handle;
            continue;
        }
        LiveCamera& camera = cameras_.at(handle->second.key);
        // Several handles may name one camera, but at most one holds its connection; only that one
        // disconnects it and counts.
        if (camera.connectedThrough == handle->first) {
            disconnect(camera);
            ++camerasConnectedAtFree_;
        }
        // erase returns the next element, which is why this path does not advance the iterator
        // itself.
        handle = handles_.erase(handle);
    }
    boards_.erase(boardHandle);
    return EthOk;
}

// Searches for nothing: the cameras are known from the inventory, and this only sets the flag that
// cameraCount and cameraByIndex insist on.
std::int32_t NetcamRig::discover(std::uint64_t boardHandle)
{
    std::lock_guard lock(mutex_);
    OpenBoard* open = board(boardHandle);
    if (open == nullptr)
        return EthErrorInvalidHandle;
    open->discovered = true;
    return EthOk;
}

std::int32_t NetcamRig::cameraCount(std::uint64_t boardHandle, std::uint32_t portIndex)
{
    std::lock_guard lock(mutex_);
    const OpenBoard* open = board(boardHandle);
    if (open == nullptr)
        return EthErrorInvalidHandle;
    if (!open->discovered)
        return EthErrorNotDiscovered;
    const auto* ports = portsOf(open->index);
    if (portIndex >= ports->size())
        return EthErrorInvalidPort;
    return static_cast<std::int32_t>((*ports)[portIndex].size());
}

std::int32_t NetcamRig::cameraByIndex(
    std::uint64_t boardHandle, std::uint32_t portIndex, std::int32_t position, std::uint64_t& cameraHandle)
{
    std::lock_guard lock(mutex_);
    const OpenBoard* open = board(boardHandle);
    if (open == nullptr)
        return EthErrorInvalidHandle;
    if (!open->discovered)
        return EthErrorNotDiscovered;
    const auto* ports = portsOf(open->index);
    if (portIndex >= ports->size())
        return EthErrorInvalidPort;
    const auto& cameras = (*ports)[portIndex];
    // The negative case is tested first, because the cast would turn it into a huge index.
    if (position < 0 || static_cast<std::size_t>(position) >= cameras.size())
        return EthErrorNoCamera;
    const camsim::CameraDescription& description = cameras[static_cast<std::size_t>(position)];
    // A failure set in the inventory belongs to one camera, so it can only apply once board, port
    // and position have been found valid. No handle is used up by it.
    if (const auto failure = description.failures.find(std::string(nameOf(Function::GetCameraByIndex)));
        failure != description.failures.end())
        return failure->second;
    const CameraKey key{open->index, portIndex, position};
    cameraHandle = kCameraHandleBase + ++handlesGiven_;
    // The record has an allocation of its own, so the address that cameraInfo hands out does not
    // depend on how handles_ stores its entries.
    handles_.emplace(
        cameraHandle, CameraHandle{key, boardHandle, std::make_unique<EthCameraInfo>(describe(key, description))});
    return EthOk;
}

// The pointer stays usable until the handle is released or its board freed, since the record goes
// with the handle. Unknown handles share one zeroed record that outlives them all.
const EthCameraInfo* NetcamRig::cameraInfo(std::uint64_t cameraHandle)
{
    static const EthCameraInfo kNoCamera{};
    std::lock_guard lock(mutex_);
    const auto found = handles_.find(cameraHandle);
    return found != handles_.end() ? found->second.info.get() : &kNoCamera;
}

std::int32_t NetcamRig::release(std::uint64_t cameraHandle)
{
    std::lock_guard lock(mutex_);
    // 0 is what a camera holds after a successful disconnect: its release is right.
    if (cameraHandle == 0)
        return EthOk;
    const auto found = handles_.find(cameraHandle);
    if (found == handles_.end()) {
        // Covers a handle never given out, one released twice, and one that freeBoard already
        // dropped.
        ++strayReleases_;
        return EthErrorInvalidHandle;
    }
    LiveCamera& camera = cameras_.at(found->second.key);
    if (camera.connectedThrough == cameraHandle)
        disconnect(camera);
    handles_.erase(found);
    return EthOk;
}

// Finds the live camera behind a handle and applies the failure that the inventory sets for this
// function. Writes `status` only when it returns null, so callers start it at EthOk. The caller
// holds mutex_.
NetcamRig::LiveCamera* NetcamRig::camera(Function function, std::uint64_t cameraHandle, std::int32_t& status)
{
    const auto found = handles_.find(cameraHandle);
    if (found == handles_.end()) {
        status = EthErrorInvalidHandle;
        return nullptr;
    }
    LiveCamera& live = cameras_.at(found->second.key);
    const auto failure = live.description->failures.find(std::string(nameOf(function)));
    if (failure != live.description->failures.end()) {
        status = failure->second;
        return nullptr;
    }
    return &live;
}

NetcamRig::LiveCamera* NetcamRig::connectedCamera(Function function, std::uint64_t cameraHandle, std::int32_t& status)
{
    LiveCamera* live = camera(function, cameraHandle, status);
    // Being connected through another handle does not count: if the first of two handles connected
    // the camera, the second gets EthErrorNotConnected. A failure from the inventory has already
    // won over this check.
    if (live != nullptr && live->connectedThrough != cameraHandle) {
        status = EthErrorNotConnected;
        return nullptr;
    }
    return live;
}

std::int32_t NetcamRig::connect(std::uint64_t cameraHandle)
{
    std::lock_guard lock(mutex_);
    std::int32_t status = EthOk;
    LiveCamera* live = camera(Function::ConnectCamera, cameraHandle, status);
    if (live == nullptr)
        return status;
    if (live->description->refusesConnection)
        return EthErrorConnectionRefused;
    // Any connection counts, even one through this same handle, so connecting twice answers
    // EthErrorCameraBusy.
    if (live->connectedThrough != 0)
        return EthErrorCameraBusy;
    live->connectedThrough = cameraHandle;
    return EthOk;
}

// The shared step of disconnect, release and freeBoard, run under their lock. Clearing both fields
// together keeps the rule that a camera acquires only while connected.
void NetcamRig::disconnect(LiveCamera& camera)
{
    camera.connectedThrough = 0;
    camera.acquiring = false;
}

std::int32_t NetcamRig::disconnect(std::uint64_t cameraHandle)
{
    std::lock_guard lock(mutex_);
    std::int32_t status = EthOk;
    LiveCamera* live = connectedCamera(Function::DisconnectCamera, cameraHandle, status);
    if (live != nullptr)
        disconnect(*live);
    return status;
}

// Serves both start and stop; the function passed on decides which inventory failure applies.
// Asking for the state the camera is already in is an error, not a silent success.
std::int32_t NetcamRig::setAcquiring(std::uint64_t cameraHandle, bool acquiring)
{
    std::lock_guard lock(mutex_);
    std::int32_t status = EthOk;
    LiveCamera* live
        = connectedCamera(acquiring ? Function::StartAcquisition : Function::StopAcquisition, cameraHandle, status);
    if (live == nullptr)
        return status;
    if (live->acquiring == acquiring)
        return acquiring ? EthErrorAcquisitionRunning : EthErrorAcquisitionNotRunning;
    live->acquiring = acquiring;
    return EthOk;
}

// The library's own codes return literals without locking and cannot be reworded by the inventory,
// which is consulted for other statuses only. Without an entry there, -42 gives "unknown status
// -42".
const char* NetcamRig::errorDescription(std::int32_t status)
{
    switch (status) {
    case EthOk:
        return "success";
    case EthErrorInvalidHandle:
        return "invalid handle";
    case EthErrorInvalidArgument:
        return "invalid argument";
    case EthErrorBoardNotAvailable:
        return "board not available";
    case EthErrorNotDiscovered:
        return "no camera discovery has run on the board";
    case EthErrorInvalidPort:
        return "no such camera port";
    case EthErrorNoCamera:
        return "no camera at this position";
    case EthErrorConnectionRefused:
        return "the camera refused the connection";
    case EthErrorCameraBusy:
        return "the camera is connected already";
    case EthErrorNotConnected:
        return "the camera is not connected";
    case EthErrorParameterNotAvailable:
        return "no such camera parameter";
    case EthErrorParameterType:
        return "the parameter is of another type";
    case EthErrorInvalidValue:
        return "invalid parameter value";
    case EthErrorAccessDenied:
        return "parameter access denied";
    case EthErrorAcquisitionRunning:
        return "acquisition is running";
    case EthErrorAcquisitionNotRunning:
        return "acquisition is not running";
    case EthErrorInventory:
        return "the camera inventory cannot be read";
    case EthErrorOutOfMemory:
        return "out of memory";
    default:
        break;
    }
    std::lock_guard lock(mutex_);
    if (inventory_) {
        const auto found = inventory_->errorDescriptions.find(status);
        // The pool's copy outlives the inventory, whose own string goes when the file is read
        // anew.
        if (found != inventory_->errorDescriptions.end())
            return texts_.keep(found->second);
    }
    return texts_.keep("unknown status " + std::to_string(status));
}

std::int32_t NetcamRig::statusOf(camsim::Outcome outcome)
{
    switch (outcome) {
    case camsim::Outcome::Ok:
        return EthOk;
    case camsim::Outcome::NotAvailable:
        return EthErrorParameterNotAvailable;
    case camsim::Outcome::WrongType:
        return EthErrorParameterType;
    case camsim::Outcome::InvalidValue:
        return EthErrorInvalidValue;
    case camsim::Outcome::AccessDenied:
        return EthErrorAccessDenied;
    }
    // Reached only by a value outside the cases above; an Outcome added without a case would end
    // here.
    return EthErrorInvalidValue;
}

std::int32_t NetcamRig::setActionSetting(std::uint64_t cameraHandle, const std::string& name, std::uint32_t value)
{
    std::lock_guard lock(mutex_);
    std::int32_t status = EthOk;
    LiveCamera* live = connectedCamera(Function::SetValueFromBuffer, cameraHandle, status);
    if (live == nullptr)
        return status;
    // Names are checked before they are stored, so a misspelt one is reported rather than kept.
    // With 16 groups "actionGroupMask15" is accepted and "actionGroupMask16" is not.
    if (name != "actionDeviceKey") {
        auto group = groupOf(name, "actionGroupKey");
        if (!group)
            group = groupOf(name, "actionGroupMask");
        if (!group || *group >= live->description->actionGroupCount)
            return EthErrorParameterNotAvailable;
    }
    live->actionSettings[name] = value;
    return EthOk;
}

// Needs an open board and a valid port, but no discovery, and the cameras need not be connected:
// what counts is the settings they received earlier.
std::int32_t NetcamRig::sendActionCommand(std::uint64_t boardHandle, std::uint32_t portIndex, std::uint32_t deviceKey,
    std::uint32_t groupKey, std::uint32_t groupMask)
{
    std::lock_guard lock(mutex_);
    const OpenBoard* open = board(boardHandle);
    if (open == nullptr)
        return EthErrorInvalidHandle;
    const auto* ports = portsOf(open->index);
    if (portIndex >= ports->size())
        return EthErrorInvalidPort;
    NcksimActionCommand command{portIndex, deviceKey, groupKey, groupMask, 0};
    for (auto& [key, camera] : cameras_) {
        if (key.board != open->index || key.port != portIndex)
            continue;
        // clang 14 lets no lambda capture a structured binding: the settings by a reference of their own.
        const auto setting
            = [&settings = camera.actionSettings](const std::string& name) -> std::optional<std::uint32_t> {
            const auto found = settings.find(name);
            return found != settings.end() ? std::optional(found->second) : std::nullopt;
        };
        // A setting never received is an empty optional, which equals no value, not even 0; such a
        // camera does not act.
        if (setting("actionDeviceKey") != deviceKey)
            continue;
        for (std::uint32_t group = 0; group < camera.description->actionGroupCount; ++group) {
            const auto cameraGroupKey = setting("actionGroupKey" + std::to_string(group));
            const auto cameraGroupMask = setting("actionGroupMask" + std::to_string(group));
            // Key and mask must match within the same group. For group key 5 and mask 0x6, a
            // camera whose group 3 holds key 5 and mask 0x2 acts, as 0x6 & 0x2 is 0x2. A command
            // mask of 0 reaches no camera.
            if (cameraGroupKey == groupKey && cameraGroupMask && (*cameraGroupMask & groupMask) != 0) {
                ++camera.actionsActedOn;
                ++command.camerasActing;
                // One matching group is enough; going on would count the camera again for each
                // further match.
                break;
            }
        }
    }
    // Recorded even when no camera acted, with camerasActing 0; a refused handle or port leaves no
    // record.
    commands_[open->index].push_back(command);
    return EthOk;
}

// Takes the camera's place, not a handle, so a test can still read a setting after the board is
// freed, until the inventory is next loaded.
std::int32_t NetcamRig::actionSetting(const CameraKey& key, const std::string& name, std::uint32_t& value)
{
    std::lock_guard lock(mutex_);
    const auto found = cameras_.find(key);
    if (found == cameras_.end())
        return EthErrorNoCamera;
    const auto setting = found->second.actionSettings.find(name);
    if (setting == found->second.actionSettings.end())
        return EthErrorParameterNotAvailable;
    value = setting->second;
    return EthOk;
}

// A board not opened since the inventory was last loaded answers 0, not an error.
std::int32_t NetcamRig::actionCommandCount(std::uint32_t boardIndex)
{
    std::lock_guard lock(mutex_);
    const auto found = commands_.find(boardIndex);
    return found != commands_.end() ? static_cast<std::int32_t>(found->second.size()) : 0;
}

std::int32_t NetcamRig::actionCommand(std::uint32_t boardIndex, std::int32_t n, NcksimActionCommand& command)
{
    std::lock_guard lock(mutex_);
    const auto found = commands_.find(boardIndex);
    if (found == commands_.end() || n < 0 || static_cast<std::size_t>(n) >= found->second.size())
        return EthErrorInvalidArgument;
    command = found->second[static_cast<std::size_t>(n)];
    return EthOk;
}

std::int64_t NetcamRig::counter(std::int32_t counter, const CameraKey& key)
{
    std::lock_guard lock(mutex_);
    switch (counter) {
    case NcksimCounterOpenBoards:
        return static_cast<std::int64_t>(boards_.size());
    case NcksimCounterOpenCameraHandles:
        return static_cast<std::int64_t>(handles_.size());
    // Neither this total nor the next is reset by loadInventory, so they run on across openings of
    // the rig.
    case NcksimCounterStrayReleases:
        return strayReleases_;
    case NcksimCounterCamerasConnectedAtFree:
        return camerasConnectedAtFree_;
    // The one counter that uses `key`. It is held by the live camera and so starts over when the
    // cameras are rebuilt.
    case NcksimCounterActionsActedOn: {
        const auto found = cameras_.find(key);
        return found != cameras_.end() ? found->second.actionsActedOn : static_cast<std::int64_t>(EthErrorNoCamera);
    }
    default:
        return EthErrorInvalidArgument;
    }
}

} // namespace nck
