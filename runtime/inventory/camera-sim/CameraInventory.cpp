/*
 * Reads a JSON inventory into boards, their camera ports and the cameras on them, working down
 * from the file to the single parameter. Each level extends the `where` text, so that a message
 * names the place of the mistake. Every mistake found throws, so a caller gets a complete
 * inventory or none. The error descriptions of all cameras gather in one map that is handed down
 * through the levels.
 */
#include "CameraInventory.h"


#include <boost/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace camsim {

namespace json = boost::json;

namespace {

constexpr std::int64_t kHighestBoardIndex = 63;
constexpr std::uint32_t kMostActionGroups = 256;

// Being noreturn, it lets functions with a result, such as realAt, end in a call to it without a
// return.
[[noreturn]] void fail(const std::string& where, const std::string& message)
{
    throw InventoryError(where + ": " + message);
}

// Characters, not texts, around the key: GCC 12 at -O3 takes "\"" + std::string for a copy of
// overlapping bytes (-Wrestrict).
std::string quoted(std::string_view key) { return '"' + std::string(key) + '"'; }

// The reference points into `value`, so it holds only as long as the parsed document does.
const json::object& objectOf(const json::value& value, const std::string& where, const char* what)
{
    if (!value.is_object())
        fail(where, std::string(what) + " is an object");
    return value.get_object();
}

// The parser uses the unsigned form for integers too large for the signed one, so both are looked
// at. A number beyond INT64_MAX gives none, and so does 5.0, which is parsed as a floating-point
// number.
std::optional<std::int64_t> integerOf(const json::value& value)
{
    if (const auto* number = value.if_int64())
        return *number;
    if (const auto* number = value.if_uint64(); number != nullptr && *number <= INT64_MAX)
        return static_cast<std::int64_t>(*number);
    return std::nullopt;
}

// The key is required here, while realAt, textAt and flagAt fall back to a default when it is
// absent.
std::int64_t integerAt(const json::object& object, std::string_view key, const std::string& where)
{
    const json::value* value = object.if_contains(key);
    if (value == nullptr)
        fail(where, "needs " + quoted(key));
    const auto number = integerOf(*value);
    if (!number)
        fail(where, quoted(key) + " is an integer");
    return *number;
}

double realAt(const json::object& object, std::string_view key, double fallback, const std::string& where)
{
    const json::value* value = object.if_contains(key);
    if (value == nullptr)
        return fallback;
    // An integer is taken too, so that "min": 10 means 10.0. The fallback covers only an absent
    // key; a null or a text fails.
    if (const auto number = integerOf(*value))
        return static_cast<double>(*number);
    if (const auto* number = value->if_double())
        return *number;
    fail(where, quoted(key) + " is a number");
}

std::string textAt(
    const json::object& object, std::string_view key, const std::string& fallback, const std::string& where)
{
    const json::value* value = object.if_contains(key);
    if (value == nullptr)
        return fallback;
    if (!value->is_string())
        fail(where, quoted(key) + " is a text");
    return std::string(value->get_string());
}

bool flagAt(const json::object& object, std::string_view key, const std::string& where)
{
    const json::value* value = object.if_contains(key);
    if (value == nullptr)
        return false;
    if (!value->is_bool())
        fail(where, quoted(key) + " is true or false");
    return value->get_bool();
}

std::int32_t statusOf(const json::value& value, const std::string& where)
{
    const auto number = integerOf(value);
    // Zero is refused, and so is any number that the cast to 32 bits would change.
    if (!number || *number == 0 || *number < INT32_MIN || *number > INT32_MAX)
        fail(where, "a status is a non-zero 32-bit integer");
    return static_cast<std::int32_t>(*number);
}

ParameterType typeNamed(const std::string& name, const std::string& where)
{
    // Built once, at the first call, and only read afterwards.
    static const std::map<std::string, ParameterType> types{{"integer", ParameterType::Integer},
        {"float", ParameterType::Float}, {"boolean", ParameterType::Boolean}, {"string", ParameterType::String},
        {"enumeration", ParameterType::Enumeration}, {"command", ParameterType::Command}};
    const auto found = types.find(name);
    if (found == types.end())
        fail(where, "\"type\" is integer, float, boolean, string, enumeration or command, not '" + name + "'");
    return found->second;
}

Access accessNamed(const std::string& name, const std::string& where)
{
    if (name == "read-write")
        return Access::ReadWrite;
    if (name == "read-only")
        return Access::ReadOnly;
    if (name == "write-only")
        return Access::WriteOnly;
    fail(where, "\"access\" is read-write, read-only or write-only, not '" + name + "'");
}

// Needs `parameter.type` to be set, as the type decides which keys are read and which fields are
// filled.
void readValue(const json::object& object, ParameterDescription& parameter, const std::string& where)
{
    const json::value* value = object.if_contains("value");
    switch (parameter.type) {
    case ParameterType::Integer:
        parameter.integerMinimum = object.contains("min") ? integerAt(object, "min", where) : INT64_MIN;
        parameter.integerMaximum = object.contains("max") ? integerAt(object, "max", where) : INT64_MAX;
        // Without a value the parameter starts at its minimum: "min": 16 alone gives 16.
        parameter.integer = value != nullptr ? integerAt(object, "value", where) : parameter.integerMinimum;
        // This also refuses a "min" above "max", since no value can satisfy both.
        if (parameter.integer < parameter.integerMinimum || parameter.integer > parameter.integerMaximum)
            fail(where, "the value lies outside \"min\" to \"max\"");
        return;
    case ParameterType::Float:
        parameter.realMinimum = realAt(object, "min", parameter.realMinimum, where);
        parameter.realMaximum = realAt(object, "max", parameter.realMaximum, where);
        // A missing value counts as 0.0, unlike the integer case, so a range that leaves out 0
        // needs a value of its own: "min": 10 alone fails the check below.
        parameter.real = realAt(object, "value", 0.0, where);
        if (parameter.real < parameter.realMinimum || parameter.real > parameter.realMaximum)
            fail(where, "the value lies outside \"min\" to \"max\"");
        return;
    case ParameterType::Boolean:
        // A number gives the very 32-bit value that a read reports.
        if (value == nullptr)
            return;
        if (value->is_bool())
            parameter.boolean = value->get_bool() ? 1 : 0;
        else if (const auto number = integerOf(*value); number && *number >= INT32_MIN && *number <= INT32_MAX)
            parameter.boolean = static_cast<std::int32_t>(*number);
        else
            fail(where, "the value of a boolean is true, false or a 32-bit integer");
        return;
    case ParameterType::String:
    case ParameterType::Enumeration:
        // An absent key and an explicit null differ: the first gives an empty text, the second no
        // text at all.
        if (value == nullptr)
            parameter.text = std::string();
        else if (value->is_null())
            parameter.text.reset();
        else if (value->is_string())
            parameter.text = std::string(value->get_string());
        else
            fail(where, "the value is a text or null");
        return;
    case ParameterType::Command:
        // The key alone is enough to fail, even with null as its value, because the pointer only
        // tells whether the key is there.
        if (value != nullptr)
            fail(where, "a command has no value");
        return;
    }
}

void readEntries(const json::object& object, ParameterDescription& parameter, const std::string& where)
{
    const json::value* entries = object.if_contains("entries");
    if (parameter.type != ParameterType::Enumeration) {
        if (entries != nullptr)
            fail(where, "only an enumeration has \"entries\"");
        return;
    }
    // The order of the tests matters: get_array may be called only once is_array has held.
    if (entries == nullptr || !entries->is_array() || entries->get_array().empty())
        fail(where, "an enumeration needs \"entries\", a list of texts");
    for (const json::value& entry : entries->get_array()) {
        if (!entry.is_string())
            fail(where, "\"entries\" holds texts");
        parameter.entries.emplace_back(entry.get_string());
    }
    // Runs after readValue, which sets the text. A null value has no text and passes, whereas an
    // absent value has become an empty text and must be among the entries like any other: with
    // Mono8 and Mono16 as entries, RGB8 fails.
    if (parameter.text
        && std::find(parameter.entries.begin(), parameter.entries.end(), *parameter.text) == parameter.entries.end())
        fail(where, "the value is none of the \"entries\"");
}

ParameterDescription readParameter(const json::value& value, const std::string& where)
{
    const json::object& object = objectOf(value, where, "a parameter");
    // Unknown keys are refused, so that a misspelling such as "minimum" does not silently leave a
    // default in force.
    for (const auto& [key, unused] : object) {
        static const std::vector<std::string_view> known{"type", "access", "value", "min", "max", "entries"};
        if (std::find(known.begin(), known.end(), std::string_view(key)) == known.end())
            fail(where, "unknown key " + quoted(key) + " (type, access, value, min, max, entries)");
    }
    ParameterDescription parameter;
    // The type comes first because readValue and readEntries both branch on it, and readEntries in
    // turn needs the text that readValue sets.
    parameter.type = typeNamed(textAt(object, "type", "", where), where);
    parameter.access = accessNamed(textAt(object, "access", "read-write", where), where);
    readValue(object, parameter, where);
    readEntries(object, parameter, where);
    return parameter;
}

// The value is not checked against the range, so callers must pass one that fits.
ParameterDescription integerParameter(std::int64_t value, std::int64_t minimum, std::int64_t maximum)
{
    ParameterDescription parameter;
    parameter.type = ParameterType::Integer;
    parameter.integer = value;
    parameter.integerMinimum = minimum;
    parameter.integerMaximum = maximum;
    return parameter;
}

/// What every camera offers unless its description says otherwise.
std::map<std::string, ParameterDescription> standardParameters()
{
    std::map<std::string, ParameterDescription> parameters;
    parameters["Width"] = integerParameter(1024, 16, 4096);
    parameters["Height"] = integerParameter(768, 16, 4096);
    // References into a std::map stay valid while further entries are added, so this one survives
    // the insertions below.
    ParameterDescription& pixelFormat = parameters["PixelFormat"];
    pixelFormat.type = ParameterType::Enumeration;
    pixelFormat.text = "Mono8";
    pixelFormat.entries = {"Mono8", "Mono16", "RGB8"};
    ParameterDescription& exposure = parameters["ExposureTime"];
    exposure.type = ParameterType::Float;
    exposure.real = 10000.0;
    exposure.realMinimum = 10.0;
    exposure.realMaximum = 10000000.0;
    // Indexing creates the entry with the defaults of ParameterDescription, here a boolean of 0
    // that can be read and written.
    parameters["ReverseX"].type = ParameterType::Boolean;
    ParameterDescription& userId = parameters["DeviceUserID"];
    userId.type = ParameterType::String;
    userId.text = std::string();
    parameters["TriggerSoftware"].type = ParameterType::Command;
    return parameters;
}

// Returns one camera and adds its error descriptions to the map shared by the whole inventory.
// `isFunction` tells whether a name is a function of the library.
CameraDescription readCamera(const json::value& value, const std::string& where,
    const std::function<bool(std::string_view)>& isFunction, std::map<std::int32_t, std::string>& errorDescriptions)
{
    const json::object& object = objectOf(value, where, "a camera");
    CameraDescription camera;
    camera.name = textAt(object, "name", "", where);
    if (camera.name.empty())
        fail(where, "a camera needs a \"name\"");
    camera.serialNumber = textAt(object, "serialNumber", "", where);
    camera.refusesConnection = flagAt(object, "refusesConnection", where);
    if (object.contains("actionGroupCount")) {
        const std::int64_t count = integerAt(object, "actionGroupCount", where);
        // Checked as a 64-bit number before the cast narrows it; both 0 and the limit itself are
        // allowed.
        if (count < 0 || count > kMostActionGroups)
            fail(where, "\"actionGroupCount\" lies in 0 to " + std::to_string(kMostActionGroups));
        camera.actionGroupCount = static_cast<std::uint32_t>(count);
    }
    if (const json::value* failures = object.if_contains("failures")) {
        for (const auto& [name, code] : objectOf(*failures, where, "\"failures\"")) {
            // A misspelled function name would otherwise give a failure that no call ever meets.
            if (!isFunction(std::string_view(name)))
                fail(where, "\"failures\": '" + std::string(name) + "' is no function of this library");
            camera.failures[std::string(name)] = statusOf(code, where + ": \"failures\"");
        }
    }
    if (const json::value* descriptions = object.if_contains("errorDescriptions")) {
        for (const auto& [status, text] : objectOf(*descriptions, where, "\"errorDescriptions\"")) {
            const std::string key(status);
            char* end = nullptr;
            const long long code = std::strtoll(key.c_str(), &end, 10);
            // The whole key must be a number: "12x" stops at the x and fails. A number too long
            // for strtoll comes back as its largest or smallest value, which the 32-bit limits
            // then refuse.
            if (key.empty() || *end != '\0' || code == 0 || code < INT32_MIN || code > INT32_MAX || !text.is_string())
                fail(where, "\"errorDescriptions\" maps non-zero statuses in decimal to texts");
            // emplace keeps a description that is already there. A second camera may repeat the
            // same text for a status, but a different text fails, because one map serves all
            // cameras.
            const auto [entry, added]
                = errorDescriptions.emplace(static_cast<std::int32_t>(code), std::string(text.get_string()));
            if (!added && entry->second != text.get_string())
                fail(where, "\"errorDescriptions\": two cameras describe status " + key + " differently");
        }
    }
    // The standard set comes first, so that the description can change it. Null removes a
    // parameter, and anything else replaces it whole without merging: a "Width" given only as an
    // integer with value 800 loses the standard range of 16 to 4096.
    camera.parameters = standardParameters();
    if (const json::value* parameters = object.if_contains("parameters")) {
        for (const auto& [name, description] : objectOf(*parameters, where, "\"parameters\"")) {
            if (description.is_null())
                camera.parameters.erase(std::string(name));
            else
                camera.parameters[std::string(name)]
                    = readParameter(description, where + ": parameter " + quoted(name));
        }
    }
    return camera;
}

BoardCameras readBoard(const json::value& value, std::size_t position, const std::string& source,
    const std::function<bool(std::string_view)>& isFunction, std::map<std::int32_t, std::string>& errorDescriptions)
{
    const std::string where = source + ": boards[" + std::to_string(position) + "]";
    const json::object& object = objectOf(value, where, "a board");
    BoardCameras board;
    // A board without an index takes its position in the list, so the third one gets 2.
    const std::int64_t index
        = object.contains("index") ? integerAt(object, "index", where) : static_cast<std::int64_t>(position);
    if (index < 0 || index > kHighestBoardIndex)
        fail(where, "the board index lies in 0 to " + std::to_string(kHighestBoardIndex));
    const std::int64_t type = integerAt(object, "type", where);
    if (type < INT32_MIN || type > INT32_MAX)
        fail(where, "\"type\" is a 32-bit board type code");
    board.index = static_cast<std::int32_t>(index);
    board.type = static_cast<std::int32_t>(type);
    const json::value* ports = object.if_contains("cameraPorts");
    // A board may come without camera ports, but not without a type.
    if (ports == nullptr)
        return board;
    if (!ports->is_array())
        fail(where, "\"cameraPorts\" is a list of camera ports");
    for (const json::value& port : ports->get_array()) {
        // The size before the insertion is the position of this port.
        const std::string portWhere = where + ": cameraPorts[" + std::to_string(board.ports.size()) + "]";
        const json::object& portObject = objectOf(port, portWhere, "a camera port");
        // Added before its cameras are read, so that a port without cameras still takes its place
        // and the ports after it keep their index.
        std::vector<CameraDescription>& cameras = board.ports.emplace_back();
        const json::value* list = portObject.if_contains("cameras");
        if (list == nullptr)
            continue;
        if (!list->is_array())
            fail(portWhere, "\"cameras\" is a list of cameras");
        // The text with the camera's position is built before push_back adds the camera, so the
        // first one reads cameras[0].
        for (const json::value& camera : list->get_array())
            cameras.push_back(readCamera(camera, portWhere + ": cameras[" + std::to_string(cameras.size()) + "]",
                isFunction, errorDescriptions));
    }
    return board;
}

} // namespace

