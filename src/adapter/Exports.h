#pragma once
// The fifteen functions through which the host reaches the adapter, exported under their plain
// names (and on Windows under fixed ordinals). Each returns 0 when the work was done or no
// image was ready yet, 1 after a failure whose text it writes into `errstr`; the image
// functions also report 0, 0x1000 (no image yet) or 0x2000 (failure) through `acqResult`.
// Any host thread may call any of them.

#include "adapter/HostRecords.h"

#include <cstdint>

#if defined(_WIN32)
#define QT_EXPORT
#else
#define QT_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
QT_EXPORT std::int32_t GetVideoChannel(char* errstr, std::uint32_t index, VideoChannelRecord* record);
QT_EXPORT std::int32_t SetupCommonParams(char* errstr, std::uint64_t handle, tsXAV_CommonParams* params);
QT_EXPORT std::int32_t ReleaseVideoChannel(char* errstr, std::uint64_t handle);
QT_EXPORT std::int32_t GetImage(char* errstr, std::uint64_t handle, void* destination, std::uint32_t* acqResult);
QT_EXPORT std::int32_t WaitForIntegration(char* errstr, std::uint64_t handle, std::uint32_t* acqResult);
QT_EXPORT std::int32_t GetImageAttributes(
    char* errstr, std::uint64_t handle, tsXAV_ImageAttributes* attributes, std::uint32_t* acqResult);
QT_EXPORT std::int32_t StartAcquisition(char* errstr, std::uint64_t handle);
QT_EXPORT std::int32_t StopAcquisition(char* errstr, std::uint64_t handle);
QT_EXPORT std::int32_t ExecuteCommand(char* errstr, std::uint64_t handle, const char* name);
QT_EXPORT std::int32_t ReadValue(char* errstr, std::uint64_t handle, const char* name, char* value);
QT_EXPORT std::int32_t WriteValue(char* errstr, std::uint64_t handle, const char* name, const char* value);
QT_EXPORT std::int32_t GetFeatureName(char* errstr, std::uint64_t handle, std::uint32_t position, char* name);
QT_EXPORT std::int32_t GetFeatureType(char* errstr, std::uint64_t handle, const char* name, std::int32_t* type);
QT_EXPORT std::int32_t GetFeatureAttr(
    char* errstr, std::uint64_t handle, const char* name, std::uint32_t attribute, char* result);
QT_EXPORT std::int32_t GetValidEnum(
    char* errstr, std::uint64_t handle, const char* name, std::int32_t index, char* value);
}
