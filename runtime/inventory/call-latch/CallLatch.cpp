#include "CallLatch.h"

#include <algorithm>
#include <chrono>

namespace simlatch {

namespace {

// A held call goes on by itself after this, so that a test that fails to release it ends.
constexpr std::chrono::seconds kLongestHold{10};

} // namespace

void CallLatch::holdNext(std::size_t function)
{
    std::lock_guard lock(mutex_);
    latchFunction_ = function;
    held_ = false;
    released_ = false;
    armed_.store(true, std::memory_order_release);
}

void CallLatch::pass(std::size_t function)
{
    if (!armed_.load(std::memory_order_acquire))
        return;
    std::unique_lock lock(mutex_);
    if (latchFunction_ != function || held_)
        return;
    held_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, kLongestHold, [this] { return released_; });
    latchFunction_.reset();
    armed_.store(false, std::memory_order_release);
}

bool CallLatch::awaitHeld(std::int32_t timeoutMs)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), [this] { return held_; });
}

void CallLatch::releaseHeld()
{
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

} // namespace simlatch
