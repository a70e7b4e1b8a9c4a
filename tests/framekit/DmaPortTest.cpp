// A DMA port against the framekit5 stand-in, pictures delivered on request.
#include "framekit/DmaPort.h"
#include "StandInSupport.h"
#include "features/XAVException.h"
#include "platform/os.h"
#include "support/TraceLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace framekit_test;
namespace os = quor::templates::platform::os;

namespace {

// What a port tells its observer, with the port's frame counter at the time of each picture.
class RecordingObserver : public DmaObserver {
public:
    // The buffer is held weakly, so a recorded picture does not keep a replaced ring alive; the
    // tests that expect an old buffer to expire depend on that.
    struct Picture {
        std::int64_t index;
        std::uint64_t timestamp;
        std::uint64_t frameCount;
        std::weak_ptr<Buffer> buffer;
        std::uint32_t thread;
    };

    // Takes the address of the fixture's pointer, not the port itself: the observer is built while
    // that pointer is still null, and tests later put other ports into it. It is followed only
    // inside the callbacks.
    explicit RecordingObserver(const std::shared_ptr<DmaPort>* port) : port_(port) { }

    void newBuffer(std::weak_ptr<Buffer> buffer) override
    {
        const std::shared_ptr<Buffer> filled = buffer.lock();
        char count[256];
        (*port_)->getFeatures().lock()->readValue("FrameCountSinceLastStart", count);
        // The feature was read before this lock, so the mutex is never held during a call into the
        // port.
        std::lock_guard lock(mutex_);
        pictures_.push_back({filled->index(), filled->timestamp(), std::stoull(count), buffer, os::currentThreadId()});
        // The picture is recorded before the throw, so a refused one still shows up in pictures().
        // With refuseFrom_ at 3, indices 0 to 2 pass and 3 throws; a negative value refuses
        // nothing.
        if (refuseFrom_ >= 0 && filled->index() >= refuseFrom_)
            throw std::runtime_error("the observer refused it");
    }
    void dmaError(std::int64_t code) override
    {
        std::lock_guard lock(mutex_);
        errors_.push_back(code);
    }
    // A ring is released from the frame grabber only after the observer has let go of it.
    void buffersReleasing() override
    {
        // While this runs, the old memory head and the buffers must still be in place; finding
        // either gone means the port released the ring before telling its observer.
        ++ringsReleased_;
        if ((*port_)->getMemoryHead() == nullptr || (*port_)->getBuffers().empty())
            releasedTooEarly_ = true;
    }
    void buffersChanged() override { ++ringsMade_; }

    // Returns a copy made under the lock, so a test can go through it while the callback thread
    // adds more.
    std::vector<Picture> pictures()
    {
        std::lock_guard lock(mutex_);
        return pictures_;
    }
    std::vector<std::int64_t> errors()
    {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    int ringsMade() const { return ringsMade_; }
    int ringsReleased() const { return ringsReleased_; }
    bool releasedTooEarly() const { return releasedTooEarly_; }
    // From then on, newBuffer throws for every buffer of that index or above.
    void refuseFrom(std::int64_t index)
    {
        std::lock_guard lock(mutex_);
        refuseFrom_ = index;
    }

private:
    const std::shared_ptr<DmaPort>* port_;
    std::mutex mutex_; // guards pictures_, errors_ and refuseFrom_, used on the callback thread
    std::vector<Picture> pictures_;
    std::int64_t refuseFrom_ = -1;
    std::vector<std::int64_t> errors_;
    // The ring counters and the flag are outside the mutex, so they may be read only when no other
    // thread can be replacing the ring.
    int ringsMade_ = 0;
    int ringsReleased_ = 0;
    bool releasedTooEarly_ = false;
};

class DmaPortTest : public ::testing::Test {
protected:
    // Overwrites applet_ and grabber_ without freeing the grabber, so a test that opens a second
    // applet calls TearDown() first. It returns void because the ASSERT macros of GoogleTest need
    // that.
    void open(int dmaCount, int width, int height, int format)
    {
        applet_ = std::make_unique<TemporaryFile>("port.dsg", appletText(dmaCount, width, height, format));
        grabber_ = fk::Fk_InitEx(applet_->path().c_str(), 0, 0);
        ASSERT_NE(grabber_, nullptr) << fk::Fk_getLastErrorDescription(nullptr);
    }
    void SetUp() override
    {
        // With free running off, pictures come only from deliver(), which lets the tests expect
        // exact counts.
        control_.setFreeRun(false);
        open(1, 64, 48, FkFormatGray8);
        port_ = DmaPort::create(0, grabber_);
        port_->setObserver(&observer_);
    }
    // Resets the port before freeing the grabber, because a running port still has to stop its DMA
    // through it. Clearing grabber_ makes a second call harmless: some tests call this in their
    // body, and GoogleTest calls it again at the end.
    void TearDown() override
    {
        port_.reset();
        if (grabber_ != nullptr) {
            EXPECT_EQ(fk::Fk_FreeGrabber(grabber_), 0);
            grabber_ = nullptr;
        }
    }

