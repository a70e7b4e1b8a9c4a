// Host threads that copy images of one channel at once, one of them held inside its copy.
#include "acquisition/AcquisitionStrategy.h"
#include "acquisition/Pending.h"
#include "features/XAVException.h"
#include "framekit5/framekit5.h"
#include "support/FailureText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kImageSize = 64;
// What the ring's pictures are acquired with: one row of gray pixels that fills a buffer.
constexpr ImageGeometry kGeometry{kImageSize, 1, FkFormatGray8};
// Long enough that no wait of these tests ends by its time-out.
constexpr Ticks kLongTimeout = boost::chrono::duration_cast<Ticks>(boost::chrono::seconds(5));

// A copy that starts, buffer in hand, and then waits until the test ends it: copies the image or
// fails. Its waits are bounded, so a test that goes wrong fails instead of hanging.
class HeldCopy final : public PixelTransformation {
public:
    enum class End { Copy, Fail };

    void transform(void* destination, const std::weak_ptr<Buffer>& buffer) const override
    {
        const std::shared_ptr<Buffer> image = lockBuffer(buffer);
        std::unique_lock lock(mutex_);
        holding_ = true;
        changed_.notify_all();
        if (!changed_.wait_for(lock, std::chrono::seconds(5), [this] { return end_.has_value(); }))
            throw std::runtime_error("the copy was never ended");
        if (*end_ == End::Fail)
            throw XAVException("copy failed");
        std::memcpy(destination, image->data(), image->size());
    }

    bool waitUntilHolding() const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return holding_; });
    }
    void end(End end)
    {
        const std::lock_guard lock(mutex_);
        end_ = end;
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool holding_ = false;
    std::optional<End> end_;
};

// A ring whose buffers each hold their index in every byte. Giving a buffer back records it and
// overwrites it at once, as a DMA that is fast enough would: a copy from a buffer given back too
// early reads the overwritten bytes.
class AcquisitionStrategyTest : public ::testing::Test {
protected:
    AcquisitionStrategyTest()
    {
        for (int i = 0; i < 3; ++i) {
            auto buffer = std::make_shared<Buffer>(kImageSize);
            buffer->setIndex(i);
            buffer->setGeometry(kGeometry);
            buffer->setReleaseCallback([this](Buffer* released) {
                releases_.push_back(released->index());
                std::memset(released->data(), kOverwritten, kImageSize);
            });
            ring_.push_back(buffer);
        }
        startAfresh();
    }

    // Every buffer free and holding its image, nothing given back yet.
    void startAfresh()
    {
        for (const std::shared_ptr<Buffer>& buffer : ring_)
            std::memset(buffer->data(), static_cast<int>(buffer->index()), kImageSize);
        coordinator_->lock()->resetRing(ring_);
        releases_.clear();
    }

    static constexpr int kOverwritten = 0xEE;
    // The ring index of the current buffer, and of the last free one; -1 for none.
    std::int64_t currentIndex() { return indexOf(coordinator_->lock()->current()); }
    std::int64_t lastFreeIndex()
    {
        const auto access = coordinator_->lock();
        return access->freeQueue()->isEmpty() ? -1 : indexOf(access->freeQueue()->entries().back());
    }
    static std::int64_t indexOf(const std::weak_ptr<Buffer>& buffer)
    {
        const std::shared_ptr<Buffer> locked = buffer.lock();
        return locked ? locked->index() : -1;
    }
    static std::vector<unsigned char> imageOf(unsigned char index)
    {
        return std::vector<unsigned char>(kImageSize, index);
    }

    std::shared_ptr<BufferCoordinator> coordinator_ = std::make_shared<BufferCoordinator>();
    OldestFirstOverwriteStrategy strategy_{coordinator_};
    std::vector<std::shared_ptr<Buffer>> ring_;
    std::vector<std::int64_t> releases_; // guarded by the coordinator's lock, under which buffers go back
    NoTransformation plainCopy_;
};

using Indices = std::vector<std::int64_t>;
using test_support::failureText;

} // namespace

TEST_F(AcquisitionStrategyTest, ACopyThatFailsLeavesTheBufferCurrent)
{
    strategy_.push(ring_[0]);
    HeldCopy failing;
    failing.end(HeldCopy::End::Fail);
    std::vector<unsigned char> image(kImageSize);
    EXPECT_THROW(strategy_.copyImage(image.data(), failing, kGeometry, kLongTimeout), XAVException);
    EXPECT_EQ(currentIndex(), 0);
    EXPECT_TRUE(releases_.empty());

    strategy_.copyImage(image.data(), plainCopy_, kGeometry, kLongTimeout);
    EXPECT_EQ(image, imageOf(0));
    EXPECT_EQ(releases_, (Indices{0}));
}

