// The acquisition engine on a DMA port of the framekit5 stand-in, pictures delivered on request.
#include "acquisition/AcquisitionEngine.h"
#include "acquisition/BufferLoan.h"
#include "acquisition/Pending.h"
#include "framekit/DmaPort.h"
#include "framekit/StandInSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace framekit_test;

namespace {

// A Gray8 image of 8 x 4 takes 32 bytes: 8 for the picture number and 24 of pattern.
constexpr int kWidth = 8;
constexpr int kHeight = 4;

class AcquisitionEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        control_.setFreeRun(false);
        grabber_ = fk::Fk_InitEx(applet_.path().c_str(), 0, 0);
        // A fatal failure here skips the test body, but TearDown still runs, with port, engine and
        // grabber all null.
        ASSERT_NE(grabber_, nullptr) << fk::Fk_getLastErrorDescription(nullptr);
        port_ = DmaPort::create(0, grabber_);
        engine_ = std::make_unique<AcquisitionEngine>();
        engine_->setDmaPort(port_);
        port_->setObserver(engine_.get());
    }
    void TearDown() override
    {
        port_.reset(); // stops the DMA before the engine goes
        engine_.reset();
        // The grabber goes last, since the port was created on it. It is null when SetUp failed.
        if (grabber_ != nullptr) {
            EXPECT_EQ(fk::Fk_FreeGrabber(grabber_), 0);
        }
    }

    void startWith(const char* strategy, const char* bufferCount = "5")
    {
        write("AcquisitionStrategy", strategy);
        port_->getFeatures().lock()->writeValue("BufferCount", bufferCount);
        port_->startAcquisition();
    }
    void write(const char* feature, const char* value) { engine_->getFeatures().lock()->writeValue(feature, value); }
    std::string read(const char* feature)
    {
        char value[256];
        engine_->getFeatures().lock()->readValue(feature, value);
        return value;
    }
    void deliver(std::int32_t count) { ASSERT_GE(control_.deliver(grabber_, 0, count), 0); }
    // Runs `reallocation` on another thread until it is held in its call of framekit5's
    // `entryPoint`, runs `whileHeld` meanwhile, then lets it go on and waits for its end.
    void whileReallocationIsHeldIn(
        const char* entryPoint, const std::function<void()>& reallocation, const std::function<void()>& whileHeld)
    {
        ASSERT_EQ(control_.holdNextCall(entryPoint), 0);
        std::string failure;
        std::thread reallocating([&] { failure = failureText(reallocation); });
        const bool held = control_.awaitHeldCall(5000) == 0;
        if (held)
            whileHeld();
        control_.releaseHeldCall();
        reallocating.join();
        EXPECT_TRUE(held) << "the reallocation made no call of " << entryPoint;
        EXPECT_EQ(failure, "(nothing raised)");
    }
    std::int64_t unblocks() { return control_.counter(Fk5simCounterUnblocks, grabber_, 0); }

    // The picture number that the stand-in stamps into the first bytes of an image.
    static std::uint64_t pictureIn(const void* image)
    {
        // Copied bytewise, as an image pointer need not be aligned for a 64-bit number.
        std::uint64_t number = 0;
        std::memcpy(&number, image, sizeof number);
        return number;
    }
    // Looks without fetching: the picture stays current. The temporary loan lasts until the whole
    // expression is evaluated, so the bytes are read while the buffer is still lent.
    std::uint64_t currentPicture() { return pictureIn(engine_->currentBuffer().buffer()->data()); }
    // Copies the image out and thereby gives the current buffer up, so the next call yields the
    // next picture. Throws Pending when none is ready in time.
    std::uint64_t fetchPicture()
    {
        std::vector<unsigned char> image(kWidth * kHeight);
        engine_->getImage(image.data());
        return pictureIn(image.data());
    }

    StandInControl control_;
    TemporaryFile applet_{"engine.dsg", appletText(1, kWidth, kHeight, FkFormatGray8)};
    FkGrabber* grabber_ = nullptr;
    std::shared_ptr<DmaPort> port_;
    std::unique_ptr<AcquisitionEngine> engine_;
};

const std::string kNoImage = "No image arrived within the given timeout.";

} // namespace

