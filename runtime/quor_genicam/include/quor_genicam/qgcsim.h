/* Control functions of the quor_genicam stand-in, for tests and demonstrations. They are
 * exported by the same library as the Qgc_ functions.
 *
 * Cameras come from the inventory of the framekit5 stand-in (the README describes it); a camera
 * is named by its board index and port index. Camera state (parameter values) lasts from the
 * first set-up of the library until the last library handle is freed; the inventory is read anew
 * when the library is set up while no library handle is open. The board of a frame-grabber
 * handle is the one that the loaded framekit5 names for it.
 *
 * Threads: every function may be called from any thread.
 */
#ifndef QUOR_GENICAM_QGCSIM_H
#define QUOR_GENICAM_QGCSIM_H

#include "quor_genicam/quor_genicam.h"

#include <stddef.h>

/* Exported by name: tests look them up at run time. */
#if defined(_WIN32) && defined(QUOR_GENICAM_BUILDING_LIBRARY)
#define QGCSIM_API __declspec(dllexport)
#elif defined(_WIN32)
#define QGCSIM_API
#else
#define QGCSIM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the next `count` calls of the function named `function` (for example
 * "Qgc_connectCamera") fail with `code` before they do anything else (Qgc_getCameraInfo then
 * returns null). A negative count fails every call until armed again; 0 disarms it. Returns 0,
 * or QgcErrorInvalidArgument for a name that is no Qgc_ function. */
QGCSIM_API int32_t qgcsim_failNextCalls(const char* function, int32_t code, int32_t count);

/* What Qgc_getCameraInfo gives for the camera from now on. */
enum QgcsimInfoFault {
    QgcsimInfoComplete = 0, /* the record with both pointers */
    QgcsimInfoWithoutName = 1, /* the record with its second pointer (the name) null */
    QgcsimInfoWithoutSerial = 2, /* the record with its first pointer null */
    QgcsimInfoMissing = 3 /* no record: null */
};
/* The setting lasts until it is made again, also across set-ups of the library. Returns 0, or
 * QgcErrorInvalidArgument for another fault value. */
QGCSIM_API int32_t qgcsim_setInfoFault(uint32_t boardIndex, uint32_t portIndex, int32_t fault);

/* The journal: one line per call of a Qgc_ function since the library was loaded or the journal
 * was cleared, in call order, each ending with '\n':
 *     <function> <subject>[ <parameter name>] = <status>
 * where the subject is "board <b>", "port <b>/<p>", "camera <b>/<p>" or, for a handle or
 * frame-grabber handle that names nothing, "handle <n>"; a parameter name that is null reads
 * "(null)"; Qgc_getCameraInfo ends with "= 0" or, when it gives null, "= null". The journal keeps
 * the latest 10000 calls. Copies at most size - 1 bytes and a zero into `buffer` (which may
 * be null when size is 0) and returns the length of the whole journal. */
QGCSIM_API size_t qgcsim_getJournal(char* buffer, size_t size);
QGCSIM_API void qgcsim_clearJournal(void);

/* A latch for races: the next call of `function` waits before it does its work until
 * qgcsim_releaseHeldCall, or, so that a failing test cannot hang, until ten seconds have passed.
 * Returns 0, or QgcErrorInvalidArgument for a name that is no Qgc_ function. qgcsim_awaitHeldCall
 * waits up to `timeoutMs` for such a call: 0 once one waits, 1 when none came in time.
 * qgcsim_releaseHeldCall lets it go on and disarms the latch. */
QGCSIM_API int32_t qgcsim_holdNextCall(const char* function);
QGCSIM_API int32_t qgcsim_awaitHeldCall(int32_t timeoutMs);
QGCSIM_API void qgcsim_releaseHeldCall(void);

#ifdef __cplusplus
}
#endif

#endif
