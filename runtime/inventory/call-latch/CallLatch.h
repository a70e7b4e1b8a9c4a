#pragma once
// The latch that holds one call of a stand-in inside the library, so that a test can act while
// the call is under way: what a race needs opened deterministically.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace simlatch {

/// Thread-safe. Functions are named by their position in the library's own list.
class CallLatch {
public:
    /// Arms the latch for the next call of `function`, in place of any armed before.
    void holdNext(std::size_t function);
    /// Called as a call of `function` begins: waits there while the latch holds it, until
    /// `releaseHeld` or, so that a failing test cannot hang, ten seconds. Costs one atomic load
    /// while the latch is not armed.
    void pass(std::size_t function);
    /// True once a call is held, false when none came within `timeoutMs`.
    bool awaitHeld(std::int32_t timeoutMs);
    /// Lets the held call go on (or the next one, if none is held yet) and disarms the latch.
    void releaseHeld();

private:
    std::atomic<bool> armed_{false}; // latchFunction_ is set: the fast path's only read
    std::mutex mutex_; // guards the fields below
    std::condition_variable changed_;
    std::optional<std::size_t> latchFunction_;
    bool held_ = false;
    bool released_ = false;
};

} // namespace simlatch
