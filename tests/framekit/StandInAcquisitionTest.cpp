// Acquisition of the framekit5 stand-in through the binding: blocking buffers, lost pictures,
// deterministic delivery, stopping, fault injection and concurrent callers.
#include "StandInSupport.h"
#include "framekit/FramekitBinding.h"
#include "platform/os.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace framekit_test;
namespace os = quor::templates::platform::os;

namespace {

// What the callback saw of one picture, asked from the library as the adapter asks.
struct PictureEvent {
    std::int64_t picture;
    // Counted from zero, as the buffers were added. The command that gives a buffer back takes
    // this index plus one.
    std::int64_t buffer;
    std::uint64_t timestamp;
    void* image;
    std::uint32_t thread;
};

// The per-picture callback of one DMA channel: records every picture and runs an optional
// extra action on the callback thread. Thread-safe.
class PictureRecorder {
public:
    // Grabber and head are taken by reference because the fixture constructs its recorder while
    // both pointers are still null. SetUp fills them in later, and the callback then sees the
    // current values.
    PictureRecorder(FkGrabber*& grabber, FkMemHead*& head, std::uint32_t dma)
        : grabber_(grabber), head_(head), dma_(dma)
    {
    }

    // The library gets the address of this recorder as callback data, so the recorder must neither
    // move nor be destroyed while the callback can still run.
    FkApcControl control() { return FkApcControl{0, 0, &PictureRecorder::onPicture, this, 0x7FFFFFFF, 0x20}; }
    void setAction(std::function<void(const PictureEvent&)> action) { action_ = std::move(action); }

    std::vector<PictureEvent> events()
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Waits until `count` pictures arrived (free-run); false after a generous limit.
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        // The predicate is evaluated under the mutex, so pictures that arrived before the wait
        // began are counted and no wake-up is lost.
        return arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return events_.size() >= count; });
    }

private:
    static std::int32_t onPicture(std::int64_t picture, void* data)
    {
        auto& self = *static_cast<PictureRecorder*>(data);
        PictureEvent event{picture, 0, 0, nullptr, os::currentThreadId()};
        // The buffer has to be found first, since the timestamp is asked for by buffer and not by
        // picture number.
        event.buffer = fk::Fk_getImageEx(self.grabber_, FkSelectBufferOfPicture, picture, self.dma_, 0, self.head_);
        fk::Fk_getParameterEx(
            self.grabber_, FkParamImageTimestamp, &event.timestamp, self.dma_, self.head_, event.buffer);
        event.image = fk::Fk_getImagePtrEx(self.grabber_, picture, self.dma_, self.head_);
        // Runs before the event is recorded and without the mutex. An action may therefore block
        // or call into the library while other threads read events(), and once waitFor() has seen
        // a picture, its action is finished.
        if (self.action_)
            self.action_(event);
        std::lock_guard lock(self.mutex_);
        self.events_.push_back(event);
        self.arrived_.notify_all();
        return 0;
    }

    FkGrabber*& grabber_;
    FkMemHead*& head_;
    std::uint32_t dma_;
    std::function<void(const PictureEvent&)> action_; // set before acquisition starts
    std::mutex mutex_; // guards events_
    std::condition_variable arrived_;
    std::vector<PictureEvent> events_;
};

// A board of the default inventory opened with the one-DMA sample applet, two registered
// buffers and the recorder as callback; free-run is off.
class StandInAcquisition : public ::testing::Test {
protected:
    static constexpr std::uint64_t kBufferSize = 640 * 480;

