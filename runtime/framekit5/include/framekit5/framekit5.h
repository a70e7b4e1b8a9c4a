/* framekit5: the frame-grabber library.
 *
 * A board is opened with an applet file (Fk_InitEx: a dsg file or a DLL applet) or a board
 * configuration file (Fk_InitConfigEx: a kcf file), which yields a frame-grabber handle. An
 * applet runs processes; each process has DMA channels, named by their DMA ids, and camera
 * ports. The caller registers its own image buffers with a memory head, starts a DMA channel
 * and receives every picture through its callback on the library's callback thread; in the
 * blocking mode a filled buffer stays with the caller until it is unblocked.
 *
 * Results: 0 or a value for success, a negative FkError code for failure; calls that return a
 * handle, a pointer or a text return null for failure. Every failure is kept as the last error
 * of the handle the call concerns (or, without a valid handle, of the null handle) until the next
 * failure there; successful calls leave it unchanged.
 *
 * Threads: every entry point may be called from any thread at once, also from inside the
 * callback; texts that the library returns stay valid until the calling thread asks for the same
 * kind of text again.
 */
#ifndef FRAMEKIT5_FRAMEKIT5_H
#define FRAMEKIT5_FRAMEKIT5_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(FRAMEKIT5_BUILDING_LIBRARY)
#define FK5_API __declspec(dllexport)
#else
#define FK5_API
#endif
#else
#define FK5_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An opened board; null means failure. */
typedef struct FkGrabber FkGrabber;
/* The set of buffers that the caller registers for one DMA channel; null means failure. */
typedef struct FkMemHead FkMemHead;

/* Error codes. */
enum FkError {
    FkOk = 0,
    FkErrorInvalidHandle = -2010,         /* unknown or freed frame-grabber handle or memory head */
    FkErrorInvalidArgument = -2020,       /* null pointer, unknown selector, reserved value not 0, unsupported mode */
    FkErrorInvalidDmaIndex = -2030,       /* not a DMA channel (or process) of the applet */
    FkErrorInvalidMemory = -2040,         /* buffer index, buffer or memory head unusable for this call */
    FkErrorAppletFile = -2050,            /* applet or configuration file missing, unreadable or malformed */
    FkErrorBoardNotAvailable = -2060,     /* no board at this index, or the board is open already */
    FkErrorParameterNotAvailable = -2070, /* the applet does not offer this parameter or property */
    FkErrorInvalidValue = -2080,          /* value outside the parameter's range, of another type, or read-only */
    FkErrorAcquisitionRunning = -2090,    /* refused while the DMA channel acquires */
    FkErrorAcquisitionNotRunning = -2100, /* the DMA channel does not acquire */
    FkErrorBufferTooSmall = -2110,        /* the caller's buffer cannot hold the answer; its size is set to the size needed */
    FkErrorPictureNotAvailable = -2120,   /* the picture is in no blocked buffer */
    FkErrorNotImplemented = -2130,        /* the entry point is not there (also what a binding reports for a missing one) */
    FkErrorInventory = -2140,             /* the board inventory cannot be read */
    FkErrorCallbackThread = -2150         /* refused on the library's callback thread, where it would wait for itself */
};

/* Board types (Fk_getBoardType). */
enum FkBoardType {
    /* GigE Vision frame grabbers. */
    FkBoardTypeGigEDual = 0x1102,
    FkBoardTypeGigEQuad = 0x1104,
    /* GenICam frame grabbers, first set. */
    FkBoardTypeGenICamA2 = 0x1202,
    FkBoardTypeGenICamA4 = 0x1204,
    /* GenICam frame grabbers, second set. */
    FkBoardTypeGenICamB1 = 0x1301,
    FkBoardTypeGenICamB2 = 0x1302,
    /* GenICam frame grabbers, third set. */
    FkBoardTypeGenICamC4 = 0x1404,
    /* A frame grabber with a parallel camera interface: neither GigE Vision nor GenICam. */
    FkBoardTypeParallel = 0x1001
};

/* Parameters. Geometry and the extra parameters of the applet take a DMA index; the process
 * parameters take the process index (FkParamProcessCount: 0). */