// Gives null for an unknown index. The pointer leads into the map, so it must not outlive the
// inventory or the board's entry.
const BoardCameras* CameraInventory::board(std::int32_t index) const
{
    const auto found = boards.find(index);
    return found != boards.end() ? &found->second : nullptr;
}

CameraInventory readCameraInventory(const std::string& path, const std::function<bool(std::string_view)>& isFunction)
{
    // Opened in binary mode, so that the bytes reach the parser without newline translation.
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        fail(path, "cannot be opened");
    std::stringstream content;
    content << stream.rdbuf();
    boost::system::error_code error;
    // With an error code passed in, a syntax error is reported there instead of thrown, and can go
    // on as an InventoryError that names the file.
    const json::value root = json::parse(content.str(), error);
    if (error)
        fail(path, "is not JSON: " + error.message());
    const json::object& top = objectOf(root, path, "the inventory");
    const json::value* boards = top.if_contains("boards");
    // The list must be there but may be empty, which gives an inventory without boards.
    if (boards == nullptr || !boards->is_array())
        fail(path, "needs \"boards\", a list of boards");
    CameraInventory inventory;
    inventory.source = path;
    std::size_t position = 0;
    for (const json::value& value : boards->get_array()) {
        BoardCameras board = readBoard(value, position++, path, isFunction, inventory.errorDescriptions);
        // Copied first, because the message below still needs it after the board has been moved.
        const std::int32_t index = board.index;
        // emplace adds nothing when the index is taken. Given and default indexes can meet: a
        // first board with "index": 1 collides with a second one that has none.
        if (!inventory.boards.emplace(index, std::move(board)).second)
            fail(path, "two boards have the index " + std::to_string(index));
    }
    return inventory;
}

} // namespace camsim
