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

/// An applet file of one process with one gray DMA channel of `width` x `height`, in a
/// directory of its own, removed when the object goes.
class GrayApplet {
public:
    GrayApplet(std::uint32_t width, std::uint32_t height) : width_(width), height_(height)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tvk-bench-XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr, "no directory for the applet");
        directory_ = pattern;
        path_ = (directory_ / "bench.dsg").string();
        std::ofstream file(path_, std::ios::trunc);
        file << "framekit5 applet 1\nname = BenchApplet\n\n[process 0]\ndma = 0\ncamera-ports = 0\n\n[dma 0]\n"
             << "width = " << width << "\nheight = " << height << "\nmax-width = " << width
             << "\nmax-height = " << height << "\nformat = 3\nframe-rate = 0\n";
        check(file.good(), "the applet file cannot be written");
    }
    ~GrayApplet() { std::filesystem::remove_all(directory_); }
    GrayApplet(const GrayApplet&) = delete;
    GrayApplet& operator=(const GrayApplet&) = delete;

    const std::string& path() const { return path_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::size_t pictureBytes() const { return std::size_t{width_} * height_; }

private:
    std::uint32_t width_;
    std::uint32_t height_;
    std::filesystem::path directory_;
    std::string path_;
};

/// Channel 0 of board 0 (`applet`, GigE Vision in the default inventory) opened through the
/// exports with `bufferCount` buffers of the applet's geometry and acquiring with
/// free-run off, so that pictures arrive only when `deliver` asks for them. Board 1 stays
/// without an applet and closed. Stops and releases the channel when it goes, which tears the
/// adapter down.
class AcquiringChannel {
public:
    AcquiringChannel(Adapter& adapter, StandIn& standIn, const GrayApplet& applet, std::uint32_t bufferCount)
        : adapter_(adapter), standIn_(standIn)
    {
        setenv("QUOR_TALVEK_APPLET_0", applet.path().c_str(), 1);
        unsetenv("QUOR_TALVEK_APPLET_1");
        standIn_.fk5sim_setFreeRun(0);
        VideoChannelRecord record{};
        record.recordSize = sizeof record;
        succeed(adapter_.GetVideoChannel(error_, 0, &record), "GetVideoChannel");
        handle_ = record.handle;
        succeed(adapter_.WriteValue(error_, handle_, "BufferCount", std::to_string(bufferCount).c_str()),
            "WriteValue BufferCount");
        tsXAV_CommonParams params{};
        params.width = applet.width();
        params.height = applet.height();
        succeed(adapter_.SetupCommonParams(error_, handle_, &params), "SetupCommonParams");
        succeed(adapter_.StartAcquisition(error_, handle_), "StartAcquisition");
        grabber_ = standIn_.fk5sim_getGrabber(0);
        check(grabber_ != nullptr, "board 0 is not open");
        char frequency[64] = {};
        succeed(adapter_.ReadValue(error_, handle_, "TimestampFrequency", frequency), "ReadValue TimestampFrequency");
        check(std::string(frequency) == "1000000000", "time stamps do not count nanoseconds");
    }
    ~AcquiringChannel()
    {
        adapter_.StopAcquisition(error_, handle_);
        adapter_.ReleaseVideoChannel(error_, handle_);
    }
    AcquiringChannel(const AcquiringChannel&) = delete;
    AcquiringChannel& operator=(const AcquiringChannel&) = delete;

    std::uint64_t handle() const { return handle_; }
    char* error() { return error_; }

    /// Has the stand-in write `count` pictures and call the adapter for each; returns once all
    /// have been handed over.
    void deliver(std::int32_t count)
    {
        check(standIn_.fk5sim_deliverPictures(grabber_, 0, count) == count, "pictures were lost");
    }

private:
    void succeed(std::int32_t result, const char* what) { check(result == 0, std::string(what) + ": " + error_); }

    Adapter& adapter_;
    StandIn& standIn_;
    char error_[256] = {};
    std::uint64_t handle_ = 0;
    FkGrabber* grabber_ = nullptr;
};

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
