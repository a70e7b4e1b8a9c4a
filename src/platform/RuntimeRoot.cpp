#include "platform/RuntimeRoot.h"

#include "platform/SpinLockVariableGuard.h"
#include "platform/os.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace os = quor::templates::platform::os;

namespace {

constexpr const char* kRootMarkers[] = {"bin", "dll", "Gatefiles", "lib", "lib64"};

// Guarded by cacheLock (a lock without owner: never taken twice by one thread).
std::uint32_t cacheLock = 0;
bool cacheFound = false;
char cache[kRuntimeRootCapacity];

bool isRootMarker(const char* component)
{
    for (const char* marker : kRootMarkers)
        if (os::compareIgnoringCase(component, marker) == 0)
            return true;
    return false;
}

// Ends the text right after the component that precedes the run of separators at `at`.
void cutBefore(char* text, char* at)
{
    while (at > text && *at == os::kPathSeparator)
        --at;
    at[1] = '\0';
}

// Walks up from the module's file, one component per pass, and cuts `path` down to the
// directory that holds the nearest marker directory. The file name itself is never compared.
bool cutToRootFromModulePath(char* path)
{
    const char sep = os::kPathSeparator;
    char* position = std::strrchr(path, sep);
    if (position == nullptr || position == path)
        return false;
    for (;;) {
        cutBefore(path, position);
        char* start = path + std::strlen(path) - 1;
        while (start > path && *start != sep)
            --start;
        if (isRootMarker(*start == sep ? start + 1 : start)) {
            // A relative path that begins with the marker names no directory above it.
            if (*start != sep)
                return false;
            cutBefore(path, start);
            return true;
        }
        if (start == path)
            return false;
        position = start;
    }
}

bool rootFromEnvironment(char (&root)[kRuntimeRootCapacity])
{
    const char* value = os::getEnvironment("QUORDIR5_64");
    if (value == nullptr)
        value = os::getEnvironment("QUORDIR5");
    if (value == nullptr)
        return false;
    std::strncpy(root, value, kRuntimeRootCapacity - 1);
    root[kRuntimeRootCapacity - 1] = '\0';
    for (std::size_t length = std::strlen(root); length > 1 && root[length - 1] == os::kPathSeparator; --length)
        root[length - 1] = '\0';
    return true;
}

} // namespace

bool searchRuntimeRoot(const char* modulePath, char (&root)[kRuntimeRootCapacity])
{
    if (modulePath != nullptr && std::strlen(modulePath) < kRuntimeRootCapacity) {
        std::strcpy(root, modulePath);
        if (cutToRootFromModulePath(root))
            return true;
    }
    return rootFromEnvironment(root);
}

const char* getRuntimeRoot()
{
    quor::templates::platform::SpinLockVariableGuard guard(&cacheLock, nullptr);
    if (!cacheFound) {
        char modulePath[kRuntimeRootCapacity];
        const bool pathKnown = os::ownModulePath(modulePath, sizeof modulePath);
        cacheFound = searchRuntimeRoot(pathKnown ? modulePath : nullptr, cache);
    }
    return cacheFound ? cache : nullptr;
}

std::unique_ptr<SharedLibrary> openRuntimeLibrary(const char* name, const char* root)
{
    if (root == nullptr)
        root = getRuntimeRoot();
    if (root == nullptr)
        return nullptr;
    char path[kRuntimeRootCapacity];
    const int length = std::snprintf(path, sizeof path, os::kRuntimeLibraryPathFormat, root, name);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof path)
        return nullptr;
    auto library = std::make_unique<SharedLibrary>(path, false, true);
    if (!library->isLoaded())
        return nullptr;
    return library;
}
