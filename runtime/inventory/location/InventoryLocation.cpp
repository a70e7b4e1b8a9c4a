/*
 * Picks the inventory file's path: the environment variable wins, otherwise the path is built from
 * the directory of the module containing this code, found through the address of libraryDirectory.
 */
#include "InventoryLocation.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace inventory {
namespace {

#if defined(_WIN32)

constexpr char kSeparator = '\\';

// This code is linked into each stand-in, so the module holding this function is the caller's.
std::string libraryDirectory()
{
    HMODULE module = nullptr;
    if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&libraryDirectory), &module))
        return {};
    char path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(module, path, sizeof path);
    // A length equal to the buffer size means the path was cut off, so it counts as unknown.
    if (length == 0 || length >= sizeof path)
        return {};
    std::string text(path, length);
    return text.substr(0, text.find_last_of("\\/"));
}

#else

constexpr char kSeparator = '/';

std::string libraryDirectory()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&libraryDirectory), &info) == 0 || info.dli_fname == nullptr)
        return {};
    // With a null buffer realpath allocates the result, hence the free below.
    char* absolute = ::realpath(info.dli_fname, nullptr);
    if (absolute == nullptr)
        return {};
    std::string text(absolute);
    std::free(absolute);
    return text.substr(0, text.find_last_of('/'));
}

#endif

} // namespace

std::string inventoryPath()
{
    const char* named = std::getenv("FK5SIM_INVENTORY");
    if (named != nullptr && *named != '\0')
        return named;
    // A library in /opt/rt/lib gives /opt/rt/lib/../etc/inventory.json.
    return libraryDirectory() + kSeparator + ".." + kSeparator + "etc" + kSeparator + "inventory.json";
}

} // namespace inventory
