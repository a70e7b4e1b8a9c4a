/* Control functions of the framekit5 stand-in, for tests and demonstrations. They are exported
 * by the same library as the entry points; reach them through the library that is loaded.
 *
 * Pictures: while free-run is on, every started DMA channel delivers pictures at the frame rate
 * of its applet (none at a rate of 0); fk5sim_deliverPictures delivers pictures on request, in
 * both modes. With free-run off nothing is delivered except on request.
 *
 * Threads: every function may be called from any thread; fk5sim_deliverPictures is refused on
 * the callback thread, where it would wait for itself.
 */
#ifndef FRAMEKIT5_FK5SIM_H
#define FRAMEKIT5_FK5SIM_H

#include "framekit5/framekit5.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Counters of fk5sim_getCounter. */
enum Fk5simCounter {
    /* Per DMA channel (a grabber and a DMA index), or summed over every channel since the library
     * was loaded (grabber null). */
    Fk5simCounterUnblocks = 1, /* buffers given back with FkCmdUnblock */
    Fk5simCounterLostPictures = 2, /* pictures that found no free buffer */
    Fk5simCounterDeliveredPictures = 3, /* pictures written into a buffer */
    Fk5simCounterCallbacks = 4, /* callbacks made */
    /* Now, for one DMA channel (0 or 1) or for the whole process (grabber null). */
    Fk5simCounterRegisteredCallbacks = 5, /* callbacks registered */
    Fk5simCounterGeneratorThreads = 6, /* callback threads that have not ended */
    /* Now, for the whole process; grabber and DMA index are not used. */
    Fk5simCounterOpenGrabbers = 7,
    /* As the first four: pictures larger than the free buffer they found, which were not written. */
    Fk5simCounterOversizedPictures = 8
};

/* Delivers `count` pictures on a started DMA channel now, one after the other on its callback
 * thread, and returns once each has been written and its callback has returned, or has been
 * lost: the number of pictures that found a buffer, or a negative FkError code (also when the
 * channel is stopped meanwhile). A picture larger than the free buffer it finds is not written
 * and not handed to the callback, the buffer stays free, the picture is counted and reported on
 * standard error (in free-run too), and the call returns FkErrorInvalidMemory. */
FK5_API int32_t fk5sim_deliverPictures(FkGrabber* grabber, uint32_t dmaIndex, int32_t count);

/* Lets the next `passing` calls of the entry point named `entryPoint` (for example
 * "Fk_AcquireEx") pass, then makes the `count` calls after them fail with `code`: they return the
 * code (null for handles, pointers and texts) and keep it as the last error. With `passing` 1 the
 * second call of an entry point fails, for one made twice in an operation. A negative count fails
 * every call after the passing ones until the entry point is armed again; 0 disarms it. Returns
 * 0, or FkErrorInvalidArgument for a name that is no entry point or a negative `passing`. */
FK5_API int32_t fk5sim_failNextCalls(const char* entryPoint, int32_t code, int32_t passing, int32_t count);

/* A latch for races: the next call of the entry point named `entryPoint` waits, once it has
 * passed its armed failures and before it does its work, until fk5sim_releaseHeldCall, or, so
 * that a failing test cannot hang, until ten seconds have passed. Returns 0, or
 * FkErrorInvalidArgument for a name that is no entry point. fk5sim_awaitHeldCall waits up to
 * `timeoutMs` for such a call: 0 once one waits, 1 when none came in time.
 * fk5sim_releaseHeldCall lets it go on and disarms the latch. */
FK5_API int32_t fk5sim_holdNextCall(const char* entryPoint);
FK5_API int32_t fk5sim_awaitHeldCall(int32_t timeoutMs);
FK5_API void fk5sim_releaseHeldCall(void);

/* Switches free-run on (non-zero) or off for every DMA channel; it is on when the library loads. */
FK5_API void fk5sim_setFreeRun(int32_t enabled);

/* The value of a counter, or a negative FkError code. */
FK5_API int64_t fk5sim_getCounter(int32_t counter, FkGrabber* grabber, uint32_t dmaIndex);

/* The board index of an open frame-grabber handle (the camera stand-ins find a board's cameras
 * in the inventory by it), or a negative FkError code. */
FK5_API int32_t fk5sim_getBoardIndex(FkGrabber* grabber);

/* The open frame-grabber handle of a board (a board is open through one handle at a time), or
 * null when the board is not open: a host that reaches the grabber only through a library above
 * framekit5 finds the handle for fk5sim_deliverPictures by it. */
FK5_API FkGrabber* fk5sim_getGrabber(int32_t boardIndex);

/* A DLL applet exports its description, the text of a dsg file, under this name. */
typedef const char* (*Fk5simAppletDescriptionFunction)(void);
#define FK5SIM_APPLET_DESCRIPTION_SYMBOL "fk5sim_appletDescription"

#ifdef __cplusplus
}
#endif

#endif
