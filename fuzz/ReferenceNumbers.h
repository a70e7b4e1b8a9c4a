#pragma once
// The adapter's number rules for host texts, told by the standard library's own conversions
// (the C library's for integers, a standard input stream's for floating-point numbers), against
// which the fuzz targets compare what the adapter took from a text. Reentrant.

#include <cerrno>
#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <string>

namespace fuzz {

/// Whether the first character behind the leading white space is a minus.
inline bool beginsWithMinus(const std::string& text)
{
    const std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
    return start != std::string::npos && text[start] == '-';
}

/// The value of a decimal text as strtoll and strtoull read it, bounded by `Value`; an unsigned
/// type takes a minus before a magnitude within its range and negates it modulo 2^width.
template <std::integral Value> std::optional<Value> referenceInteger(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    if constexpr (std::is_signed_v<Value>) {
        const long long value = std::strtoll(text.c_str(), &end, 10);
        if (end == text.c_str() || errno == ERANGE || value < std::numeric_limits<Value>::min()
            || value > std::numeric_limits<Value>::max())
            return std::nullopt;
        return static_cast<Value>(value);
    } else {
        const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
        if (end == text.c_str() || errno == ERANGE)
            return std::nullopt;
        // strtoull negates a minus' magnitude modulo 2^64 itself.
        const unsigned long long magnitude = beginsWithMinus(text) ? 0ULL - value : value;
        if (magnitude > std::numeric_limits<Value>::max())
            return std::nullopt;
        return static_cast<Value>(beginsWithMinus(text) ? static_cast<Value>(0) - static_cast<Value>(magnitude)
                                                        : static_cast<Value>(magnitude));
    }
}

/// The value of a decimal floating-point text as formatted input of a double from a standard
/// input stream reads it, in the classic locale; none where the stream fails.
inline std::optional<double> streamFloat(const std::string& text)
{
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    double value = 0;
    stream >> value;
    if (stream.fail())
        return std::nullopt;
    return value;
}

} // namespace fuzz
