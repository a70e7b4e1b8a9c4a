/*
 * Holds the state behind the Qgc_ functions and answers them from an inventory of boards and
 * cameras. Setting up the first library handle loads the inventory and builds the live cameras;
 * discovery then opens the ports, a port lookup gives out a camera handle, and connecting unlocks
 * the parameters. Handles are keys into maps, resolved anew in each call under mutex_. The private
 * helpers expect that lock to be held already, and the live cameras point into the inventory, so
 * the two are replaced together.
 */
#include "GenicamRig.h"

#include "InventoryLocation.h"
#include "framekit5/framekit5.h"

#include <algorithm>
#include <cstdio>

namespace qgc {

namespace {

// Handles of libraries and cameras lie in ranges of their own, so that one passed for the other
// is refused.
constexpr std::uint64_t kLibraryHandleBase = 0x5147'434c'0000'0000ULL;
// The two bases differ in their upper 32 bits and a counter is added below. The counters are
// raised before use and are not reset, so the first camera handle is the base plus 1 and a freed
// handle is not given out again.
constexpr std::uint64_t kCameraHandleBase = 0x5147'4343'0000'0000ULL;

bool isGenICamBoard(std::int32_t type)
{
    switch (type) {
    case FkBoardTypeGenICamA2:
    case FkBoardTypeGenICamA4:
    case FkBoardTypeGenICamB1:
    case FkBoardTypeGenICamB2:
    case FkBoardTypeGenICamC4:
        return true;
    default:
        return false;
    }
}

} // namespace

GenicamRig& GenicamRig::instance()
{
    // Built on first use; C++ guarantees that threads arriving together wait for one construction.
    static GenicamRig rig;
    return rig;
}

GenicamRig::GenicamRig() : gate_(kFunctionNames, QgcErrorOutOfMemory) { }

// Locks mutex_, which is not recursive, so neither this nor the other subject functions may be
// called with the lock held.
std::string GenicamRig::librarySubject(std::uint64_t libraryHandle)
{
    std::lock_guard lock(mutex_);
    const OpenLibrary* open = library(libraryHandle);
    return open != nullptr ? "board " + std::to_string(open->boardIndex) : "handle " + std::to_string(libraryHandle);
}

std::string GenicamRig::portSubject(std::uint64_t libraryHandle, std::uint32_t portIndex)
{
    std::lock_guard lock(mutex_);
    const OpenLibrary* open = library(libraryHandle);
    return open != nullptr ? "port " + std::to_string(open->boardIndex) + "/" + std::to_string(portIndex)
                           : "handle " + std::to_string(libraryHandle);
}

std::string GenicamRig::cameraSubject(std::uint64_t cameraHandle)
{
    std::lock_guard lock(mutex_);
    const auto found = handles_.find(cameraHandle);
    return found != handles_.end()
        ? "camera " + std::to_string(found->second.board) + "/" + std::to_string(found->second.port)
        : "handle " + std::to_string(cameraHandle);
}

// The caller holds mutex_ and has no library open. The cameras go first because their descriptions
// point into the inventory that the next statement replaces. An InventoryError may leave both half
// filled; initLibrary clears them then.
void GenicamRig::loadInventory()
{
    cameras_.clear();
    // Tells the reader which function names exist here; the failures of a camera are later looked
    // up by these same names.
    inventory_ = camsim::readCameraInventory(inventory::inventoryPath(), [](std::string_view name) {
        return std::find(kFunctionNames.begin(), kFunctionNames.end(), name) != kFunctionNames.end();
    });
    for (const auto& [index, board] : inventory_->boards) {
        if (!isGenICamBoard(board.type))
            continue;
        for (std::size_t port = 0; port < board.ports.size(); ++port) {
            if (board.ports[port].size() > 1)
                throw camsim::InventoryError(inventory_->source + ": board " + std::to_string(index) + ", camera port "
                    + std::to_string(port) + ": a GenICam camera port holds one camera at most");
            if (board.ports[port].empty())
                continue;
            const camsim::CameraDescription& description = board.ports[port].front();
            const CameraKey key{static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(port)};
            // LiveCamera keeps a pointer to the description inside inventory_ but its own
            // parameters, so writes do not change the inventory.
            LiveCamera& camera = cameras_.emplace(key, LiveCamera(description)).first->second;
            // A camera without a serial number gets one from its place: board 1, port 2 gives
            // "QGC-1-2".
            const char* serial = texts_.keep(description.serialNumber.empty()
                    ? "QGC-" + std::to_string(index) + "-" + std::to_string(port)
                    : description.serialNumber);
            const char* name = texts_.keep(description.name);
            // The fault value is the index of the record. QgcsimInfoMissing is 3, past the end of
            // the array, and cameraInfo must handle it before indexing.
            camera.records[QgcsimInfoComplete] = QgcCameraInfo{serial, name, key.board, key.port};
            camera.records[QgcsimInfoWithoutName] = QgcCameraInfo{serial, nullptr, key.board, key.port};
            camera.records[QgcsimInfoWithoutSerial] = QgcCameraInfo{nullptr, name, key.board, key.port};
        }
    }
}

// The pointer leads into the map: use it only under the lock and not after the entry is erased.
GenicamRig::OpenLibrary* GenicamRig::library(std::uint64_t libraryHandle)
{
    const auto found = libraries_.find(libraryHandle);
    return found != libraries_.end() ? &found->second : nullptr;
}

std::int32_t GenicamRig::initLibrary(std::int32_t boardIndex, std::uint64_t& libraryHandle)
{
    std::lock_guard lock(mutex_);
    // Reading again while another board is open would destroy that board's cameras and their
    // parameter values, so a second set-up shares what the first one loaded.
    if (libraries_.empty()) {
        try {
            loadInventory();
        } catch (const camsim::InventoryError& error) {
            // Drops whatever was loaded before the error. With libraries_ still empty, the next
            // set-up tries again.
            inventory_.reset();
            cameras_.clear();
            std::fprintf(stderr, "quor_genicam: %s\n", error.what());
            return QgcErrorInventory;
        }
    }
    const camsim::BoardCameras* board = boardIndex >= 0 && inventory_ ? inventory_->board(boardIndex) : nullptr;
    if (board == nullptr || !isGenICamBoard(board->type))
        return QgcErrorBoardNotAvailable;
    const auto index = static_cast<std::uint32_t>(boardIndex);
    // One library handle per board, so freeing a handle can disconnect all cameras of its board
    // without touching another user's.
    if (std::any_of(
            libraries_.begin(), libraries_.end(), [&](const auto& open) { return open.second.boardIndex == index; }))
        return QgcErrorLibraryOpen;
    libraryHandle = kLibraryHandleBase + ++librariesOpened_;
    libraries_.emplace(libraryHandle, OpenLibrary{index, false, {}});
    return QgcOk;
}

std::int32_t GenicamRig::freeLibrary(std::uint64_t libraryHandle)
{
    std::lock_guard lock(mutex_);
    OpenLibrary* open = library(libraryHandle);
    if (open == nullptr)
        return QgcErrorInvalidHandle;
    // Camera handles end with their library handle. The cameras themselves stay in cameras_: while
    // another board is open, this one can be set up again and finds its parameter values
    // unchanged, but has to connect anew.
    for (const auto& [port, handle] : open->cameraHandles)
        handles_.erase(handle);
    for (auto& [key, camera] : cameras_)
        if (key.board == open->boardIndex)
            camera.connected = false;
    // Comes last because `open` points into the entry erased here.
    libraries_.erase(libraryHandle);
    return QgcOk;
}

std::int32_t GenicamRig::discover(std::uint64_t libraryHandle)
{
    std::lock_guard lock(mutex_);
    OpenLibrary* open = library(libraryHandle);
    if (open == nullptr)
        return QgcErrorInvalidHandle;
    // The cameras are known from the inventory already, so discovery merely lifts the
    // QgcErrorNotDiscovered refusal of portCount and cameraByPort.
    open->discovered = true;
    return QgcOk;
}

std::int32_t GenicamRig::portCount(std::uint64_t libraryHandle)
{
    std::lock_guard lock(mutex_);
    const OpenLibrary* open = library(libraryHandle);
    if (open == nullptr)
        return QgcErrorInvalidHandle;
    if (!open->discovered)
        return QgcErrorNotDiscovered;
    // The board is present: initLibrary checked it, and the inventory is not replaced while a
    // library is open.
    return static_cast<std::int32_t>(inventory_->board(static_cast<std::int32_t>(open->boardIndex))->ports.size());
}

std::int32_t GenicamRig::cameraByPort(std::uint64_t libraryHandle, std::uint32_t portIndex, std::uint64_t& cameraHandle)
{
    std::lock_guard lock(mutex_);
    OpenLibrary* open = library(libraryHandle);
    if (open == nullptr)
        return QgcErrorInvalidHandle;
    if (!open->discovered)
        return QgcErrorNotDiscovered;
    // On a board with 4 ports, index 4 is an invalid port, while an empty port 3 passes here and
    // gives QgcErrorNoCamera below.
    if (portIndex >= inventory_->board(static_cast<std::int32_t>(open->boardIndex))->ports.size())
        return QgcErrorInvalidPort;
    const CameraKey key{open->boardIndex, portIndex};
    const auto found = cameras_.find(key);
    if (found == cameras_.end())
        return QgcErrorNoCamera;
    // A failure set for the camera in the inventory is returned before a handle is made.
    const auto failure = found->second.description->failures.find(std::string(nameOf(Function::GetCameraByPort)));
    if (failure != found->second.description->failures.end())
        return failure->second;
    // emplace leaves an existing entry alone, so a port asked for twice gives the same handle; the
    // 0 is a placeholder that is overwritten at once.
    auto [given, added] = open->cameraHandles.emplace(portIndex, 0);
    if (added) {
        given->second = kCameraHandleBase + ++handlesGiven_;
        handles_.emplace(given->second, key);
    }
    cameraHandle = given->second;
    return QgcOk;
}

// The caller holds mutex_. `status` is written only on refusal, so callers start it at QgcOk.
GenicamRig::LiveCamera* GenicamRig::camera(Function function, std::uint64_t cameraHandle, std::int32_t& status)
{
    const auto found = handles_.find(cameraHandle);
    if (found == handles_.end()) {
        status = QgcErrorInvalidHandle;
        return nullptr;
    }
    // at() finds the camera: its handle is erased with the library, and cameras_ is rebuilt only
    // when no library is open.
    LiveCamera& live = cameras_.at(found->second);
    const auto failure = live.description->failures.find(std::string(nameOf(function)));
    if (failure != live.description->failures.end()) {
        status = failure->second;
        return nullptr;
    }
    return &live;
}

// A failure from the inventory takes precedence over QgcErrorNotConnected.
GenicamRig::LiveCamera* GenicamRig::connectedCamera(Function function, std::uint64_t cameraHandle, std::int32_t& status)
{
    LiveCamera* live = camera(function, cameraHandle, status);
    if (live != nullptr && !live->connected) {
        status = QgcErrorNotConnected;
        return nullptr;
    }
    return live;
}

const QgcCameraInfo* GenicamRig::cameraInfo(std::uint64_t cameraHandle)
{
    std::lock_guard lock(mutex_);
    std::int32_t status = QgcOk;
    const LiveCamera* live = camera(Function::GetCameraInfo, cameraHandle, status);
    if (live == nullptr)
        return nullptr;
    const auto fault = infoFaults_.find(handles_.at(cameraHandle));
    const std::int32_t chosen = fault != infoFaults_.end() ? fault->second : QgcsimInfoComplete;
    // The record lies in cameras_ and lasts until the inventory is read again, while its texts are
    // kept in the pool.
    return chosen != QgcsimInfoMissing ? &live->records[static_cast<std::size_t>(chosen)] : nullptr;
}

std::int32_t GenicamRig::connect(std::uint64_t cameraHandle)
{
    std::lock_guard lock(mutex_);
    std::int32_t status = QgcOk;
    LiveCamera* live = camera(Function::ConnectCamera, cameraHandle, status);
    if (live == nullptr)
        return status;
    if (live->description->refusesConnection)
        return QgcErrorConnectionRefused;
    // Repeating this on a connected camera changes nothing and succeeds.
    live->connected = true;
    return QgcOk;
}

std::int32_t GenicamRig::statusOf(camsim::Outcome outcome)
{
    switch (outcome) {
    case camsim::Outcome::Ok:
        return QgcOk;
    case camsim::Outcome::NotAvailable:
        return QgcErrorParameterNotAvailable;
    case camsim::Outcome::WrongType:
        return QgcErrorParameterType;
    case camsim::Outcome::InvalidValue:
        return QgcErrorInvalidValue;
    case camsim::Outcome::AccessDenied:
        return QgcErrorAccessDenied;
    }
    // Reached only by a value outside the enumeration; without it such a value would run off the
    // end of the function.
    return QgcErrorInvalidValue;
}

std::int32_t GenicamRig::setInfoFault(const CameraKey& key, std::int32_t fault)
{
    // The fault values run from 0 to 3 without gaps, so two comparisons cover them. The key is not
    // checked, so a fault can be set before the inventory is read.
    if (fault < QgcsimInfoComplete || fault > QgcsimInfoMissing)
        return QgcErrorInvalidArgument;
    std::lock_guard lock(mutex_);
    infoFaults_[key] = fault;
    return QgcOk;
}

} // namespace qgc