enum FkParameterId {
    FK_WIDTH = 100,                 /* unsigned 32-bit */
    FK_HEIGHT = 200,                /* unsigned 32-bit */
    FK_XOFFSET = 300,               /* unsigned 32-bit */
    FK_YOFFSET = 400,               /* unsigned 32-bit */
    FK_FORMAT = 700,                /* signed 32-bit FkPixelFormat, read-only */
    FkParamDmaCount = 3050,         /* signed 32-bit, read-only */
    FkParamCameraPortCount = 3060,  /* signed 32-bit, read-only */
    FkParamProcessCount = 3070,     /* signed 32-bit, read-only */
    FkParamDmaId = 3080,            /* signed 32-bit: in, a DMA position of the process; out, its DMA id */
    FkParamCameraIndex = 3090,      /* signed 32-bit: in, a camera-port position; out, its camera index */
    FkParamImageTimestamp = 22030   /* unsigned 64-bit, Fk_getParameterEx only: the time stamp of a buffer's picture */
};

/* Value types of parameters (the type property, and the type arguments of the typed calls). */
enum FkParameterType {
    FkTypeInt32 = 1,
    FkTypeUInt32 = 2,
    FkTypeInt64 = 3,
    FkTypeUInt64 = 4,
    FkTypeDouble = 5,
    FkTypeString = 6, /* written as the text itself; read through FkPropertyValue */
    FkTypeSize = 7    /* unsigned 64-bit; typed calls pass it as FkTypeUInt64 */
};

/* Properties of a parameter (Fk_getParameterProperty, Fk_getParameterPropertyEx). */
enum FkParameterProperty {
    FkPropertyValue = 0,       /* the current value as text */
    FkPropertyType = 1,        /* the FkParameterType code as text */
    FkPropertyEnumSize = 13,   /* the byte size of the FkPropertyEnumEntries list, as text */
    FkPropertyEnumEntries = 14 /* records of a signed 32-bit value, the entry's name and a zero byte; ended by the value -1 */
};

/* Pixel formats (FK_FORMAT) and their bytes per pixel. */
enum FkPixelFormat {
    FkFormatGray16 = 1,  /* 2 bytes */
    FkFormatRgb24 = 2,   /* 3 bytes */
    FkFormatGray8 = 3,   /* 1 byte */
    FkFormatRgba32 = 4,  /* 4 bytes */
    FkFormatPacked40 = 5, /* 5 bytes */
    FkFormatRgb48 = 6    /* 6 bytes */
};

/* System information (Fk_getSystemInformation). */
enum FkSystemInformation {
    FkInfoTimestampFrequency = 100, /* ticks per second of the picture time stamps, decimal text; no handle */
    FkInfoBoardText = 1012,         /* descriptive text of the board whose index is the argument; no handle */
    FkInfoAppletDllPath = 1300      /* path of the DLL applet the handle was opened with */
};

/* Status (Fk_getStatusEx, Fk_setStatusEx). */
enum FkStatus {
    FkStatusLostImages = 30,   /* pictures lost for want of a free buffer since the DMA channel was started */
    FkStatusUnblockProbe = 40, /* buffers of the memory head that are filled and still blocked */
    FkCmdUnblock = 512         /* gives the buffer whose index + 1 is the argument back to the DMA */
};

/* Image selectors (Fk_getImageEx). */
enum FkImageSelector {
    FkSelectBufferOfPicture = 220 /* the index of the buffer that holds the picture */
};

enum FkAcquisition {
    FkAcquireBlocking = 2, /* acquisition mode: a filled buffer stays blocked until FkCmdUnblock */
    FkInfinite = -1        /* number of pictures: until stopped */
};

/* The per-picture callback: called on the library's callback thread with the picture number
 * and the data of the FkApcControl record; its result is not used. */
typedef int32_t (*FkApcFunction)(int64_t picture, void* data);

/* The only time-out and flags of an FkApcControl record that the library serves. */
enum FkApcSettings {
    FkApcTimeoutInfinite = 0x7FFFFFFF, /* milliseconds: the callback thread waits for pictures without limit */
    FkApcFlagsDefault = 0x20
};

