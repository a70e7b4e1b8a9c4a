#pragma once

#include "platform/BlockingReadWriteLock.h"
#include "platform/ThreadSafety.h"

/// The exports' process-wide lock. Every export holds it shared from its channel lookup to its
/// exit trace; building the channels and the log holder, and the tear-down after the last
/// release, hold it exclusively, so no host thread is inside an export while what it uses is
/// made or destroyed. A shared hold costs one atomic step in and one out and makes no channel
/// wait for another; an export may hold it for as long as a camera library keeps it. A waiting
/// writer goes before new readers, which block meanwhile: host threads that loop over the image
/// exports cannot starve a tear-down. Outermost in the lock order (AppletProcessLock.h).
quor::templates::platform::BlockingReadWriteLock& exportLock();
