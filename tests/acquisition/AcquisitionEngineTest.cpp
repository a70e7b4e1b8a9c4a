// The acquisition engine on a DMA port of the framekit5 stand-in, pictures delivered on request.
#include "acquisition/AcquisitionEngine.h"
#include "acquisition/Pending.h"
#include "framekit/DmaPort.h"
#include "framekit/StandInSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace framekit_test;

namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 4;

class AcquisitionEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        control_.setFreeRun(false);
        grabber_ = fk::Fk_InitEx(applet_.path().c_str(), 0, 0);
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
    std::int64_t unblocks() { return control_.counter(Fk5simCounterUnblocks, grabber_, 0); }

    // The picture number that the stand-in stamps into the first bytes of an image.
    static std::uint64_t pictureIn(const void* image)
    {
        std::uint64_t number = 0;
        std::memcpy(&number, image, sizeof number);
        return number;
    }
    std::uint64_t currentPicture() { return pictureIn(engine_->currentBuffer().lock()->data()); }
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

TEST_F(AcquisitionEngineTest, OldestFirstOverwriteKeepsTheFourNewestPicturesOldestFirst)
{
    startWith("OldestFirstOverwrite");
    deliver(7);
    EXPECT_EQ(unblocks(), 3) << "beyond the fourth picture the oldest ready one is overwritten";
    for (std::uint64_t picture = 4; picture <= 7; ++picture)
        EXPECT_EQ(fetchPicture(), picture);
    EXPECT_EQ(failureText<Pending>([&] { engine_->getImage(std::vector<char>(32).data()); }), kNoImage);
}

TEST_F(AcquisitionEngineTest, OldestFirstOverwriteWithOneBufferGivesEveryPictureBack)
{
    startWith("OldestFirstOverwrite", "1");
    deliver(3);
    EXPECT_EQ(unblocks(), 3);
    EXPECT_EQ(failureText<Pending>([&] { engine_->waitForIntegration(); }), kNoImage);
}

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
    port_->stopAcquisition();
    port_->startAcquisition(); // the frame grabber counts lost pictures from the start
    EXPECT_EQ(currentPicture(), 1u) << "the wait took the oldest ready picture";
    EXPECT_EQ(fetchPicture(), 1u);
    EXPECT_TRUE(engine_->isSetUp());
}

TEST_F(AcquisitionEngineTest, ACurrentBufferStaysCurrentUntilItIsFetched)
{
    startWith("OldestFirstOverwrite");
    deliver(2);
    engine_->waitForIntegration();
    const std::shared_ptr<Buffer> first = engine_->currentBuffer().lock();
    engine_->waitForIntegration();
    EXPECT_EQ(engine_->currentBuffer().lock(), first);
    EXPECT_EQ(failureText([&] { engine_->getImage(nullptr); }), "Pointer to raw memory is not valid");
    EXPECT_EQ(engine_->currentBuffer().lock(), first);
    EXPECT_EQ(fetchPicture(), 1u);
    EXPECT_EQ(unblocks(), 1);
    EXPECT_EQ(fetchPicture(), 2u);
}

TEST_F(AcquisitionEngineTest, ANewRingDropsTheOldCurrentBuffer)
{
    startWith("OldestFirstOverwrite");
    deliver(2);
    engine_->waitForIntegration();
    const std::weak_ptr<Buffer> old = engine_->currentBuffer();
    port_->stopAcquisition();
    port_->getFeatures().lock()->writeValue("BufferCount", "3");
    EXPECT_TRUE(old.expired());
    EXPECT_TRUE(engine_->isSetUp());
    EXPECT_EQ(failureText<Pending>([&] { engine_->waitForIntegration(); }), kNoImage)
        << "nothing of the old ring is ready";
    port_->startAcquisition();
    deliver(1);
    EXPECT_EQ(fetchPicture(), 3u);
}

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
    const std::shared_ptr<Buffer> buffer = engine_->currentBuffer().lock();
    std::vector<unsigned char> packed(
        static_cast<unsigned char*>(buffer->data()), static_cast<unsigned char*>(buffer->data()) + buffer->size());
    std::vector<unsigned char> image(buffer->size());
    engine_->getImage(image.data());
    const std::size_t pixels = packed.size() / 3;
    for (std::size_t i = 0; i < pixels; ++i) {
        ASSERT_EQ(image[i], packed[3 * i + 2]);
        ASSERT_EQ(image[2 * pixels + i], packed[3 * i]);
    }
}

TEST_F(AcquisitionEngineTest, AHostThreadFetchesWhileTheCallbackThreadQueues)
{
    constexpr std::uint64_t kPictures = 200;
    startWith("OldestFirstOverwrite");
    std::atomic<bool> allDelivered{false};
    std::vector<std::uint64_t> fetched;
    std::thread host([&] {
        for (;;) {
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
    EXPECT_EQ(std::adjacent_find(fetched.begin(), fetched.end(), std::greater_equal<>()), fetched.end());
    EXPECT_EQ(control_.counter(Fk5simCounterLostPictures, grabber_, 0), 0);
}
