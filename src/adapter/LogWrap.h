#pragma once

#include "adapter/ExportLock.h"
#include "platform/ThreadSafety.h"

namespace quor::tools::logging {
class Logger;
}

/// The exports' logger, "quor.Talvek.Interface". Each LogWrap is one use of the library's
/// process-wide services, so the logging facade lives as long as a LogWrap does. At most one
/// exists: the export log holder's. Not thread-safe; the exports guard it with their lock.
class LogWrap {
public:
    LogWrap();
    ~LogWrap();
    LogWrap(const LogWrap&) = delete;
    LogWrap& operator=(const LogWrap&) = delete;

    /// The logger, fetched on the first call and kept.
    quor::tools::logging::Logger* getLogger();

private:
    quor::tools::logging::Logger* logger_ = nullptr;
};

/// The export log holder: the current LogWrap, null before the first GetVideoChannel and after
/// a tear-down. Read under the exports' lock, written only while it is held exclusively.
LogWrap*& exportLogHolder() REQUIRES_SHARED(exportLock());
