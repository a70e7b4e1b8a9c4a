// The exported control functions of the stand-in.
#include "framekit5/fk5sim.h"
#include "EntryPoint.h"
#include "Failure.h"
#include "Simulator.h"

using fk5::Failure;
using fk5::Simulator;

extern "C" {

// A Failure must not leave a C function as an exception, so its code becomes the result.
int32_t fk5sim_deliverPictures(FkGrabber* grabber, uint32_t dmaIndex, int32_t count)
{
    try {
        return Simulator::instance().deliverPictures(grabber, dmaIndex, count);
    } catch (const Failure& failure) {
        return failure.code;
    }
}

int32_t fk5sim_failNextCalls(const char* entryPoint, int32_t code, int32_t passing, int32_t count)
{
    // A null name never reaches the search; it ends as an invalid argument, just like an unknown
    // name or a negative `passing`. The code and the count go on unchecked.
    const auto entry = entryPoint != nullptr ? fk5::findEntryPoint(entryPoint) : std::nullopt;
    if (!entry || passing < 0)
        return FkErrorInvalidArgument;
    Simulator::instance().armFailure(*entry, code, passing, count);
    return FkOk;
}

int32_t fk5sim_holdNextCall(const char* entryPoint)
{
    const auto entry = entryPoint != nullptr ? fk5::findEntryPoint(entryPoint) : std::nullopt;
    if (!entry)
        return FkErrorInvalidArgument;
    Simulator::instance().latch().holdNext(static_cast<std::size_t>(*entry));
    return FkOk;
}

int32_t fk5sim_awaitHeldCall(int32_t timeoutMs) { return Simulator::instance().latch().awaitHeld(timeoutMs) ? 0 : 1; }

void fk5sim_releaseHeldCall(void) { Simulator::instance().latch().releaseHeld(); }

void fk5sim_setFreeRun(int32_t enabled) { Simulator::instance().setFreeRun(enabled != 0); }

// A failure comes back through the same 64-bit result as the counter; widening the code keeps its
// sign.
int64_t fk5sim_getCounter(int32_t counter, FkGrabber* grabber, uint32_t dmaIndex)
{
    try {
        return Simulator::instance().counter(counter, grabber, dmaIndex);
    } catch (const Failure& failure) {
        return failure.code;
    }
}

int32_t fk5sim_getBoardIndex(FkGrabber* grabber)
{
    try {
        return Simulator::instance().boardIndexOf(grabber);
    } catch (const Failure& failure) {
        return failure.code;
    }
}

FkGrabber* fk5sim_getGrabber(int32_t boardIndex) { return Simulator::instance().openGrabberOf(boardIndex); }

} // extern "C"
