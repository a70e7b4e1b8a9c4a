#pragma once
// A host as the end-to-end benchmarks play it: the adapter loaded from the build's runtime tree
// and reached only through its exports, and the framekit5 stand-in that the adapter loads, for
// deterministic delivery and for a bare DMA channel of its own. Linux only.

#include "adapter/Exports.h"
#include "framekit5/fk5sim.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench_host {

inline constexpr std::uint32_t kAcqReady = 0;
inline constexpr std::uint32_t kAcqPending = 0x1000;

/// A library of the runtime tree, loaded once and never unloaded (as the adapter keeps its own).
inline void* runtimeLibrary(const char* relative)
{
    const std::string path = std::string(QT_BENCH_RUNTIME_DIR) + "/" + relative;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw std::runtime_error(path + " does not load: " + dlerror());
    return handle;
}

template <typename Function> Function* symbol(void* library, const char* name)
{
    void* address = dlsym(library, name);
    if (address == nullptr)
        throw std::runtime_error(std::string("missing symbol ") + name);
    return reinterpret_cast<Function*>(address);
}

#define QT_BENCH_SYMBOL(library, name) decltype(&::name) name = symbol<decltype(::name)>(library, #name)

/// The exports a grabbing host calls.
struct Adapter {
    void* library = runtimeLibrary("lib/libQuorTalvekAdapter.so");
    QT_BENCH_SYMBOL(library, GetVideoChannel);
    QT_BENCH_SYMBOL(library, SetupCommonParams);
    QT_BENCH_SYMBOL(library, ReleaseVideoChannel);
    QT_BENCH_SYMBOL(library, GetImage);
    QT_BENCH_SYMBOL(library, WaitForIntegration);
    QT_BENCH_SYMBOL(library, GetImageAttributes);
    QT_BENCH_SYMBOL(library, StartAcquisition);
    QT_BENCH_SYMBOL(library, StopAcquisition);
    QT_BENCH_SYMBOL(library, WriteValue);
    QT_BENCH_SYMBOL(library, ReadValue);
};

/// The framekit5 stand-in: the same library instance as the adapter's, since both load it by
/// the same path.
struct StandIn {
    void* library = runtimeLibrary("bin/libframekit5.so");
    QT_BENCH_SYMBOL(library, fk5sim_setFreeRun);
    QT_BENCH_SYMBOL(library, fk5sim_getGrabber);
    QT_BENCH_SYMBOL(library, fk5sim_deliverPictures);
    QT_BENCH_SYMBOL(library, Fk_InitEx);
    QT_BENCH_SYMBOL(library, Fk_FreeGrabber);
    QT_BENCH_SYMBOL(library, Fk_AllocMemHead);
    QT_BENCH_SYMBOL(library, Fk_FreeMemHead);
    QT_BENCH_SYMBOL(library, Fk_AddMem);
    QT_BENCH_SYMBOL(library, Fk_getParameter);
    QT_BENCH_SYMBOL(library, Fk_registerApcHandler);
    QT_BENCH_SYMBOL(library, Fk_AcquireEx);
    QT_BENCH_SYMBOL(library, Fk_stopAcquireEx);
    QT_BENCH_SYMBOL(library, Fk_setStatusEx);
};

#undef QT_BENCH_SYMBOL

inline void check(bool done, const std::string& what)
{
    if (!done)
        throw std::runtime_error(what);
}

/// An applet file of one process with `dmaCount` gray DMA channels of `width` x `height`, in a
/// directory of its own, removed when the object goes.
class GrayApplet {
public:
    GrayApplet(std::uint32_t width, std::uint32_t height, std::uint32_t dmaCount = 1)
        : width_(width), height_(height), dmaCount_(dmaCount)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tvk-bench-XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr, "no directory for the applet");
        directory_ = pattern;
        path_ = (directory_ / "bench.dsg").string();
        std::ofstream file(path_, std::ios::trunc);
        file << "framekit5 applet 1\nname = BenchApplet\n\n[process 0]\ndma =";
        for (std::uint32_t dma = 0; dma < dmaCount; ++dma)
            file << " " << dma;
        file << "\ncamera-ports = 0\n";
        for (std::uint32_t dma = 0; dma < dmaCount; ++dma)
            file << "\n[dma " << dma << "]\nwidth = " << width << "\nheight = " << height << "\nmax-width = " << width
                 << "\nmax-height = " << height << "\nformat = 3\nframe-rate = 0\n";
        check(file.good(), "the applet file cannot be written");
    }
    ~GrayApplet() { std::filesystem::remove_all(directory_); }
    GrayApplet(const GrayApplet&) = delete;
    GrayApplet& operator=(const GrayApplet&) = delete;

    const std::string& path() const { return path_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t dmaCount() const { return dmaCount_; }
    std::size_t pictureBytes() const { return std::size_t{width_} * height_; }

private:
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t dmaCount_;
    std::filesystem::path directory_;
    std::string path_;
};

