#pragma once
// A failure that an export of the adapter reported.

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

/// The result code, the acquisition result where the export has one, and the adapter's error
/// text; what() reads "<export> returned <result>[, acquisition result 0x2000]: <text>".
class AdapterError : public std::runtime_error {
public:
    AdapterError(const std::string& exportName, std::int32_t result, std::uint32_t acqResult, const std::string& text)
        : std::runtime_error(describe(exportName, result, acqResult, text)), adapterText_(text)
    {
    }

    const std::string& adapterText() const { return adapterText_; }

private:
    static std::string describe(
        const std::string& exportName, std::int32_t result, std::uint32_t acqResult, const std::string& text)
    {
        std::string message = exportName + " returned " + std::to_string(result);
        if (acqResult != 0) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%X", static_cast<unsigned>(acqResult));
            message += std::string(", acquisition result ") + code;
        }
        return message + ": " + text;
    }

    std::string adapterText_;
};

/// The host's error buffer of an export call: 256 bytes, empty until the adapter writes a text.
struct ErrorBuffer {
    char text[256] = {};
};
