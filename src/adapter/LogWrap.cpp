/*
 * Ties one use of the process-wide library services to an object's lifetime, and looks the logger
 * up on first demand.
 */
#include "adapter/LogWrap.h"

#include "logging/Logging.h"
#include "platform/LibraryInitController.h"

LogWrap::LogWrap() { LibraryInitController::init(); }

LogWrap::~LogWrap() { LibraryInitController::deinit(); }

quor::tools::logging::Logger* LogWrap::getLogger()
{
    if (logger_ == nullptr)
        logger_ = &quor::tools::logging::Logging::instance()->getLogger("quor.Talvek.Interface");
    return logger_;
}

LogWrap*& exportLogHolder()
{
    // A plain pointer deletes nothing at process exit; whoever clears it must delete the LogWrap
    // first.
    static LogWrap* holder = nullptr;
    return holder;
}
