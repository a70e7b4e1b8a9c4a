// Many host threads on every channel of two applets while the stand-in free-runs: images,
// attributes, waits, feature reads and writes, and storms of starts and stops. Each thread is
// bounded in images and time; what is asserted holds for every interleaving.

#include "integration/StressRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace integration_test {
namespace {

constexpr std::uint32_t kWidths[TwoAppletRig::kChannels] = {64, 48, 32, 80};
constexpr std::uint32_t kHeights[TwoAppletRig::kChannels] = {48, 32, 16, 24};

/// What the feature exports answer for every feature of a channel: the result of each call and
/// the text of each failure, not the values, which change while pictures arrive. A value that
/// was read is written back.
std::vector<std::string> featureAnswers(Adapter& adapter, std::uint64_t handle)
{
    std::vector<std::string> answers;
    const auto answer = [&](const std::string& call, std::int32_t result, const ErrorText& error) {
        answers.push_back(call + ": " + std::to_string(result) + (result == 0 ? "" : " " + error.str()));
    };
    for (std::uint32_t position = 0;; ++position) {
        ErrorText error;
        char name[256] = "";
        if (adapter.GetFeatureName(error.get(), handle, position, name) != 0)
            break;
        std::int32_t type = 0;
        answer(std::string("GetFeatureType ") + name, adapter.GetFeatureType(error.get(), handle, name, &type), error);
        for (std::uint32_t attribute = 1; attribute <= 3; ++attribute) {
            char text[256] = "";
            answer("GetFeatureAttr " + std::to_string(attribute) + " " + name,
                adapter.GetFeatureAttr(error.get(), handle, name, attribute, text), error);
        }
        if (type == 4) // a command: executing it would change the channel
            continue;
        if (type == 1) {
            char entry[256] = "";
            answer(
                std::string("GetValidEnum ") + name, adapter.GetValidEnum(error.get(), handle, name, 0, entry), error);
        }
        char value[256] = "";
        const std::int32_t read = adapter.ReadValue(error.get(), handle, name, value);
        answer(std::string("ReadValue ") + name, read, error);
        if (read == 0)
            answer(std::string("WriteValue ") + name, adapter.WriteValue(error.get(), handle, name, value), error);
    }
    return answers;
}

class HostStress : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (std::uint32_t position = 0; position < TwoAppletRig::kChannels; ++position) {
            handles_[position] = openChannel(*adapter_, position);
            setGeometry(*adapter_, handles_[position], kWidths[position], kHeights[position]);
        }
    }

    /// A start through one channel of an applet starts both of its ports.
    void startBothApplets()
    {
        ASSERT_EQ(adapter_->StartAcquisition(error_.get(), handles_[0]), 0) << error_.str();
        ASSERT_EQ(adapter_->StartAcquisition(error_.get(), handles_[2]), 0) << error_.str();
    }

    /// Stops both applets, fetches what the engines still hold and checks the accounting of
    /// every DMA channel.
    void stopAndExpectEveryBufferBack()
    {
        for (const std::uint64_t handle : {handles_[1], handles_[3]}) {
            ErrorText error;
            const std::int32_t result = adapter_->StopAcquisition(error.get(), handle);
            EXPECT_TRUE(result == 0 || error.str() == "Acquisition is not running") << error.str();
        }
        Findings findings;
        for (std::uint32_t position = 0; position < TwoAppletRig::kChannels; ++position)
            drainImages(*adapter_, handles_[position], std::size_t{kWidths[position]} * kHeights[position], findings);
        EXPECT_EQ(findings.list(), std::vector<std::string>());
        for (std::uint32_t position = 0; position < TwoAppletRig::kChannels; ++position)
            expectEveryBufferBack(
                accountOf(standIn_, standIn_.grabber(TwoAppletRig::boardOf(position)), TwoAppletRig::dmaOf(position)),
                "position " + std::to_string(position));
    }

    /// The host lets go of the adapter, whose last release tears the library down: framekit5
    /// then holds nothing for it.
    void TearDown() override
    {
        adapter_.reset();
        EXPECT_EQ(standIn_.leftovers(), FramekitLeftovers{});
    }

    TwoAppletRig rig_{400};
    // Loaded before the adapter, so that its counters outlive the adapter's tear-down.
    StandIn standIn_;
    std::optional<Adapter> adapter_{std::in_place};
    ErrorText error_;
    std::uint64_t handles_[TwoAppletRig::kChannels] = {};
};

