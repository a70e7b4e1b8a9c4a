#include "adapter/ExportLock.h"

quor::templates::platform::BlockingReadWriteLock& exportLock()
{
    // Never destroyed: a host thread may still call an export while the process exits.
    static auto* const lock = new quor::templates::platform::BlockingReadWriteLock;
    return *lock;
}
