#include "acquisition/BufferCoordinator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Buffers whose releases are recorded by ring index.
class BufferCoordinatorTest : public ::testing::Test {
protected:
    // The buffers start outside the coordinator. A test that needs them free calls fillFreeQueue()
    // first; the others begin with an empty free queue.
    BufferCoordinatorTest()
    {
        for (int i = 0; i < 3; ++i) {
            auto buffer = std::make_shared<Buffer>(16);
            // The index equals the position in ring_, so a recorded release of 0 means ring_[0].
            buffer->setIndex(i);
            buffer->setReleaseCallback([this](Buffer* released) { releases_.push_back(released->index()); });
            ring_.push_back(buffer);
        }
    }

    // The ring indices of a queue's entries, oldest first; -1 for an entry whose buffer is gone.
    static std::vector<std::int64_t> indices(const BufferQueue& queue)
    {
        std::vector<std::int64_t> result;
        for (const std::weak_ptr<Buffer>& entry : queue.entries())
            result.push_back(entry.expired() ? -1 : entry.lock()->index());
        return result;
    }

    // The access is a temporary, so the mutex is free again at the end of the statement, before
    // the test takes its own lock.
    void fillFreeQueue() { coordinator_.lock()->resetRing(ring_); }

    BufferCoordinator coordinator_;
    std::vector<std::shared_ptr<Buffer>> ring_;
    std::vector<std::int64_t> releases_;
};

using Indices = std::vector<std::int64_t>;

} // namespace

// From {0, 1, 2} free, pushing 1 and then 0 leaves {2} free and {1, 0} ready: the ready order is
// the order of the pushes, not of the ring. Taking the oldest makes 1 current and releases
// nothing.
TEST_F(BufferCoordinatorTest, PushMovesABufferFromFreeToReadyAndTakeOldestMakesItCurrent)
{
    fillFreeQueue();
    auto access = coordinator_.lock();
    access->push(ring_[1]);
    access->push(ring_[0]);
    EXPECT_EQ(indices(*access->freeQueue()), (Indices{2}));
    EXPECT_EQ(indices(*access->readyQueue()), (Indices{1, 0}));
    access->takeOldest();
    EXPECT_EQ(access->current().lock(), ring_[1]);
    EXPECT_EQ(indices(*access->readyQueue()), (Indices{0}));
    EXPECT_TRUE(releases_.empty());
}

// The free queue was not filled, so the push finds no entry to take out of it. The buffer becomes
// ready all the same.
TEST_F(BufferCoordinatorTest, APushOfABufferThatIsNotFreeStillQueuesIt)
{
    auto access = coordinator_.lock();
    access->push(ring_[2]);
    EXPECT_EQ(indices(*access->readyQueue()), (Indices{2}));
    EXPECT_TRUE(access->freeQueue()->isEmpty());
}

TEST_F(BufferCoordinatorTest, ReleasingReadyBuffersGivesThemBackInReadyOrder)
{
    // The free queue starts empty here, so what it holds later shows just the order in which
    // buffers came back. With nothing ready, the first call releases nothing.
    auto access = coordinator_.lock();
    access->releaseAllReady();
    EXPECT_TRUE(releases_.empty());

    for (const auto& buffer : ring_)
        access->push(buffer);
    access->releaseOldestReady();
    EXPECT_EQ(releases_, (Indices{0}));
    EXPECT_EQ(indices(*access->readyQueue()), (Indices{1, 2}));
    EXPECT_EQ(indices(*access->freeQueue()), (Indices{0}));

    access->releaseAllReady();
    EXPECT_EQ(releases_, (Indices{0, 1, 2}));
    EXPECT_TRUE(access->readyQueue()->isEmpty());
    EXPECT_EQ(indices(*access->freeQueue()), (Indices{0, 1, 2}));
}

