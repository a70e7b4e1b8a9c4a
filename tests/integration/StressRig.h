#pragma once
// What the stress tests share: two boards with an applet each, host threads that note what they
// must not see instead of failing on their own thread, images checked as a host would check
// them, and the framekit5 stand-in's accounting of every buffer of a DMA channel.

#include "integration/HostGrab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace integration_test {

/// The applet file `kind` of the running test in the build tree, holding `text`.
inline std::string writeTestApplet(const std::string& kind, const std::string& text)
{
    const std::string path = test_support::testFilePath(kind, ".dsg").string();
    std::ofstream file(path, std::ios::trunc);
    file << text;
    file.close();
    if (!file)
        throw std::runtime_error(path + " cannot be written");
    return path;
}

/// An applet of one process with two gray DMA channels that free-run at `framesPerSecond`.
inline std::string grayAppletOfOneProcess(int framesPerSecond)
{
    std::string text = "framekit5 applet 1\nname = StressApplet\n\n[process 0]\ndma = 0 1\ncamera-ports = 0 1\n";
    for (int dma = 0; dma < 2; ++dma)
        text += "\n[dma " + std::to_string(dma)
            + "]\nwidth = 64\nheight = 48\nformat = 3\nframe-rate = " + std::to_string(framesPerSecond) + "\n";
    return text;
}

/// Board 0 (GigE Vision) and board 1 (GenICam), each with the applet of one process above:
/// positions 0 and 1 are board 0's DMA channels 0 and 1, positions 2 and 3 board 1's. Set for
/// the object's lifetime.
class TwoAppletRig {
public:
    static constexpr std::uint32_t kChannels = 4;

    explicit TwoAppletRig(int framesPerSecond)
        : applet0_("QUOR_TALVEK_APPLET_0", writeTestApplet("applet0", grayAppletOfOneProcess(framesPerSecond))),
          applet1_("QUOR_TALVEK_APPLET_1", writeTestApplet("applet1", grayAppletOfOneProcess(framesPerSecond)))
    {
    }

    static std::int32_t boardOf(std::uint32_t position) { return static_cast<std::int32_t>(position / 2); }
    static std::uint32_t dmaOf(std::uint32_t position) { return position % 2; }

private:
    test_support::ScopedEnvironment applet0_;
    test_support::ScopedEnvironment applet1_;
};

