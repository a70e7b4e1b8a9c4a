// The exports' checks and records, as a host sees them.

#include "integration/HostGrab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace integration_test {
namespace {

// GoogleTest builds this fixture anew for each TEST_F, so no test inherits an open channel from
// the fixture of another. The tests share one pattern: they call the exports through adapter_,
// pass a fresh error buffer, and compare both the result and the exact text.
class ExportFrame : public ::testing::Test {
protected:
    // Declared before adapter_, so the rig is in place when the adapter is built and is destroyed
    // after it.
    Rig rig_;
    Adapter adapter_;
};

// One export call with one null pointer. The lambda fixes which pointer is null and leaves the
// parameters it does not need unnamed; the loop supplies the adapter, error buffer, handle and
// acquisition result.
struct PointerCase {
    const char* name;
    // A std::function rather than a plain function pointer, because some rows capture text or type
    // by reference. Those locals must outlive the table.
    std::function<std::int32_t(Adapter&, char*, std::uint64_t, std::uint32_t*)> call;
    const char* expected;
};

// Each export with every other argument valid and one pointer null, in the order of the checks:
// the check comes before the channel is looked up, so a valid handle does not matter.
TEST_F(ExportFrame, EveryPointerCheckFailsWithItsText)
{
    const std::uint64_t handle = openChannel(adapter_, 0);
    // Valid destination for the rows whose null pointer is another argument; without it a row
    // would break two rules and not show which check answered.
    char text[256] = "";
    std::int32_t type = 0;
    // The first row asks for position 1 because position 0 is already open, and opening a channel
    // twice fails with a text of its own.
    const PointerCase cases[] = {
        {"GetVideoChannel record",
            [](Adapter& a, char* e, std::uint64_t, std::uint32_t*) { return a.GetVideoChannel(e, 1, nullptr); },
            "Video channel pointer is invalid"},
        {"SetupCommonParams",
            [](Adapter& a, char* e, std::uint64_t h, std::uint32_t*) { return a.SetupCommonParams(e, h, nullptr); },
            "tsXAV_CommonParams is an invalid pointer"},
        {"GetImage acqResult",
            [&](Adapter& a, char* e, std::uint64_t h, std::uint32_t*) { return a.GetImage(e, h, text, nullptr); },
            "acqResult is an invalid Pointer"},
        {"GetImage destination",
            [](Adapter& a, char* e, std::uint64_t h, std::uint32_t* acq) { return a.GetImage(e, h, nullptr, acq); },
            "Pointer to raw memory is not valid"},
        {"WaitForIntegration",
            [](Adapter& a, char* e, std::uint64_t h, std::uint32_t*) { return a.WaitForIntegration(e, h, nullptr); },
            "acqResult is an invalid Pointer"},
        {"GetImageAttributes acqResult",
            [](Adapter& a, char* e, std::uint64_t h, std::uint32_t*) {
                tsXAV_ImageAttributes attributes{};
                return a.GetImageAttributes(e, h, &attributes, nullptr);
            },
            "acqResult is an invalid Pointer"},
        {"GetImageAttributes attributes",
            [](Adapter& a, char* e, std::uint64_t h, std::uint32_t* acq) {
                return a.GetImageAttributes(e, h, nullptr, acq);
            },
            "tsXAV_ImageAttributes pointer is not valid"},
        {"ExecuteCommand",
            [](Adapter& a, char* e, std::uint64_t h, std::uint32_t*) { return a.ExecuteCommand(e, h, nullptr); },
            "Feature name is an invalid ptr"},
        {"ReadValue name",
            [&](Adapter& a, char* e, std::uint64_t h, std::uint32_t*) { return a.ReadValue(e, h, nullptr, text); },
            "Feature name is an invalid ptr"},
        {"ReadValue value",
            [](Adapter& a, char* e, std::uint64_t h, std::uint32_t*) {
                // The null value is reported inside the text of a failed read, unlike the null
                // name in the row before, which gives the bare text.
                return a.ReadValue(e, h, "BufferCount", nullptr);
            },
            "Feature could not be read. (Val is an invalid pointer)"},
        {"WriteValue name",
            [](Adapter& a, char* e, std::uint64_t h, std::uint32_t*) { return a.WriteValue(e, h, nullptr, "1"); },
            "Feature name is an invalid ptr"},
        {"WriteValue value",
            [](Adapter& a, char* e, std::uint64_t h, std::uint32_t*) {
                // A null value to write gives a bare text, without the "Feature could not be ..."
                // wrapping that ReadValue uses. Hosts see this difference, so keep the two rows
                // distinct.
                return a.WriteValue(e, h, "BufferCount", nullptr);
            },
            "Value ptr is invalid"},
        {"GetFeatureName",
            [](Adapter& a, char* e, std::uint64_t h, std::uint32_t*) { return a.GetFeatureName(e, h, 0, nullptr); },
            "Feature name is an invalid ptr"},
        {"GetFeatureType name",
            [&](Adapter& a, char* e, std::uint64_t h, std::uint32_t*) {
                // The wording differs between exports: "invalid ptr" for GetFeatureName, "invalid
                // pointer" here. The texts are compared whole, so unifying them in the adapter
                // would fail these rows.
                return a.GetFeatureType(e, h, nullptr, &type);
            },
            "Feature name is an invalid pointer"},
        {"GetFeatureType type",
            [](Adapter& a, char* e, std::uint64_t h, std::uint32_t*) {
                return a.GetFeatureType(e, h, "BufferCount", nullptr);
            },
            "Feature type is an invalid pointer"},
        {"GetFeatureAttr name",
            [&](Adapter& a, char* e, std::uint64_t h, std::uint32_t*) {
                return a.GetFeatureAttr(e, h, nullptr, 1, text);
            },
            "Feature name is an invalid pointer"},
        {"GetFeatureAttr result",
            [](Adapter& a, char* e, std::uint64_t h, std::uint32_t*) {
                return a.GetFeatureAttr(e, h, "BufferCount", 1, nullptr);
            },
            "Invalid result pointer"},
        {"GetValidEnum name",
            [&](Adapter& a, char* e, std::uint64_t h, std::uint32_t*) {
                return a.GetValidEnum(e, h, nullptr, 0, text);
            },
            "Feature name is an invalid pointer"},
        {"GetValidEnum value",
            [](Adapter& a, char* e, std::uint64_t h, std::uint32_t*) {
                return a.GetValidEnum(e, h, "AcquisitionStrategy", 0, nullptr);
            },
            "Value pointer is invalid"},
    };
    for (const PointerCase& c : cases) {
        // All rows share the same two assertions, so the trace is what names the failing row.
        SCOPED_TRACE(c.name);
        // New for each row, so that a text left by the previous row cannot satisfy the comparison.
        ErrorText error;
        std::uint32_t acq = 7;
        EXPECT_EQ(c.call(adapter_, error.get(), handle, &acq), 1);
        EXPECT_EQ(error.str(), c.expected);
    }
}

// A null errstr fails every export before anything else, with 0x2000 for the image exports.
TEST_F(ExportFrame, NullErrstrFailsEveryExport)
{
    const std::uint64_t handle = openChannel(adapter_, 0);
    // A starting value other than 0x2000, so that finding 0x2000 later proves the export wrote it.
    std::uint32_t acq = 7;
    char text[256] = "";
    std::int32_t type = 0;
    tsXAV_ImageAttributes attributes{};
    tsXAV_CommonParams params{};
    VideoChannelRecord record = hostRecord();
    EXPECT_EQ(adapter_.GetVideoChannel(nullptr, 1, &record), 1);
    EXPECT_EQ(adapter_.SetupCommonParams(nullptr, handle, &params), 1);
    EXPECT_EQ(adapter_.StartAcquisition(nullptr, handle), 1);
    EXPECT_EQ(adapter_.StopAcquisition(nullptr, handle), 1);
    EXPECT_EQ(adapter_.ExecuteCommand(nullptr, handle, "Detect"), 1);
    EXPECT_EQ(adapter_.ReadValue(nullptr, handle, "BufferCount", text), 1);
    EXPECT_EQ(adapter_.WriteValue(nullptr, handle, "BufferCount", "2"), 1);
    EXPECT_EQ(adapter_.GetFeatureName(nullptr, handle, 0, text), 1);
    EXPECT_EQ(adapter_.GetFeatureType(nullptr, handle, "BufferCount", &type), 1);
    EXPECT_EQ(adapter_.GetFeatureAttr(nullptr, handle, "BufferCount", 1, text), 1);
    EXPECT_EQ(adapter_.GetValidEnum(nullptr, handle, "AcquisitionStrategy", 0, text), 1);
    EXPECT_EQ(adapter_.WaitForIntegration(nullptr, handle, &acq), 1);
    EXPECT_EQ(acq, 0x2000u);
    // Reset before each image export; otherwise the 0x2000 from the call before would hide an
    // export that leaves the result untouched.
    acq = 7;
    EXPECT_EQ(adapter_.GetImage(nullptr, handle, text, &acq), 1);
    EXPECT_EQ(acq, 0x2000u);
    acq = 7;
    EXPECT_EQ(adapter_.GetImageAttributes(nullptr, handle, &attributes, &acq), 1);
    EXPECT_EQ(acq, 0x2000u);
    // Nothing was done: the channel is still open and not acquiring.
    ErrorText error;
    // An unknown handle would give "Invalid channelID" instead, so this text shows that the
    // channel was found and that it is idle.
    EXPECT_EQ(adapter_.WaitForIntegration(error.get(), handle, &acq), 1);
    EXPECT_EQ(error.str(), "Acquisition is not running");
}

// Whether bytes `from` to `to` of a host record all hold `value`.
template <typename Record> bool bytesAre(const Record& record, std::size_t from, std::size_t to, unsigned char value)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    return std::all_of(bytes + from, bytes + to, [value](unsigned char byte) { return byte == value; });
}

