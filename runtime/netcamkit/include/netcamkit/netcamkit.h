/* netcamkit: access to GigE Vision cameras behind the camera ports of a frame grabber.
 *
 * A board is opened by its index (Eth_initBoard), which yields a board handle. A discovery
 * (Eth_discoverCameras) finds the cameras on every camera port of the board; after it each port
 * lists its cameras by position, and Eth_getCameraByIndex hands out a camera handle for one of
 * them (every call a new handle). A camera is connected before its parameters are read or
 * written, and its handle is released when it is no longer used. Parameters are reached by
 * name, with the function of their type. ACTION commands go from a board to the cameras of one
 * port; a camera acts on those that match its ACTION settings.
 *
 * Handles are opaque unsigned 64-bit values; 0 is never a valid handle. Results: a status, 0 for
 * success or a negative EthError code (Eth_getCameraCount returns the count or such a code).
 * Texts that the library returns belong to it and stay valid until it is unloaded.
 *
 * Threads: every function may be called from any thread at once.
 */
#ifndef NETCAMKIT_NETCAMKIT_H
#define NETCAMKIT_NETCAMKIT_H

#include <stdint.h>

/* On Windows the library's module-definition file exports these functions under their ordinals
 * alone, and its import library binds them by ordinal. */
#if defined(_WIN32)
#define NCK_API
#else
#define NCK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
enum EthError {
    EthOk = 0,
    EthErrorInvalidHandle = -3010, /* unknown or released board or camera handle */
    EthErrorInvalidArgument = -3020, /* null pointer, or a fixed argument of another value */
    EthErrorBoardNotAvailable = -3030, /* no GigE Vision board at this index, or it is open already */
    EthErrorNotDiscovered = -3040, /* no discovery has run on the board since it was opened */
    EthErrorInvalidPort = -3050, /* the board has no camera port of this index */
    EthErrorNoCamera = -3060, /* no camera at this position of the port */
    EthErrorConnectionRefused = -3070, /* the camera refuses the connection */
    EthErrorCameraBusy = -3080, /* the camera is connected through another handle */
    EthErrorNotConnected = -3090, /* the camera is not connected through this handle */
    EthErrorParameterNotAvailable = -3100, /* the camera has no parameter of this name */
    EthErrorParameterType = -3110, /* the parameter is of another type than the function */
    EthErrorInvalidValue = -3120, /* not an entry of the enumeration, or out of range */
    EthErrorAccessDenied = -3130, /* the parameter cannot be read, or cannot be written */
    EthErrorAcquisitionRunning = -3140, /* the camera acquires already */
    EthErrorAcquisitionNotRunning = -3150, /* the camera does not acquire */
    EthErrorInventory = -3160, /* the camera inventory cannot be read */
    EthErrorOutOfMemory = -3170 /* the library ran out of memory */
};

/* The name of a camera is a zero-terminated text of at most ETH_CAMERA_NAME_SIZE - 1 bytes. */
#define ETH_CAMERA_NAME_SIZE 128

/* What Eth_getCameraInfo describes; the name lies at byte 32. */
typedef struct EthCameraInfo {
    uint8_t macAddress[8]; /* six bytes, then two zero bytes */
    uint32_t ipAddress; /* host order */
    uint32_t subnetMask; /* host order */
    uint32_t boardIndex;
    uint32_t portIndex;
    int32_t position; /* on the port, from 0 */
    uint32_t reserved; /* 0 */
    char name[ETH_CAMERA_NAME_SIZE];
} EthCameraInfo;

/* Boards. `reserved` must be 0. */
NCK_API int32_t Eth_initBoard(uint32_t boardIndex, uint32_t reserved, uint64_t* boardHandle);
/* Releases every camera handle of the board, then the board. */
NCK_API int32_t Eth_freeBoard(uint64_t boardHandle);