// Two host threads fetch the same current image; the first is still copying when the second has
// given the buffer back, and its copy then ends either way.
TEST_F(AcquisitionStrategyTest, ABufferGoesBackToTheDmaOnlyAfterTheLastCopyFromIt)
{
    for (const HeldCopy::End end : {HeldCopy::End::Copy, HeldCopy::End::Fail}) {
        SCOPED_TRACE(end == HeldCopy::End::Copy ? "the held copy ends" : "the held copy fails");
        startAfresh();
        strategy_.push(ring_[0]);

        HeldCopy held;
        std::vector<unsigned char> heldImage(kImageSize);
        bool heldCopyFailed = false;
        std::thread first([&] {
            try {
                strategy_.copyImage(heldImage.data(), held, kGeometry, kLongTimeout);
            } catch (const XAVException&) {
                heldCopyFailed = true;
            }
        });
        ASSERT_TRUE(held.waitUntilHolding());

        std::vector<unsigned char> image(kImageSize);
        strategy_.copyImage(image.data(), plainCopy_, kGeometry, kLongTimeout);
        EXPECT_EQ(image, imageOf(0));
        EXPECT_EQ(currentIndex(), -1) << "the second copy gave the buffer back";
        EXPECT_TRUE(releases_.empty()) << "buffer 0 went back to the DMA while a copy from it ran";

        strategy_.push(ring_[1]);
        strategy_.waitForImage(kLongTimeout);
        held.end(end);
        first.join();

        EXPECT_EQ(heldCopyFailed, end == HeldCopy::End::Fail);
        if (end == HeldCopy::End::Copy) {
            EXPECT_EQ(heldImage, imageOf(0)) << "the held copy read a buffer that the DMA had again";
        }
        EXPECT_EQ(releases_, (Indices{0})) << "the last reader gave back its own buffer, and only that";
        EXPECT_EQ(currentIndex(), 1);
        EXPECT_EQ(lastFreeIndex(), 0) << "back at the end of the free queue";
    }
}

// A picture is handed over only when it has the geometry that the host allocates for, in a buffer
// of exactly its size; otherwise it is given back at once and never served, and the next copy
// takes the next picture.
TEST_F(AcquisitionStrategyTest, APictureOfAnotherGeometryIsGivenBackWithoutACopy)
{
    const std::string otherGeometry
        = "The image does not have the present width, height and pixel format; the buffers must be reallocated.";
    constexpr ImageGeometry kHalfWidth{kImageSize / 2, 1, FkFormatGray8};
    const struct {
        const char* what;
        ImageGeometry picture;
        ImageGeometry present;
        bool nextIsServed; // the next picture, of the present geometry
    } cases[] = {
        {"another geometry of the same size", kGeometry, {kImageSize / 2, 2, FkFormatGray8}, true},
        {"another pixel format of the same size", kGeometry, {kImageSize / 2, 1, FkFormatGray16}, true},
        {"the present geometry in a larger buffer", kHalfWidth, kHalfWidth, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        ring_[0]->setGeometry(c.picture);
        ring_[1]->setGeometry(c.present);
        strategy_.push(ring_[0]);
        strategy_.push(ring_[1]);
        const auto copy = [&](std::vector<unsigned char>& image) {
            return failureText([&] { strategy_.copyImage(image.data(), plainCopy_, c.present, kLongTimeout); });
        };
        std::vector<unsigned char> image(kImageSize, 0x5A);
        EXPECT_EQ(copy(image), otherGeometry);
        EXPECT_EQ(image, std::vector<unsigned char>(kImageSize, 0x5A)) << "nothing is copied";
        EXPECT_EQ(releases_, (Indices{0})) << "the picture goes back to the DMA";
        EXPECT_EQ(currentIndex(), -1) << "and is not served later";

        if (c.nextIsServed) {
            EXPECT_EQ(copy(image), "(nothing raised)");
            EXPECT_EQ(image, imageOf(1));
        } else {
            EXPECT_EQ(copy(image), otherGeometry);
        }
    }
}

// A host thread woken without an image waits on until its deadline, and so gets the picture that
// comes next. The wake-up comes from what a push does when it would leave the DMA without a free
// buffer: the pushed buffer goes straight back.
TEST_F(AcquisitionStrategyTest, AWakeUpWithoutAnImageDoesNotEndTheWait)
{
    std::atomic<bool> returned{false};
    std::string outcome;
    std::thread host([&] {
        outcome = failureText([&] { strategy_.waitForImage(kLongTimeout); });
        returned = true;
    });
    // Until the host thread sleeps in its wait for the n-th time, or has returned.
    const auto untilAsleep = [&](std::uint64_t times) {
        while (coordinator_->lock()->sleepsBegun() < times && !returned)
            std::this_thread::yield();
    };
    untilAsleep(1);
    {
        auto access = coordinator_->lock();
        access->push(ring_[0]);
        access->releaseOldestReady();
    }
    untilAsleep(2);
    strategy_.push(ring_[1]);
    host.join();
    EXPECT_EQ(outcome, "(nothing raised)");
    EXPECT_EQ(currentIndex(), 1);
}
