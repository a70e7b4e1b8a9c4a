#pragma once
// The cameras of the simulated rig as the inventory describes them (format in the README).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace camsim {

enum class ParameterType { Integer, Float, Boolean, String, Enumeration, Command };
enum class Access { ReadWrite, ReadOnly, WriteOnly };

struct ParameterDescription {
    ParameterType type = ParameterType::Integer;
    Access access = Access::ReadWrite;
    std::int64_t integer = 0;
    std::int64_t integerMinimum = INT64_MIN;
    std::int64_t integerMaximum = INT64_MAX;
    double real = 0.0;
    double realMinimum = -1.0e300;
    double realMaximum = 1.0e300;
    std::int32_t boolean = 0; // the 32-bit value the library reports; any nonzero is true
    std::optional<std::string> text; // string value or enumeration entry; none: a read answers
                                     // success and leaves the caller's pointer as it was
    std::vector<std::string> entries; // enumerations: the entries that a write may choose
};

struct CameraDescription {
    std::string name;
    std::string serialNumber;
    bool refusesConnection = false;
    std::map<std::string, std::int32_t> failures; // function name -> status of every call for the camera
    std::map<std::string, ParameterDescription> parameters;
    std::uint32_t actionGroupCount = 16; // ACTION groups 0 ... count - 1
};

/// One board's camera ports, in camera-index order; each holds its cameras in position order.
struct BoardCameras {
    std::int32_t index = 0;
    std::int32_t type = 0;
    std::vector<std::vector<CameraDescription>> ports;
};

struct CameraInventory {
    std::string source;
    std::map<std::int32_t, BoardCameras> boards;
    std::map<std::int32_t, std::string> errorDescriptions; // of every camera, by status

    const BoardCameras* board(std::int32_t index) const;
};

} // namespace camsim
