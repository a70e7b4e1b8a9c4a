#include "platform/ReadWriteLock.h"
#include "platform/RecursiveMutex.h"
#include "platform/SpinLockVariableGuard.h"
#include "platform/os.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace os = quor::templates::platform::os;
using quor::templates::platform::ReadWriteLock;
using quor::templates::platform::ReadWriteLockGuard;
using quor::templates::platform::ReadWriteLockMode;
using quor::templates::platform::RecursiveMutex;
using quor::templates::platform::RecursiveMutexGuard;
using quor::templates::platform::SpinLockVariableGuard;

namespace {

// Another thread that takes the spin lock and records when it got it.
class Contender {
public:
    Contender(std::uint32_t* lockWord, std::uint32_t* owner)
        : thread_([=, this] {
              started_ = true;
              SpinLockVariableGuard guard(lockWord, owner);
              acquired_ = true;
              ownerSeen_ = owner != nullptr ? os::atomicLoad(owner) : 0;
          })
    {
        while (!started_)
            std::this_thread::yield();
    }
    void join() { thread_.join(); }
    bool acquired() const { return acquired_; }
    std::uint32_t ownerSeen() const { return ownerSeen_; }

private:
    std::atomic<bool> started_{false};
    std::atomic<bool> acquired_{false};
    std::atomic<std::uint32_t> ownerSeen_{0};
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
    std::optional<SpinLockVariableGuard> held(std::in_place, &lockWord, &owner);
    Contender contender(&lockWord, &owner);
    EXPECT_FALSE(contender.acquired());
    held.reset();
    contender.join();
    EXPECT_TRUE(contender.acquired());
    EXPECT_NE(contender.ownerSeen(), 0u);
    EXPECT_NE(contender.ownerSeen(), os::currentThreadId());
    EXPECT_EQ(os::atomicLoad(&lockWord), 0u);
}

TEST(SpinLockVariableGuard, WithoutOwnerVariableItExcludesOtherThreads)
{
    std::uint32_t lockWord = 0;
    std::optional<SpinLockVariableGuard> held(std::in_place, &lockWord, nullptr);
    EXPECT_EQ(os::atomicLoad(&lockWord), 1u);
    Contender contender(&lockWord, nullptr);
    EXPECT_FALSE(contender.acquired());
    held.reset();
    contender.join();
    EXPECT_TRUE(contender.acquired());
    EXPECT_EQ(os::atomicLoad(&lockWord), 0u);
}

TEST(ReadWriteLock, AWaitingWriterGoesBeforeALaterReader)
{
    ReadWriteLock lock;
    std::mutex orderMutex;
    std::vector<std::string> order;
    auto record = [&](const char* who) {
        std::lock_guard guard(orderMutex);
        order.emplace_back(who);
    };

    std::optional<ReadWriteLockGuard> firstReader(std::in_place, &lock, ReadWriteLockMode::Read);
    std::thread writer([&] {
        ReadWriteLockGuard guard(&lock, ReadWriteLockMode::Write);
        record("writer");
    });
    while (lock.waitingWriters() == 0)
        std::this_thread::yield();
    std::thread laterReader([&] {
        ReadWriteLockGuard guard(&lock, ReadWriteLockMode::Read);
        record("reader");
    });
    firstReader.reset();
    writer.join();
    laterReader.join();
    EXPECT_EQ(order, (std::vector<std::string>{"writer", "reader"}));
}

TEST(ReadWriteLock, ReadersShareAndTheLastReleaseAdmitsAWriter)
{
    ReadWriteLock lock;
    std::optional<ReadWriteLockGuard> first(std::in_place, &lock, ReadWriteLockMode::Read);
    std::optional<ReadWriteLockGuard> second(std::in_place, &lock, ReadWriteLockMode::Read);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        ReadWriteLockGuard guard(&lock, ReadWriteLockMode::Write);
        written = true;
    });
    while (lock.waitingWriters() == 0)
        std::this_thread::yield();
    first.reset();
    EXPECT_FALSE(written);
    second.reset();
    writer.join();
    EXPECT_TRUE(written);
    // The writer's guard released the lock: a reader gets it at once.
    ReadWriteLockGuard reader(&lock, ReadWriteLockMode::Read);
}

TEST(RecursiveMutex, TheOwnerTakesItAgainAndAnotherThreadWaitsForTheLastUnlock)
{
    RecursiveMutex mutex;
    std::optional<RecursiveMutexGuard> outer(std::in_place, &mutex);
    std::optional<RecursiveMutexGuard> inner(std::in_place, &mutex);
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        RecursiveMutexGuard guard(&mutex);
        acquired = true;
    });
    inner.reset();
    EXPECT_FALSE(acquired) << "the owner still holds it once";
    outer.reset();
    other.join();
    EXPECT_TRUE(acquired);
}