// The second part of the function table only for a record size above 608; the host's bytes
// (4 to 7, the slot at 32, 600 to 623 and 632 to 639) never written.
TEST_F(ExportFrame, RecordSizeDecidesTheFeatureSlots)
{
    // 608 and 609 sit on either side of the limit. The -1 row requires a signed comparison: read
    // as unsigned it would be far above 608 and would wrongly bring the feature slots.
    const struct {
        std::int32_t recordSize;
        bool featureSlots;
    } cases[] = {{608, false}, {609, true}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recordSize);
        ErrorText error;
        VideoChannelRecord record = hostRecord(c.recordSize);
        ASSERT_EQ(adapter_.GetVideoChannel(error.get(), 0, &record), 0) << error.str();
        // Each round gets id 1 again because the release at the end of the previous round closed
        // the only open channel. The unary plus hands the macro a copy of the value instead of a
        // reference to the record's field.
        EXPECT_EQ(+record.handle, 1u);
        EXPECT_TRUE(bytesAre(record, 4, 8, 0xAB));
        EXPECT_TRUE(bytesAre(record, 32, 40, 0xAB));
        EXPECT_TRUE(bytesAre(record, 600, 624, 0xAB));
        EXPECT_TRUE(bytesAre(record, 632, 640, 0xAB));
        // For sizes 608 and -1 all 40 bytes must still hold 0xAB. For 609 one changed byte is
        // enough here, so the comparison of releaseVideoChannel below checks a slot exactly.
        EXPECT_EQ(bytesAre(record, 640, 680, 0xAB), !c.featureSlots);
        EXPECT_EQ(+record.width, 64u);
        EXPECT_EQ(+record.height, 48u);
        EXPECT_EQ(+record.isFailed, 0u);
        EXPECT_NE(+record.getImage, 0u);
        if (c.featureSlots) {
            EXPECT_EQ(+record.releaseVideoChannel, reinterpret_cast<std::uintptr_t>(adapter_.ReleaseVideoChannel));
        }
        // Outside the condition, since this slot is filled for every record size, 608 and -1
        // included.
        EXPECT_EQ(+record.getImageAttributes, reinterpret_cast<std::uintptr_t>(adapter_.GetImageAttributes));
        EXPECT_EQ(adapter_.ReleaseVideoChannel(error.get(), record.handle), 0) << error.str();
    }
}