    void SetUp() override
    {
        // With free-run off, pictures come only from deliver(), which makes every count and
        // picture number in these tests exact.
        control_.setFreeRun(false);
        grabber_ = fk::Fk_InitEx(runtimePath("applets/single-area-gray.dsg").c_str(), 0, 0);
        ASSERT_NE(grabber_, nullptr) << fk::Fk_getLastErrorDescription(nullptr);
        head_ = fk::Fk_AllocMemHead(grabber_, kBufferSize * buffers_.size(), buffers_.size());
        ASSERT_NE(head_, nullptr);
        for (std::size_t i = 0; i < buffers_.size(); ++i) {
            buffers_[i].assign(kBufferSize, 0);
            // Fk_AddMem returns the index of the buffer it added, or an error code. Comparing with
            // i checks both and fixes the order on which the buffer numbers in the tests rest.
            ASSERT_EQ(fk::Fk_AddMem(grabber_, buffers_[i].data(), kBufferSize, i, head_), static_cast<std::int32_t>(i));
        }
        const FkApcControl callback = recorder_.control();
        ASSERT_EQ(fk::Fk_registerApcHandler(grabber_, 0, &callback, 0), 0);
    }

    void TearDown() override
    {
        if (grabber_ != nullptr) {
            EXPECT_EQ(fk::Fk_FreeGrabber(grabber_), 0);
        }
    }

    std::int32_t start() { return fk::Fk_AcquireEx(grabber_, 0, FkInfinite, FkAcquireBlocking, head_); }
    std::int32_t stop() { return fk::Fk_stopAcquireEx(grabber_, 0, head_, 0); }
    std::int64_t status(std::int32_t selector) { return fk::Fk_getStatusEx(grabber_, selector, 0, 0, head_); }
    std::int32_t unblock(std::int64_t buffer)
    {
        // The command expects buffers counted from one: buffer 0 is given back with 1.
        return fk::Fk_setStatusEx(grabber_, FkCmdUnblock, buffer + 1, 0, head_);
    }
    std::int64_t counter(std::int32_t which) { return control_.counter(which, grabber_, 0); }

    std::uint64_t pictureNumberIn(std::size_t buffer)
    {
        std::uint64_t number = 0;
        std::memcpy(&number, buffers_[buffer].data(), sizeof number);
        return number;
    }

    StandInControl control_;
    FkGrabber* grabber_ = nullptr;
    FkMemHead* head_ = nullptr;
    std::array<std::vector<unsigned char>, 2> buffers_;
    // Declared after grabber_ and head_, whose references it holds. It is destroyed before them,
    // and by then TearDown has freed the grabber and ended its callbacks.
    PictureRecorder recorder_{grabber_, head_, 0};
};

} // namespace

TEST_F(StandInAcquisition, TwoBuffersTakeTwoPicturesAndLoseTheThirdUntilOneIsUnblocked)
{
    ASSERT_EQ(start(), 0);
    // deliver() returns how many pictures were really delivered and comes back after their
    // callbacks, so the events can be read at once without waiting.
    EXPECT_EQ(control_.deliver(grabber_, 0, 2), 2);
    std::vector<PictureEvent> events = recorder_.events();
    ASSERT_EQ(events.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(events[i].picture, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(events[i].buffer, static_cast<std::int64_t>(i));
        EXPECT_EQ(events[i].image, buffers_[i].data());
        EXPECT_EQ(pictureNumberIn(i), i + 1);
        EXPECT_NE(events[i].thread, os::currentThreadId()) << "callbacks run on the library's thread";
    }
    EXPECT_GT(events[0].timestamp, 0u);
    EXPECT_GT(events[1].timestamp, events[0].timestamp);
    EXPECT_EQ(status(FkStatusUnblockProbe), 2);
    EXPECT_EQ(status(FkStatusLostImages), 0);

    // No buffer is free, so picture 3 is counted as lost and raises no callback. It still uses up
    // its number: once buffer 0 is given back, the next picture is number 4 and lands there.
    EXPECT_EQ(control_.deliver(grabber_, 0, 1), 0) << "both buffers stay blocked";
    EXPECT_EQ(status(FkStatusLostImages), 1);
    EXPECT_EQ(counter(Fk5simCounterLostPictures), 1);
    EXPECT_EQ(recorder_.events().size(), 2u);

    EXPECT_EQ(unblock(0), 0);
    EXPECT_EQ(status(FkStatusUnblockProbe), 1);
    EXPECT_EQ(counter(Fk5simCounterUnblocks), 1);
    EXPECT_EQ(control_.deliver(grabber_, 0, 1), 1);
    events = recorder_.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].picture, 4) << "the lost picture used up number 3";
    EXPECT_EQ(events[2].buffer, 0);
    EXPECT_EQ(pictureNumberIn(0), 4u);

    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(counter(Fk5simCounterGeneratorThreads), 0);
    EXPECT_EQ(control_.deliver(grabber_, 0, 1), FkErrorAcquisitionNotRunning);
    EXPECT_EQ(recorder_.events().size(), 3u);
    EXPECT_EQ(counter(Fk5simCounterCallbacks), 3);
}

