#pragma once
// Reads the cameras of the rig from the inventory file that the framekit5 stand-in reads too.

#include "CameraDescription.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace camsim {

/// The inventory cannot be read or says something that is not allowed; the text says what.
class InventoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};


/// Reads and checks the file. `isFunction` tells which names a camera's "failures" may use.
/// Throws InventoryError.
CameraInventory readCameraInventory(const std::string& path, const std::function<bool(std::string_view)>& isFunction);

} // namespace camsim