TEST_F(AcquisitionEngineTest, PublishesBothChoicesWithTheirDefaults)
{
    const auto features = engine_->getFeatures().lock();
    ASSERT_EQ(features->getFeatureCount(), 2u);
    EXPECT_EQ(read("AcquisitionStrategy"), "OldestFirstOverwrite");
    EXPECT_EQ(read("Transformation"), "NoTransformation");
    EXPECT_EQ(features->getValidEnum("AcquisitionStrategy", 2), "OldestFirst");
    EXPECT_FALSE(engine_->isPlanar());
    EXPECT_FALSE(engine_->isSetUp());
}

// Pictures 1 and 2 are each displaced by their successor, which makes two buffers given back.
// Looking at picture 3 does not use it up, but fetching it does, so the last wait finds nothing.
TEST_F(AcquisitionEngineTest, NewestOnlyKeepsOnlyTheNewestPicture)
{
    startWith("NewestOnly");
    deliver(3);
    EXPECT_EQ(unblocks(), 2) << "the two older pictures went back to the DMA";
    engine_->waitForIntegration();
    EXPECT_EQ(currentPicture(), 3u);
    EXPECT_EQ(fetchPicture(), 3u);
    EXPECT_EQ(failureText<Pending>([&] { engine_->waitForIntegration(); }), kNoImage);
}

// With five buffers four pictures may stay ready. Of seven, 1 to 3 are given back (7 - 4 = 3) and
// 4 to 7 come out in order.
TEST_F(AcquisitionEngineTest, OldestFirstOverwriteKeepsTheFourNewestPicturesOldestFirst)
{
    startWith("OldestFirstOverwrite");
    deliver(7);
    EXPECT_EQ(unblocks(), 3) << "beyond the fourth picture the oldest ready one is overwritten";
    for (std::uint64_t picture = 4; picture <= 7; ++picture)
        EXPECT_EQ(fetchPicture(), picture);
    EXPECT_EQ(failureText<Pending>([&] { engine_->getImage(std::vector<char>(32).data()); }), kNoImage);
}

// Keeping a picture ready would leave the DMA without its only buffer, so each of the three goes
// straight back and a wait finds nothing.
TEST_F(AcquisitionEngineTest, OldestFirstOverwriteWithOneBufferGivesEveryPictureBack)
{
    startWith("OldestFirstOverwrite", "1");
    deliver(3);
    EXPECT_EQ(unblocks(), 3);
    EXPECT_EQ(failureText<Pending>([&] { engine_->waitForIntegration(); }), kNoImage);
}

// This strategy gives nothing back by itself: pictures 1 to 5 fill all five buffers, and 6 and 7
// find none and are lost. Both ways to an image then report the loss, while waiting still works.
TEST_F(AcquisitionEngineTest, OldestFirstRefusesImagesWhilePicturesAreLost)
{
    startWith("OldestFirst");
    deliver(5);
    EXPECT_EQ(unblocks(), 0);
    EXPECT_FALSE(engine_->isSetUp()) << "every buffer is ready";
    deliver(2);
    EXPECT_EQ(failureText([&] { fetchPicture(); }), "2 images lost due buffer overflow");
    EXPECT_EQ(failureText([&] { engine_->currentBuffer(); }), "2 images lost due buffer overflow");
    engine_->waitForIntegration();
    // The restart clears the count of lost pictures but not the queue, so the pictures taken
    // before it can now be read.
    port_->stopAcquisition();
    port_->startAcquisition(); // the frame grabber counts lost pictures from the start
    EXPECT_EQ(currentPicture(), 1u) << "the wait took the oldest ready picture";
    EXPECT_EQ(fetchPicture(), 1u);
    // The fetch freed one buffer, and one free buffer is enough to count as set up.
    EXPECT_TRUE(engine_->isSetUp());
}

// A second wait must not move on to picture 2, and a refused copy must not use up picture 1. Only
// the successful fetch gives the buffer back, after which picture 2 follows.
TEST_F(AcquisitionEngineTest, ACurrentBufferStaysCurrentUntilItIsFetched)
{
    startWith("OldestFirstOverwrite");
    deliver(2);
    engine_->waitForIntegration();
    // Kept for comparing addresses only. The loan ends with this statement, and the bare pointer
    // does not stop the buffer from going back to the DMA below.
    const std::shared_ptr<Buffer> first = engine_->currentBuffer().buffer();
    engine_->waitForIntegration();
    EXPECT_EQ(engine_->currentBuffer().buffer(), first);
    EXPECT_EQ(failureText([&] { engine_->getImage(nullptr); }), "Pointer to raw memory is not valid");
    EXPECT_EQ(engine_->currentBuffer().buffer(), first);
    EXPECT_EQ(fetchPicture(), 1u);
    EXPECT_EQ(unblocks(), 1);
    EXPECT_EQ(fetchPicture(), 2u);
}

