#pragma once
// The conversions between feature values and the texts that the host exchanges. Each rule is
// written once here; every feature kind and every caller that converts a host text uses it.
// All functions are reentrant.

#include <charconv>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <type_traits>

/// The integer types that a decimal text converts to.
template <typename Value>
concept DecimalInteger = std::integral<Value> && !std::same_as<Value, bool>;

/// Removes the leading white space (blank, tab, line feed, vertical tab, form feed, carriage
/// return) and one optional sign from `text`: whether the sign was a minus, or none when only
/// white space was there.
inline std::optional<bool> takeSign(std::string_view& text)
{
    const std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);
    const bool negative = text.front() == '-';
    if (negative || text.front() == '+')
        text.remove_prefix(1);
    return negative;
}

/// The value of a decimal text, bounded by `Value`: leading white space (blank, tab, line feed,
/// vertical tab, form feed, carriage return) is skipped, one optional sign is taken, then the
/// longest run of decimal digits, which must not be empty; whatever follows is ignored ("12ab"
/// gives 12, "0x10" gives 0). A value outside `Value`'s range gives none, except that an
/// unsigned type accepts a minus sign before digits within its range and negates them modulo
/// 2^width ("-1" gives the type's largest value).
template <DecimalInteger Value> std::optional<Value> parseDecimal(std::string_view text)
{
    using Magnitude = std::make_unsigned_t<Value>;
    const std::optional<bool> minus = takeSign(text);
    if (!minus)
        return std::nullopt;
    const bool negative = *minus;
    // Read into the unsigned magnitude, which takes digits only: a second sign or a blank
    // behind the sign fails.
    Magnitude magnitude = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), magnitude).ec != std::errc())
        return std::nullopt; // no digit, or more than the type's width holds
    if constexpr (std::is_signed_v<Value>) {
        const Magnitude largest = static_cast<Magnitude>(std::numeric_limits<Value>::max());
        if (magnitude > largest + (negative ? 1u : 0u))
            return std::nullopt;
    }
    // Conversion to the signed type is modulo 2^width in C++20, which gives the minimum too.
    return static_cast<Value>(negative ? static_cast<Magnitude>(Magnitude{0} - magnitude) : magnitude);
}

/// The value of a decimal floating-point text, as formatted stream input of `Value` reads it:
/// leading white space (as above) is skipped, one optional sign is taken, then the longest
/// decimal number (digits with an optional point, then an optional exponent) that follows,
/// which must hold at least one digit; whatever follows is ignored ("2.5e3x" gives 2500, "1e"
/// gives 1, "0x10" gives 0). Neither "inf" nor "nan" nor hexadecimal forms are numbers here. A
/// value beyond `Value`'s range gives none.
template <std::floating_point Value> std::optional<Value> parseDecimal(std::string_view text)
{
    const std::optional<bool> minus = takeSign(text);
    if (!minus)
        return std::nullopt;
    const bool negative = *minus;
    // from_chars would also take a second sign, "inf" and "nan": the mantissa must begin with a
    // digit or the point.
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.'))
        return std::nullopt;
    Value magnitude = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), magnitude, std::chars_format::general).ec
        != std::errc())
        return std::nullopt; // no digit, or out of range
    return negative ? -magnitude : magnitude;
}

/// The number types that charArrayToNumber converts to.
template <typename Value>
concept DecimalNumber = DecimalInteger<Value> || std::floating_point<Value>;

/// The value of a zero-terminated decimal text by the rules of parseDecimal for `Value`; a null
/// text or one that does not parse raises std::runtime_error.
template <DecimalNumber Value = std::int32_t> Value charArrayToNumber(const char* text)
{
    if (text != nullptr)
        if (const std::optional<Value> value = parseDecimal<Value>(text))
            return *value;
    throw std::runtime_error("Cannot parse char array to number value");
}

/// The host's text of a truth value.
constexpr std::string_view booleanText(bool value) { return value ? "True" : "False"; }

/// True only for exactly the text of true: same case, nothing before or behind it.
constexpr bool booleanFromText(std::string_view text) { return text == booleanText(true); }
