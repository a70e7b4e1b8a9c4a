#pragma once

#include "platform/SharedLibrary.h"

#include <cstddef>
#include <memory>

/// Room for the runtime root: at most 1023 characters and the terminating zero.
inline constexpr std::size_t kRuntimeRootCapacity = 1024;

/// The runtime root, searched on first use and kept once found: the directory above the
/// nearest directory named bin, dll, Gatefiles, lib or lib64 (any case) on the path of this
/// module's file, else the environment variable QUORDIR5_64, else QUORDIR5. Null when none is
/// found; the next call then searches again. Thread-safe; the text never changes once returned.
const char* getRuntimeRoot();

/// The search of getRuntimeRoot for a module file at `modulePath` (null when its path is not
/// known), uncached: fills `root` and returns true, or returns false when no root is found.
bool searchRuntimeRoot(const char* modulePath, char (&root)[kRuntimeRootCapacity]);

/// Opens the run-time library `name` from the bin directory below `root` (null: the runtime
/// root). The library is never unloaded, also when the result is destroyed. Null when there is
/// no root, the path would not fit in 1023 characters, or the library does not load.
std::unique_ptr<SharedLibrary> openRuntimeLibrary(const char* name, const char* root);