    std::string feature(const char* name)
    {
        char value[256];
        port_->getFeatures().lock()->readValue(name, value);
        return value;
    }
    // Reads the counter of DMA 0; a test on another DMA has to go through control_ itself.
    std::int64_t counter(std::int32_t which) { return control_.counter(which, grabber_, 0); }
    // Returns how many pictures found a free buffer, so 0 means that the whole ring is blocked.
    // The tests look at the observer straight afterwards and so rely on the callbacks having
    // finished by then.
    std::int32_t deliver(std::int32_t count) { return control_.deliver(grabber_, 0, count); }

    StandInControl control_;
    std::unique_ptr<TemporaryFile> applet_;
    FkGrabber* grabber_ = nullptr;
    std::shared_ptr<DmaPort> port_;
    // Members are destroyed in reverse order, so the observer goes before port_. TearDown() must
    // therefore have reset the port by then.
    RecordingObserver observer_{&port_};
};

// A port whose log lines are read back from trace-hub, every level passing.
class DmaPortLogTest : public DmaPortTest {
protected:
    // The port's lines without their time: "[<level>] quor.Talvek.DmaPort: <text>".
    std::vector<std::string> portLines() const
    {
        std::vector<std::string> lines;
        std::istringstream file(log_.text());
        // The first " [" ends the time stamp, and the text is kept from the bracket on: "<time>
        // [5] quor.Talvek.DmaPort: x" becomes "[5] quor.Talvek.DmaPort: x". Lines of other loggers
        // are dropped.
        for (std::string line; std::getline(file, line);)
            if (const auto level = line.find(" ["); line.find("] quor.Talvek.DmaPort: ") != std::string::npos)
                lines.push_back(line.substr(level + 1));
        return lines;
    }

