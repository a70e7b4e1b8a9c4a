#include "adapter/LibraryTearDown.h"

#include "adapter/ChannelRegistry.h"
#include "adapter/ExportLock.h"
#include "adapter/LogWrap.h"

void releaseLibraryIfIdle()
{
    using quor::templates::platform::ExclusiveLockHold;
    using quor::templates::platform::SharedLockHold;

    // Counted first under a shared hold, so that a release that leaves handles open waits for no
    // export of another thread, however long that export takes.
    {
        const SharedLockHold shared(exportLock());
        if (ChannelRegistry::instance().openCount() != 0)
            return;
    }
    // Counted again: another thread may have opened a handle, or torn down, in between.
    const ExclusiveLockHold exclusive(exportLock());
    if (ChannelRegistry::instance().openCount() != 0)
        return;
    ChannelRegistry::destroyInstance();
    delete exportLogHolder();
    exportLogHolder() = nullptr;
}
