/*
 * Wraps the system loader, LoadLibrary on Windows and dlopen elsewhere, so that a library stays
 * loaded as long as its owning object lives. Addresses from symbol must not be used after that
 * object is destroyed.
 */
#include "NativeLibrary.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace fk5 {

#if defined(_WIN32)

std::unique_ptr<NativeLibrary> NativeLibrary::open(const std::string& path, std::string& error)
{
    HMODULE module = ::LoadLibraryA(path.c_str());
    if (module == nullptr) {
        // Read at once, because a later system call may replace the error code.
        error = "LoadLibrary failed with error " + std::to_string(::GetLastError());
        return nullptr;
    }
    return std::unique_ptr<NativeLibrary>(new NativeLibrary(module));
}

NativeLibrary::~NativeLibrary() { ::FreeLibrary(static_cast<HMODULE>(handle_)); }

void* NativeLibrary::symbol(const char* name) const
{
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}


#else

std::unique_ptr<NativeLibrary> NativeLibrary::open(const std::string& path, std::string& error)
{
    // RTLD_NOW makes unresolved symbols fail here rather than at a first call; RTLD_LOCAL keeps
    // the library's symbols from resolving those of libraries loaded later.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        // dlerror may return null, which must not be assigned to a std::string.
        error = reason != nullptr ? reason : "dlopen failed";
        return nullptr;
    }
    return std::unique_ptr<NativeLibrary>(new NativeLibrary(handle));
}

NativeLibrary::~NativeLibrary() { ::dlclose(handle_); }

void* NativeLibrary::symbol(const char* name) const { return ::dlsym(handle_, name); }


#endif

} // namespace fk5