// With two buffers and one of them lent, pictures 2 to 4 have to make do with the other one. The
// fetch ends the buffer's time as current, but the loan alone must still keep it from the DMA.
TEST_F(AcquisitionEngineTest, ALentCurrentBufferStaysOutOfTheDmaUntilItsLoanEnds)
{
    startWith("OldestFirstOverwrite", "2");
    deliver(1);
    // Declared outside the block because the comparison comes after the loan has ended. The test
    // fixes only the step of one, not how many buffers went back before it.
    std::int64_t beforeTheEnd = 0;
    {
        const BufferLoan lent = engine_->currentBuffer();
        const std::uint64_t stamp = lent.buffer()->timestamp();
        EXPECT_EQ(fetchPicture(), 1u) << "another reader copies the image and gives it back";
        EXPECT_EQ(unblocks(), 0) << "the DMA has a buffer back that is still lent";
        deliver(3);
        EXPECT_EQ(pictureIn(lent.buffer()->data()), 1u) << "the DMA wrote into a lent buffer";
        EXPECT_EQ(lent.buffer()->timestamp(), stamp);
        beforeTheEnd = unblocks();
    }
    EXPECT_EQ(unblocks(), beforeTheEnd + 1) << "the buffer goes back to the DMA when its loan ends";
    deliver(1);
    // Picture 5 comes first, so none of 2 to 4 is still waiting ahead of it.
    EXPECT_EQ(fetchPicture(), 5u);
}

TEST_F(AcquisitionEngineTest, ANewRingDropsTheOldCurrentBuffer)
{
    startWith("OldestFirstOverwrite");
    deliver(2);
    engine_->waitForIntegration();
    // A weak reference, so that the test itself does not keep the old buffer alive.
    const std::weak_ptr<Buffer> old = engine_->currentBuffer().buffer();
    port_->stopAcquisition();
    // Changing the count while stopped replaces the ring. Picture 1 was current and picture 2
    // ready, and both must go with the old buffers.
    port_->getFeatures().lock()->writeValue("BufferCount", "3");
    EXPECT_TRUE(old.expired());
    EXPECT_TRUE(engine_->isSetUp());
    EXPECT_EQ(failureText<Pending>([&] { engine_->waitForIntegration(); }), kNoImage)
        << "nothing of the old ring is ready";
    port_->startAcquisition();
    deliver(1);
    // Picture numbers run on across the stop and the new ring, so the first one after 1 and 2 is
    // 3.
    EXPECT_EQ(fetchPicture(), 3u);
}

// A refused write must leave both the feature's text and the engine's behaviour as they were,
// hence the check of isPlanar beside the value read back. The same writes succeed once acquisition
// has stopped.
TEST_F(AcquisitionEngineTest, TheChoicesCannotChangeDuringAcquisition)
{
    startWith("OldestFirst");
    EXPECT_EQ(failureText([&] { write("AcquisitionStrategy", "NewestOnly"); }),
        "Feature could not be written. (This feature cannot be modified during acquisition.)");
    EXPECT_EQ(read("AcquisitionStrategy"), "OldestFirst");
    EXPECT_EQ(failureText([&] { write("Transformation", "RGB8PackedToPlanar"); }),
        "Feature could not be written. (This feature cannot be modified during acquisition.)");
    EXPECT_EQ(read("Transformation"), "NoTransformation");
    EXPECT_FALSE(engine_->isPlanar());

    port_->stopAcquisition();
    write("AcquisitionStrategy", "NewestOnly");
    write("Transformation", "RGB8PackedToPlanar");
    EXPECT_EQ(read("AcquisitionStrategy"), "NewestOnly");
    EXPECT_TRUE(engine_->isPlanar());
}