/* Discovery on every camera port of the board: `interfaceMask` must be 0xFFFFFFFF (every
 * interface), `timeoutMs` 200. */
NCK_API int32_t Eth_discoverCameras(uint64_t boardHandle, uint32_t interfaceMask, uint32_t timeoutMs);
/* The number of cameras that the last discovery found on the port, or a negative EthError code. */
NCK_API int32_t Eth_getCameraCount(uint64_t boardHandle, uint32_t portIndex);
/* A new handle for the camera at `position` (from 0) of the port. */
NCK_API int32_t Eth_getCameraByIndex(
    uint64_t boardHandle, uint32_t portIndex, int32_t position, uint64_t* cameraHandle);

/* Never null: for a handle that is no camera's, a record of zeros with the empty name. */
NCK_API const EthCameraInfo* Eth_getCameraInfo(uint64_t cameraHandle);
/* Releases the handle (disconnecting the camera first if it is connected through it); handle 0
 * is ignored. */
NCK_API void Eth_releaseCamera(uint64_t cameraHandle);
NCK_API int32_t Eth_connectCamera(uint64_t cameraHandle);
/* Stops acquisition first if the camera acquires. */
NCK_API int32_t Eth_disconnectCamera(uint64_t cameraHandle);
NCK_API int32_t Eth_startAcquisition(uint64_t cameraHandle);
NCK_API int32_t Eth_stopAcquisition(uint64_t cameraHandle);

/* The text for a status or a negative count; never null. */
NCK_API const char* Eth_getErrorDescription(int32_t status);

/* Parameter access by name; the camera must be connected through the handle. Booleans are
 * written as 1 or 0 (other values are refused) and read as a 32-bit value, nonzero meaning true.
 * The text getters set *value to a text of the library on success. */
NCK_API int32_t Eth_setIntegerValue(uint64_t cameraHandle, const char* name, int64_t value);
NCK_API int32_t Eth_getIntegerValue(uint64_t cameraHandle, const char* name, int64_t* value);
NCK_API int32_t Eth_setBooleanValue(uint64_t cameraHandle, const char* name, int32_t value);
NCK_API int32_t Eth_getBooleanValue(uint64_t cameraHandle, const char* name, int32_t* value);
NCK_API int32_t Eth_setFloatValue(uint64_t cameraHandle, const char* name, double value);
NCK_API int32_t Eth_getFloatValue(uint64_t cameraHandle, const char* name, double* value);
NCK_API int32_t Eth_setStringValue(uint64_t cameraHandle, const char* name, const char* value);
NCK_API int32_t Eth_getStringValue(uint64_t cameraHandle, const char* name, const char** value);
NCK_API int32_t Eth_setEnumerationValue(uint64_t cameraHandle, const char* name, const char* entry);
NCK_API int32_t Eth_getEnumerationValue(uint64_t cameraHandle, const char* name, const char** entry);
NCK_API int32_t Eth_executeCommand(uint64_t cameraHandle, const char* name);

/* Writes `count` unsigned 32-bit values to a register-like setting of the camera: the ACTION
 * settings "actionDeviceKey", "actionGroupKey<N>" and "actionGroupMask<N>" take one value, so
 * `count` must be 1. */
NCK_API int32_t Eth_setValueFromBuffer(uint64_t cameraHandle, const char* name, const uint32_t* values, uint32_t count);

/* Sends an ACTION command from the board to the cameras of one port: `destinationMask` must be
 * 0xFFFFFFFF (every camera of the port). A camera acts on it when the device key equals its
 * actionDeviceKey and, for some group N, the group key equals its actionGroupKey<N> and the group
 * mask shares a bit with its actionGroupMask<N>. */
NCK_API int32_t Eth_sendActionCommand(uint64_t boardHandle, uint32_t portIndex, uint32_t destinationMask,
    uint32_t deviceKey, uint32_t groupKey, uint32_t groupMask);

#ifdef __cplusplus
}
#endif

#endif
