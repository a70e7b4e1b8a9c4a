// The control functions of the stand-in.

#include "quor_genicam/qgcsim.h"
#include "GenicamRig.h"

namespace {

qgc::GenicamRig& rig() { return qgc::GenicamRig::instance(); }

// The gate's index for a name. Null is treated like an unknown name, so callers have one refusal
// to handle.
std::optional<std::size_t> functionNamed(const char* name)
{
    return name != nullptr ? rig().gate().find(name) : std::nullopt;
}

} // namespace

extern "C" {

int32_t qgcsim_failNextCalls(const char* function, int32_t code, int32_t count)
{
    const auto found = functionNamed(function);
    if (!found)
        return QgcErrorInvalidArgument;
    // The gate belongs to the rig that the Qgc_ functions use, so the fault meets their next
    // calls.
    rig().gate().armFault(*found, code, count);
    return QgcOk;
}

int32_t qgcsim_setInfoFault(uint32_t boardIndex, uint32_t portIndex, int32_t fault)
{
    // Needs no open library and accepts a place that holds no camera.
    return rig().setInfoFault(qgc::CameraKey{boardIndex, portIndex}, fault);
}

size_t qgcsim_getJournal(char* buffer, size_t size) { return rig().gate().copyJournal(buffer, size); }

void qgcsim_clearJournal(void) { rig().gate().clearJournal(); }

int32_t qgcsim_holdNextCall(const char* function)
{
    const auto found = functionNamed(function);
    if (!found)
        return QgcErrorInvalidArgument;
    rig().gate().holdNext(*found);
    return QgcOk;
}

// Turns the gate's true, a call is waiting, into 0, and a timeout into 1.
int32_t qgcsim_awaitHeldCall(int32_t timeoutMs) { return rig().gate().awaitHeld(timeoutMs) ? 0 : 1; }

void qgcsim_releaseHeldCall(void) { rig().gate().releaseHeld(); }

} // extern "C"
