#pragma once

#include "AppletDescription.h"
#include "NativeLibrary.h"

#include <memory>
#include <string>

namespace fk5 {

/// An applet file opened for one board: the description, and for a DLL applet its path and the
/// loaded library, kept while the board is open. Not thread-safe: one owner.
struct AppletFile {
    AppletDescription description;
    std::string dllPath;               // empty for text files
    std::unique_ptr<NativeLibrary> dll; // null for text files

    /// Reads the file at `path`: a shared object is a DLL applet, which describes itself through
    /// its exported description; anything else is the text of a dsg or kcf file. Its kind must be
    /// `expected` (DLL applets are applets). Throws a Failure (FkErrorAppletFile).
    static AppletFile open(const std::string& path, AppletKind expected);
};

} // namespace fk5