TEST_F(StandInAcquisition, BlockedBuffersStayBlockedAcrossARestartAndLostPicturesCountAgain)
{
    ASSERT_EQ(start(), 0);
    // Three pictures for two buffers: two are delivered and the third is lost. After the restart
    // the lost count begins again at 0, but the picture numbers go on, so the next one is 4. It
    // goes to buffer 1, the only one given back; buffer 0 is still blocked from the first run.
    EXPECT_EQ(control_.deliver(grabber_, 0, 3), 2);
    ASSERT_EQ(stop(), 0);
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(status(FkStatusLostImages), 0);
    EXPECT_EQ(status(FkStatusUnblockProbe), 2);
    EXPECT_EQ(unblock(1), 0);
    EXPECT_EQ(control_.deliver(grabber_, 0, 1), 1);
    EXPECT_EQ(recorder_.events().back().picture, 4);
    EXPECT_EQ(recorder_.events().back().buffer, 1);
    EXPECT_EQ(unblock(0), 0);
    EXPECT_EQ(unblock(0), FkErrorInvalidMemory) << "a buffer that is not blocked";
}

TEST_F(StandInAcquisition, APictureLargerThanItsBufferIsNotWrittenAndFailsItsDelivery)
{
    // One more column makes a picture of 641 * 480 = 307680 bytes, 480 more than the buffer holds.
    // The buffers were zeroed in SetUp, so counting the zeros afterwards shows that not even the
    // part that fits was written.
    const std::uint32_t wider = 641;
    ASSERT_EQ(fk::Fk_setParameter(grabber_, FK_WIDTH, &wider, 0), 0);
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(control_.deliver(grabber_, 0, 1), FkErrorInvalidMemory);
    EXPECT_EQ(counter(Fk5simCounterOversizedPictures), 1);
    EXPECT_TRUE(recorder_.events().empty()) << "no callback for a picture that was not written";
    EXPECT_EQ(status(FkStatusUnblockProbe), 0) << "its buffer stays free";
    for (const std::vector<unsigned char>& buffer : buffers_)
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), static_cast<std::ptrdiff_t>(kBufferSize));

    // The width can be changed only while the channel is stopped, hence the stop and restart
    // around the return to 640.
    ASSERT_EQ(stop(), 0);
    const std::uint32_t fitting = 640;
    ASSERT_EQ(fk::Fk_setParameter(grabber_, FK_WIDTH, &fitting, 0), 0);
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(control_.deliver(grabber_, 0, 1), 1);
    ASSERT_EQ(recorder_.events().size(), 1u);
    EXPECT_EQ(recorder_.events()[0].picture, 2) << "the picture that did not fit used up number 1";
    EXPECT_EQ(stop(), 0);
}

TEST_F(StandInAcquisition, StopReturnsOnlyAfterTheRunningCallbackHasReturned)
{
    std::mutex mutex; // guards the three flags
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool callbackReturned = false;
    // The wait gives up the mutex while it blocks the callback, so the test thread can see entered
    // and later set released. callbackReturned is set last and under the same mutex, which lets
    // the stopping thread judge reliably whether the callback was through.
    recorder_.setAction([&](const PictureEvent&) {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        callbackReturned = true;
    });
    ASSERT_EQ(start(), 0);
    // The delivery waits for its callback, and the callback waits for this test, so it needs a
    // thread of its own.
    std::thread delivering([&] { control_.deliver(grabber_, 0, 1); });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    std::atomic<bool> stopReturned{false};
    std::atomic<bool> callbackDoneAtStop{false};
    std::thread stopping([&] {
        EXPECT_EQ(stop(), 0);
        // Reads the flag after stop() has returned. A stop that did not wait would find
        // callbackReturned still false here, as the callback is held until released is set.
        std::lock_guard lock(mutex);
        callbackDoneAtStop = callbackReturned;
        stopReturned = true;
    });
    // Gives a stop that does not wait the chance to return early; correctness does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // released is still false, so the callback cannot have finished and a stop that waits cannot
    // have returned, however long the sleep took.
    EXPECT_FALSE(stopReturned.load());
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    stopping.join();
    delivering.join();
    EXPECT_TRUE(callbackDoneAtStop.load());
    EXPECT_EQ(counter(Fk5simCounterGeneratorThreads), 0);
}

