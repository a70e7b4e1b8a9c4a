/* quor_genicam: access to the GenICam cameras behind the camera ports of a frame grabber.
 *
 * The library is set up on a board's frame-grabber handle (from framekit5's Fk_InitEx or
 * Fk_InitConfigEx), which yields a library handle. A discovery (Qgc_discoverCameras) scans the
 * board's ports; after it each port holds at most one camera, whose handle Qgc_getCameraByPort
 * gives (the same handle for the same port until the library handle is freed; camera handles are
 * not released one by one). A camera is connected before its parameters are read or written;
 * connecting a connected camera again succeeds. Parameters are reached by name, with the
 * function of their type.
 *
 * Handles are opaque unsigned 64-bit values; 0 is never a valid handle. Results: a status, 0 for
 * success or a negative QgcError code (Qgc_getPortCount returns the count or such a code). Texts
 * that the library returns belong to it and stay valid until it is unloaded.
 *
 * Threads: every function may be called from any thread at once.
 */
#ifndef QUOR_GENICAM_QUOR_GENICAM_H
#define QUOR_GENICAM_QUOR_GENICAM_H

#include <stdint.h>

/* On Windows the library's module-definition file exports these functions under their ordinals
 * alone, and its import library binds them by ordinal. */
#if defined(_WIN32)
#define QGC_API
#else
#define QGC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* framekit5's frame-grabber handle. */
struct FkGrabber;

/* Status codes. */
enum QgcError {
    QgcOk = 0,
    QgcErrorInvalidHandle = -4010, /* unknown or freed library or camera handle */
    QgcErrorInvalidArgument = -4020, /* null pointer, or a fixed argument of another value */
    QgcErrorBoardNotAvailable = -4030, /* the frame-grabber handle is no open GenICam board's */
    QgcErrorLibraryOpen = -4040, /* the library is set up on this board already */
    QgcErrorNotDiscovered = -4050, /* no discovery has run since the library was set up */
    QgcErrorInvalidPort = -4060, /* the board has no port of this index */
    QgcErrorNoCamera = -4070, /* no camera on the port */
    QgcErrorConnectionRefused = -4080, /* the camera refuses the connection */
    QgcErrorNotConnected = -4090, /* the camera is not connected */
    QgcErrorParameterNotAvailable = -4100, /* the camera has no parameter of this name */
    QgcErrorParameterType = -4110, /* the parameter is of another type than the function */
    QgcErrorInvalidValue = -4120, /* not an entry of the enumeration, or out of range */
    QgcErrorAccessDenied = -4130, /* the parameter cannot be read, or cannot be written */
    QgcErrorInventory = -4140, /* the camera inventory cannot be read */
    QgcErrorOutOfMemory = -4150 /* the library ran out of memory */
};

/* What Qgc_getCameraInfo describes. Both pointers designate zero-terminated texts of the library. */
typedef struct QgcCameraInfo {
    const char* serialNumber;
    const char* name;
    uint32_t boardIndex;
    uint32_t portIndex;
} QgcCameraInfo;

/* Sets the library up on a board. `reserved` must be 0. */
QGC_API int32_t Qgc_initLibrary(struct FkGrabber* frameGrabber, uint32_t reserved, uint64_t* libraryHandle);
/* Frees the library handle and with it every camera handle it gave. */
QGC_API int32_t Qgc_freeLibrary(uint64_t libraryHandle);

/* Scans the board's ports: `maxPorts` must be 255, `timeoutMs` 5000 and `flags` 0. */
QGC_API int32_t Qgc_discoverCameras(uint64_t libraryHandle, uint32_t maxPorts, uint32_t timeoutMs, uint32_t flags);
/* The number of ports that the last discovery scanned, or a negative QgcError code. */
QGC_API int32_t Qgc_getPortCount(uint64_t libraryHandle);
QGC_API int32_t Qgc_getCameraByPort(uint64_t libraryHandle, uint32_t portIndex, uint64_t* cameraHandle);

/* The camera's record, or null for a handle that is no camera's. */
QGC_API const QgcCameraInfo* Qgc_getCameraInfo(uint64_t cameraHandle);
QGC_API int32_t Qgc_connectCamera(uint64_t cameraHandle);

/* Parameter access by name; the camera must be connected. Booleans are written as 1 or 0
 * (other values are refused) and read as a 32-bit value, nonzero meaning true. The text getters
 * set *value to a text of the library on success. */
QGC_API int32_t Qgc_setIntegerValue(uint64_t cameraHandle, const char* name, int64_t value);
QGC_API int32_t Qgc_getIntegerValue(uint64_t cameraHandle, const char* name, int64_t* value);
QGC_API int32_t Qgc_setBooleanValue(uint64_t cameraHandle, const char* name, int32_t value);
QGC_API int32_t Qgc_getBooleanValue(uint64_t cameraHandle, const char* name, int32_t* value);
QGC_API int32_t Qgc_setFloatValue(uint64_t cameraHandle, const char* name, double value);
QGC_API int32_t Qgc_getFloatValue(uint64_t cameraHandle, const char* name, double* value);
QGC_API int32_t Qgc_setStringValue(uint64_t cameraHandle, const char* name, const char* value);
QGC_API int32_t Qgc_getStringValue(uint64_t cameraHandle, const char* name, const char** value);
QGC_API int32_t Qgc_setEnumerationValue(uint64_t cameraHandle, const char* name, const char* entry);
QGC_API int32_t Qgc_getEnumerationValue(uint64_t cameraHandle, const char* name, const char** entry);
QGC_API int32_t Qgc_executeCommand(uint64_t cameraHandle, const char* name);

#ifdef __cplusplus
}
#endif

#endif