TEST_F(BufferCoordinatorTest, ABorrowedBufferGoesBackToTheDmaWhenItsLastReaderGivesItBack)
{
    fillFreeQueue();
    auto access = coordinator_.lock();
    access->push(ring_[0]);
    access->takeOldest();
    const std::shared_ptr<Buffer> first = access->borrowCurrent();
    const std::shared_ptr<Buffer> second = access->borrowCurrent();
    EXPECT_EQ(first, ring_[0]);
    EXPECT_EQ(second, ring_[0]);
    EXPECT_EQ(access->readers(*ring_[0]), 2u);

    // One of two readers is left, so this empties the current slot but neither runs the callback
    // nor puts buffer 0 back in the free queue.
    access->giveBack(first);
    EXPECT_TRUE(access->current().expired()) << "the next wait takes the next ready buffer";
    EXPECT_TRUE(releases_.empty()) << "another reader still copies from it";
    EXPECT_EQ(indices(*access->freeQueue()), (Indices{1, 2}));

    // Buffer 1 becomes current while buffer 0 is still borrowed, so the last give-back must tell
    // them apart: 0 goes behind 2 in the free queue, and 1 stays current.
    access->push(ring_[1]);
    access->takeOldest();
    access->giveBack(second);
    EXPECT_EQ(releases_, (Indices{0}));
    EXPECT_EQ(indices(*access->freeQueue()), (Indices{2, 0}));
    EXPECT_EQ(access->current().lock(), ring_[1]) << "giving back another buffer leaves the current one";

    // No reader of buffer 0 is counted any more, so a repeated give-back must not release it a
    // second time.
    access->giveBack(second);
    EXPECT_EQ(releases_, (Indices{0})) << "given back once only";
}

TEST_F(BufferCoordinatorTest, AReaderWhoseCopyFailedLeavesTheBufferWhereItIs)
{
    fillFreeQueue();
    auto access = coordinator_.lock();
    access->push(ring_[0]);
    access->takeOldest();
    // Letting go ends the borrowing without emptying the current slot, so a later copy can still
    // fetch the same image.
    access->letGo(access->borrowCurrent());
    EXPECT_EQ(access->current().lock(), ring_[0]);
    EXPECT_EQ(access->readers(*ring_[0]), 0u);

    // Given back by another reader meanwhile, it goes back to the DMA with the last one.
    const std::shared_ptr<Buffer> failing = access->borrowCurrent();
    // Two readers exist at this point: the failing one and the one borrowed in the argument. The
    // give-back empties the current slot, but the release has to wait for the other reader, even
    // though that one only lets go.
    access->giveBack(access->borrowCurrent());
    EXPECT_TRUE(releases_.empty());
    access->letGo(failing);
    EXPECT_EQ(releases_, (Indices{0}));
    EXPECT_EQ(indices(*access->freeQueue()), (Indices{1, 2, 0}));
    EXPECT_TRUE(access->current().expired());
}

TEST_F(BufferCoordinatorTest, ANewRingForgetsEveryBufferOfTheOldOne)
{
    fillFreeQueue();
    auto access = coordinator_.lock();
    access->push(ring_[0]);
    access->push(ring_[1]);
    access->takeOldest();
    // At the change of ring each place is in use: buffer 0 is current and borrowed, 1 is ready and
    // 2 is free.
    const std::shared_ptr<Buffer> borrowed = access->borrowCurrent();

    const std::vector<std::shared_ptr<Buffer>> newRing{std::make_shared<Buffer>(16)};
    access->resetRing(newRing);
    EXPECT_TRUE(access->current().expired()) << "also while a reader keeps the old buffer alive";
    EXPECT_TRUE(access->readyQueue()->isEmpty());
    ASSERT_EQ(access->freeQueue()->entries().size(), 1u);
    EXPECT_EQ(access->freeQueue()->entries()[0].lock(), newRing[0]);

    // A late give-back of an old buffer must not bring it into the new ring: no callback runs, the
    // free queue keeps its one entry and no reader stays counted.
    access->giveBack(borrowed);
    EXPECT_TRUE(releases_.empty());
    EXPECT_EQ(access->freeQueue()->entries().size(), 1u);
    EXPECT_EQ(access->readers(*borrowed), 0u);
}