TEST_F(StandInAcquisition, TheCallbackThreadCannotStopOrFreeOrDeliverItsOwnChannel)
{
    std::array<std::int32_t, 3> results{};
    // Each of these calls would have to wait for the callback it is made from and could never
    // finish, so the library refuses them by thread. The refused free must leave the grabber
    // usable, which the stop after the delivery confirms.
    recorder_.setAction([&](const PictureEvent&) {
        results = {fk::Fk_stopAcquireEx(grabber_, 0, head_, 0), fk::Fk_FreeGrabber(grabber_),
            control_.deliver(grabber_, 0, 1)};
    });
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(control_.deliver(grabber_, 0, 1), 1);
    for (std::int32_t result : results)
        EXPECT_EQ(result, FkErrorCallbackThread);
    EXPECT_EQ(stop(), 0);
}

TEST_F(StandInAcquisition, WhileAcquiringTheBuffersTheCallbackAndTheGeometryStayAsTheyAre)
{
    ASSERT_EQ(start(), 0);
    const FkApcControl callback = recorder_.control();
    const std::uint32_t width = 320;
    std::vector<unsigned char> extra(kBufferSize);
    // Each refused call would change something the running channel works with. The same kinds of
    // call are repeated after the stop, where they succeed, so the running acquisition is the only
    // reason for the refusals.
    EXPECT_EQ(start(), FkErrorAcquisitionRunning);
    EXPECT_EQ(fk::Fk_registerApcHandler(grabber_, 0, &callback, 0), FkErrorAcquisitionRunning);
    EXPECT_EQ(fk::Fk_registerApcHandler(grabber_, 0, nullptr, 0), FkErrorAcquisitionRunning);
    EXPECT_EQ(fk::Fk_DelMem(grabber_, head_, 0), FkErrorAcquisitionRunning);
    EXPECT_EQ(fk::Fk_FreeMemHead(grabber_, head_), FkErrorAcquisitionRunning);
    EXPECT_EQ(fk::Fk_setParameter(grabber_, FK_WIDTH, &width, 0), FkErrorAcquisitionRunning);
    EXPECT_EQ(fk::Fk_getLastErrorNumber(grabber_), FkErrorAcquisitionRunning);
    ASSERT_EQ(stop(), 0);
    EXPECT_EQ(stop(), FkErrorAcquisitionNotRunning);
    EXPECT_EQ(fk::Fk_setParameter(grabber_, FK_WIDTH, &width, 0), 0);
    // A null control removes the callback, which is seen in the count of registered callbacks
    // dropping to 0.
    EXPECT_EQ(fk::Fk_registerApcHandler(grabber_, 0, nullptr, 0), 0);
    EXPECT_EQ(control_.counter(Fk5simCounterRegisteredCallbacks), 0);
    EXPECT_EQ(fk::Fk_DelMem(grabber_, head_, 1), 0);
    EXPECT_EQ(fk::Fk_FreeMemHead(grabber_, head_), 0);
}

TEST_F(StandInAcquisition, FreeingTheBoardStopsItsChannelsAndForgetsTheHandle)
{
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(control_.counter(Fk5simCounterOpenGrabbers), 1);
    ASSERT_EQ(fk::Fk_FreeGrabber(grabber_), 0);
    EXPECT_EQ(control_.counter(Fk5simCounterGeneratorThreads), 0);
    EXPECT_EQ(control_.counter(Fk5simCounterOpenGrabbers), 0);
    EXPECT_EQ(start(), FkErrorInvalidHandle);
    // The handle no longer names a board, so the error is asked for with null instead of the
    // grabber.
    EXPECT_EQ(fk::Fk_getLastErrorNumber(nullptr), FkErrorInvalidHandle);
    // The grabber is already freed; without this TearDown would free it again, get an error and
    // fail the test.
    grabber_ = nullptr;
}

