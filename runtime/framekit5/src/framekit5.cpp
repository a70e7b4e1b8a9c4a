// The exported entry points: each one hands its call to the Simulator and turns a failure into
// its result and the handle's last error.
#include "EntryPoint.h"
#include "Failure.h"
#include "Simulator.h"
#include "framekit5/framekit5.h"

#include <exception>
#include <type_traits>

using fk5::EntryPoint;
using fk5::Failure;
using fk5::Simulator;

namespace {

template <typename Result, typename Operation>
Result serve(EntryPoint entry, FkGrabber* grabber, Operation&& operation)
{
    Simulator& simulator = Simulator::instance();
    const auto fail = [&](const Failure& failure) {
        simulator.recordFailure(grabber, failure);
        if constexpr (std::is_pointer_v<Result>)
            return static_cast<Result>(nullptr);
        else
            return static_cast<Result>(failure.code);
    };
    try {
        simulator.checkArmedFailures(entry, grabber);
        simulator.latch().pass(static_cast<std::size_t>(entry));
        return operation(simulator);
    } catch (const Failure& failure) {
        return fail(failure);
    } catch (const std::exception& error) {
        return fail(Failure(FkErrorInvalidArgument, error.what()));
    }
}

} // namespace

extern "C" {

// The text argument is unnamed and ignored. No handle takes part in this call, so a failure is
// recorded under null.
int32_t Fk_InitLibraries(const char*)
{
    return serve<int32_t>(EntryPoint::Fk_InitLibraries, nullptr, [](Simulator& s) { return s.initLibraries(); });
}

int32_t Fk_InitLibrariesEx(const char*, uint32_t flags)
{
    return serve<int32_t>(EntryPoint::Fk_InitLibrariesEx, nullptr, [&](Simulator& s) {
        // Thrown inside the operation, so that serve records it like any other failure. With flags
        // 0 the call does the same as Fk_InitLibraries.
        if (flags != 0)
            throw Failure(FkErrorInvalidArgument, "the flags are 0");
        return s.initLibraries();
    });
}

void Fk_FreeLibraries(void)
{
    // The operation itself changes nothing, yet the call still goes through serve, so that the
    // check for armed failures and the recording apply to it too. The result is dropped because
    // the function returns void.
    serve<int32_t>(EntryPoint::Fk_FreeLibraries, nullptr, [](Simulator&) { return FkOk; });
}

int32_t Fk_getBoardType(int32_t boardIndex)
{
    // The board is named by its index, not by a handle, so a failure is recorded under null.
    return serve<int32_t>(EntryPoint::Fk_getBoardType, nullptr,
                          [&](Simulator& s) { return s.boardType(boardIndex); });
}

const char* Fk_getBoardNameByType(int32_t boardType, uint32_t form)
{
    // As Result is a pointer, a failure reaches the caller as null; its code is only in the
    // recorded failure.
    return serve<const char*>(
        EntryPoint::Fk_getBoardNameByType, nullptr, [&](Simulator& s) { return s.boardNameByType(boardType, form); });
}

FkGrabber* Fk_InitEx(const char* appletPath, int32_t boardIndex, int32_t reserved)
{
    // The entry point is passed twice: serve needs it for the armed failures, and open is shared
    // with Fk_InitConfigEx, so it is told which of the two called and which kind of path it was
    // given.
    return serve<FkGrabber*>(EntryPoint::Fk_InitEx, nullptr, [&](Simulator& s) {
        return s.open(EntryPoint::Fk_InitEx, appletPath, boardIndex, reserved, fk5::AppletKind::Applet);
    });
}

FkGrabber* Fk_InitConfigEx(const char* configurationPath, int32_t boardIndex, int32_t reserved)
{
    return serve<FkGrabber*>(EntryPoint::Fk_InitConfigEx, nullptr, [&](Simulator& s) {
        return s.open(EntryPoint::Fk_InitConfigEx, configurationPath, boardIndex, reserved,
                      fk5::AppletKind::Configuration);
    });
}

int32_t Fk_FreeGrabber(FkGrabber* grabber)
{
    // After a successful call serve does not use the handle again; only a failure passes it on to
    // be recorded.
    return serve<int32_t>(EntryPoint::Fk_FreeGrabber, grabber, [&](Simulator& s) { return s.freeGrabber(grabber); });
}

FkMemHead* Fk_AllocMemHead(FkGrabber* grabber, uint64_t totalSize, uint64_t bufferCount)
{
    // On failure the caller gets null, and the reason is recorded for the handle.
    return serve<FkMemHead*>(EntryPoint::Fk_AllocMemHead, grabber,
        [&](Simulator& s) { return s.allocateMemoryHead(grabber, totalSize, bufferCount); });
}

int32_t Fk_FreeMemHead(FkGrabber* grabber, FkMemHead* memHead)
{
    return serve<int32_t>(EntryPoint::Fk_FreeMemHead, grabber,
                          [&](Simulator& s) { return s.freeMemoryHead(grabber, memHead); });
}

int32_t Fk_AddMem(FkGrabber* grabber, void* buffer, uint64_t size, uint64_t bufferIndex, FkMemHead* memHead)
{
    return serve<int32_t>(EntryPoint::Fk_AddMem, grabber,
                          [&](Simulator& s) { return s.addMemory(grabber, buffer, size, bufferIndex, memHead); });
}

int32_t Fk_DelMem(FkGrabber* grabber, FkMemHead* memHead, uint64_t bufferIndex)
{
    return serve<int32_t>(EntryPoint::Fk_DelMem, grabber,
                          [&](Simulator& s) { return s.deleteMemory(grabber, memHead, bufferIndex); });
}

int32_t Fk_getParameterIdByName(FkGrabber* grabber, const char* name)
{
    return serve<int32_t>(EntryPoint::Fk_getParameterIdByName, grabber,
                          [&](Simulator& s) { return s.parameterIdByName(grabber, name); });
}

int32_t Fk_setParameter(FkGrabber* grabber, int32_t parameter, const void* value, uint32_t index)
{
    // The empty optional stands for a call that names no type. Fk_setParameterWithType ends in the
    // same Simulator method with the caller's type in that place, so a change to that method
    // affects both.
    return serve<int32_t>(EntryPoint::Fk_setParameter, grabber, [&](Simulator& s) {
        return s.setParameter(grabber, parameter, value, index, std::nullopt);
    });
}

int32_t Fk_setParameterWithType(FkGrabber* grabber, int32_t parameter, const void* value, uint32_t index,
                                int32_t type)
{
    return serve<int32_t>(EntryPoint::Fk_setParameterWithType, grabber,
                          [&](Simulator& s) { return s.setParameter(grabber, parameter, value, index, type); });
}

int32_t Fk_getParameter(FkGrabber* grabber, int32_t parameter, void* value, uint32_t index)
{
    // Reading follows the same pattern as writing: no type here, the caller's type in
    // Fk_getParameterWithType.
    return serve<int32_t>(EntryPoint::Fk_getParameter, grabber, [&](Simulator& s) {
        return s.getParameter(grabber, parameter, value, index, std::nullopt);
    });
}

int32_t Fk_getParameterWithType(FkGrabber* grabber, int32_t parameter, void* value, uint32_t index, int32_t type)
{
    return serve<int32_t>(EntryPoint::Fk_getParameterWithType, grabber,
                          [&](Simulator& s) { return s.getParameter(grabber, parameter, value, index, type); });
}

int32_t Fk_getParameterEx(FkGrabber* grabber, int32_t parameter, void* value, uint32_t dmaIndex, FkMemHead* memHead,
                          int64_t bufferIndex)
{
    return serve<int32_t>(EntryPoint::Fk_getParameterEx, grabber, [&](Simulator& s) {
        return s.getBufferParameter(grabber, parameter, value, dmaIndex, memHead, bufferIndex);
    });
}

int32_t Fk_getParameterProperty(FkGrabber* grabber, int32_t parameter, int32_t property, void* buffer, uint32_t* size)
{
    // This form has no index and says so with an empty optional, which keeps it distinct from
    // index 0 in Fk_getParameterPropertyEx.
    return serve<int32_t>(EntryPoint::Fk_getParameterProperty, grabber, [&](Simulator& s) {
        return s.parameterProperty(grabber, parameter, property, std::nullopt, buffer, size);
    });
}

#ifndef FRAMEKIT5_WITHOUT_PARAMETER_PROPERTY_EX
// Left out of the build that serves the tests of a missing entry point.
int32_t Fk_getParameterPropertyEx(FkGrabber* grabber, int32_t parameter, int32_t property, uint32_t index,
                                  void* buffer, uint32_t* size)
{
    return serve<int32_t>(EntryPoint::Fk_getParameterPropertyEx, grabber, [&](Simulator& s) {
        return s.parameterProperty(grabber, parameter, property, index, buffer, size);
    });
}
#endif

int32_t Fk_getSystemInformation(FkGrabber* grabber, int32_t selector, int32_t reserved, int32_t argument, void* buffer,
                                uint32_t* size)
{
    return serve<int32_t>(EntryPoint::Fk_getSystemInformation, grabber, [&](Simulator& s) {
        return s.systemInformation(grabber, selector, reserved, argument, buffer, size);
    });
}

int32_t Fk_registerApcHandler(FkGrabber* grabber, uint32_t dmaIndex, const FkApcControl* control, int32_t reserved)
{
    return serve<int32_t>(EntryPoint::Fk_registerApcHandler, grabber,
                          [&](Simulator& s) { return s.registerCallback(grabber, dmaIndex, control, reserved); });
}

int32_t Fk_AcquireEx(FkGrabber* grabber, uint32_t dmaIndex, int64_t pictureCount, int32_t mode, FkMemHead* memHead)
{
    return serve<int32_t>(EntryPoint::Fk_AcquireEx, grabber, [&](Simulator& s) {
        return s.startAcquisition(grabber, dmaIndex, pictureCount, mode, memHead);
    });
}

int32_t Fk_stopAcquireEx(FkGrabber* grabber, uint32_t dmaIndex, FkMemHead* memHead, int32_t reserved)
{
    return serve<int32_t>(EntryPoint::Fk_stopAcquireEx, grabber,
                          [&](Simulator& s) { return s.stopAcquisition(grabber, dmaIndex, memHead, reserved); });
}

int64_t Fk_getImageEx(FkGrabber* grabber, int32_t selector, int64_t picture, uint32_t dmaIndex, int32_t reserved,
                      FkMemHead* memHead)
{
    // A failure's code is widened to 64 bits and shares the result with the buffer number.
    return serve<int64_t>(EntryPoint::Fk_getImageEx, grabber, [&](Simulator& s) {
        return s.bufferOfPicture(grabber, selector, picture, dmaIndex, reserved, memHead);
    });
}

void* Fk_getImagePtrEx(FkGrabber* grabber, int64_t picture, uint32_t dmaIndex, FkMemHead* memHead)
{
    // The only picture query here that answers a pointer, so a failure gives null in place of a
    // code.
    return serve<void*>(EntryPoint::Fk_getImagePtrEx, grabber,
                        [&](Simulator& s) { return s.imageOfPicture(grabber, picture, dmaIndex, memHead); });
}

int64_t Fk_getStatusEx(FkGrabber* grabber, int32_t selector, int64_t argument, uint32_t dmaIndex, FkMemHead* memHead)
{
    // The status value and a failure's code share one 64-bit result, as in Fk_getImageEx.
    return serve<int64_t>(EntryPoint::Fk_getStatusEx, grabber,
                          [&](Simulator& s) { return s.status(grabber, selector, argument, dmaIndex, memHead); });
}

int32_t Fk_setStatusEx(FkGrabber* grabber, int32_t selector, int64_t argument, uint32_t dmaIndex, FkMemHead* memHead)
{
    return serve<int32_t>(EntryPoint::Fk_setStatusEx, grabber,
                          [&](Simulator& s) { return s.setStatus(grabber, selector, argument, dmaIndex, memHead); });
}

int32_t Fk_getLastErrorNumber(FkGrabber* grabber)
{
    // The query passes through serve as well, so a failure of the query itself is recorded for the
    // very handle it asks about.
    return serve<int32_t>(EntryPoint::Fk_getLastErrorNumber, grabber,
                          [&](Simulator& s) { return s.lastErrorNumber(grabber); });
}

const char* Fk_getLastErrorDescription(FkGrabber* grabber)
{
    // The text pointer is handed on as the Simulator gives it, without a copy; a failure of the
    // query gives null.
    return serve<const char*>(EntryPoint::Fk_getLastErrorDescription, grabber,
                              [&](Simulator& s) { return s.lastErrorDescription(grabber); });
}

} // extern "C"
