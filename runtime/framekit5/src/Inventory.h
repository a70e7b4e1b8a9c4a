#pragma once
// The boards of the simulated machine, read from a JSON file (format in the README).

#include "EntryPoint.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace fk5 {

struct BoardEntry {
    std::int32_t index;
    std::int32_t type;
    std::optional<std::string> name;               // else the name of the type
    std::string text;                              // FkInfoBoardText
    std::map<EntryPoint, std::int32_t> failures;   // every call concerning the board fails with the code
};

/// A read inventory; a plain value, not changed once read.
struct Inventory {
    std::string source;
    std::uint64_t timestampFrequency = 1000000000;
    std::map<std::int32_t, BoardEntry> boards;

    const BoardEntry* board(std::int32_t index) const;
    /// The name of the first board of this type that has one, if any.
    const std::string* nameOfType(std::int32_t type) const;
};

/// Reads and checks the file; throws a Failure (FkErrorInventory) that says what is wrong.
Inventory readInventory(const std::string& path);

} // namespace fk5