// A call that entered the library before its grabber was freed finds the handle gone when it
// gets to its work: the free neither waits for it nor leaves it the freed board.
TEST_F(StandInAcquisition, ACallUnderWayWhileItsGrabberIsFreedIsRefusedAfterwards)
{
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(control_.deliver(grabber_, 0, 1), 1);
    ASSERT_EQ(control_.holdNextCall("Fk_setStatusEx"), 0);
    std::int32_t result = 0;
    std::thread givingBack([&] { result = unblock(0); });
    // The grabber may be freed only after the other thread's call is known to be inside the
    // library. Otherwise the free could come first, and the test would check merely a call on an
    // old handle.
    ASSERT_EQ(control_.awaitHeldCall(5000), 0);
    EXPECT_EQ(fk::Fk_FreeGrabber(grabber_), 0);
    // The held call resumes after the free has completed and looks its handle up only now. It gets
    // the invalid-handle code, and no buffer is counted as given back.
    control_.releaseHeldCall();
    givingBack.join();
    EXPECT_EQ(result, FkErrorInvalidHandle);
    EXPECT_EQ(control_.counter(Fk5simCounterUnblocks), 0);
    grabber_ = nullptr;
}

TEST_F(StandInAcquisition, FreeRunDeliversAtTheAppletsFrameRateWhileSwitchedOn)
{
    // Giving each buffer back from the callback keeps the channel going. With two buffers, waiting
    // for three pictures would otherwise never succeed, as the third would be lost.
    recorder_.setAction([&](const PictureEvent& event) { unblock(event.buffer); });
    control_.setFreeRun(true);
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(recorder_.waitFor(3));
    control_.setFreeRun(false);
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(counter(Fk5simCounterLostPictures), 0);
}

TEST_F(StandInAcquisition, ArmedFailuresFailTheirEntryPointWithTheirCode)
{
    // The arguments after the name are the code to return, the number of calls to let pass first,
    // and the number of calls to fail. A count of -1 fails every call until a count of 0 disarms
    // the entry point.
    EXPECT_EQ(control_.failNextCalls("Fk_AcquireEx", -7, 0, 1), 0);
    EXPECT_EQ(start(), -7);
    EXPECT_EQ(fk::Fk_getLastErrorNumber(grabber_), -7);
    EXPECT_NE(std::string(fk::Fk_getLastErrorDescription(grabber_)).find("fk5sim_failNextCalls"), std::string::npos);
    EXPECT_EQ(start(), 0) << "only the next call failed";

    EXPECT_EQ(control_.failNextCalls("Fk_getImagePtrEx", FkErrorPictureNotAvailable, 0, -1), 0);
    EXPECT_EQ(control_.deliver(grabber_, 0, 2), 2);
    for (const PictureEvent& event : recorder_.events())
        EXPECT_EQ(event.image, nullptr) << "every call fails until disarmed";
    EXPECT_EQ(control_.failNextCalls("Fk_getImagePtrEx", 0, 0, 0), 0);
    EXPECT_EQ(fk::Fk_getImagePtrEx(grabber_, 1, 0, head_), buffers_[0].data());

    EXPECT_EQ(control_.failNextCalls("Fk_getBoardNameByType", -1, 0, 1), 0);
    // An entry point that returns a pointer reports the armed failure as null. The code is then
    // found as the last error without a grabber, since this call takes none.
    EXPECT_EQ(fk::Fk_getBoardNameByType(FkBoardTypeGigEDual, 1), nullptr);
    EXPECT_EQ(fk::Fk_getLastErrorNumber(nullptr), -1);
    // Arming is itself checked: an unknown entry point and a negative number of passing calls are
    // both refused.
    EXPECT_EQ(control_.failNextCalls("Fk_NoSuchEntry", -1, 0, 1), FkErrorInvalidArgument);
    EXPECT_EQ(control_.failNextCalls("Fk_getBoardNameByType", -1, -1, 1), FkErrorInvalidArgument);

    // Passing calls first: the second and third calls fail, the fourth passes again.
    ASSERT_EQ(control_.failNextCalls("Fk_getStatusEx", -9, 1, 2), 0);
    const auto unblockProbe = [&] { return fk::Fk_getStatusEx(grabber_, FkStatusUnblockProbe, 0, 0, head_); };
    EXPECT_GE(unblockProbe(), 0);
    EXPECT_EQ(unblockProbe(), -9);
    EXPECT_EQ(unblockProbe(), -9);
    EXPECT_GE(unblockProbe(), 0);
    EXPECT_EQ(stop(), 0);
}

