#pragma once

#include "framekit5/framekit5.h"

#include <cstdint>
#include <memory>
#include <vector>

class AppletProcess;

/// One frame grabber opened with an applet: owns the frame-grabber handle and the applet's
/// processes, which own their DMA ports. The lists never change after construction.
/// Not thread-safe: host threads use it one at a time; framekit5's callback thread never
/// enters it.
class AppletWrapper {
public:
    /// Takes over `fkHandle` (not null) and builds every process that can be built; a process
    /// that fails is left out. When the number of processes cannot be read the handle is freed
    /// and XAVException "fk error code: <result>" raised; InvalidApplet and std::bad_alloc from
    /// a process free the handle too and pass.
    explicit AppletWrapper(FkGrabber* fkHandle);
    /// Destroys the processes (and with them every DMA port) before it frees the handle.
    virtual ~AppletWrapper();
    AppletWrapper(const AppletWrapper&) = delete;
    AppletWrapper& operator=(const AppletWrapper&) = delete;

    FkGrabber* getFrameGrabber() const { return fkHandle_; }
    /// The processes that were built, in process-index order.
    const std::vector<std::shared_ptr<AppletProcess>>& getProcesses() const { return processes_; }

    /// framekit5's number of processes; 1 when the applet does not offer it.
    std::int32_t getProcessCount() const;
    /// A new process of this applet, without its DMA ports yet.
    std::shared_ptr<AppletProcess> createProcess(std::uint32_t processIndex) const;

private:
    std::vector<std::shared_ptr<AppletProcess>> processes_;
    FkGrabber* fkHandle_;
};