// The applet placeholder opens like any channel, with its failure for every later call.
TEST_F(ExportFrame, PlaceholderOpensAndFailsWithItsText)
{
    ErrorText error;
    VideoChannelRecord record = hostRecord();
    // Opening succeeds even though the applet is unusable; the host learns of it from isFailed,
    // the zero size and the channel name.
    ASSERT_EQ(adapter_.GetVideoChannel(error.get(), 2, &record), 0) << error.str();
    adapter_.keep(record.handle);
    EXPECT_EQ(+record.isFailed, 1u);
    EXPECT_EQ(+record.width, 0u);
    EXPECT_EQ(+record.height, 0u);
    // Only the middle of the name is matched, so what stands before the colon and after "Applet"
    // is free to vary.
    EXPECT_NE(std::string(record.channelName).find(": Invalid Applet "), std::string::npos) << record.channelName;
    EXPECT_EQ(adapter_.StartAcquisition(error.get(), record.handle), 1);
    EXPECT_EQ(error.str(), "QUOR_TALVEK_APPLET_1 is not a valid environment variable.");
}

/// The attributes of a started channel's current image, once one has come (failing, not
/// hanging, when none comes), in a record of `recordSize` whose bytes the host had marked.
tsXAV_ImageAttributes attributesOfCurrentImage(Adapter& adapter, std::uint64_t handle, std::int32_t recordSize)
{
    ErrorText error;
    std::uint32_t acq = kAcqPending;
    for (int wait = 0; acq == kAcqPending && wait < 1000; ++wait)
        EXPECT_EQ(adapter.WaitForIntegration(error.get(), handle, &acq), 0) << error.str();
    tsXAV_ImageAttributes attributes;
    std::memset(&attributes, 0xAB, sizeof attributes);
    attributes.recordSize = recordSize;
    EXPECT_EQ(adapter.GetImageAttributes(error.get(), handle, &attributes, &acq), 0) << error.str();
    EXPECT_EQ(acq, 0u);
    return attributes;
}