TEST_F(AcquisitionEngineTest, CopiesThroughTheChosenTransformation)
{
    write("Transformation", "RGB8PackedToPlanar");
    startWith("OldestFirstOverwrite");
    deliver(1);
    const std::shared_ptr<Buffer> buffer = engine_->currentBuffer().buffer();
    // Copied before getImage, which gives the buffer up and leaves its contents to the DMA.
    std::vector<unsigned char> packed(
        static_cast<unsigned char*>(buffer->data()), static_cast<unsigned char*>(buffer->data()) + buffer->size());
    // The stand-in's pattern holds no 0xFF, so a plane left unwritten shows.
    std::vector<unsigned char> image(buffer->size(), 0xFF);
    engine_->getImage(image.data());
    // Each pixel's three bytes go to the planes in reverse order. With 32 bytes there are 10 whole
    // pixels: pixel 1 has bytes 3, 4 and 5, and byte 5 goes to image[1], byte 4 to image[11], byte
    // 3 to image[21]. The two bytes left over are not compared.
    const std::size_t pixels = packed.size() / 3;
    for (std::size_t i = 0; i < pixels; ++i) {
        ASSERT_EQ(image[i], packed[3 * i + 2]) << "plane 0, pixel " << i;
        ASSERT_EQ(image[pixels + i], packed[3 * i + 1]) << "plane 1, pixel " << i;
        ASSERT_EQ(image[2 * pixels + i], packed[3 * i]) << "plane 2, pixel " << i;
    }
}

TEST_F(AcquisitionEngineTest, AHostThreadFetchesWhileTheCallbackThreadQueues)
{
    constexpr std::uint64_t kPictures = 200;
    startWith("OldestFirstOverwrite");
    std::atomic<bool> allDelivered{false};
    // Only the host thread touches this until join, so it needs no lock.
    std::vector<std::uint64_t> fetched;
    std::thread host([&] {
        for (;;) {
            // Read before the fetch. Read after a Pending, the flag could cover a picture
            // delivered between the time-out and the check, and the loop would end without it.
            const bool lastChance = allDelivered.load();
            try {
                fetched.push_back(fetchPicture());
            } catch (const Pending&) {
                if (lastChance)
                    return; // everything was delivered before this wait began, and none is left
            }
        }
    });
    for (std::uint64_t picture = 0; picture < kPictures; ++picture)
        deliver(1);
    allDelivered = true;
    host.join();
    // Older pictures may be overwritten, but none comes twice or out of order, and the newest stays.
    ASSERT_FALSE(fetched.empty());
    EXPECT_EQ(fetched.back(), kPictures);
    // Searches for a neighbour pair whose left number is not smaller, such as 3, 3 or 5, 4.
    // Finding none proves that the numbers strictly rise.
    EXPECT_EQ(std::adjacent_find(fetched.begin(), fetched.end(), std::greater_equal<>()), fetched.end());
    // Overwriting the oldest ready picture must keep a buffer available to the DMA, however slowly
    // the host fetches.
    EXPECT_EQ(control_.counter(Fk5simCounterLostPictures, grabber_, 0), 0);
}

namespace {

// Several host threads fetch images of one channel at once, as the host framework does. A buffer
// given back is overwritten at once, before the DMA has it again, so that a copy from a buffer
// given back too early shows as a torn image.
class SharedChannelTest : public AcquisitionEngineTest, public ::testing::WithParamInterface<const char*> {
protected:
    static constexpr int kHostThreads = 3;
    static constexpr int kDeliveries = 300;

    void SetUp() override
    {
        AcquisitionEngineTest::SetUp();
        startWith(GetParam());
        // The ring exists once acquisition has started, and nothing has been delivered yet, so no
        // buffer is in use while its callback is replaced. The new callback has to return the
        // buffer to the DMA itself.
        for (const std::shared_ptr<Buffer>& buffer : port_->getBuffers())
            buffer->setReleaseCallback([this](Buffer* released) {
                // Must come before the unblock, after which the DMA may already be writing a new
                // picture here. A fully overwritten image fails isWholePicture: at offset 8 the
                // stripe would be 0xDD, not 0xEE.
                std::memset(released->data(), 0xEE, released->size());
                port_->unblockBuffer(released);
            });
    }

    // Whether `image` is picture n of the stand-in as a whole: n in its first bytes, and the
    // stripes of n everywhere else.
    static bool isWholePicture(const std::vector<unsigned char>& image)
    {
        const std::uint64_t picture = pictureIn(image.data());
        for (std::size_t offset = sizeof picture; offset < image.size(); ++offset) {
            // Column plus row plus twice the number, cut to a byte: picture 3 has 5 + 1 + 6 = 12
            // at offset 13. Neighbouring pictures differ by 2 in every such byte, so a mixture of
            // them shows.
            const auto stripe = static_cast<unsigned char>(offset % kWidth + offset / kWidth + 2 * picture);
            if (image[offset] != stripe)
                return false;
        }
        // Numbering starts at 1, so 0 means that no picture was written.
        return picture != 0;
    }

