#pragma once
// The records that the host exchanges with the exports. Their layouts belong to the host: every
// offset is part of the interface, and the adapter writes only the fields named here, leaving
// every other byte as the host set it.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

/// Filled by GetVideoChannel. The slots hold export addresses as integers; the second part of the table
/// (getFeatureName to releaseVideoChannel) only when recordSize exceeds 608.
struct VideoChannelRecord {
    std::int32_t recordSize;
    std::uint8_t reserved4[4];
    std::uint64_t handle;
    std::uint64_t setupCommonParams;
    std::uint64_t getImageAttributes;
    std::uint64_t slot32; // The host's; never written.
    std::uint64_t getImage;
    std::uint64_t startAcquisition;
    std::uint64_t stopAcquisition;
    std::uint64_t executeCommand;
    std::uint64_t readValue;
    std::uint64_t writeValue;
    char channelName[256];
    char boardText[256];
    std::uint8_t reserved600[24];
    std::uint32_t width;
    std::uint32_t height;
    std::uint8_t reserved632[8];
    std::uint64_t getFeatureName;
    std::uint64_t getFeatureType;
    std::uint64_t getValidEnum;
    std::uint64_t getFeatureAttr;
    std::uint64_t releaseVideoChannel;
    std::uint32_t isFailed;
};

/// Read by SetupCommonParams; the first 44 bytes are the host's alone.
struct tsXAV_CommonParams {
    std::uint8_t reserved0[44];
    std::uint32_t xOffset;
    std::uint32_t yOffset;
    std::uint32_t width;
    std::uint32_t height;
};

/// Filled by GetImageAttributes; timestamp only when recordSize exceeds 44.
struct tsXAV_ImageAttributes {
    std::int32_t recordSize;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t width2;
    std::int32_t pixelFormat;
    std::uint32_t xOffset;
    std::uint32_t yOffset;
    std::uint32_t width3;
    std::uint32_t height2;
    std::uint32_t xOffset2;
    std::uint32_t yOffset2;
    std::uint8_t reserved44[4];
    std::uint64_t timestamp;
};

#pragma pack(pop)

static_assert(sizeof(void*) == 8, "the host records hold 64-bit addresses");
static_assert(offsetof(VideoChannelRecord, handle) == 8 && offsetof(VideoChannelRecord, setupCommonParams) == 16
        && offsetof(VideoChannelRecord, getImageAttributes) == 24 && offsetof(VideoChannelRecord, slot32) == 32
        && offsetof(VideoChannelRecord, getImage) == 40 && offsetof(VideoChannelRecord, startAcquisition) == 48
        && offsetof(VideoChannelRecord, stopAcquisition) == 56 && offsetof(VideoChannelRecord, executeCommand) == 64
        && offsetof(VideoChannelRecord, readValue) == 72 && offsetof(VideoChannelRecord, writeValue) == 80
        && offsetof(VideoChannelRecord, channelName) == 88 && offsetof(VideoChannelRecord, boardText) == 344
        && offsetof(VideoChannelRecord, width) == 624 && offsetof(VideoChannelRecord, height) == 628
        && offsetof(VideoChannelRecord, getFeatureName) == 640 && offsetof(VideoChannelRecord, getFeatureType) == 648
        && offsetof(VideoChannelRecord, getValidEnum) == 656 && offsetof(VideoChannelRecord, getFeatureAttr) == 664
        && offsetof(VideoChannelRecord, releaseVideoChannel) == 672 && offsetof(VideoChannelRecord, isFailed) == 680
        && sizeof(VideoChannelRecord) == 684,
    "VideoChannelRecord keeps the host's layout");
static_assert(offsetof(tsXAV_CommonParams, xOffset) == 44 && offsetof(tsXAV_CommonParams, yOffset) == 48
        && offsetof(tsXAV_CommonParams, width) == 52 && offsetof(tsXAV_CommonParams, height) == 56,
    "tsXAV_CommonParams keeps the host's layout");
static_assert(offsetof(tsXAV_ImageAttributes, width) == 4 && offsetof(tsXAV_ImageAttributes, height) == 8
        && offsetof(tsXAV_ImageAttributes, width2) == 12 && offsetof(tsXAV_ImageAttributes, pixelFormat) == 16
        && offsetof(tsXAV_ImageAttributes, xOffset) == 20 && offsetof(tsXAV_ImageAttributes, yOffset) == 24
        && offsetof(tsXAV_ImageAttributes, width3) == 28 && offsetof(tsXAV_ImageAttributes, height2) == 32
        && offsetof(tsXAV_ImageAttributes, xOffset2) == 36 && offsetof(tsXAV_ImageAttributes, yOffset2) == 40
        && offsetof(tsXAV_ImageAttributes, timestamp) == 48 && sizeof(tsXAV_ImageAttributes) == 56,
    "tsXAV_ImageAttributes keeps the host's layout");

/// The recordSize above which the second part of a VideoChannelRecord's table is written.
inline constexpr std::int32_t kRecordSizeWithoutFeatureSlots = 608;
/// The recordSize above which an image's timestamp is written.
inline constexpr std::int32_t kAttributesSizeWithoutTimestamp = 44;

/// The host's pixel-format code of a frame-grabber format; `planar` matters for 2 and 6 only.
/// -1 for a format without a host code.
std::int32_t toHostPixelFormat(std::uint32_t format, bool planar);
