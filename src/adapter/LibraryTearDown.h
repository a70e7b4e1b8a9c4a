#pragma once

#include "adapter/ExportLock.h"
#include "platform/ThreadSafety.h"

/// The closing step of ReleaseVideoChannel: when no handle is open any more, tears down the
/// channel registry with everything under it, then the export log holder's LogWrap. Counts the
/// open handles under the exports' lock held shared, and only when none is left takes it
/// exclusively and counts again, so a GetVideoChannel that ran meanwhile on another thread keeps
/// its channel, and a release that leaves a handle open waits for no other export. Must be
/// called without that lock.
void releaseLibraryIfIdle() EXCLUDES(exportLock());
