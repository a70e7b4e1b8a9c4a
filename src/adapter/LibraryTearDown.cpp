#include "adapter/LibraryTearDown.h"

#include "adapter/ChannelRegistry.h"
#include "adapter/ExportLock.h"
#include "adapter/LogWrap.h"

void releaseLibraryIfIdle()
{
    using quor::templates::platform::ReadWriteLockGuard;
    using quor::templates::platform::ReadWriteLockMode;
    const ReadWriteLockGuard exclusive(&exportLock(), ReadWriteLockMode::Write);
    if (ChannelRegistry::instance().openCount() != 0)
        return;
    ChannelRegistry::destroyInstance();
    delete exportLogHolder();
    exportLogHolder() = nullptr;
}
