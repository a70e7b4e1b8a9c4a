#include "framekit/AppletWrapper.h"

#include "features/XAVException.h"
#include "framekit/AppletProcess.h"
#include "framekit/FramekitBinding.h"
#include "framekit/FramekitError.h"
#include "framekit/InvalidApplet.h"

#include <new>
#include <string>

AppletWrapper::AppletWrapper(FkGrabber* fkHandle) : fkHandle_(fkHandle)
{
    try {
        const std::int32_t processCount = getProcessCount();
        for (std::int32_t processIndex = 0; processIndex < processCount; ++processIndex) {
            // A process that cannot be built is left out; its siblings still work. A wrong
            // applet and memory exhaustion are no reason to leave one out: they end the applet.
            try {
                std::shared_ptr<AppletProcess> process = createProcess(static_cast<std::uint32_t>(processIndex));
                process->createDmaPorts();
                processes_.push_back(std::move(process));
            } catch (const InvalidApplet&) {
                throw;
            } catch (const std::bad_alloc&) {
                throw;
            } catch (...) {
            }
        }
    } catch (...) {
        // No destructor runs for a failed construction, and an open board cannot be opened
        // again: the ports built so far go, then the handle.
        processes_.clear();
        fk::Fk_FreeGrabber(fkHandle_);
        throw;
    }
}

AppletWrapper::~AppletWrapper()
{
    // Every DMA port stops and unregisters its buffers while the handle is still valid.
    processes_.clear();
    fk::Fk_FreeGrabber(fkHandle_);
}

std::int32_t AppletWrapper::getProcessCount() const
{
    std::int32_t count = -1;
    const std::int32_t result = fk::Fk_getParameterWithType(fkHandle_, FkParamProcessCount, &count, 0, FkTypeInt32);
    if (result == FkErrorParameterNotAvailable)
        return 1;
    if (result == 0 && count != -1)
        return count;
    raiseFramekitError(result);
}

std::shared_ptr<AppletProcess> AppletWrapper::createProcess(std::uint32_t processIndex) const
{
    return AppletProcess::create(processIndex, fkHandle_);
}
