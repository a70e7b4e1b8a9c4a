#pragma once

#include "platform/os.h"

#include <cstdint>
#include <memory>
#include <string>

/// One loaded dynamic library. Not thread-safe: each object has one owner.
class SharedLibrary {
public:
    SharedLibrary(const char* path, bool freeOnDestroy, bool loadNow);
    /// Unloads the library when it was made with `freeOnDestroy`.
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    /// Loads the library unless a handle is held; a failure leaves the handle null and keeps
    /// the system's error code and text.
    void load();
    /// 0 when no handle is held any more, -1 when the system refused to unload.
    std::int32_t unload();
    bool isLoaded() const { return handle_ != nullptr; }

    quor::templates::platform::os::ModuleHandle handle() const { return handle_; }
    const std::string& path() const { return path_; }
    std::uint32_t lastError() const { return lastError_; }
    const std::string& errorText() const { return errorText_; }

private:
    std::string formatLastError() const;

    quor::templates::platform::os::ModuleHandle handle_ = nullptr;
    bool freeOnDestroy_;
    std::string path_;
    std::uint32_t lastError_ = 0;
    std::string errorText_;
};

/// Loads `path` now; the library is unloaded when the last reference goes.
std::shared_ptr<SharedLibrary> makeSharedLibrary(const char* path);

/// The address exported under `name`, or null (also when `module` is null).
void* getLibrarySymbol(quor::templates::platform::os::ModuleHandle module, const char* name);
