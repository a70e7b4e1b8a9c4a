#include "platform/BlockingReadWriteLock.h"
#include "platform/ReadWriteLock.h"
#include "platform/RecursiveMutex.h"
#include "platform/SpinLockVariableGuard.h"
#include "platform/os.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace os = quor::templates::platform::os;
using quor::templates::platform::BlockingReadWriteLock;
using quor::templates::platform::ExclusiveLockHold;
using quor::templates::platform::SharedLockHold;
using quor::templates::platform::kReadMode;
using quor::templates::platform::kWriteMode;
using quor::templates::platform::ReadWriteLock;
using quor::templates::platform::ReadWriteLockGuard;

using quor::templates::platform::RecursiveMutex;
using quor::templates::platform::RecursiveMutexGuard;
using quor::templates::platform::SpinLockVariableGuard;

namespace {

using Events = std::vector<std::string>;

// What the threads of a test did, in the order they did it.
class Timeline {
public:
    void record(std::string event)
    {
        std::lock_guard guard(mutex_);
        events_.push_back(std::move(event));
    }
    Events events()
    {
        std::lock_guard guard(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    Events events_;
};

// Runs `takeLock` on a thread of its own. That a lock kept it out until the holder let go is
// shown by the order in the timeline (the holder records before it lets go, `takeLock` as soon
// as it has the lock), not by how fast either thread runs.
class Contender {
public:
    explicit Contender(std::function<void()> takeLock)
        : thread_([this, takeLock = std::move(takeLock)] {
              trying_ = true;
              takeLock();
              done_ = true;
          })
    {
        while (!trying_)
            std::this_thread::yield();
        waitForAnEarlyEntry();
    }
    ~Contender()
    {
        if (thread_.joinable())
            thread_.join();
    }

    /// Returns when `takeLock` is through, or after a moment in which a faulty lock would have
    /// let it in: only a faulty lock's chance to show itself, never a pass condition.
    void waitForAnEarlyEntry()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (!done_ && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    bool done() const { return done_; }
    void join() { thread_.join(); }

private:
    std::atomic<bool> trying_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

} // namespace

TEST(SpinLockVariableGuard, NestsOnTheOwningThreadAndTheOutermostGuardReleases)
{
    std::uint32_t lockWord = 0;
    std::uint32_t owner = 0;
    std::optional<SpinLockVariableGuard> outer(std::in_place, &lockWord, &owner);
    EXPECT_EQ(os::atomicLoad(&lockWord), 1u);
    EXPECT_EQ(os::atomicLoad(&owner), os::currentThreadId());
    {
        SpinLockVariableGuard inner(&lockWord, &owner);
    }
    EXPECT_EQ(os::atomicLoad(&lockWord), 1u) << "the inner guard must release nothing";
    EXPECT_EQ(os::atomicLoad(&owner), os::currentThreadId());
    outer.reset();
    EXPECT_EQ(os::atomicLoad(&lockWord), 0u);
    EXPECT_EQ(os::atomicLoad(&owner), 0u);
}

TEST(SpinLockVariableGuard, AnotherThreadWaitsUntilTheOwnerReleases)
{
    std::uint32_t lockWord = 0;
    std::uint32_t owner = 0;
    Timeline timeline;
    std::atomic<std::uint32_t> ownerSeen{0};
    std::optional<SpinLockVariableGuard> held(std::in_place, &lockWord, &owner);
    Contender contender([&] {
        SpinLockVariableGuard guard(&lockWord, &owner);
        timeline.record("contender has it");
        ownerSeen = os::atomicLoad(&owner);
    });
    timeline.record("owner lets go");
    held.reset();
    contender.join();
    EXPECT_EQ(timeline.events(), (Events{"owner lets go", "contender has it"}));
    EXPECT_NE(ownerSeen, 0u);
    EXPECT_NE(ownerSeen, os::currentThreadId());
    EXPECT_EQ(os::atomicLoad(&lockWord), 0u);
}

TEST(SpinLockVariableGuard, WithoutOwnerVariableItExcludesOtherThreads)
{
    std::uint32_t lockWord = 0;
    Timeline timeline;
    std::optional<SpinLockVariableGuard> held(std::in_place, &lockWord, nullptr);
    EXPECT_EQ(os::atomicLoad(&lockWord), 1u);
    Contender contender([&] {
        SpinLockVariableGuard guard(&lockWord, nullptr);
        timeline.record("contender has it");
    });
    timeline.record("holder lets go");
    held.reset();
    contender.join();
    EXPECT_EQ(timeline.events(), (Events{"holder lets go", "contender has it"}));
    EXPECT_EQ(os::atomicLoad(&lockWord), 0u);
}

TEST(ReadWriteLock, AWaitingWriterGoesBeforeALaterReader)
{
    ReadWriteLock lock;
    Timeline timeline;
    std::optional<ReadWriteLockGuard> firstReader(std::in_place, &lock, kReadMode);
    Contender writer([&] {
        ReadWriteLockGuard guard(&lock, kWriteMode);
        timeline.record("writer has it");
        timeline.record("writer lets go");
    });
    // The later reader comes only once the writer waits.
    while (lock.waitingWriters() == 0 && !writer.done())
        std::this_thread::yield();
    Contender laterReader([&] {
        ReadWriteLockGuard guard(&lock, kReadMode);
        timeline.record("later reader has it");
    });
    timeline.record("first reader lets go");
    firstReader.reset();
    writer.join();
    laterReader.join();
    EXPECT_EQ(
        timeline.events(), (Events{"first reader lets go", "writer has it", "writer lets go", "later reader has it"}));
}

TEST(ReadWriteLock, ReadersShareAndTheLastReleaseAdmitsAWriter)
{
    ReadWriteLock lock;
    Timeline timeline;
    std::optional<ReadWriteLockGuard> first(std::in_place, &lock, kReadMode);
    std::optional<ReadWriteLockGuard> second(std::in_place, &lock, kReadMode);
    Contender writer([&] {
        ReadWriteLockGuard guard(&lock, kWriteMode);
        timeline.record("writer has it");
    });
    first.reset();
    writer.waitForAnEarlyEntry();
    timeline.record("last reader lets go");
    second.reset();
    writer.join();
    EXPECT_EQ(timeline.events(), (Events{"last reader lets go", "writer has it"}));
    // The writer's guard released the lock: a reader gets it at once.
    ReadWriteLockGuard reader(&lock, kReadMode);
}

namespace {

// Returns once waiting threads have made `passes` passes in all: a waiter that sleeps makes one
// until it is woken, one that spins thousands while the holder keeps the lock.
void awaitWaitPasses(const BlockingReadWriteLock& lock, std::uint64_t passes)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (lock.waitPasses() < passes && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_GE(lock.waitPasses(), passes) << "no thread waits";
}

} // namespace

TEST(BlockingReadWriteLock, AWaitingWriterGoesBeforeALaterReaderAndBothSleepMeanwhile)
{
    BlockingReadWriteLock lock;
    Timeline timeline;
    std::optional<SharedLockHold> firstReader(std::in_place, lock);
    std::optional<SharedLockHold> secondReader(std::in_place, lock);
    Contender writer([&] {
        const ExclusiveLockHold hold(lock);
        timeline.record("writer has it");
        timeline.record("writer lets go");
    });
    awaitWaitPasses(lock, 1);
    Contender laterReader([&] {
        const SharedLockHold hold(lock);
        timeline.record("later reader has it");
    });
    awaitWaitPasses(lock, 2);
    // The holders keep the lock for a moment in which waiters that spin would go round
    // thousands of times.
    writer.waitForAnEarlyEntry();
    laterReader.waitForAnEarlyEntry();
    EXPECT_LE(lock.waitPasses(), 4u) << "the waiters do not sleep";

    timeline.record("first reader lets go");
    firstReader.reset();
    writer.waitForAnEarlyEntry();
    timeline.record("last reader lets go");
    secondReader.reset();
    writer.join();
    laterReader.join();
    EXPECT_EQ(timeline.events(),
        (Events{"first reader lets go", "last reader lets go", "writer has it", "writer lets go",
            "later reader has it"}));
    // Both holds were given back: a writer gets the lock at once.
    const ExclusiveLockHold again(lock);
}

TEST(RecursiveMutex, TheOwnerTakesItAgainAndAnotherThreadWaitsForTheLastUnlock)
{
    RecursiveMutex mutex;
    Timeline timeline;
    std::optional<RecursiveMutexGuard> outer(std::in_place, &mutex);
    std::optional<RecursiveMutexGuard> inner(std::in_place, &mutex);
    Contender other([&] {
        RecursiveMutexGuard guard(&mutex);
        timeline.record("other has it");
    });
    inner.reset();
    other.waitForAnEarlyEntry(); // the owner still holds it once
    timeline.record("owner lets go");
    outer.reset();
    other.join();
    EXPECT_EQ(timeline.events(), (Events{"owner lets go", "other has it"}));
}