// Four DMA channels deliver on their callback threads, whose callbacks give every buffer back
// at once, while host threads deliver and ask for the status.
TEST(StandInConcurrency, HostThreadsAndCallbackThreadsCallIntoTheLibraryAtOnce)
{
    constexpr std::uint32_t kChannels = 4;
    constexpr int kPictures = 200;
    constexpr std::uint32_t kWidth = 64;
    constexpr std::uint32_t kHeight = 48;
    // Three bytes for each of the 64 * 48 pixels, 9216 bytes in all. Width and height are reduced
    // on every channel before its acquisition starts, so that the pictures fit.
    constexpr std::uint64_t kBufferSize = kWidth * kHeight * 3;
    StandInControl control;
    control.setFreeRun(false);
    FkGrabber* grabber = fk::Fk_InitEx(runtimePath("applets/dual-process-rgb.dsg").c_str(), 0, 0);
    ASSERT_NE(grabber, nullptr) << fk::Fk_getLastErrorDescription(nullptr);

    struct Channel {
        FkMemHead* head = nullptr;
        std::vector<std::vector<unsigned char>> buffers;
        std::unique_ptr<PictureRecorder> recorder;
    };
    // The recorders keep references to the head in their channel, and the actions capture the
    // channel itself. The elements must therefore stay where they are, which a fixed array
    // guarantees.
    std::array<Channel, kChannels> channels;
    for (std::uint32_t dma = 0; dma < kChannels; ++dma) {
        Channel& channel = channels[dma];
        ASSERT_EQ(fk::Fk_setParameter(grabber, FK_WIDTH, &kWidth, dma), 0);
        ASSERT_EQ(fk::Fk_setParameter(grabber, FK_HEIGHT, &kHeight, dma), 0);
        channel.head = fk::Fk_AllocMemHead(grabber, 3 * kBufferSize, 3);
        channel.buffers.assign(3, std::vector<unsigned char>(kBufferSize));
        for (std::uint64_t i = 0; i < 3; ++i)
            ASSERT_GE(fk::Fk_AddMem(grabber, channel.buffers[i].data(), kBufferSize, i, channel.head), 0);
        channel.recorder = std::make_unique<PictureRecorder>(grabber, channel.head, dma);
        // dma is captured by value because the loop variable is gone when callbacks run. The
        // channel and the grabber are captured by reference and live until the end of the test.
        channel.recorder->setAction([&grabber, &channel, dma](const PictureEvent& event) {
            fk::Fk_setStatusEx(grabber, FkCmdUnblock, event.buffer + 1, dma, channel.head);
        });
        const FkApcControl callback = channel.recorder->control();
        ASSERT_EQ(fk::Fk_registerApcHandler(grabber, dma, &callback, 0), 0);
        ASSERT_EQ(fk::Fk_AcquireEx(grabber, dma, FkInfinite, FkAcquireBlocking, channel.head), 0);
    }

    std::atomic<bool> delivering{true};
    std::vector<std::thread> threads;
    for (std::uint32_t dma = 0; dma < kChannels; ++dma)
        threads.emplace_back([&, dma] {
            // Twenty batches of ten make the 200 pictures. A batch returns 10 only if none was
            // lost, which three buffers allow because each callback gives its buffer back.
            for (int batch = 0; batch < kPictures / 10; ++batch)
                EXPECT_EQ(control.deliver(grabber, dma, 10), 10);
        });
    std::thread observer([&] {
        while (delivering) {
            for (std::uint32_t dma = 0; dma < kChannels; ++dma) {
                EXPECT_GE(fk::Fk_getStatusEx(grabber, FkStatusUnblockProbe, 0, dma, channels[dma].head), 0);
                std::uint32_t width = 0;
                EXPECT_EQ(fk::Fk_getParameter(grabber, FK_WIDTH, &width, dma), 0);
            }
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    // Cleared only after the delivering threads have ended, so the observer keeps asking during
    // the whole delivery. It must be joined before the grabber is freed, as its calls expect a
    // valid handle.
    delivering = false;
    observer.join();

    for (std::uint32_t dma = 0; dma < kChannels; ++dma) {
        const std::vector<PictureEvent> events = channels[dma].recorder->events();
        ASSERT_EQ(events.size(), static_cast<std::size_t>(kPictures)) << dma;
        for (int i = 0; i < kPictures; ++i) {
            // With one delivering thread per channel and nothing lost, the numbers run from 1 to
            // 200 without a gap, and each image pointer must belong to a buffer of the same
            // channel.
            EXPECT_EQ(events[i].picture, i + 1);
            EXPECT_EQ(events[i].image, channels[dma].buffers[static_cast<std::size_t>(events[i].buffer)].data());
        }
        EXPECT_EQ(control.counter(Fk5simCounterLostPictures, grabber, dma), 0);
        EXPECT_EQ(control.counter(Fk5simCounterUnblocks, grabber, dma), kPictures);
    }
    EXPECT_EQ(fk::Fk_FreeGrabber(grabber), 0);
    EXPECT_EQ(control.counter(Fk5simCounterGeneratorThreads), 0);
}

// Ends its process with a channel still acquiring in free-run: the library's teardown at exit
// must neither hang nor let a callback run into a program that is going away.
TEST(StandInShutdown, AProcessMayEndWhileADmaChannelAcquires)
{
    StandInControl control;
    control.setFreeRun(true);
    FkGrabber* grabber = fk::Fk_InitEx(runtimePath("applets/single-area-gray.dsg").c_str(), 0, 0);
    ASSERT_NE(grabber, nullptr) << fk::Fk_getLastErrorDescription(nullptr);
    // The buffer stays registered to the end, so it is never freed.
    static auto* const buffer = new std::vector<unsigned char>(640 * 480);
    // A single buffer suffices, because the callback gives it back before the next picture needs
    // it.
    FkMemHead* head = fk::Fk_AllocMemHead(grabber, buffer->size(), 1);
    ASSERT_EQ(fk::Fk_AddMem(grabber, buffer->data(), buffer->size(), 0, head), 0);
    // The library takes a plain function, and a lambda converts to one only without captures, so
    // head and grabber reach it as statics. They also outlast the test body, after which free-run
    // callbacks may still come.
    static FkMemHead* callbackHead = head;
    static FkGrabber* callbackGrabber = grabber;
    const FkApcControl callback{0, 0,
        [](std::int64_t picture, void*) {
            // Gives the buffer back at once, so that pictures keep coming.
            const std::int64_t index
                = fk::Fk_getImageEx(callbackGrabber, FkSelectBufferOfPicture, picture, 0, 0, callbackHead);
            return fk::Fk_setStatusEx(callbackGrabber, FkCmdUnblock, index + 1, 0, callbackHead);
        },
        nullptr, 0x7FFFFFFF, 0x20};
    ASSERT_EQ(fk::Fk_registerApcHandler(grabber, 0, &callback, 0), 0);
    ASSERT_EQ(fk::Fk_AcquireEx(grabber, 0, FkInfinite, FkAcquireBlocking, head), 0);
    // Three delivered pictures prove that the channel really runs. The test then returns without
    // stopping the channel or freeing the grabber, since the process has to end in that state.
    EXPECT_EQ(control.deliver(grabber, 0, 3), 3);
}