TEST_F(BufferCoordinatorTest, BuffersOfARingThatIsGoneAreNeverTouched)
{
    {
        auto access = coordinator_.lock();
        access->push(ring_[0]);
        access->push(ring_[1]);
        access->takeOldest();
    }
    // The fixture held the last strong references, so buffer 0 dies while current and buffer 1
    // while ready. The dead entry stays in the ready queue until it is released; it then vanishes
    // without a callback and without reaching the free queue.
    ring_.clear();
    auto access = coordinator_.lock();
    EXPECT_EQ(indices(*access->readyQueue()), (Indices{-1}));
    EXPECT_EQ(access->borrowCurrent(), nullptr);
    access->releaseAllReady();
    EXPECT_TRUE(releases_.empty());
    EXPECT_TRUE(access->readyQueue()->isEmpty());
    EXPECT_TRUE(access->freeQueue()->isEmpty());
}

TEST(BufferQueue, RemoveTakesTheFirstSameEntryOrNothing)
{
    auto a = std::make_shared<Buffer>(1);
    auto b = std::make_shared<Buffer>(1);
    BufferQueue queue;
    queue.push(a);
    queue.push(b);
    queue.push(a);
    // From {a, b, a} only the first match goes, which leaves {b, a}. A buffer that is not queued
    // yields an empty weak pointer and changes nothing.
    EXPECT_EQ(queue.remove(a).lock(), a);
    ASSERT_EQ(queue.entries().size(), 2u);
    EXPECT_EQ(queue.entries()[0].lock(), b);
    auto stranger = std::make_shared<Buffer>(1);
    EXPECT_TRUE(queue.remove(stranger).expired());
    EXPECT_EQ(queue.entries().size(), 2u);
}

TEST_F(BufferCoordinatorTest, AWaitWhoseDeadlineHasPassedReturnsAtOnce)
{
    const Deadline past = boost::chrono::system_clock::now() - boost::chrono::hours(1);
    auto access = coordinator_.lock();
    EXPECT_FALSE(access->awaitImage(past));
    access->push(ring_[0]);
    EXPECT_TRUE(access->awaitImage(past));
    EXPECT_EQ(access->sleepsBegun(), 0u);
}

TEST_F(BufferCoordinatorTest, AWaitingHostThreadIsWokenByAPush)
{
    // Far enough ahead that only a missing wake-up reaches it, near enough to fail fast then.
    const Deadline deadline = boost::chrono::system_clock::now() + boost::chrono::seconds(5);
    std::atomic<bool> tried{false};
    bool wokenBeforeTheDeadline = false;
    std::weak_ptr<Buffer> seen;
    std::thread host([&] {
        auto access = coordinator_.tryLock(deadline);
        tried = true;
        if (!access)
            return;
        wokenBeforeTheDeadline = access->awaitImage(deadline);
        if (!access->readyQueue()->isEmpty())
            seen = access->readyQueue()->entries().back();
    });
    while (!tried)
        std::this_thread::yield();
    // The host thread holds the mutex until its wait gives it up: once this lock is had, the
    // host thread waits.
    coordinator_.lock()->push(ring_[1]);
    host.join();
    EXPECT_TRUE(wokenBeforeTheDeadline) << "the push did not wake the waiting host thread";
    EXPECT_EQ(seen.lock(), ring_[1]);
}

TEST_F(BufferCoordinatorTest, TryLockGivesUpAtItsDeadlineWhileAnotherThreadHoldsTheMutex)
{
    auto held = coordinator_.lock();
    // Starts as true, so that the test passes only if the thread really stored a failed attempt.
    bool gotAccess = true;
    Deadline deadline;
    Deadline gaveUpAt;
    std::thread other([&] {
        // Taken inside the thread, so that the time needed to start it does not use up the seven
        // milliseconds.
        deadline = boost::chrono::system_clock::now() + boost::chrono::milliseconds(7);
        gotAccess = coordinator_.tryLock(deadline).has_value();
        gaveUpAt = boost::chrono::system_clock::now();
    });
    other.join();
    EXPECT_FALSE(gotAccess);
    // A lower bound only: how much later it gave up depends on the machine.
    EXPECT_GE(gaveUpAt, deadline) << "it must have waited until its deadline";
}
