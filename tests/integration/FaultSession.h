#pragma once
// A host's session over the exports for the fault tables: one operation at a time, each telling
// what the host sees of it, so that a table can fail one operation through a stand-in, compare
// the outcome and then show that the adapter still works. Pictures come only on request.

#include "integration/HostGrab.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace integration_test {

/// The host's operations, in the order of a session.
enum class Operation { Open, Setup, ReadFeature, WriteFeature, Start, Grab, Stop, Release };

inline constexpr std::array kSessionOperations{Operation::Open, Operation::Setup, Operation::ReadFeature,
    Operation::WriteFeature, Operation::Start, Operation::Grab, Operation::Stop, Operation::Release};

inline const char* operationName(Operation operation)
{
    switch (operation) {
    case Operation::Open:
        return "Open";
    case Operation::Setup:
        return "Setup";
    case Operation::ReadFeature:
        return "ReadFeature";
    case Operation::WriteFeature:
        return "WriteFeature";
    case Operation::Start:
        return "Start";
    case Operation::Grab:
        return "Grab";
    case Operation::Stop:
        return "Stop";
    case Operation::Release:
        return "Release";
    }
    return "?";
}

/// What the host sees of one operation: the export's result and, after a failure, its error
/// text; an open that yields a placeholder channel gives the placeholder's name followed by the
/// error text that it answers a start with, a grab that finds no image "no image".
struct Outcome {
    std::int32_t result = 0;
    std::string text;
    bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    return out << "result " << outcome.result << ", \"" << outcome.text << '"';
}

inline const Outcome kDone{};

/// Position 0 of the integration rig: board 0, DMA 0 of its applet's one process, whose width
/// the session sets to 64 and reads and writes through the grabber-parameter features. Every
/// release tears the library down, after which framekit5 must hold `left` for the host (nothing,
/// unless a failure left something behind).
class HostSession {
public:
    HostSession(Adapter& adapter, StandIn& standIn, const FramekitLeftovers& left = {})
        : adapter_(adapter), standIn_(standIn), left_(left)
    {
        standIn_.setFreeRun(false);
    }

    Outcome run(Operation operation)
    {
        switch (operation) {
        case Operation::Open:
            return open();
        case Operation::Setup:
            return setup();
        case Operation::ReadFeature:
            return readWidth();
        case Operation::WriteFeature:
            return writeWidth();
        case Operation::Start:
            return failureOf(adapter_.StartAcquisition(error_.get(), handle_));
        case Operation::Grab:
            return grab();
        case Operation::Stop:
            return failureOf(adapter_.StopAcquisition(error_.get(), handle_));
        case Operation::Release:
            return release();
        }
        return {-1, "no such operation"};
    }

    /// Runs the operations after `last` (all of them when there is none) to the end of the
    /// session; each must succeed, and after the grab every buffer must be back with the DMA.
    void runSucceedingAfter(std::optional<Operation> last)
    {
        for (const Operation operation : kSessionOperations) {
            if (last && operation <= *last) {
                continue;
            }
            ASSERT_EQ(run(operation), kDone) << operationName(operation);
            if (operation == Operation::Grab)
                expectWholeRing();
        }
    }

    /// Runs the operations before `operation`; each must succeed.
    void runSucceedingBefore(Operation operation)
    {
        for (const Operation earlier : kSessionOperations) {
            if (earlier < operation) {
                ASSERT_EQ(run(earlier), kDone) << operationName(earlier);
            }
        }
    }

    /// Every buffer of the ring is with the DMA: as many pictures as there are buffers each find
    /// one. Call it while acquiring with no image taken by the host.
    void expectWholeRing() { EXPECT_EQ(availableBuffers(), kBufferCount) << "a buffer did not come back"; }

    /// The buffers with the DMA, by as many pictures as the ring has buffers, delivered now.
    std::int32_t availableBuffers() { return standIn_.deliver(grabber(), 0, kBufferCount); }

    bool isOpen() const { return handle_ != 0; }