// The time stamp only for a record size above 44; bytes 44 to 47 are the host's.
TEST_F(ExportFrame, AttributesRecordSizeDecidesTheTimestamp)
{
    const std::uint64_t handle = openChannel(adapter_, 0);
    setGeometry(adapter_, handle, 32, 16);
    ErrorText error;
    ASSERT_EQ(adapter_.StartAcquisition(error.get(), handle), 0) << error.str();
    for (const std::int32_t recordSize : {44, 45}) {
        SCOPED_TRACE(recordSize);
        const tsXAV_ImageAttributes attributes = attributesOfCurrentImage(adapter_, handle, recordSize);
        EXPECT_EQ(+attributes.width, 32u);
        EXPECT_TRUE(bytesAre(attributes, 44, 48, 0xAB));
        EXPECT_EQ(bytesAre(attributes, 48, 56, 0xAB), recordSize == 44);
    }
}

/// Board 0's applet with one DMA channel of each frame-grabber format, 1 to 6 at positions 0
/// to 5.
std::string appletOfEveryFormat()
{
    const std::string path = test_support::testFilePath("formats", ".dsg").string();
    std::ofstream file(path, std::ios::trunc);
    file << "framekit5 applet 1\nname = EveryFormat\n\n[process 0]\ndma = 0 1 2 3 4 5\ncamera-ports = 0\n";
    for (int dma = 0; dma < 6; ++dma)
        file << "\n[dma " << dma << "]\nwidth = 8\nheight = 4\nformat = " << dma + 1 << "\nframe-rate = 200\n";
    return path;
}

