// Host threads that copy images of one channel at once, one of them held inside its copy.
#include "acquisition/AcquisitionStrategy.h"
#include "features/XAVException.h"

#include <gtest/gtest.h>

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

} // namespace

TEST_F(AcquisitionStrategyTest, ACopyThatFailsLeavesTheBufferCurrent)
{
    strategy_.push(ring_[0]);
    HeldCopy failing;
    failing.end(HeldCopy::End::Fail);
    std::vector<unsigned char> image(kImageSize);
    EXPECT_THROW(strategy_.copyImage(image.data(), failing, kLongTimeout), XAVException);
    EXPECT_EQ(currentIndex(), 0);
    EXPECT_TRUE(releases_.empty());

    strategy_.copyImage(image.data(), plainCopy_, kLongTimeout);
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
                strategy_.copyImage(heldImage.data(), held, kLongTimeout);
            } catch (const XAVException&) {
                heldCopyFailed = true;
            }
        });
        ASSERT_TRUE(held.waitUntilHolding());

        std::vector<unsigned char> image(kImageSize);
        strategy_.copyImage(image.data(), plainCopy_, kLongTimeout);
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