    // As a fixture member it is constructed before SetUp() runs, so it is in place before the
    // first port is created.
    test_support::TraceLog log_{"1"};
};

} // namespace

TEST(BytesPerPixel, FollowsThePixelFormatAndCountsUnknownFormatsAsOneByte)
{
    // 0 and 7 lie just outside the known range of 1 to 6, and -1 shows that a negative format also
    // falls back to one byte.
    const std::pair<std::int32_t, std::uint64_t> cases[]
        = {{1, 2}, {2, 3}, {3, 1}, {4, 4}, {5, 5}, {6, 6}, {0, 1}, {7, 1}, {-1, 1}};
    for (const auto& [format, bytes] : cases)
        EXPECT_EQ(bytesPerPixel(format), bytes) << format;
}

TEST_F(DmaPortTest, MakesARingOfBufferCountBuffersOfTheImageSize)
{
    // Frees the grabber that SetUp() opened, since open() would overwrite the pointer to it.
    TearDown();
    const struct {
        int format;
        std::uint64_t bytes;
    } cases[] = {{FkFormatRgb24, 921600}, {FkFormatGray8, 307200}};
    // 640 x 480 is 307200 pixels: three bytes each make 921600, one byte each leaves 307200.
    for (const auto& c : cases) {
        open(1, 640, 480, c.format);
        port_ = DmaPort::create(0, grabber_);
        port_->setObserver(&observer_);
        port_->reallocateBuffers();
        // This refers to the port's own list, so it must not be used after the TearDown() at the
        // end of the round.
        const auto& ring = port_->getBuffers();
        ASSERT_EQ(ring.size(), 5u);
        for (std::size_t i = 0; i < ring.size(); ++i) {
            EXPECT_EQ(ring[i]->size(), c.bytes);
            EXPECT_EQ(ring[i]->index(), static_cast<std::int64_t>(i));
        }
        TearDown();
    }
    // One ring for each case. The port from SetUp() adds none, because creating a port does not
    // allocate buffers.
    EXPECT_EQ(observer_.ringsMade(), 2);
}

TEST_F(DmaPortTest, ListsItsFeaturesAndRefusesToStartWithoutARing)
{
    const auto features = port_->getFeatures().lock();
    ASSERT_EQ(features->getFeatureCount(), 3u);
    EXPECT_EQ(features->getFeatureName(0), "BufferCount");
    EXPECT_EQ(features->getFeatureName(1), "FrameCountSinceLastStart");
    EXPECT_EQ(features->getFeatureName(2), "TimestampFrequency");
    EXPECT_EQ(feature("BufferCount"), "5");
    EXPECT_EQ(feature("TimestampFrequency"), "1000000000");

    // failureText is compared letter by letter, so the expected text has to follow the port's
    // message exactly, spelling included.
    EXPECT_EQ(failureText([&] { port_->startAcquisition(); }), "Acquisistion is not setup");
    EXPECT_EQ(failureText([&] { port_->stopAcquisition(); }), "Acquisition is not running");
    port_->reallocateBuffers();
    port_->startAcquisition();
    EXPECT_TRUE(port_->isAcquiring());
}

TEST_F(DmaPortTest, WithoutATimestampFrequencyThePortHasTwoFeatures)
{
    // The frequency is queried while the port is created, so the failure has to be set up after
    // the old port is gone and before the new one is made.
    port_.reset();
    ASSERT_EQ(control_.failNextCalls("Fk_getSystemInformation", FkErrorInvalidArgument, 0, 1), 0);
    port_ = DmaPort::create(0, grabber_);
    const auto features = port_->getFeatures().lock();
    ASSERT_EQ(features->getFeatureCount(), 2u);
    EXPECT_EQ(features->getFeatureName(1), "FrameCountSinceLastStart");
}

TEST_F(DmaPortTest, HandsEveryPictureOnWithItsTimeStampAfterCountingIt)
{
    port_->reallocateBuffers();
    port_->startAcquisition();
    EXPECT_EQ(feature("FrameCountSinceLastStart"), "0");
    ASSERT_EQ(deliver(2), 2);
    const auto pictures = observer_.pictures();
    ASSERT_EQ(pictures.size(), 2u);
    // The observer reads the counter inside its callback: index 0 must see 1 and index 1 must see
    // 2. Counting after the hand-over would give 0 and 1.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(pictures[i].index, static_cast<std::int64_t>(i));
        EXPECT_EQ(pictures[i].frameCount, i + 1) << "the frame counter counts before the hand-over";
        EXPECT_GT(pictures[i].timestamp, 0u);
    }
    EXPECT_GT(pictures[1].timestamp, pictures[0].timestamp);
    std::uint64_t stamped = 0;
    std::memcpy(&stamped, port_->getBuffers()[1]->data(), sizeof stamped);
    EXPECT_EQ(stamped, 2u) << "the picture lands in the port's own buffer";

    // Starting again changes nothing: no second registration, the counter keeps counting.
    port_->startAcquisition();
    EXPECT_EQ(counter(Fk5simCounterRegisteredCallbacks), 1);
    EXPECT_EQ(feature("FrameCountSinceLastStart"), "2");
}

TEST_F(DmaPortTest, GivesABufferBackWithItsIndexPlusOne)
{
    port_->reallocateBuffers();
    port_->startAcquisition();
    // The observer releases nothing, so five pictures block all five buffers and the next delivery
    // finds no room.
    ASSERT_EQ(deliver(5), 5);
    EXPECT_EQ(deliver(1), 0) << "every buffer is blocked";
    port_->getBuffers()[3]->release();
    EXPECT_EQ(counter(Fk5simCounterUnblocks), 1);
    // Only the released buffer is free, so the picture must land in index 3. A number off by one
    // in the unblock call would free a different buffer and show here.
    ASSERT_EQ(deliver(1), 1);
    EXPECT_EQ(observer_.pictures().back().index, 3);
}