    /// Releases the channel when it is open, which tears the library down.
    void close()
    {
        if (isOpen()) {
            EXPECT_EQ(release(), kDone);
        }
    }

private:
    static constexpr std::int32_t kBufferCount = 5;
    static constexpr std::uint32_t kWidth = 64;
    static constexpr std::uint32_t kHeight = 48;

    Outcome failureOf(std::int32_t result) const { return {result, result != 0 ? error_.str() : ""}; }

    Outcome open()
    {
        VideoChannelRecord record = hostRecord();
        const std::int32_t result = adapter_.GetVideoChannel(error_.get(), 0, &record);
        if (result == 0 || record.handle != 0xABABABABABABABABu)
            handle_ = record.handle;
        if (result == 0 && record.isFailed != 0) {
            // A placeholder tells its error when it is used.
            const std::string name = record.channelName;
            return {0, name + failureOf(adapter_.StartAcquisition(error_.get(), handle_)).text};
        }
        return failureOf(result);
    }

    Outcome setup()
    {
        tsXAV_CommonParams params{};
        params.width = kWidth;
        params.height = kHeight;
        return failureOf(adapter_.SetupCommonParams(error_.get(), handle_, &params));
    }

    Outcome release()
    {
        const std::int32_t result = adapter_.ReleaseVideoChannel(error_.get(), handle_);
        handle_ = 0;
        EXPECT_EQ(standIn_.leftovers(), left_) << "held by framekit5 after the tear-down";
        return failureOf(result);
    }

    Outcome readWidth()
    {
        if (adapter_.WriteValue(error_.get(), handle_, "FkFeatureKey", "FK_WIDTH") != 0)
            return failureOf(1);
        char value[256] = "";
        if (adapter_.ReadValue(error_.get(), handle_, "FkIntValue", value) != 0)
            return failureOf(1);
        if (value != std::to_string(kWidth))
            return {0, std::string("read ") + value};
        return kDone;
    }

    Outcome writeWidth()
    {
        if (adapter_.WriteValue(error_.get(), handle_, "FkFeatureKey", "FK_WIDTH") != 0)
            return failureOf(1);
        return failureOf(adapter_.WriteValue(error_.get(), handle_, "FkIntValue", std::to_string(kWidth).c_str()));
    }

    FkGrabber* grabber()
    {
        FkGrabber* const grabber = standIn_.grabber(0);
        EXPECT_NE(grabber, nullptr) << "board 0 is not open";
        return grabber;
    }

    /// One picture delivered now, waited for, its attributes read and the image copied, as a
    /// host does; the image must carry a picture number after the last one taken.
    Outcome grab()
    {
        if (const std::int32_t delivered = standIn_.deliver(grabber(), 0, 1); delivered < 0)
            return {delivered, "not delivered"};
        std::uint32_t acq = 0;
        if (adapter_.WaitForIntegration(error_.get(), handle_, &acq) != 0)
            return failureOf(1);
        if (acq == kAcqPending)
            return {0, "no image"};
        tsXAV_ImageAttributes attributes{};
        attributes.recordSize = sizeof attributes;
        if (adapter_.GetImageAttributes(error_.get(), handle_, &attributes, &acq) != 0)
            return failureOf(1);
        std::vector<unsigned char> image(std::size_t{attributes.width} * attributes.height);
        if (adapter_.GetImage(error_.get(), handle_, image.data(), &acq) != 0)
            return failureOf(1);
        if (acq != 0)
            return {0, "no image"};
        const std::uint64_t picture = pictureNumber(image);
        if (picture <= lastPicture_)
            return {0, "picture " + std::to_string(picture) + " after " + std::to_string(lastPicture_)};
        lastPicture_ = picture;
        return kDone;
    }

    Adapter& adapter_;
    StandIn& standIn_;
    const FramekitLeftovers left_;
    ErrorText error_;
    std::uint64_t handle_ = 0;
    std::uint64_t lastPicture_ = 0;
};

} // namespace integration_test
