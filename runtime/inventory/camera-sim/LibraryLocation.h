#pragma once
// Where the camera library that holds this code lies.

#include <string>

namespace camsim {

/// The separator of path components on this system.
char pathSeparator();
/// The absolute path of the directory that holds the calling library's file; empty when unknown.
std::string libraryDirectory();

} // namespace camsim