/// One channel opened through the exports, with its own error buffer, so that each host thread
/// can take pictures from its own channel.
class HostChannel {
public:
    HostChannel(std::uint64_t handle, FkGrabber* grabber, std::uint32_t dma)
        : handle_(handle), grabber_(grabber), dma_(dma)
    {
    }

    std::uint64_t handle() const { return handle_; }
    char* error() { return error_; }

    /// Has the stand-in write `count` pictures and call the adapter for each; returns once all
    /// have been handed over.
    void deliver(StandIn& standIn, std::int32_t count)
    {
        check(standIn.fk5sim_deliverPictures(grabber_, dma_, count) == count, "pictures were lost");
    }

private:
    std::uint64_t handle_;
    FkGrabber* grabber_;
    std::uint32_t dma_;
    char error_[256] = {};
};

/// Every DMA channel of the applets of boards 0 and 1 (GigE Vision and GenICam in the default
/// inventory; `applets` names one per board, and a board after the list stays without an applet
/// and closed), opened through the exports in position order with `bufferCount` buffers of their
/// applet's geometry and acquiring with free-run off, so that pictures arrive only when a
/// channel's `deliver` asks for them. Stops and releases every channel when it goes, which tears
/// the adapter down.
class AcquiringChannels {
public:
    AcquiringChannels(
        Adapter& adapter, StandIn& standIn, const std::vector<const GrayApplet*>& applets, std::uint32_t bufferCount)
        : adapter_(adapter)
    {
        check(!applets.empty() && applets.size() <= kBoards, "one or two boards");
        for (std::size_t board = 0; board < kBoards; ++board) {
            const std::string variable = "QUOR_TALVEK_APPLET_" + std::to_string(board);
            if (board < applets.size())
                setenv(variable.c_str(), applets[board]->path().c_str(), 1);
            else
                unsetenv(variable.c_str());
        }
        standIn.fk5sim_setFreeRun(0);
        std::uint32_t position = 0;
        for (std::size_t board = 0; board < applets.size(); ++board) {
            const GrayApplet& applet = *applets[board];
            for (std::uint32_t dma = 0; dma < applet.dmaCount(); ++dma, ++position) {
                VideoChannelRecord record{};
                record.recordSize = sizeof record;
                succeed(adapter_.GetVideoChannel(error_, position, &record), "GetVideoChannel");
                FkGrabber* grabber = standIn.fk5sim_getGrabber(static_cast<std::int32_t>(board));
                check(grabber != nullptr, "board " + std::to_string(board) + " is not open");
                channels_.emplace_back(record.handle, grabber, dma);
                succeed(adapter_.WriteValue(error_, record.handle, "BufferCount", std::to_string(bufferCount).c_str()),
                    "WriteValue BufferCount");
                tsXAV_CommonParams params{};
                params.width = applet.width();
                params.height = applet.height();
                succeed(adapter_.SetupCommonParams(error_, record.handle, &params), "SetupCommonParams");
            }
            // One start acts on every DMA channel of the applet's process.
            processChannels_.push_back(channels_.back().handle());
            succeed(adapter_.StartAcquisition(error_, processChannels_.back()), "StartAcquisition");
        }
        char frequency[64] = {};
        succeed(adapter_.ReadValue(error_, channels_.front().handle(), "TimestampFrequency", frequency),
            "ReadValue TimestampFrequency");
        check(std::string(frequency) == "1000000000", "time stamps do not count nanoseconds");
    }
    ~AcquiringChannels()
    {
        for (const std::uint64_t handle : processChannels_)
            adapter_.StopAcquisition(error_, handle);
        for (HostChannel& channel : channels_)
            adapter_.ReleaseVideoChannel(error_, channel.handle());
    }
    AcquiringChannels(const AcquiringChannels&) = delete;
    AcquiringChannels& operator=(const AcquiringChannels&) = delete;

    std::size_t size() const { return channels_.size(); }
    HostChannel& operator[](std::size_t position) { return channels_[position]; }

private:
    static constexpr std::size_t kBoards = 2;

    void succeed(std::int32_t result, const char* what) { check(result == 0, std::string(what) + ": " + error_); }

    Adapter& adapter_;
    char error_[256] = {};
    std::vector<HostChannel> channels_;
    // One channel of each applet process, through which it was started.
    std::vector<std::uint64_t> processChannels_;
};

/// Channel 0 of board 0 (`applet`, of one DMA channel) as AcquiringChannels opens it, board 1
/// without an applet.
class AcquiringChannel {
public:
    AcquiringChannel(Adapter& adapter, StandIn& standIn, const GrayApplet& applet, std::uint32_t bufferCount)
        : standIn_(standIn), channels_(adapter, standIn, {&applet}, bufferCount)
    {
    }

