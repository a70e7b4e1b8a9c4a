#pragma once

#include "AppletFile.h"
#include "DmaChannel.h"
#include "Inventory.h"
#include "MemoryHead.h"
#include "framekit5/framekit5.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace fk5 {

/// The last failure kept for a handle.
struct LastError {
    std::int32_t code = 0;
    std::string text = "no error";
};

/// One board opened with an applet: the applet's processes, its DMA channels with their
/// parameters, and the memory heads registered with it.
///
/// Thread-safe as each member says. What the applet describes never changes, nor does the set of
/// DMA channels; each channel guards itself (DmaChannel::mutex). mutex() guards the memory heads,
/// the last error and `closing`; where both are taken, the grabber's mutex comes first, and a
/// thread takes the mutexes of two channels only while it holds the grabber's. The object owns
/// its DMA channels, whose callback threads must have been joined before it is destroyed.
class Grabber {
public:
    Grabber(BoardEntry board, AppletFile applet, std::uint64_t timestampFrequency, const AcquisitionShared& shared);

    const BoardEntry& board() const { return board_; }
    const AppletFile& applet() const { return applet_; }
    std::mutex& mutex() { return mutex_; }
    /// Throws a Failure (FkErrorInvalidDmaIndex) for an id that is no DMA channel of the applet.
    DmaChannel& dmaChannel(std::uint32_t id);
    std::map<std::uint32_t, DmaChannel>& dmaChannels() { return dmaChannels_; }

    /// The parameter's id; throws a Failure (FkErrorParameterNotAvailable) for an unknown name.
    std::int32_t parameterIdByName(std::string_view name) const;
    /// Reads a parameter into `value` as its own type, which `type`, when given, must name (as
    /// the typed calls name it); `index` as the parameter's scope takes it. Takes the channel's
    /// mutex. Throws a Failure.
    void getParameter(std::int32_t id, void* value, std::uint32_t index, std::optional<std::int32_t> type);
    /// Writes a parameter from `value`, which holds a value of the parameter's own type; `type`,
    /// when given, must name that type as the typed calls name it. Takes the channel's mutex.
    /// Throws a Failure.
    void setParameter(std::int32_t id, const void* value, std::uint32_t index, std::optional<std::int32_t> type);
    /// The bytes of a property (texts with their zero byte); without an index, the first DMA
    /// channel or process 0. Takes the channel's mutex. Throws a Failure.
    std::string property(std::int32_t id, std::int32_t property, std::optional<std::uint32_t> index);

    // The memory heads: each requires mutex().
    FkMemHead* addMemoryHead(std::uintptr_t token, std::uint64_t bufferCount, std::uint64_t bufferSize);
    /// Throws a Failure (FkErrorInvalidHandle) for a memory head that is not this board's.
    MemoryHead& memoryHead(FkMemHead* handle);
    /// Refused (Failure) while a DMA channel acquires into it. Takes the mutex of the channel
    /// bound to it.
    void removeMemoryHead(FkMemHead* handle);
    /// The DMA channel bound to `head`, if any.
    DmaChannel* boundChannel(const MemoryHead& head);

    /// Requires mutex().
    LastError lastError;
    /// Fk_FreeGrabber is under way: no DMA channel starts any more. Requires mutex().
    bool closing = false;

private:
    const ExtraParameter* findExtra(std::int32_t id) const;
    const ProcessSetup& process(std::uint32_t index) const;
    std::int32_t processValue(std::int32_t id, std::uint32_t index, const void* in, std::int32_t inType) const;
    void checkDmaWrite(std::int32_t id, const ParameterValue& value, const DmaChannel& channel) const;

    const BoardEntry board_;
    const AppletFile applet_;
    std::map<std::uint32_t, DmaChannel> dmaChannels_;
    std::mutex mutex_;
    std::map<std::uintptr_t, MemoryHead> memoryHeads_; // guarded by mutex_
};

} // namespace fk5
