/*
 * Finds the board of a grabber handle by going through the modules already loaded in the process,
 * picking those whose file name is framekit5's and asking each for the handle's index through a
 * function looked up by name. The first answer of zero or more is returned, and
 * FkErrorInvalidHandle when there is none. Each platform has its own variant of the search under
 * the same contract.
 */
#include "FramekitBoards.h"

#include "framekit5/fk5sim.h"

#include <algorithm>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>

#include <psapi.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace qgc {

namespace {

using BoardIndexFunction = decltype(&fk5sim_getBoardIndex);
constexpr const char* kBoardIndexSymbol = "fk5sim_getBoardIndex";

} // namespace

#if defined(_WIN32)

std::int32_t boardIndexOfGrabber(FkGrabber* grabber)
{
    HMODULE modules[1024];
    DWORD needed = 0;
    if (!::EnumProcessModules(::GetCurrentProcess(), modules, sizeof modules, &needed))
        return FkErrorInvalidHandle;
    // `needed` may report more than the array holds: with 1500 modules and 8-byte handles it is
    // 12000, and the count is capped at 1024.
    const DWORD count = std::min<DWORD>(needed / sizeof(HMODULE), sizeof modules / sizeof(HMODULE));
    for (DWORD i = 0; i < count; ++i) {
        char name[MAX_PATH];
        if (::GetModuleBaseNameA(::GetCurrentProcess(), modules[i], name, sizeof name) == 0
            || ::lstrcmpiA(name, "framekit5.dll") != 0)
            continue;
        const auto function = reinterpret_cast<BoardIndexFunction>(
            reinterpret_cast<void*>(::GetProcAddress(modules[i], kBoardIndexSymbol)));
        if (function == nullptr)
            continue;
        const std::int32_t index = function(grabber);
        if (index >= 0)
            return index;
    }
    return FkErrorInvalidHandle;
}

#else

std::int32_t boardIndexOfGrabber(FkGrabber* grabber)
{
    // The paths are gathered first: the loader's list is not to be changed while it is walked.
    std::vector<std::string> paths;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
            const std::string::size_type slash = path.find_last_of('/');
            // Without a slash the whole path is compared; "/opt/fk/libframekit5.so" has its last
            // slash at 7, so the comparison starts at 8.
            if (path.substr(slash == std::string::npos ? 0 : slash + 1) == "libframekit5.so")
                static_cast<std::vector<std::string>*>(data)->push_back(path);
            // Zero lets the walk go on, so several copies can be gathered.
            return 0;
        },
        &paths);
    for (const std::string& path : paths) {
        // RTLD_NOLOAD gives null for a library unloaded since the walk; otherwise it adds a
        // reference that keeps the library in place until dlclose.
        void* library = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (library == nullptr)
            continue;
        const auto function = reinterpret_cast<BoardIndexFunction>(::dlsym(library, kBoardIndexSymbol));
        // A missing symbol counts as -1 so that dlclose is still reached.
        const std::int32_t index = function != nullptr ? function(grabber) : -1;
        ::dlclose(library);
        if (index >= 0)
            return index;
    }
    return FkErrorInvalidHandle;
}

#endif

} // namespace qgc
