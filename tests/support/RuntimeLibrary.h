#pragma once
// Paths in the runtime tree and the libraries loaded from it at run time, as a host loads them:
// for the tests and the fuzz targets that drive the built libraries.

#include "platform/RuntimeRoot.h"
#include "platform/SharedLibrary.h"
#include "platform/os.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace test_support {

/// `relative` (with '/') below `root`, in this target's form.
inline std::string pathBelow(const std::string& root, std::string relative)
{
    std::replace(relative.begin(), relative.end(), '/', quor::templates::platform::os::kPathSeparator);
    return root + quor::templates::platform::os::kPathSeparator + relative;
}

/// `relative` below the runtime root; empty without one, so that nothing is found there.
inline std::string runtimePath(const std::string& relative)
{
    const char* root = getRuntimeRoot();
    return root != nullptr ? pathBelow(root, relative) : std::string();
}

inline std::string adapterPath()
{
#if defined(_WIN32)
    return runtimePath("bin/QuorTalvekAdapter.dll");
#else
    return runtimePath("lib/libQuorTalvekAdapter.so");
#endif
}

/// The library at `path`, loaded; std::runtime_error when it does not load.
inline std::unique_ptr<SharedLibrary> loadedLibrary(const std::string& path)
{
    auto library = std::make_unique<SharedLibrary>(path.c_str(), false, true);
    library->load();
    if (!library->isLoaded())
        throw std::runtime_error(path + " does not load: " + library->errorText());
    return library;
}

/// A symbol of a loaded library as the type of `Function`; std::runtime_error when it has none.
template <typename Function> Function* librarySymbol(const SharedLibrary& library, const char* name)
{
    auto* address = reinterpret_cast<Function*>(getLibrarySymbol(library.handle(), name));
    if (address == nullptr)
        throw std::runtime_error(library.path() + " has no symbol " + name);
    return address;
}

} // namespace test_support
