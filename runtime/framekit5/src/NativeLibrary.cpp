#include "NativeLibrary.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#include <dlfcn.h>
#endif

namespace fk5 {

#if defined(_WIN32)

std::unique_ptr<NativeLibrary> NativeLibrary::open(const std::string& path, std::string& error)
{
    HMODULE module = ::LoadLibraryA(path.c_str());
    if (module == nullptr) {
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

char pathSeparator() { return '\\'; }

std::string ownDirectory()
{
    HMODULE module = nullptr;
    if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCSTR>(&ownDirectory), &module))
        return {};
    char path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(module, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return {};
    std::string text(path, length);
    return text.substr(0, text.find_last_of("\\/"));
}

#else

std::unique_ptr<NativeLibrary> NativeLibrary::open(const std::string& path, std::string& error)
{
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        error = reason != nullptr ? reason : "dlopen failed";
        return nullptr;
    }
    return std::unique_ptr<NativeLibrary>(new NativeLibrary(handle));
}

NativeLibrary::~NativeLibrary() { ::dlclose(handle_); }

void* NativeLibrary::symbol(const char* name) const { return ::dlsym(handle_, name); }

char pathSeparator() { return '/'; }

std::string ownDirectory()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&ownDirectory), &info) == 0 || info.dli_fname == nullptr)
        return {};
    char* absolute = ::realpath(info.dli_fname, nullptr);
    if (absolute == nullptr)
        return {};
    std::string text(absolute);
    std::free(absolute);
    return text.substr(0, text.find_last_of('/'));
}

#endif

} // namespace fk5