    // What one host thread does until every picture is delivered: waits, looks at the current
    // buffer and fetches images, in turns that differ between threads.
    void fetchUntil(const std::atomic<bool>& allDelivered, int thread, std::vector<std::string>& faults)
    {
        std::vector<unsigned char> image(kWidth * kHeight);
        // Starting at the thread's index shifts the cycle of wait, fetch, look, fetch: thread 0
        // begins with a wait, thread 1 with a fetch, thread 2 with a look. Pending is expected and
        // ignored, since another thread may have taken the picture.
        for (int turn = thread; !allDelivered; ++turn) {
            try {
                switch (turn % 4) {
                case 0:
                    engine_->waitForIntegration();
                    break;
                case 2:
                    engine_->currentBuffer();
                    break;
                default:
                    engine_->getImage(image.data());
                    if (!isWholePicture(image))
                        faults.push_back("a torn image");
                }
            } catch (const Pending&) {
            } catch (const XAVException& error) {
                // Under OldestFirst the host may fall behind, and the number of lost pictures
                // varies, so only the end of the message is compared. Anything else is a fault.
                if (!std::string(error.what()).ends_with(" images lost due buffer overflow"))
                    faults.push_back(error.what());
            }
        }
    }

    // Threads joined, DMA stopped: every buffer is free, ready or current, once, and the DMA
    // holds exactly the free ones.
    void expectEveryBufferInOnePlace()
    {
        const std::vector<std::shared_ptr<Buffer>>& ring = port_->getBuffers();
        // Held to the end of the method, so that queues, current buffer and reader counts are seen
        // in one state.
        const auto access = engine_->bufferCoordinator().lock();
        // An entry whose buffer is gone counts under the null key and shows up in the size check
        // below.
        std::map<const Buffer*, int> places;
        for (const std::weak_ptr<Buffer>& entry : access->freeQueue()->entries())
            ++places[entry.lock().get()];
        for (const std::weak_ptr<Buffer>& entry : access->readyQueue()->entries())
            ++places[entry.lock().get()];
        const std::shared_ptr<Buffer> current = access->current().lock();
        if (current)
            ++places[current.get()];
        for (const std::shared_ptr<Buffer>& buffer : ring) {
            EXPECT_EQ(places[buffer.get()], 1) << "buffer " << buffer->index();
            EXPECT_EQ(access->readers(*buffer), 0u) << "buffer " << buffer->index();
        }
        // The loop's lookups have added any missing ring buffer with a count of 0, so a different
        // size can only mean foreign or expired entries.
        EXPECT_EQ(places.size(), ring.size()) << "entries of no buffer of the ring";
        // With two buffers ready and one current, the DMA must have filled three more than it got
        // back.
        const auto withTheHost = static_cast<std::int64_t>(access->readyQueue()->entries().size() + (current ? 1 : 0));
        EXPECT_EQ(control_.counter(Fk5simCounterDeliveredPictures, grabber_, 0) - unblocks(), withTheHost)
            << "buffers that the DMA filled and never had back";
    }
};

} // namespace

TEST_P(SharedChannelTest, HostThreadsFetchingAtOnceLoseNoBufferAndTearNoImage)
{
    std::atomic<bool> allDelivered{false};
    // Sized before the threads start, so each one appends to its own list without a lock and no
    // list moves.
    std::vector<std::vector<std::string>> faults(kHostThreads);
    std::vector<std::thread> hosts;
    // The index is captured by value, as the loop changes it while the threads run.
    for (int thread = 0; thread < kHostThreads; ++thread)
        hosts.emplace_back([&, thread] { fetchUntil(allDelivered, thread, faults[thread]); });
    // Now and then two pictures at once, so that a second one can come while a waiter wakes.
    for (int delivery = 0; delivery < kDeliveries; ++delivery)
        deliver(1 + delivery % 2);
    // A thread sees this only between turns, so a wait in progress is finished first.
    allDelivered = true;
    for (std::thread& host : hosts)
        host.join();
    // Joined and stopped in this order, nothing moves a buffer any more when the places are
    // counted.
    port_->stopAcquisition();

    // The message is evaluated only on failure, so front() is never called on an empty list.
    for (const std::vector<std::string>& threadFaults : faults)
        EXPECT_TRUE(threadFaults.empty()) << threadFaults.front() << " (" << threadFaults.size() << " faults)";
    expectEveryBufferInOnePlace();
}

