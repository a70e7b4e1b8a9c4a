#pragma once

#include "platform/ReadWriteLock.h"
#include "platform/ThreadSafety.h"

/// The exports' process-wide lock. Every export holds it shared from its channel lookup to its
/// exit trace; building the channels and the log holder, and the tear-down after the last
/// release, hold it exclusively, so no host thread is inside an export while what it uses is
/// made or destroyed. A waiting writer goes before new readers: host threads that loop over the
/// image exports cannot starve a tear-down. Outermost in the lock order (AppletProcessLock.h).
quor::templates::platform::ReadWriteLock& exportLock();