TEST_F(DmaPortTest, IgnoresPicturesItCannotPlace)
{
    // Not running: dropped without a buffer.
    port_->reallocateBuffers();
    // Called directly on the test's thread, as no DMA runs that could report a picture.
    port_->onAcquisition(7);
    EXPECT_TRUE(observer_.pictures().empty());
    EXPECT_EQ(feature("FrameCountSinceLastStart"), "0");

    // A negative number is a DMA error only.
    port_->startAcquisition();
    port_->onAcquisition(-12);
    EXPECT_EQ(observer_.errors(), (std::vector<std::int64_t>{-12}));
    EXPECT_EQ(feature("FrameCountSinceLastStart"), "0");
    port_->stopAcquisition();

    // An image in memory the port does not know is counted and otherwise ignored.
    std::vector<unsigned char> stranger(64 * 48);
    ASSERT_EQ(port_->getBuffers().size(), 5u);
    // Swaps the memory behind buffer 4 while the port is idle. The port still lists its own five
    // buffers, but the DMA now writes the fifth picture to an address that none of them has.
    ASSERT_EQ(fk::Fk_DelMem(grabber_, port_->getMemoryHead(), 4), 0);
    ASSERT_EQ(fk::Fk_AddMem(grabber_, stranger.data(), stranger.size(), 4, port_->getMemoryHead()), 4);
    port_->startAcquisition();
    ASSERT_EQ(deliver(5), 5);
    EXPECT_EQ(observer_.pictures().size(), 4u);
    EXPECT_EQ(feature("FrameCountSinceLastStart"), "5");
    // The other four pictures reached the observer and stay blocked until released. The fifth was
    // handed to nobody, so unless the port returned its buffer, that buffer would be lost to the
    // DMA.
    EXPECT_EQ(counter(Fk5simCounterUnblocks), 1) << "the buffer of the picture goes back to the DMA";
    EXPECT_EQ(deliver(1), 1) << "into that buffer again";
}

// A picture in no buffer of the ring goes back to the DMA only when framekit5 names a buffer of
// the ring for it; another buffer number is left alone.
TEST_F(DmaPortTest, APictureInNoBufferWithABufferNumberOutsideTheRingIsLeftAlone)
{
    // No ring exists yet, so this write also makes the first one, which is why startAcquisition()
    // succeeds without a call to reallocateBuffers().
    port_->getFeatures().lock()->writeValue("BufferCount", "4");
    port_->startAcquisition();
    // In a ring of four the valid numbers are 0 to 3, so 4 is the first above the range and -1
    // lies below it.
    for (const std::int32_t bufferNumber : {4, -1}) {
        SCOPED_TRACE(bufferNumber);
        // The value set up here comes back from Fk_getImageEx as the buffer number, while the
        // failing Fk_getImagePtrEx leaves the port no address to look up. Both must be in place
        // before the delivery.
        ASSERT_EQ(control_.failNextCalls("Fk_getImageEx", bufferNumber, 0, 1), 0);
        ASSERT_EQ(control_.failNextCalls("Fk_getImagePtrEx", FkErrorPictureNotAvailable, 0, 1), 0);
        ASSERT_EQ(deliver(1), 1);
        EXPECT_EQ(counter(Fk5simCounterUnblocks), 0);
    }
    EXPECT_TRUE(observer_.pictures().empty());
    EXPECT_EQ(feature("FrameCountSinceLastStart"), "2");
}