    HostChannel& channel() { return channels_[0]; }
    std::uint64_t handle() { return channels_[0].handle(); }
    void deliver(std::int32_t count) { channels_[0].deliver(standIn_, count); }

private:
    StandIn& standIn_;
    AcquiringChannels channels_;
};

// The text is made only on failure: an allocation here would be counted as the adapter's.
inline void expectAcq(std::uint32_t acq, const char* call, const char* error)
{
    if (acq != kAcqReady)
        throw std::runtime_error(std::string(call) + " reports acqResult " + std::to_string(acq) + ": " + error);
}

/// A host's grab of `count` pictures that are ready, as a host takes them: WaitForIntegration,
/// GetImageAttributes, GetImage (the copy and the buffer's return).
inline void grabReadyPictures(
    Adapter& adapter, HostChannel& channel, std::vector<unsigned char>& destination, std::uint32_t count)
{
    const std::uint64_t handle = channel.handle();
    char* const error = channel.error();
    for (std::uint32_t picture = 0; picture < count; ++picture) {
        std::uint32_t acq = kAcqPending;
        adapter.WaitForIntegration(error, handle, &acq);
        expectAcq(acq, "WaitForIntegration", error);
        tsXAV_ImageAttributes attributes{};
        attributes.recordSize = sizeof attributes;
        adapter.GetImageAttributes(error, handle, &attributes, &acq);
        expectAcq(acq, "GetImageAttributes", error);
        adapter.GetImage(error, handle, destination.data(), &acq);
        expectAcq(acq, "GetImage", error);
    }
}

/// The stand-in alone: board 1 opened directly through framekit5 with a ring like the adapter's
/// and a callback that does nothing, so that delivering into it costs what the stand-in itself
/// spends per picture (writing it, its thread hand-over, its bookkeeping). Buffers go back to
/// the DMA with `unblockAll`.
class BareDmaChannel {
public:
    BareDmaChannel(StandIn& standIn, const GrayApplet& applet, std::uint32_t bufferCount)
        : standIn_(standIn), pictureBytes_(applet.pictureBytes()), buffers_(bufferCount)
    {
        grabber_ = standIn_.Fk_InitEx(applet.path().c_str(), 1, 0);
        check(grabber_ != nullptr, "board 1 does not open");
        head_ = standIn_.Fk_AllocMemHead(grabber_, pictureBytes_ * bufferCount, bufferCount);
        check(head_ != nullptr, "no memory head on board 1");
        for (std::uint32_t index = 0; index < bufferCount; ++index) {
            buffers_[index].assign(pictureBytes_, 0);
            check(standIn_.Fk_AddMem(grabber_, buffers_[index].data(), pictureBytes_, index, head_) >= 0,
                "board 1 refuses a buffer");
        }
        const FkApcControl control{0, 0, &ignorePicture, nullptr, FkApcTimeoutInfinite, FkApcFlagsDefault};
        check(standIn_.Fk_registerApcHandler(grabber_, 0, &control, 0) == 0, "no callback on board 1");
        check(standIn_.Fk_AcquireEx(grabber_, 0, FkInfinite, FkAcquireBlocking, head_) == 0, "board 1 does not start");
    }
    ~BareDmaChannel()
    {
        standIn_.Fk_stopAcquireEx(grabber_, 0, head_, 0);
        standIn_.Fk_registerApcHandler(grabber_, 0, nullptr, 0);
        standIn_.Fk_FreeMemHead(grabber_, head_);
        standIn_.Fk_FreeGrabber(grabber_);
    }
    BareDmaChannel(const BareDmaChannel&) = delete;
    BareDmaChannel& operator=(const BareDmaChannel&) = delete;

    void deliver(std::int32_t count)
    {
        check(standIn_.fk5sim_deliverPictures(grabber_, 0, count) == count, "pictures were lost on board 1");
    }

    /// One read of a geometry parameter, as the adapter makes them for every image: what one
    /// call into the stand-in costs.
    std::uint32_t readWidth()
    {
        std::uint32_t width = 0;
        standIn_.Fk_getParameter(grabber_, FK_WIDTH, &width, 0);
        return width;
    }

    /// Gives every filled buffer of the ring back to the DMA (the stand-in refuses the others).
    void unblockAll()
    {
        for (std::size_t index = 0; index < buffers_.size(); ++index)
            standIn_.Fk_setStatusEx(grabber_, FkCmdUnblock, static_cast<std::int64_t>(index) + 1, 0, head_);
    }

private:
    static std::int32_t ignorePicture(std::int64_t, void*) { return 0; }

    StandIn& standIn_;
    std::size_t pictureBytes_;
    std::vector<std::vector<unsigned char>> buffers_;
    FkGrabber* grabber_ = nullptr;
    FkMemHead* head_ = nullptr;
};

} // namespace bench_host
