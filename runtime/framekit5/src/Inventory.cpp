/*
 * Turns a JSON file into an Inventory and answers lookups on it. readInventory loads the whole
 * text, checks the top-level object and hands each element of "boards" to readBoard, which fetches
 * its fields through integerAt and textAt and its error codes through readFailures. A violated
 * check ends in fail, which throws, so a caller never receives a partly read inventory. The
 * `where` text passed down grows from the path to the board's position, so that a message points
 * at the offending entry.
 */
#include "Inventory.h"

#include "Failure.h"
#include "framekit5/framekit5.h"

#include <boost/json.hpp>

#include <fstream>
#include <sstream>

namespace fk5 {

namespace json = boost::json;

namespace {

constexpr std::int64_t kHighestBoardIndex = 63;

// The noreturn mark lets integerAt end in a call to this function without a return statement.
[[noreturn]] void fail(const std::string& where, const std::string& message)
{
    throw Failure(FkErrorInventory, where + ": " + message);
}

std::int64_t integerAt(const json::object& object, const char* key, const std::string& where)
{
    const json::value* value = object.if_contains(key);
    if (value == nullptr)
        fail(where, std::string("needs \"") + key + "\"");
    // A number written with a fraction, such as 1.0, is parsed as a double, so it matches neither
    // branch and is refused, as is an integer above INT64_MAX.
    if (const auto* number = value->if_int64())
        return *number;
    if (const auto* number = value->if_uint64(); number != nullptr && *number <= INT64_MAX)
        return static_cast<std::int64_t>(*number);
    fail(where, std::string("\"") + key + "\" is an integer");
}

// Only a missing key gives nullopt; a key that is present with another kind of value, null
// included, is a failure.
std::optional<std::string> textAt(const json::object& object, const char* key, const std::string& where)
{
    const json::value* value = object.if_contains(key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_string())
        fail(where, std::string("\"") + key + "\" is a text");
    return std::string(value->get_string());
}

std::map<EntryPoint, std::int32_t> readFailures(const json::object& board, const std::string& where)
{
    std::map<EntryPoint, std::int32_t> failures;
    const json::value* value = board.if_contains("failures");
    if (value == nullptr)
        return failures;
    if (!value->is_object())
        fail(where, "\"failures\" maps entry-point names to error codes");
    for (const auto& [name, code] : value->get_object()) {
        const auto entry = findEntryPoint(std::string_view(name.data(), name.size()));
        if (!entry)
            fail(where, "\"failures\": '" + std::string(name) + "' is no entry point of framekit5");
        // Zero is refused because LastError uses code 0 for "no error", so it could not stand for
        // a failure.
        const auto* number = code.if_int64();
        if (number == nullptr || *number == 0 || *number < INT32_MIN || *number > INT32_MAX)
            fail(where, "\"failures\": the code of '" + std::string(name) + "' is a non-zero 32-bit integer");
        failures[*entry] = static_cast<std::int32_t>(*number);
    }
    return failures;
}

BoardEntry readBoard(const json::value& value, std::size_t position, const std::string& source)
{
    std::string where = source + ": boards[" + std::to_string(position) + "]";
    if (!value.is_object())
        fail(where, "a board is an object");
    const json::object& board = value.get_object();
    // Explicit and positional indexes share one range: if boards[0] says index 1 and boards[1]
    // says nothing, both get 1, and readInventory refuses the pair as duplicates.
    const std::int64_t index =
        board.contains("index") ? integerAt(board, "index", where) : static_cast<std::int64_t>(position);
    if (index < 0 || index > kHighestBoardIndex)
        fail(where, "the board index lies in 0 to " + std::to_string(kHighestBoardIndex));
    const std::int64_t type = integerAt(board, "type", where);
    if (type < INT32_MIN || type > INT32_MAX)
        fail(where, "\"type\" is a 32-bit board type code");
    BoardEntry entry{static_cast<std::int32_t>(index), static_cast<std::int32_t>(type), textAt(board, "name", where),
                     {}, readFailures(board, where)};
    // Needs entry.name, so it runs after the entry is built. Without a text, a board at index 2
    // becomes "board #2", or its name followed by " #2".
    entry.text = textAt(board, "text", where).value_or(entry.name.value_or("board") + " #" + std::to_string(index));
    return entry;
}

} // namespace

// The pointer leads into the map, so it lives no longer than the inventory; null means that no
// board has this index.
const BoardEntry* Inventory::board(std::int32_t index) const
{
    const auto found = boards.find(index);
    return found != boards.end() ? &found->second : nullptr;
}

const std::string* Inventory::nameOfType(std::int32_t type) const
{
    // The map is ordered by index, so the named board with the lowest index wins; unnamed boards
    // of the type are passed over.
    for (const auto& [index, board] : boards)
        if (board.type == type && board.name)
            return &*board.name;
    return nullptr;
}

Inventory readInventory(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        fail(path, "cannot be opened");
    std::stringstream content;
    content << stream.rdbuf();
    boost::system::error_code error;
    // With the error code passed in, a syntax error is reported there instead of thrown, and
    // becomes a Failure that names the path. An empty file ends here too.
    const json::value root = json::parse(content.str(), error);
    if (error)
        fail(path, "is not JSON: " + error.message());
    if (!root.is_object())
        fail(path, "holds one object");
    const json::object& top = root.get_object();

    Inventory inventory;
    inventory.source = path;
    if (top.contains("timestampFrequency")) {
        const std::int64_t frequency = integerAt(top, "timestampFrequency", path);
        if (frequency <= 0)
            fail(path, "\"timestampFrequency\" is positive");
        inventory.timestampFrequency = static_cast<std::uint64_t>(frequency);
    }
    const json::value* boards = top.if_contains("boards");
    if (boards == nullptr || !boards->is_array())
        fail(path, "needs \"boards\", a list of boards");
    std::size_t position = 0;
    for (const json::value& value : boards->get_array()) {
        BoardEntry board = readBoard(value, position++, path);
        // Kept apart so that the message below does not read from a board that was already moved.
        const std::int32_t index = board.index;
        // emplace leaves an existing entry alone and reports false, which is how a repeated index
        // is noticed.
        if (!inventory.boards.emplace(index, std::move(board)).second)
            fail(path, "two boards have the index " + std::to_string(index));
    }
    return inventory;
}

} // namespace fk5