TEST_F(DmaPortTest, AWriteOfBufferCountReplacesTheRing)
{
    port_->reallocateBuffers();
    EXPECT_EQ(observer_.ringsReleased(), 0) << "there was no ring to release";
    // Held weakly to show that the old ring is really destroyed: it expires only once the port and
    // everyone else have let go of the buffer.
    const std::weak_ptr<Buffer> old = port_->getBuffers()[0];
    port_->getFeatures().lock()->writeValue("BufferCount", "3");
    EXPECT_EQ(port_->getBuffers().size(), 3u);
    EXPECT_EQ(observer_.ringsReleased(), 1);
    EXPECT_FALSE(observer_.releasedTooEarly()) << "the observer must let go before the ring is released";
    EXPECT_EQ(observer_.ringsMade(), 2);
    EXPECT_TRUE(old.expired());

    // While acquiring, the ring stays; the written count stays too, for the next reallocation.
    port_->startAcquisition();
    // The count is stored before the reallocation is attempted, so the write reports a failure and
    // yet BufferCount reads 4 while the ring still has 3 buffers. The reallocation after the stop
    // picks up the 4.
    EXPECT_EQ(failureText([&] { port_->getFeatures().lock()->writeValue("BufferCount", "4"); }),
        "Feature could not be written. (Buffers cannot be reallocated during acquisition.)");
    EXPECT_EQ(feature("BufferCount"), "4");
    EXPECT_EQ(port_->getBuffers().size(), 3u);
    EXPECT_EQ(failureText([&] { port_->reallocateBuffers(); }), "Buffers cannot be reallocated during acquisition.");
    EXPECT_EQ(failureText([&] { port_->freeBuffers(); }), "Buffers cannot be reallocated during acquisition.");
    EXPECT_EQ(port_->getBuffers().size(), 3u);
    EXPECT_EQ(observer_.ringsReleased(), 1) << "a refused reallocation tells nothing";
    ASSERT_EQ(deliver(1), 1) << "the ring stays registered";
    port_->stopAcquisition();
    port_->reallocateBuffers();
    EXPECT_EQ(port_->getBuffers().size(), 4u);
}

TEST_F(DmaPortTest, AFailedRegistrationLeavesNoRingAndTellsNoObserver)
{
    // The failure strikes while buffers are being registered, when the memory head already exists.
    // The port must undo that, or later calls would find a half-made ring.
    ASSERT_EQ(control_.failNextCalls("Fk_AddMem", FkErrorInvalidMemory, 0, 1), 0);
    EXPECT_EQ(failureText([&] { port_->reallocateBuffers(); }), "fk error code: -2040");
    EXPECT_TRUE(port_->getBuffers().empty());
    EXPECT_EQ(port_->getMemoryHead(), nullptr);
    EXPECT_EQ(observer_.ringsMade(), 0);
    EXPECT_EQ(failureText([&] { port_->startAcquisition(); }), "Acquisistion is not setup");

    ASSERT_EQ(control_.failNextCalls("Fk_AllocMemHead", FkErrorInvalidMemory, 0, 1), 0);
    EXPECT_EQ(failureText([&] { port_->reallocateBuffers(); }), "fk error code: -2040");
    // The largest 64-bit number times 16 overflows, so the request has to be refused before a
    // wrapped total is used for allocation.
    EXPECT_EQ(
        failureText([&] { port_->allocateBuffers(~std::uint64_t{0}, 16); }), "The buffer ring does not fit in memory.");
}

TEST_F(DmaPortTest, AFailedStartLeavesThePortIdleWithoutCallback)
{
    port_->reallocateBuffers();
    ASSERT_EQ(control_.failNextCalls("Fk_AcquireEx", FkErrorBoardNotAvailable, 0, 1), 0);
    EXPECT_EQ(failureText([&] { port_->startAcquisition(); }), "fk error code: -2060");
    EXPECT_FALSE(port_->isAcquiring());
    // A handler left registered would still be called for a port that counts as idle, so a failed
    // start has to take it back.
    EXPECT_EQ(counter(Fk5simCounterRegisteredCallbacks), 0);
    EXPECT_EQ(failureText([&] { port_->stopAcquisition(); }), "Acquisition is not running");

    ASSERT_EQ(control_.failNextCalls("Fk_registerApcHandler", FkErrorInvalidArgument, 0, 1), 0);
    EXPECT_EQ(failureText([&] { port_->startAcquisition(); }), "fk error code: -2020");
    EXPECT_FALSE(port_->isAcquiring());
}

TEST_F(DmaPortTest, AFailedStopKeepsThePortRunningSoThatAStopCanBeTriedAgain)
{
    port_->reallocateBuffers();
    port_->startAcquisition();
    // Set up for one call only, so the second stop reaches the frame grabber normally.
    ASSERT_EQ(control_.failNextCalls("Fk_stopAcquireEx", FkErrorInvalidHandle, 0, 1), 0);
    EXPECT_EQ(failureText([&] { port_->stopAcquisition(); }), "fk error code: -2010");
    // If the port counted as idle here, the next stop would be refused with "Acquisition is not
    // running" and the DMA could no longer be stopped.
    EXPECT_TRUE(port_->isAcquiring());
    port_->stopAcquisition();
    EXPECT_FALSE(port_->isAcquiring());
    EXPECT_EQ(counter(Fk5simCounterGeneratorThreads), 0);
}

