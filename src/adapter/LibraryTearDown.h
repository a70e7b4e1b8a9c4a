#pragma once

#include "adapter/ExportLock.h"
#include "platform/ThreadSafety.h"

/// The closing step of ReleaseVideoChannel: when no handle is open any more, tears down the
/// channel registry with everything under it, then the export log holder's LogWrap. Holds the
/// exports' lock exclusively and counts the open handles under it, so a GetVideoChannel that
/// ran meanwhile on another thread keeps its channel. Must be called without that lock.
void releaseLibraryIfIdle() EXCLUDES(exportLock());