/* What Fk_registerApcHandler registers for one DMA channel; copied during the call. */
typedef struct FkApcControl {
    uint32_t version;       /* 0 */
    uint32_t reserved;      /* 0 */
    FkApcFunction callback; /* not null */
    void* data;             /* handed to every call of the callback */
    uint32_t timeout;       /* FkApcTimeoutInfinite */
    uint32_t flags;         /* FkApcFlagsDefault */
} FkApcControl;

#ifdef __cplusplus
static_assert(sizeof(FkApcControl) == 32 && offsetof(FkApcControl, callback) == 8 &&
                  offsetof(FkApcControl, data) == 16 && offsetof(FkApcControl, timeout) == 24 &&
                  offsetof(FkApcControl, flags) == 28,
              "FkApcControl has the byte layout of the interface");
#endif

/* A DLL applet exports "Info"; FkAppletInfoDmaCount asks for its number of DMA channels. The
 * other four arguments are 0; a negative answer is an error code. */
typedef int32_t (*FkAppletInfoFunction)(int32_t code, int32_t reserved1, int32_t reserved2, int32_t reserved3,
                                        int32_t reserved4);
enum FkAppletInfoCode { FkAppletInfoDmaCount = 1872 };

/* Library. The inventory of boards is read by the first call that needs it, and again by
 * Fk_InitLibraries while no board is open. The root argument is accepted and not needed: the
 * library knows its own runtime tree. Each Fk_FreeLibraries ends one Fk_InitLibraries or
 * Fk_InitLibrariesEx that succeeded; one with none left to end is refused (its last error is
 * that of the null handle). */
FK5_API int32_t Fk_InitLibraries(const char* root);
FK5_API int32_t Fk_InitLibrariesEx(const char* root, uint32_t flags); /* flags: 0 */
FK5_API void Fk_FreeLibraries(void);

/* Boards. */
FK5_API int32_t Fk_getBoardType(int32_t boardIndex); /* FkBoardType, negative: no board */
FK5_API const char* Fk_getBoardNameByType(int32_t boardType, uint32_t form); /* form: 1, the only one served */

/* Opens board `boardIndex` with an applet file (dsg or DLL applet) or a configuration file (kcf).
 * `reserved` is 0. One handle per board at a time. */
FK5_API FkGrabber* Fk_InitEx(const char* appletPath, int32_t boardIndex, int32_t reserved);
FK5_API FkGrabber* Fk_InitConfigEx(const char* configurationPath, int32_t boardIndex, int32_t reserved);
/* Stops every DMA channel of the board (waiting for its callback thread), forgets its memory
 * heads (which stay counted as not freed, see fk5sim.h) and closes the board. Refused on the
 * callback thread. */
FK5_API int32_t Fk_FreeGrabber(FkGrabber* grabber);

/* Buffers. The caller owns the memory; the library writes into a buffer only while a DMA
 * channel acquires into its memory head, and never beyond its `size`: a picture that does not
 * fit its buffer is not written (see fk5sim_deliverPictures). Changes are refused while a DMA
 * channel acquires. A memory head holds `bufferCount` buffers of one size, `totalSize` /
 * `bufferCount` bytes each; Fk_AddMem refuses a buffer of another size. */
FK5_API FkMemHead* Fk_AllocMemHead(FkGrabber* grabber, uint64_t totalSize, uint64_t bufferCount);
FK5_API int32_t Fk_FreeMemHead(FkGrabber* grabber, FkMemHead* memHead);
FK5_API int32_t Fk_AddMem(FkGrabber* grabber, void* buffer, uint64_t size, uint64_t bufferIndex, FkMemHead* memHead); /* the index */
FK5_API int32_t Fk_DelMem(FkGrabber* grabber, FkMemHead* memHead, uint64_t bufferIndex);

/* Parameters. `index` is the DMA index, or the process index for the process parameters (0 for
 * FkParamProcessCount). The untyped calls use the parameter's own type. The typed calls take the
 * parameter's own type code and refuse any other, with one exception: they pass an FkTypeSize
 * value as FkTypeUInt64 and refuse the type code FkTypeSize itself. A string parameter is
 * written as the text itself. */
