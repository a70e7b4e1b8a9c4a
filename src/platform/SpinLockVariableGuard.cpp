/*
 * The constructor spins until it swaps the lock word from 0 to 1; the destructor undoes only what
 * its own constructor took.
 */
#include "platform/SpinLockVariableGuard.h"

#include "platform/os.h"

namespace quor::templates::platform {

SpinLockVariableGuard::SpinLockVariableGuard(std::uint32_t* lockWord, std::uint32_t* ownerVariable)
    : lockWord_(lockWord), ownerVariable_(ownerVariable), acquired_(false)
{
    std::uint32_t self = 0;
    if (ownerVariable_ != nullptr) {
        self = os::currentThreadId();
        // A match cannot go stale, as only this thread stores its own id.
        if (os::atomicLoad(ownerVariable_) == self)
            return;
    }
    while (os::interlockedCompareExchange(lockWord_, 1, 0) != 0)
        os::cpuPause();
    if (ownerVariable_ != nullptr)
        os::atomicStore(ownerVariable_, self);
    acquired_ = true;
}

SpinLockVariableGuard::~SpinLockVariableGuard()
{
    if (!acquired_)
        return;
    // Cleared before the word is freed: afterwards, the zero could wipe the next holder's id.
    if (ownerVariable_ != nullptr)
        os::atomicStore(ownerVariable_, 0);
    os::interlockedExchange(lockWord_, 0);
}

} // namespace quor::templates::platform
