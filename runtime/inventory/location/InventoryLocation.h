#pragma once
// Where the stand-ins find the inventory they share.

#include <string>

namespace inventory {

/// The file to read: FK5SIM_INVENTORY when set and not empty, else etc/inventory.json in the
/// runtime tree that holds the calling library (the library this code is built into).
std::string inventoryPath();

} // namespace inventory
