/* Control functions of the netcamkit stand-in, for tests and demonstrations. They are exported
 * by the same library as the Eth_ functions.
 *
 * Cameras come from the inventory of the framekit5 stand-in (the README describes it); a camera
 * is named by its board index, port index and position on the port. Camera state (parameter
 * values, ACTION settings) lasts from the opening of the first board until the last board is
 * freed; the inventory is read anew when a board is opened while none is open.
 *
 * Threads: every function may be called from any thread.
 */
#ifndef NETCAMKIT_NCKSIM_H
#define NETCAMKIT_NCKSIM_H

#include "netcamkit/netcamkit.h"

#include <stddef.h>

/* Exported by name: tests look them up at run time. */
#if defined(_WIN32) && defined(NETCAMKIT_BUILDING_LIBRARY)
#define NCKSIM_API __declspec(dllexport)
#elif defined(_WIN32)
#define NCKSIM_API
#else
#define NCKSIM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the next `count` calls of the function named `function` (for example
 * "Eth_connectCamera") fail with `code` before they do anything else. A negative count fails
 * every call until armed again; 0 disarms it. Returns 0, or EthErrorInvalidArgument for a name
 * that is no Eth_ function or one whose result cannot tell a failure (Eth_getCameraInfo,
 * Eth_releaseCamera, Eth_getErrorDescription). */
NCKSIM_API int32_t ncksim_failNextCalls(const char* function, int32_t code, int32_t count);

/* The journal: one line per call of an Eth_ function since the library was loaded or the journal
 * was cleared, in call order, each ending with '\n':
 *     <function> <subject>[ <parameter name>] = <status>
 * where the subject is "board <b>", "port <b>/<p>", "camera <b>/<p>/<i>", "status <n>"
 * (Eth_getErrorDescription) or, for a handle that names nothing, "handle <n>"; a parameter name
 * that is null reads "(null)"; Eth_getErrorDescription and Eth_getCameraInfo end with "= 0",
 * Eth_releaseCamera with "= 0" or, for a handle other than 0 that names no camera handle (never
 * given out, or released already), "= -3010" (EthErrorInvalidHandle). The journal keeps the
 * latest 10000 calls. Copies at most size - 1 bytes and a zero into `buffer`
 * (which may be null when size is 0) and returns the length of the whole journal. */
NCKSIM_API size_t ncksim_getJournal(char* buffer, size_t size);
NCKSIM_API void ncksim_clearJournal(void);

/* The value of an ACTION setting ("actionDeviceKey", "actionGroupKey<N>", "actionGroupMask<N>")
 * that the camera received through Eth_setValueFromBuffer. Returns 0, EthErrorNoCamera, or
 * EthErrorParameterNotAvailable when the camera has not received it. */
NCKSIM_API int32_t ncksim_getActionSetting(
    uint32_t boardIndex, uint32_t portIndex, int32_t position, const char* name, uint32_t* value);

/* An ACTION command that a board sent. */
typedef struct NcksimActionCommand {
    uint32_t portIndex;
    uint32_t deviceKey;
    uint32_t groupKey;
    uint32_t groupMask;
    uint32_t camerasActing; /* the cameras of the port that acted on it */
} NcksimActionCommand;

/* The number of ACTION commands that the board sent since it was opened. */
NCKSIM_API int32_t ncksim_getActionCommandCount(uint32_t boardIndex);
/* The `n`th of them (from 0). Returns 0, or EthErrorInvalidArgument. */
NCKSIM_API int32_t ncksim_getActionCommand(uint32_t boardIndex, int32_t n, NcksimActionCommand* command);

/* Counters of ncksim_getCounter. */
enum NcksimCounter {
    NcksimCounterOpenBoards = 1, /* boards open now */
    NcksimCounterOpenCameraHandles = 2, /* camera handles not yet released, over all cameras */
    NcksimCounterActionsActedOn = 3, /* ACTION commands that the camera acted on */
    /* The faults of a tear-down, over all boards since the library was loaded: */
    NcksimCounterStrayReleases = 4, /* Eth_releaseCamera of a handle other than 0 that names no
                                     * camera handle: never given out, or released already */
    NcksimCounterCamerasConnectedAtFree = 5 /* cameras still connected when Eth_freeBoard freed
                                             * their board, which disconnected them (a handle left
                                             * open after its disconnect is not counted: it is
                                             * what the release of handle 0 leaves) */
};
/* The value of a counter (board, port and position name the camera where a counter concerns
 * one), or a negative EthError code. */
NCKSIM_API int64_t ncksim_getCounter(int32_t counter, uint32_t boardIndex, uint32_t portIndex, int32_t position);

/* A latch for races: the next call of `function` waits before it does its work until
 * ncksim_releaseHeldCall, or, so that a failing test cannot hang, until ten seconds have passed.
 * Returns 0, or EthErrorInvalidArgument for a name that is no Eth_ function, or is
 * Eth_releaseCamera or Eth_getErrorDescription (Eth_getCameraInfo can be held, though it cannot
 * fail). ncksim_awaitHeldCall waits up to `timeoutMs` for such a call: 0 once one waits, 1 when
 * none came in time. ncksim_releaseHeldCall lets it go on and disarms the latch. */
NCKSIM_API int32_t ncksim_holdNextCall(const char* function);
NCKSIM_API int32_t ncksim_awaitHeldCall(int32_t timeoutMs);
NCKSIM_API void ncksim_releaseHeldCall(void);

#ifdef __cplusplus
}
#endif

#endif