// The host's pixel-format code of each frame-grabber format, without and with the planar
// transformation, which changes the codes of 2 and 6 only.
TEST_F(ExportFrame, PixelFormatByFrameGrabberFormatAndTransformation)
{
    const test_support::ScopedEnvironment applet("QUOR_TALVEK_APPLET_0", appletOfEveryFormat());
    std::vector<std::uint64_t> handles;
    for (std::uint32_t position = 0; position < 6; ++position) {
        handles.push_back(openChannel(adapter_, position));
        setGeometry(adapter_, handles.back(), 8, 4);
    }
    const struct {
        const char* transformation;
        std::vector<std::int32_t> hostFormats; // of the formats 1 to 6
    } cases[] = {
        {"NoTransformation", {9, 7, 0, 1, -1, 11}},
        {"RGB8PackedToPlanar", {9, 2, 0, 1, -1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transformation);
        ErrorText error;
        for (const std::uint64_t handle : handles)
            ASSERT_EQ(adapter_.WriteValue(error.get(), handle, "Transformation", c.transformation), 0) << error.str();
        // One start starts every port of the process.
        ASSERT_EQ(adapter_.StartAcquisition(error.get(), handles[0]), 0) << error.str();
        std::vector<std::int32_t> hostFormats;
        for (const std::uint64_t handle : handles)
            hostFormats.push_back(attributesOfCurrentImage(adapter_, handle, sizeof(tsXAV_ImageAttributes)).pixelFormat);
        EXPECT_EQ(hostFormats, c.hostFormats);
        ASSERT_EQ(adapter_.StopAcquisition(error.get(), handles[0]), 0) << error.str();
    }
}

// Open twice, release, re-open; the last release tears down and the next open starts at id 1.
TEST_F(ExportFrame, HandlesAndTearDown)
{
    ErrorText error;
    VideoChannelRecord record = hostRecord();
    ASSERT_EQ(adapter_.GetVideoChannel(error.get(), 1, &record), 0) << error.str();
    const std::uint64_t first = record.handle;
    EXPECT_EQ(first, 2u);
    VideoChannelRecord again = hostRecord();
    EXPECT_EQ(adapter_.GetVideoChannel(error.get(), 1, &again), 1);
    EXPECT_EQ(error.str(), "Handle already exists");
    EXPECT_EQ(+again.handle, first);
    EXPECT_TRUE(bytesAre(again, 16, sizeof again, 0xAB)) << "a refused open writes the handle alone";
    EXPECT_EQ(adapter_.ReleaseVideoChannel(error.get(), first), 0);
    // Everything went: the old handle is not open in the new cycle.
    EXPECT_EQ(adapter_.StartAcquisition(error.get(), first), 1);
    EXPECT_EQ(error.str(), "Invalid channelID");
    // That export left an empty registry behind; the next open loads it, opening the boards,
    // even when it opens no channel.
    StandIn standIn;
    VideoChannelRecord outside = hostRecord();
    EXPECT_EQ(adapter_.GetVideoChannel(error.get(), 99, &outside), 1);
    EXPECT_EQ(error.str(), "index is not valid");
    EXPECT_GT(standIn.counter(Fk5simCounterOpenGrabbers), 0);
    // A release that fails tears down all the same when no handle is open.
    EXPECT_EQ(adapter_.ReleaseVideoChannel(error.get(), first), 1);
    EXPECT_EQ(error.str(), "Invalid channelID");
    EXPECT_EQ(standIn.counter(Fk5simCounterOpenGrabbers), 0);
    EXPECT_EQ(openChannel(adapter_, 0), 1u);
}

} // namespace
} // namespace integration_test
