#pragma once
// The adapter's number rules for host texts, told by the C library's own conversions, against
// which the fuzz targets compare what the adapter took from a text. Reentrant.

#include <cerrno>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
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

/// What a decimal floating-point text must give: strtod's value, except that a hexadecimal form
/// reads as its leading zero and "inf" and "nan" are no numbers. `rangeError` tells that strtod
/// found the value beyond the range of double (too large, or too small to be held exactly).
struct ReferenceFloat {
    std::optional<double> value;
    bool rangeError = false;
};

inline ReferenceFloat referenceFloat(const std::string& text)
{
    std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string::npos)
        return {};
    const bool negative = text[start] == '-';
    if (negative || text[start] == '+')
        ++start;
    if (start >= text.size() || !((text[start] >= '0' && text[start] <= '9') || text[start] == '.'))
        return {};
    if (text.compare(start, 2, "0x") == 0 || text.compare(start, 2, "0X") == 0)
        return {negative ? -0.0 : 0.0, false};
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str() + start, &end);
    if (end == text.c_str() + start)
        return {};
    return {negative ? -value : value, errno == ERANGE};
}

} // namespace fuzz
