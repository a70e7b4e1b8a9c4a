#pragma once
// A host as the integration tests play it: the adapter library loaded from the runtime tree at
// run time, reached only through its fifteen exports; the framekit5 stand-in's controls from
// the same framekit5 that the adapter loads.

#include "adapter/Exports.h"
#include "framekit5/fk5sim.h"
#include "support/Environment.h"
#include "support/RuntimeLibrary.h"
#include "support/TestOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace integration_test {

using test_support::adapterPath;
using test_support::librarySymbol;
using test_support::loadedLibrary;
using test_support::runtimePath;

#define QT_HOST_EXPORT(name) decltype(&::name) name = librarySymbol<decltype(::name)>(*library_, #name)

/// The adapter, loaded once and kept loaded, with its fifteen exports. Releases the handles
/// noted with `keep` when it goes, as a host does before it ends.
class Adapter {
public:
    Adapter() = default;
    ~Adapter()
    {
        char error[256];
        for (const std::uint64_t handle : kept_)
            ReleaseVideoChannel(error, handle);
    }
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    void keep(std::uint64_t handle) { kept_.push_back(handle); }

private:
    std::unique_ptr<SharedLibrary> library_ = loadedLibrary(adapterPath());

public:
    QT_HOST_EXPORT(GetVideoChannel);
    QT_HOST_EXPORT(SetupCommonParams);
    QT_HOST_EXPORT(ReleaseVideoChannel);
    QT_HOST_EXPORT(GetImage);
    QT_HOST_EXPORT(WaitForIntegration);
    QT_HOST_EXPORT(GetImageAttributes);
    QT_HOST_EXPORT(StartAcquisition);
    QT_HOST_EXPORT(StopAcquisition);
    QT_HOST_EXPORT(ExecuteCommand);
    QT_HOST_EXPORT(ReadValue);
    QT_HOST_EXPORT(WriteValue);
    QT_HOST_EXPORT(GetFeatureName);
    QT_HOST_EXPORT(GetFeatureType);
    QT_HOST_EXPORT(GetFeatureAttr);
    QT_HOST_EXPORT(GetValidEnum);

private:
    std::vector<std::uint64_t> kept_;
};

#undef QT_HOST_EXPORT

/// What framekit5 holds for a host after a tear-down: open grabbers, memory heads not freed,
/// buffers not deleted, and initialisations of the library not ended by a free.
struct FramekitLeftovers {
    std::int64_t grabbers = 0;
    std::int64_t memoryHeads = 0;
    std::int64_t buffers = 0;
    std::int64_t libraries = 0;
    bool operator==(const FramekitLeftovers&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const FramekitLeftovers& left)
{
    return out << left.grabbers << " grabbers, " << left.memoryHeads << " memory heads, " << left.buffers
               << " buffers, " << left.libraries << " libraries";
}

/// The framekit5 stand-in's controls that need no grabber handle.
class StandIn {
public:
    /// What framekit5 holds now.
    FramekitLeftovers leftovers()
    {
        return {counter(Fk5simCounterOpenGrabbers), counter(Fk5simCounterOpenMemoryHeads),
            counter(Fk5simCounterRegisteredBuffers),
            counter(Fk5simCounterLibraryInits) - counter(Fk5simCounterLibraryFrees)};
    }
    void setFreeRun(bool enabled) { setFreeRun_(enabled ? 1 : 0); }
    /// A counter summed over every grabber and DMA channel.
    std::int64_t counter(std::int32_t which) { return getCounter_(which, nullptr, 0); }
    /// A counter of one DMA channel of an open grabber.
    std::int64_t counter(std::int32_t which, FkGrabber* grabber, std::uint32_t dma)
    {
        return getCounter_(which, grabber, dma);
    }
    /// The open grabber of a board, which the exports never show, for deterministic delivery.
    FkGrabber* grabber(std::int32_t boardIndex) { return getGrabber_(boardIndex); }
    std::int32_t deliver(FkGrabber* grabber, std::uint32_t dma, std::int32_t count)
    {
        return deliverPictures_(grabber, dma, count);
    }

private:
    std::unique_ptr<SharedLibrary> library_ = loadedLibrary(runtimePath(
#if defined(_WIN32)
        "bin/framekit5.dll"
#else
        "bin/libframekit5.so"
#endif
        ));
    decltype(&fk5sim_setFreeRun) setFreeRun_
        = librarySymbol<decltype(fk5sim_setFreeRun)>(*library_, "fk5sim_setFreeRun");
    decltype(&fk5sim_getCounter) getCounter_
        = librarySymbol<decltype(fk5sim_getCounter)>(*library_, "fk5sim_getCounter");
    decltype(&fk5sim_getGrabber) getGrabber_
        = librarySymbol<decltype(fk5sim_getGrabber)>(*library_, "fk5sim_getGrabber");
    decltype(&fk5sim_deliverPictures) deliverPictures_
        = librarySymbol<decltype(fk5sim_deliverPictures)>(*library_, "fk5sim_deliverPictures");
};

/// Board 0 (GigE Vision) with an applet of one process whose two gray DMA channels deliver
/// `framesPerSecond` pictures a second in free-run; board 1 without an applet variable, so that
/// position 2 is an applet placeholder. Set for the object's lifetime.
class Rig {
public:
    explicit Rig(int framesPerSecond = 200)
        : appletPath_(test_support::testFilePath("applet", ".dsg").string()),
          applet0_("QUOR_TALVEK_APPLET_0", writeApplet(appletPath_, framesPerSecond)),
          applet1_("QUOR_TALVEK_APPLET_1", std::nullopt)
    {
    }

private:
    static std::string writeApplet(const std::string& path, int framesPerSecond)
    {
        std::ofstream file(path, std::ios::trunc);
        file << "framekit5 applet 1\nname = HostApplet\n\n[process 0]\ndma = 0 1\ncamera-ports = 0 1\n";
        for (int dma = 0; dma < 2; ++dma)
            file << "\n[dma " << dma << "]\nwidth = 64\nheight = 48\nformat = 3\nframe-rate = " << framesPerSecond
                 << "\n";
        return path;
    }

    std::string appletPath_;
    test_support::ScopedEnvironment applet0_;
    test_support::ScopedEnvironment applet1_;
};

/// A host's error buffer.
struct ErrorText {
    char text[256] = "untouched";
    char* get() { return text; }
    std::string str() const { return text; }
};

/// A record as a host prepares it: every byte a marker, then the record size.
inline VideoChannelRecord hostRecord(std::int32_t recordSize = 684)
{
    VideoChannelRecord record;
    std::memset(&record, 0xAB, sizeof record);
    record.recordSize = recordSize;
    return record;
}

/// The picture number that the stand-in's pattern carries in the first eight bytes.
inline std::uint64_t pictureNumber(const std::vector<unsigned char>& image)
{
    std::uint64_t number = 0;
    std::memcpy(&number, image.data(), sizeof number);
    return number;
}

} // namespace integration_test
