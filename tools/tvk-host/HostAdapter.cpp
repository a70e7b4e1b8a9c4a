/*
 * Loads the adapter library, looks up two of its exports by name and opens channels through them.
 * A handle that open() obtains, directly or for openIfPresent(), is noted in opened_, and
 * releaseChannels() empties that list. The destructor releases what is left while the library is
 * still loaded, because members are destroyed only after its body has run.
 */
#include "HostAdapter.h"

#include "AdapterError.h"
#include "platform/os.h"

#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace {

// The adapter's answer to a channel index past the last channel.
constexpr char kNoChannelAtIndex[] = "index is not valid";

/// The record as a host prepares it: zeroed, with the size that asks for the whole function table.
VideoChannelRecord emptyRecord()
{
    VideoChannelRecord record;
    std::memset(&record, 0, sizeof record);
    record.recordSize = sizeof record;
    return record;
}

/// The system's text of a failed load without the line end that it comes with.
std::string withoutLineEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

template <typename Function> Function resolve(const SharedLibrary& library, const char* name)
{
    void* address = getLibrarySymbol(library.handle(), name);
    if (address == nullptr)
        throw std::runtime_error(library.path() + " does not export " + name);
    return reinterpret_cast<Function>(address);
}

} // namespace

std::string defaultAdapterPath()
{
    char own[4096];
    if (!quor::templates::platform::os::ownModulePath(own, sizeof own))
        throw std::runtime_error("cannot tell where tvk-host lies; name the adapter with --adapter");
    const std::filesystem::path binDirectory = std::filesystem::path(own).parent_path();
#if defined(_WIN32)
    return (binDirectory / "QuorTalvekAdapter.dll").string();
#else
    // A program at /opt/tvk/bin/tvk-host gives /opt/tvk/lib/libQuorTalvekAdapter.so.
    return (binDirectory.parent_path() / "lib" / "libQuorTalvekAdapter.so").string();
#endif
}

HostAdapter::HostAdapter(const std::string& path) : library_(std::make_unique<SharedLibrary>(path.c_str(), false, true))
{
    if (!library_->isLoaded())
        throw std::runtime_error("cannot load the adapter " + path + ": " + withoutLineEnd(library_->errorText()));
    getVideoChannel_ = resolve<HostChannel::GetVideoChannelFunction>(*library_, "GetVideoChannel");
    waitForIntegration_ = resolve<HostChannel::WaitForIntegrationFunction>(*library_, "WaitForIntegration");
}

HostAdapter::~HostAdapter()
{
    // An exception that left a destructor would end the program, so a failed release is only
    // printed. After an explicit releaseChannels() the list is empty and nothing happens here.
    try {
        releaseChannels();
    } catch (const std::exception& failure) {
        std::cerr << "tvk-host: " << failure.what() << '\n';
    }
}

HostChannel HostAdapter::open(std::uint32_t index)
{
    ErrorBuffer error;
    VideoChannelRecord record = emptyRecord();
    const std::int32_t result = getVideoChannel_(error.text, index, &record);
    if (result != 0) {
        // A channel that opened but whose record could not be filled is open all the same.
        if (record.handle != 0 && record.releaseVideoChannel != 0)
            opened_.emplace_back(record, waitForIntegration_);
        throw AdapterError("GetVideoChannel", result, 0, error.text);
    }
    opened_.emplace_back(record, waitForIntegration_);
    return opened_.back();
}

std::unique_ptr<HostChannel> HostAdapter::openIfPresent(std::uint32_t index)
{
    try {
        return std::make_unique<HostChannel>(open(index));
    } catch (const AdapterError& failure) {
        // The whole text must match. Any other failure is passed on, so null means the end of the
        // channels and not a channel that failed to open.
        if (failure.adapterText() == kNoChannelAtIndex)
            return nullptr;
        throw;
    }
}

void HostAdapter::releaseChannels()
{
    std::vector<HostChannel> toRelease;
    // Emptying opened_ before the first release means that a handle whose release throws is not
    // tried again by a later call or by the destructor.
    toRelease.swap(opened_);
    std::exception_ptr firstFailure;
    // If the second and third of three channels fail, all three are still tried and the second
    // one's exception is rethrown.
    for (const HostChannel& channel : toRelease) {
        try {
            channel.release();
        } catch (const std::exception&) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}