TEST_F(DmaPortTest, TheGeometryIsReadAndWrittenThroughTheFrameGrabber)
{
    port_->setWidth(32);
    port_->setHeight(16);
    EXPECT_EQ(port_->getWidth(), 32u);
    EXPECT_EQ(port_->getHeight(), 16u);
    EXPECT_EQ(port_->getFormat(), static_cast<std::uint32_t>(FkFormatGray8));
    port_->reallocateBuffers();
    // 32 x 16 pixels of one byte are 512 bytes, so the ring follows the geometry just written and
    // not the 64 x 48 of the applet.
    EXPECT_EQ(port_->getBuffers()[0]->size(), 512u);
    ASSERT_EQ(control_.failNextCalls("Fk_getParameter", FkErrorInvalidValue, 0, 1), 0);
    EXPECT_EQ(failureText([&] { port_->getXOffset(); }), "Cannot get FK_XOFFSET");
    ASSERT_EQ(control_.failNextCalls("Fk_setParameter", FkErrorInvalidValue, 0, 1), 0);
    EXPECT_EQ(failureText([&] { port_->setYOffset(1); }), "Cannot set FK_YOFFSET");
}

TEST_F(DmaPortTest, DestroyingARunningPortStopsItFirst)
{
    port_->reallocateBuffers();
    port_->startAcquisition();
    ASSERT_EQ(deliver(1), 1);
    port_.reset();
    // The counters are asked through the grabber, which outlives the port, so they can still be
    // read after the reset.
    EXPECT_EQ(counter(Fk5simCounterGeneratorThreads), 0);
    EXPECT_EQ(counter(Fk5simCounterRegisteredCallbacks), 0);
}

TEST_F(DmaPortTest, ARingSmallerThanTheImageOfThePresentGeometryDoesNotStart)
{
    port_->reallocateBuffers();
    // The ring was made for 64 x 48 = 3072 bytes, and 65 x 48 needs 3120. Starting would let the
    // DMA write past the end of each buffer.
    port_->setWidth(65);
    EXPECT_EQ(failureText([&] { port_->startAcquisition(); }),
        "The buffers are smaller than the image; they must be reallocated.");
    EXPECT_FALSE(port_->isAcquiring());
    EXPECT_EQ(counter(Fk5simCounterRegisteredCallbacks), 0);

    // A smaller image fits the ring made for the larger one.
    port_->setWidth(32);
    port_->startAcquisition();
    EXPECT_EQ(deliver(1), 1);
}

TEST_F(DmaPortTest, AnImageOfMoreBytesThanSixtyFourBitsCountMakesNoRing)
{
    TearDown();
    // Raises the applet's limits so that the frame grabber accepts the huge width and height set
    // below.
    const std::string large = "max-width = 4294967295\nmax-height = 4294967295\n";
    applet_ = std::make_unique<TemporaryFile>("large.dsg", appletText(1, 64, 48, FkFormatRgba32) + large);
    grabber_ = fk::Fk_InitEx(applet_->path().c_str(), 0, 0);
    ASSERT_NE(grabber_, nullptr) << fk::Fk_getLastErrorDescription(nullptr);
    port_ = DmaPort::create(0, grabber_);
    port_->setObserver(&observer_);
    // 2147614724 x 2147352580 pixels are 2^62 + 16, four bytes each 2^64 + 64 bytes.
    port_->setWidth(2147614724u);
    port_->setHeight(2147352580u);
    // Cut to 64 bits, the size would read as a mere 64 bytes and allocate without complaint, so
    // the port has to notice the overflow in the multiplication itself.
    EXPECT_EQ(failureText([&] { port_->reallocateBuffers(); }), "The image does not fit in memory.");
    EXPECT_TRUE(port_->getBuffers().empty());
    EXPECT_EQ(observer_.ringsMade(), 0);
}

