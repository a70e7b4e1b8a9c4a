#pragma once

#include "adapter/AppletProcessLock.h"

#include <memory>
#include <string>

class AcquisitionEngine;
class AppletProcess;
class BoardWrapper;
class CameraConnector;
class DmaPort;
class FeatureContainer;
class FkConfigurator;

/// What the host opens by index and addresses by handle: one DMA port of one applet process of
/// one board. The exports reach ports, processes, boards, engines and features only through
/// these operations; every link is a weak reference that the caller locks for one call.
///
/// Owned by the channel registry through shared references of the concrete type (so the
/// destructor is not virtual). Complete once the board container has assembled it; afterwards
/// only read, so host threads may call it at once.
class VideoChannel {
public:
    virtual std::weak_ptr<DmaPort> getDmaPort() const = 0;
    virtual std::weak_ptr<AppletProcess> getAppletProcess() const = 0;
    virtual std::weak_ptr<BoardWrapper> getBoard() const = 0;
    virtual std::weak_ptr<AcquisitionEngine> getAcquisitionEngine() const = 0;
    virtual std::string getName() const = 0;
    /// True for a working channel, false for a placeholder.
    virtual bool isValid() const = 0;
    virtual std::weak_ptr<FeatureContainer> getFeatures() const = 0;
    /// The lock of the channel's applet process, shared by every channel of that process (see
    /// AppletProcessLock for who takes it and the lock order). Lives as long as the channel.
    virtual AppletProcessLock& processLock() const = 0;

protected:
    VideoChannel() = default;
    ~VideoChannel() = default;
    VideoChannel(const VideoChannel&) = default;
    VideoChannel& operator=(const VideoChannel&) = default;
};

/// A working channel. Owns its acquisition engine, its grabber configurator and its feature
/// container; shares its applet's camera connector with the applet's other channels (the
/// connector goes with the last of them) and its process lock with the process's other
/// channels; borrows the port, process and board, which the board container owns and destroys
/// only after the channels.
class XavVideoChannel final : public VideoChannel {
public:
    /// Every link empty, the name empty, a new empty feature container.
    XavVideoChannel();

    // Used only while the board container assembles the channel.
    void setDmaPort(std::weak_ptr<DmaPort> port) { dmaPort_ = std::move(port); }
    void setAppletProcess(std::weak_ptr<AppletProcess> process) { appletProcess_ = std::move(process); }
    void setBoard(std::weak_ptr<BoardWrapper> board) { board_ = std::move(board); }
    void setAcquisitionEngine(std::shared_ptr<AcquisitionEngine> engine) { engine_ = std::move(engine); }
    void setCameraConnector(std::shared_ptr<CameraConnector> connector) { cameraConnector_ = std::move(connector); }
    void setFkConfigurator(std::shared_ptr<FkConfigurator> configurator) { configurator_ = std::move(configurator); }
    void setName(std::string name) { name_ = std::move(name); }
    void setProcessLock(std::shared_ptr<AppletProcessLock> lock) { processLock_ = std::move(lock); }

    std::weak_ptr<DmaPort> getDmaPort() const override { return dmaPort_; }
    std::weak_ptr<AppletProcess> getAppletProcess() const override { return appletProcess_; }
    std::weak_ptr<BoardWrapper> getBoard() const override { return board_; }
    std::weak_ptr<AcquisitionEngine> getAcquisitionEngine() const override { return engine_; }
    std::string getName() const override { return name_; }
    bool isValid() const override { return true; }
    std::weak_ptr<FeatureContainer> getFeatures() const override { return features_; }
    AppletProcessLock& processLock() const override { return *processLock_; }

private:
    // Destroyed in reverse order: the name, the configurator, the connector share, the links,
    // the engine, the features. The lock goes first; no export holds it once the channel goes.
    std::shared_ptr<FeatureContainer> features_;
    std::shared_ptr<AcquisitionEngine> engine_;
    std::weak_ptr<DmaPort> dmaPort_;
    std::weak_ptr<AppletProcess> appletProcess_;
    std::weak_ptr<BoardWrapper> board_;
    std::shared_ptr<CameraConnector> cameraConnector_;
    std::shared_ptr<FkConfigurator> configurator_;
    std::string name_;
    std::shared_ptr<AppletProcessLock> processLock_;
};

/// The placeholder of a board or applet that failed to open: a name, the failure's text and the
/// board, which may already be gone. Every operation that needs a working channel raises
/// std::runtime_error with the failure's text unchanged.
class FailedVideoChannel final : public VideoChannel {
public:
    FailedVideoChannel() = default;

    // Used only by the board container.
    void setBoard(std::weak_ptr<BoardWrapper> board) { board_ = std::move(board); }
    void setErrorText(std::string text) { errorText_ = std::move(text); }
    void setName(std::string name) { name_ = std::move(name); }

    std::weak_ptr<DmaPort> getDmaPort() const override;
    std::weak_ptr<AppletProcess> getAppletProcess() const override;
    /// The board link as stored; empty or expired for a board that failed.
    std::weak_ptr<BoardWrapper> getBoard() const override { return board_; }
    std::weak_ptr<AcquisitionEngine> getAcquisitionEngine() const override;
    std::string getName() const override { return name_; }
    bool isValid() const override { return false; }
    std::weak_ptr<FeatureContainer> getFeatures() const override;
    /// A placeholder has no process: raises like the operations above.
    AppletProcessLock& processLock() const override;

private:
    [[noreturn]] void fail() const;

    std::weak_ptr<BoardWrapper> board_;
    std::string errorText_;
    std::string name_;
};
