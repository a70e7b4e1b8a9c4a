/*
 * Takes the exports' lock exclusively and, with no channel open, destroys the registry and then
 * the LogWrap.
 */
#include "adapter/LibraryTearDown.h"

#include "adapter/ChannelRegistry.h"
#include "adapter/ExportLock.h"
#include "adapter/LogWrap.h"

void releaseLibraryIfIdle()
{
    using quor::templates::platform::kWriteMode;
    using quor::templates::platform::ReadWriteLockGuard;

    const ReadWriteLockGuard exclusive(&exportLock(), kWriteMode);
    if (ChannelRegistry::instance().openCount() != 0)
        return;
    ChannelRegistry::destroyInstance();
    // Deleted after the registry, so the services this LogWrap keeps up outlast the channels.
    delete exportLogHolder();
    exportLogHolder() = nullptr;
}