// Dropping the last outside pointer normally destroys the port. When the stop fails, the port has
// to stay alive along with its ring, because freeing the buffers would leave the DMA writing into
// released memory.
TEST_F(DmaPortLogTest, APortWhoseStopFailsIsKeptWithItsRingAndSaysSo)
{
    port_->reallocateBuffers();
    port_->startAcquisition();
    const std::weak_ptr<Buffer> buffer = port_->getBuffers()[0];
    ASSERT_EQ(control_.failNextCalls("Fk_stopAcquireEx", FkErrorInvalidHandle, 0, 1), 0);
    port_.reset();

    EXPECT_FALSE(buffer.expired()) << "the DMA still writes into the ring";
    EXPECT_EQ(counter(Fk5simCounterGeneratorThreads), 1);
    EXPECT_EQ(deliver(1), 1) << "into a buffer that is still registered";
    EXPECT_TRUE(observer_.pictures().empty()) << "a kept port hands no picture on";
    // The delivery after the reset adds no newBuffer line, so the start and the warning are all
    // that is expected. The source-line value is part of the compared text and must be updated
    // when the trace call in framekit/DmaPort moves.
    const std::vector<std::string> expected = {"[1] quor.Talvek.DmaPort: source-file=framekit/DmaPort,source-line=191,"
                                               "thread-id="
            + std::to_string(os::currentThreadId()) + "|start dma(0)",
        "[4] quor.Talvek.DmaPort: thread-id=" + std::to_string(os::currentThreadId())
            + "|dma(0) still acquires after its stop failed (fk error code: -2010); the port and its buffers are kept"};
    EXPECT_EQ(portLines(), expected);
}

TEST_F(DmaPortLogTest, WritesItsTraceAndErrorLinesInTheirForms)
{
    // DMA id 1 and buffer 2, so that no number in a line stands for another.
    TearDown();
    // Two DMAs are needed for id 1 to exist. The helpers counter() and deliver() address DMA 0, so
    // this test calls control_ directly.
    open(2, 64, 48, FkFormatGray8);
    port_ = DmaPort::create(1, grabber_);
    port_->setObserver(&observer_);
    port_->reallocateBuffers();
    port_->onAcquisition(7);
    port_->startAcquisition();
    ASSERT_EQ(control_.deliver(grabber_, 1, 3), 3);
    port_->getBuffers()[2]->release();
    // Indices 0 to 2 are already filled, so the next picture goes to index 3 and is the first to
    // be refused.
    observer_.refuseFrom(3);
    // The delivery still counts as done: the port catches the observer's exception and logs it, so
    // it does not reach the frame grabber's callback thread.
    ASSERT_EQ(control_.deliver(grabber_, 1, 1), 1);
    const auto pictures = observer_.pictures();
    ASSERT_EQ(pictures.size(), 4u);

    struct Line {
        int level;
        int sourceLine; // 0: the error form, without source file and line
        std::uint32_t thread;
        std::string message;
    };
    const std::uint32_t host = os::currentThreadId();
    // The callback thread's id is known only from what the observer recorded. It must differ from
    // the host's, or the thread ids in the lines would not show which side wrote them.
    const std::uint32_t callback = pictures[0].thread;
    ASSERT_NE(callback, host);
    // The whole list is compared in order, across both threads. In the unblock line, 2 is the
    // buffer's index and 3 is that index plus one, the number given to the frame grabber.
    const Line lines[] = {
        {5, 0, host, "Picture received despite no acquisition running"},
        {1, 191, host, "start dma(1)"},
        {1, 338, callback, "newBuffer dma(1):0"},
        {1, 338, callback, "newBuffer dma(1):1"},
        {1, 338, callback, "newBuffer dma(1):2"},
        {1, 357, host, "unblockBuffer dma(1):2 _3-2"},
        {1, 338, callback, "newBuffer dma(1):3"},
        {5, 0, callback, "Error in acquisition callback the observer refused it"},
    };
    std::vector<std::string> expected;
    // A sourceLine of 0 leaves out the source part, so the first entry becomes "[5]
    // quor.Talvek.DmaPort: thread-id=<host>|Picture received despite no acquisition running".
    for (const Line& line : lines)
        expected.push_back("[" + std::to_string(line.level) + "] quor.Talvek.DmaPort: "
            + (line.sourceLine != 0
                    ? "source-file=framekit/DmaPort,source-line=" + std::to_string(line.sourceLine) + ","
                    : std::string())
            + "thread-id=" + std::to_string(line.thread) + "|" + line.message);
    EXPECT_EQ(portLines(), expected);
}
