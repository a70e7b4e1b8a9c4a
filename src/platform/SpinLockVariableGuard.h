#pragma once

#include <cstdint>

namespace quor::templates::platform {

/// Busy-waiting lock over two plain 32-bit variables that the caller keeps beside the data
/// they protect: the lock word (0 free, 1 held) and, optionally, the owner variable (thread
/// id of the holder, 0 when free). With an owner variable the lock is re-entrant: a nested
/// guard on the holding thread passes at once and releases nothing. Without one, a thread
/// that asks again spins forever. Holders must keep their critical region short.
struct SpinLockVariableGuard {
    SpinLockVariableGuard(std::uint32_t* lockWord, std::uint32_t* ownerVariable);
    virtual ~SpinLockVariableGuard();

    SpinLockVariableGuard(const SpinLockVariableGuard&) = delete;
    SpinLockVariableGuard& operator=(const SpinLockVariableGuard&) = delete;

private:
    std::uint32_t* lockWord_;
    std::uint32_t* ownerVariable_;
    bool acquired_;
};

} // namespace quor::templates::platform