// Strategy names serve as test names, which must hold only letters, digits and underscores; a new
// value has to keep to that.
INSTANTIATE_TEST_SUITE_P(EveryStrategy, SharedChannelTest,
    ::testing::Values("NewestOnly", "OldestFirstOverwrite", "OldestFirst"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

namespace {

// The ways a ring is made anew while the port is stopped: a write of "BufferCount", and the
// reallocation of a geometry set-up (SetupCommonParams reallocates every port of its process so).
struct Reallocation {
    const char* heldIn; // the framekit5 call of the reallocation that is held meanwhile
    bool throughBufferCount;
};

std::ostream& operator<<(std::ostream& out, const Reallocation& row)
{
    return out << (row.throughBufferCount ? "BufferCount" : "set-up") << " held in " << row.heldIn;
}

class ReallocationRace : public AcquisitionEngineTest, public ::testing::WithParamInterface<Reallocation> {
protected:
    void reallocate()
    {
        if (GetParam().throughBufferCount)
            port_->getFeatures().lock()->writeValue("BufferCount", "3");
        else
            port_->reallocateBuffers();
    }
    void expectTheNewRingFree()
    {
        const auto access = engine_->bufferCoordinator().lock();
        std::vector<std::shared_ptr<Buffer>> free;
        for (const std::weak_ptr<Buffer>& entry : access->freeQueue()->entries())
            free.push_back(entry.lock());
        EXPECT_EQ(free, port_->getBuffers()) << "the coordinator knows the new ring, all of it free";
        EXPECT_TRUE(access->readyQueue()->isEmpty());
        EXPECT_TRUE(access->current().expired());
    }
};

} // namespace

// A host thread that still copies from a buffer when another thread makes a new ring gives it
// back while the old ring is released from framekit5, or its head replaced: nothing of the old
// ring may reach framekit5 then.
TEST_P(ReallocationRace, AGiveBackDuringAReallocationDoesNotReachTheOldRing)
{
    const std::uint64_t count = GetParam().throughBufferCount ? 3 : 5;
    startWith("OldestFirstOverwrite");
    int oldRingReleases = 0;
    for (const std::shared_ptr<Buffer>& buffer : port_->getBuffers())
        buffer->setReleaseCallback([this, &oldRingReleases](Buffer* released) {
            ++oldRingReleases;
            port_->unblockBuffer(released);
        });
    deliver(1);
    port_->stopAcquisition();
    {
        BufferLoan copying = engine_->currentBuffer();
        whileReallocationIsHeldIn(
            GetParam().heldIn, [&] { reallocate(); },
            [&] {
                copying.giveBack();
                EXPECT_EQ(oldRingReleases, 0) << "a buffer of the ring that is being released went back to framekit5";
            });
    }
    EXPECT_EQ(oldRingReleases, 0);
    ASSERT_EQ(port_->getBuffers().size(), count);
    expectTheNewRingFree();
    port_->startAcquisition();
    deliver(1);
    EXPECT_EQ(fetchPicture(), 2u);
}

// An image fetched under "OldestFirst" asks framekit5 for the pictures it lost, on the port's
// memory head: while a reallocation replaces the head, the fetch finds no image instead.
TEST_P(ReallocationRace, AFetchUnderOldestFirstDuringAReallocationAsksNothingOfTheOldRing)
{
    startWith("OldestFirst");
    deliver(1);
    port_->stopAcquisition();
    const struct {
        const char* what;
        std::function<void()> fetch;
    } fetches[] = {
        {"the current buffer, as the attributes take it", [&] { engine_->currentBuffer(); }},
        {"a copy of the image", [&] { fetchPicture(); }},
    };
    for (const auto& fetch : fetches) {
        SCOPED_TRACE(fetch.what);
        // Any status call would fail the fetch with framekit5's code: none may be made.
        whileReallocationIsHeldIn(GetParam().heldIn, [&] { reallocate(); }, [&] {
            ASSERT_EQ(control_.failNextCalls("Fk_getStatusEx", FkErrorInvalidMemory, 0, -1), 0);
            EXPECT_EQ(failureText(fetch.fetch), kNoImage);
            ASSERT_EQ(control_.failNextCalls("Fk_getStatusEx", 0, 0, 0), 0);
        });
        expectTheNewRingFree();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStep, ReallocationRace,
    ::testing::Values(Reallocation{"Fk_DelMem", true}, Reallocation{"Fk_FreeMemHead", false},
        Reallocation{"Fk_AllocMemHead", true}, Reallocation{"Fk_AddMem", false}),
    [](const ::testing::TestParamInfo<Reallocation>& info) {
        return std::string(info.param.heldIn) + (info.param.throughBufferCount ? "_BufferCount" : "_SetUp");
    });
