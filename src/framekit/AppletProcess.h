#pragma once

#include "features/FeatureContainer.h"
#include "framekit5/framekit5.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DmaPort;
class SharedLibrary;

/// One process of an applet: owns its DMA ports, one per DMA channel that could be set up, in
/// DMA-position order, and acts on all of them at once. Borrows the applet's frame-grabber
/// handle, which outlives it while the applet holds it. The port list never changes once
/// createDmaPorts has run. Not thread-safe: host threads use it one at a time; framekit5's
/// callback thread enters only the DMA ports.
class AppletProcess {
public:
    static std::shared_ptr<AppletProcess> create(std::uint32_t processIndex, FkGrabber* fkHandle);
    /// Destroys the DMA ports (each stops its DMA and frees its buffers) first.
    virtual ~AppletProcess();
    AppletProcess(const AppletProcess&) = delete;
    AppletProcess& operator=(const AppletProcess&) = delete;

    std::uint32_t getIndex() const { return processIndex_; }
    void setIndex(std::uint32_t processIndex) { processIndex_ = processIndex; }
    FkGrabber* getFrameGrabber() const { return fkHandle_; }
    void setFrameGrabber(FkGrabber* fkHandle) { fkHandle_ = fkHandle; }
    std::weak_ptr<FeatureContainer> getFeatures() const { return features_; }

    /// Creates a port for each DMA position; a port whose id or creation fails is left out, so
    /// later ports move up. Fails when the DMA count cannot be read, and on memory exhaustion.
    /// Called once.
    void createDmaPorts();
    /// A new port for DMA channel `dmaId` on this process's handle.
    virtual std::shared_ptr<DmaPort> createDmaPort(std::uint32_t dmaId);

    /// framekit5's number of DMA channels; for process 0 of an applet that does not offer it,
    /// the applet DLL's answer. std::runtime_error "Cannot get the number of dma ports",
    /// XAVException "Applet dll can not be loaded.", or InvalidApplet when the DLL's answer
    /// cannot be right.
    std::uint32_t getDmaPortCount() const;
    /// The DMA id at DMA position `position`; the position itself when framekit5 does not say.
    std::uint32_t getDmaId(std::uint32_t position) const;
    /// The port at `position` of the list of ports that were created; empty outside it.
    std::weak_ptr<DmaPort> getDmaPortAt(std::int32_t position) const;
    std::int32_t getCameraPortCount() const;
    /// The camera index of the camera port at `position`.
    std::int32_t getCameraIndex(std::uint32_t position) const;

    /// Start, stop or reallocate every port in list order; the first port that fails ends the
    /// loop with its exception, and ports already done stay so. Starting a process without
    /// ports raises std::runtime_error "No dma created!"; stopping one does nothing.
    virtual void startAcquisition();
    virtual void stopAcquisition();
    void reallocateBuffers();

protected:
    AppletProcess();

private:
    /// Result code: 0 with `count` set, a negative answer of the applet DLL, or -2001 when the
    /// DLL has no "Info". InvalidApplet when the answer cannot be right.
    std::int32_t getDmaCountFromAppletDll(std::int32_t& count) const;
    /// InvalidApplet, naming the DLL and the count, when the DLL's count exceeds what any board
    /// has or takes positions that framekit5 refuses for this process.
    void refuseImpossibleDmaCount(const std::string& dllPath, std::int32_t count) const;
    /// The applet's DLL, loaded until the last reference goes; null when it does not load.
    std::shared_ptr<SharedLibrary> openAppletDll() const;

    std::uint32_t processIndex_ = 0;
    FkGrabber* fkHandle_ = nullptr;
    std::vector<std::shared_ptr<DmaPort>> dmaPorts_;
    // Empty: channels merge it as the first contributor to their features.
    std::shared_ptr<FeatureContainer> features_;
};
