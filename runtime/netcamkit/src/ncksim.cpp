// The control functions of the stand-in.

#include "netcamkit/ncksim.h"
#include "NetcamRig.h"

namespace {

nck::NetcamRig& rig() { return nck::NetcamRig::instance(); }

/// The function of this name, if it is one of netcamkit's whose calls pass what `passes` tells.
std::optional<std::size_t> gatedFunction(const char* name, bool (*passes)(nck::Function))
{
    const auto found = name != nullptr ? rig().gate().find(name) : std::nullopt;
    if (!found || !passes(static_cast<nck::Function>(*found)))
        return std::nullopt;
    return found;
}

} // namespace

extern "C" {

int32_t ncksim_failNextCalls(const char* function, int32_t code, int32_t count)
{
    const auto found = gatedFunction(function, nck::canFail);
    if (!found)
        return EthErrorInvalidArgument;
    rig().gate().armFault(*found, code, count);
    return EthOk;
}

size_t ncksim_getJournal(char* buffer, size_t size) { return rig().gate().copyJournal(buffer, size); }

void ncksim_clearJournal(void) { rig().gate().clearJournal(); }

int32_t ncksim_getActionSetting(
    uint32_t boardIndex, uint32_t portIndex, int32_t position, const char* name, uint32_t* value)
{
    // Checked before the call, which turns name into a string and binds a reference to value.
    if (name == nullptr || value == nullptr)
        return EthErrorInvalidArgument;
    return rig().actionSetting(nck::CameraKey{boardIndex, portIndex, position}, name, *value);
}

int32_t ncksim_getActionCommandCount(uint32_t boardIndex) { return rig().actionCommandCount(boardIndex); }

int32_t ncksim_getActionCommand(uint32_t boardIndex, int32_t n, NcksimActionCommand* command)
{
    if (command == nullptr)
        return EthErrorInvalidArgument;
    return rig().actionCommand(boardIndex, n, *command);
}

int64_t ncksim_getCounter(int32_t counter, uint32_t boardIndex, uint32_t portIndex, int32_t position)
{
    // The place is passed on unchecked; counters of the whole rig do not look at it.
    return rig().counter(counter, nck::CameraKey{boardIndex, portIndex, position});
}

int32_t ncksim_holdNextCall(const char* function)
{
    const auto found = gatedFunction(function, nck::canHold);
    if (!found)
        return EthErrorInvalidArgument;
    rig().gate().holdNext(*found);
    return EthOk;
}

// Gives 0 when the gate reports a held call and 1 otherwise.
int32_t ncksim_awaitHeldCall(int32_t timeoutMs) { return rig().gate().awaitHeld(timeoutMs) ? 0 : 1; }

void ncksim_releaseHeldCall(void) { rig().gate().releaseHeld(); }

} // extern "C"