FK5_API int32_t Fk_getParameterIdByName(FkGrabber* grabber, const char* name); /* the id, negative: none */
FK5_API int32_t Fk_setParameter(FkGrabber* grabber, int32_t parameter, const void* value, uint32_t index);
FK5_API int32_t Fk_setParameterWithType(FkGrabber* grabber, int32_t parameter, const void* value, uint32_t index,
                                        int32_t type);
FK5_API int32_t Fk_getParameter(FkGrabber* grabber, int32_t parameter, void* value, uint32_t index);
FK5_API int32_t Fk_getParameterWithType(FkGrabber* grabber, int32_t parameter, void* value, uint32_t index,
                                        int32_t type);
/* As Fk_getParameter; FkParamImageTimestamp reads the time stamp of the picture in buffer
 * `bufferIndex` of `memHead` (the index that Fk_getImageEx with FkSelectBufferOfPicture gives). */
FK5_API int32_t Fk_getParameterEx(FkGrabber* grabber, int32_t parameter, void* value, uint32_t dmaIndex,
                                  FkMemHead* memHead, int64_t bufferIndex);
/* `size`: in, the capacity of `buffer`; out, the bytes written (texts with their zero byte). */
FK5_API int32_t Fk_getParameterProperty(FkGrabber* grabber, int32_t parameter, int32_t property, void* buffer,
                                        uint32_t* size);
FK5_API int32_t Fk_getParameterPropertyEx(FkGrabber* grabber, int32_t parameter, int32_t property,
                                          uint32_t index, void* buffer, uint32_t* size);
/* `grabber` is null for the selectors that need no board (FkInfoTimestampFrequency,
 * FkInfoBoardText); `reserved` is 0; `argument` is the board index for FkInfoBoardText, else 0.
 * `size` as for the properties. */
FK5_API int32_t Fk_getSystemInformation(FkGrabber* grabber, int32_t selector, int32_t reserved, int32_t argument,
                                        void* buffer, uint32_t* size);

/* Acquisition. Picture numbers of a DMA channel count from 1 and go on across restarts, one
 * per picture, also for pictures that are lost. */
FK5_API int32_t Fk_registerApcHandler(FkGrabber* grabber, uint32_t dmaIndex, const FkApcControl* control,
                                      int32_t reserved); /* control null: remove; refused while acquiring */
/* Starts the DMA channel into `memHead`: pictureCount FkInfinite, mode FkAcquireBlocking. */
FK5_API int32_t Fk_AcquireEx(FkGrabber* grabber, uint32_t dmaIndex, int64_t pictureCount, int32_t mode,
                             FkMemHead* memHead);
/* Stops the DMA channel and returns once its callback thread has ended: no callback of the
 * channel runs after it. Refused on the callback thread. `reserved` is 0. */
FK5_API int32_t Fk_stopAcquireEx(FkGrabber* grabber, uint32_t dmaIndex, FkMemHead* memHead, int32_t reserved);
/* FkSelectBufferOfPicture: the index of the blocked buffer that holds `picture`. `reserved` is 0. */
FK5_API int64_t Fk_getImageEx(FkGrabber* grabber, int32_t selector, int64_t picture, uint32_t dmaIndex,
                              int32_t reserved, FkMemHead* memHead);
/* The address of the blocked buffer that holds `picture`. */
FK5_API void* Fk_getImagePtrEx(FkGrabber* grabber, int64_t picture, uint32_t dmaIndex, FkMemHead* memHead);
/* An FkStatus value of the DMA channel and its memory head; `argument` is 0. */
FK5_API int64_t Fk_getStatusEx(FkGrabber* grabber, int32_t selector, int64_t argument, uint32_t dmaIndex,
                               FkMemHead* memHead);
/* FkCmdUnblock: gives buffer `argument` - 1 back; refused for a buffer that is not blocked. */
FK5_API int32_t Fk_setStatusEx(FkGrabber* grabber, int32_t selector, int64_t argument, uint32_t dmaIndex,
                               FkMemHead* memHead);

/* Errors: the last failure of a handle (null: of calls without a valid handle). */
FK5_API int32_t Fk_getLastErrorNumber(FkGrabber* grabber);
FK5_API const char* Fk_getLastErrorDescription(FkGrabber* grabber);

#ifdef __cplusplus
}
#endif

#endif
