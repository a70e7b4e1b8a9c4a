#pragma once

#include "EntryPoint.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace fk5 {

/// Failures armed through fk5sim_failNextCalls, per entry point. Thread-safe; a call of an entry
/// point that is not armed costs one atomic load and no lock.
class FaultInjector {
public:
    /// The next `passing` calls pass, then `count` calls fail with `code` (negative: every call;
    /// 0: none, which disarms the entry point).
    void arm(EntryPoint entry, std::int32_t code, std::int32_t passing, std::int32_t count);
    /// The code this call of `entry` fails with, if it is armed; uses up one armed call.
    std::optional<std::int32_t> take(EntryPoint entry);

private:
    struct Armed {
        std::int32_t code;
        std::int32_t passing; // calls that still pass before the first failure
        std::int32_t remaining; // negative: without end
    };

    std::mutex mutex_; // guards armed_, and the writes of isArmed_
    std::array<std::optional<Armed>, kEntryPointCount> armed_;
    std::array<std::atomic<bool>, kEntryPointCount> isArmed_{}; // armed_[entry] holds a value
};

} // namespace fk5