/// A host thread's bound: it gives up when the test has run this long, so that a broken adapter
/// fails the test instead of hanging it.
class Deadline {
public:
    explicit Deadline(std::chrono::seconds span = std::chrono::seconds(20))
        : end_(std::chrono::steady_clock::now() + span)
    {
    }
    bool passed() const { return std::chrono::steady_clock::now() > end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

/// What one host thread saw that it must not; the test looks at every thread's findings once
/// the threads are joined. Keeps the first few: one fault tends to repeat.
class Findings {
public:
    /// Notes `call` unless it returned 0, or 1 with one of the texts `allowed`.
    void check(const std::string& call, std::int32_t result, const ErrorText& error,
        const std::vector<std::string>& allowed = {})
    {
        if (result == 0)
            return;
        if (result == 1 && std::find(allowed.begin(), allowed.end(), error.str()) != allowed.end())
            return;
        note(call + " returned " + std::to_string(result) + ": \"" + error.str() + "\"");
    }
    void note(std::string finding)
    {
        if (findings_.size() < kKept)
            findings_.push_back(std::move(finding));
    }
    const std::vector<std::string>& list() const { return findings_; }

private:
    static constexpr std::size_t kKept = 8;
    std::vector<std::string> findings_;
};

/// The images one host thread fetched from one channel: each of the geometry set up, and their
/// picture numbers increasing.
class ImageCheck {
public:
    ImageCheck(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) { }

    /// Fetches one image if one is ready: waits, reads the attributes and copies the image into
    /// memory sized by them. Failures with a text of `allowed` end the attempt without a finding.
    /// Whether an image was copied.
    bool fetch(Adapter& adapter, std::uint64_t handle, Findings& findings, const std::vector<std::string>& allowed = {})
    {
        std::uint32_t acq = kAcqPending;
        std::int32_t result = adapter.WaitForIntegration(error_.get(), handle, &acq);
        findings.check("WaitForIntegration", result, error_, allowed);
        if (result != 0 || acq != 0)
            return false;
        tsXAV_ImageAttributes attributes{};
        attributes.recordSize = sizeof attributes;
        result = adapter.GetImageAttributes(error_.get(), handle, &attributes, &acq);
        findings.check("GetImageAttributes", result, error_, allowed);
        if (result != 0 || acq != 0)
            return false;
        if (attributes.width != width_ || attributes.height != height_)
            findings.note("attributes of " + std::to_string(attributes.width) + " x "
                + std::to_string(attributes.height) + ", set up " + std::to_string(width_) + " x "
                + std::to_string(height_));
        pixels_.assign(std::size_t{attributes.width} * attributes.height, 0);
        result = adapter.GetImage(error_.get(), handle, pixels_.data(), &acq);
        findings.check("GetImage", result, error_, allowed);
        if (result != 0 || acq != 0)
            return false;
        const std::uint64_t picture = pictureNumber(pixels_);
        if (picture <= lastPicture_)
            findings.note("picture " + std::to_string(picture) + " after " + std::to_string(lastPicture_));
        lastPicture_ = picture;
        ++images_;
        return true;
    }
    int images() const { return images_; }
    /// The text of the last call that failed, "untouched" before one failed.
    std::string lastFailure() const { return error_.str(); }

private:
    ErrorText error_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::vector<unsigned char> pixels_;
    std::uint64_t lastPicture_ = 0;
    int images_ = 0;
};

/// Gives back every image the engine of a stopped channel still holds, as a host that fetches
/// the rest after a stop: GetImage until none is ready.
inline void drainImages(Adapter& adapter, std::uint64_t handle, std::size_t imageBytes, Findings& findings)
{
    std::vector<unsigned char> pixels(imageBytes);
    for (int image = 0; image < 64; ++image) {
        ErrorText error;
        std::uint32_t acq = 0;
        const std::int32_t result = adapter.GetImage(error.get(), handle, pixels.data(), &acq);
        findings.check("GetImage after the stop", result, error);
        if (result != 0 || acq == kAcqPending)
            return;
    }
    findings.note("GetImage after the stop still finds images");
}

/// The framekit5 stand-in's counters of one DMA channel.
struct DmaAccount {
    std::int64_t delivered;
    std::int64_t unblocks;
    std::int64_t callbacks;
    std::int64_t oversized;
};

inline DmaAccount accountOf(StandIn& standIn, FkGrabber* grabber, std::uint32_t dma)
{
    return {standIn.counter(Fk5simCounterDeliveredPictures, grabber, dma),
        standIn.counter(Fk5simCounterUnblocks, grabber, dma), standIn.counter(Fk5simCounterCallbacks, grabber, dma),
        standIn.counter(Fk5simCounterOversizedPictures, grabber, dma)};
}

/// Once a channel is stopped and drained, every picture written into one of its buffers was
/// handed to the adapter and its buffer given back to the DMA: no buffer stays lost.
inline void expectEveryBufferBack(const DmaAccount& account, const std::string& channel)
{
    EXPECT_EQ(account.callbacks, account.delivered) << channel;
    EXPECT_EQ(account.unblocks, account.delivered) << channel << ": buffers that never went back to the DMA";
    EXPECT_EQ(account.oversized, 0) << channel;
}

/// Joins the threads and fails the test with the findings of each.
inline void joinAndExpectNoFindings(std::vector<std::thread>& threads, const std::vector<Findings>& findings)
{
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t thread = 0; thread < findings.size(); ++thread)
        EXPECT_EQ(findings[thread].list(), std::vector<std::string>()) << "host thread " << thread;
}

} // namespace integration_test