// Two grabbing threads on each channel, and a thread per applet that reads and writes every
// feature of its channels: each image has its channel's geometry and a newer picture than the
// thread's last, every feature call answers as it does without the others, and after the stop
// every buffer is back with the DMA.
TEST_F(HostStress, ThreadsOnAllChannelsOfTwoApplets)
{
    startBothApplets();
    std::vector<std::vector<std::string>> expectedAnswers;
    for (const std::uint64_t handle : handles_)
        expectedAnswers.push_back(featureAnswers(*adapter_, handle));

    constexpr int kImages = 100;
    const std::uint32_t grabbed[] = {0, 1, 2, 3, 0, 1, 2, 3};
    std::atomic<int> grabbersDone{0};
    std::vector<Findings> findings(std::size(grabbed) + 2);
    std::vector<std::thread> hosts;
    const Deadline deadline;
    for (std::size_t host = 0; host < std::size(grabbed); ++host)
        hosts.emplace_back([&, host] {
            const std::uint32_t position = grabbed[host];
            ImageCheck images(kWidths[position], kHeights[position]);
            while (images.images() < kImages && !deadline.passed())
                images.fetch(*adapter_, handles_[position], findings[host]);
            if (images.images() < kImages)
                findings[host].note("only " + std::to_string(images.images()) + " images in time");
            ++grabbersDone;
        });
    for (std::uint32_t applet = 0; applet < 2; ++applet)
        hosts.emplace_back([&, applet] {
            Findings& found = findings[std::size(grabbed) + applet];
            // At least a few rounds on both channels, also when the grabbers are quick.
            for (int round = 0;
                 round < 4 || (grabbersDone.load() < static_cast<int>(std::size(grabbed)) && !deadline.passed());
                 ++round) {
                const std::uint32_t position = 2 * applet + round % 2;
                if (featureAnswers(*adapter_, handles_[position]) != expectedAnswers[position])
                    found.note("the features of position " + std::to_string(position) + " answered otherwise");
            }
        });
    joinAndExpectNoFindings(hosts, findings);
    stopAndExpectEveryBufferBack();
}

// Threads start and stop both applets through either channel, in a fixed pseudo-random order,
// while a thread on each channel grabs: a start always succeeds, a stop fails only on a stopped
// applet, a wait only then too, the images stay well formed, and no buffer is lost.
TEST_F(HostStress, StartStopStorm)
{
    startBothApplets();
    constexpr int kSwitches = 60;
    std::atomic<int> switchersDone{0};
    std::vector<Findings> findings(4 + TwoAppletRig::kChannels);
    std::vector<std::thread> hosts;
    const Deadline deadline;
    for (std::uint32_t switcher = 0; switcher < 4; ++switcher)
        hosts.emplace_back([&, switcher] {
            std::minstd_rand choices(switcher + 1);
            const std::uint32_t applet = switcher % 2;
            for (int step = 0; step < kSwitches && !deadline.passed(); ++step) {
                ErrorText error;
                const std::uint64_t handle = handles_[2 * applet + choices() % 2];
                if (choices() % 2 == 0)
                    findings[switcher].check("StartAcquisition", adapter_->StartAcquisition(error.get(), handle), error);
                else
                    findings[switcher].check("StopAcquisition", adapter_->StopAcquisition(error.get(), handle), error,
                        {"Acquisition is not running"});
                std::this_thread::yield();
            }
            ++switchersDone;
        });
    for (std::uint32_t position = 0; position < TwoAppletRig::kChannels; ++position)
        hosts.emplace_back([&, position] {
            ImageCheck images(kWidths[position], kHeights[position]);
            while (switchersDone.load() < 4 && !deadline.passed())
                images.fetch(*adapter_, handles_[position], findings[4 + position], {"Acquisition is not running"});
        });
    joinAndExpectNoFindings(hosts, findings);
    EXPECT_FALSE(deadline.passed());
    stopAndExpectEveryBufferBack();
}

} // namespace
} // namespace integration_test
