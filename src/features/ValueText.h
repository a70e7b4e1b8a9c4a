#pragma once
// The conversions between feature values and the texts that the host exchanges. Each rule is
// written once here; every feature kind and every caller that converts a host text uses it.
// All functions are reentrant.

#include <algorithm>
#include <charconv>
#include <concepts>
#include <cstddef>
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

/// A decimal floating-point number at the start of a text, as formatted stream input takes it.
struct DecimalNumberText {
    /// Of the number's text.
    std::size_t length;
    /// The decimal exponent of its first significant digit; any value when the number is 0.
    std::int64_t magnitude;
};

/// The number at the start of `text` (behind its sign) as formatted stream input takes it: the
/// mantissa, decimal digits with at most one point among them and at least one digit, then, when
/// an exponent marker ("e" or "E") follows, the marker, an optional sign and the exponent's
/// digits. None without a digit in the mantissa, or without one behind the marker: the stream
/// has taken the marker and its sign by then, and fails ("1e" and "1e+" are no numbers).
inline std::optional<DecimalNumberText> scanDecimalNumber(std::string_view text)
{
    // Far beyond the exponent of any double and the length of any text, and far from overflow.
    constexpr std::int64_t kExponentBound = 1'000'000'000'000'000;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t length = 0;
    std::int64_t digits = 0;
    std::int64_t integerDigits = 0;
    std::int64_t firstSignificant = -1;
    bool point = false;
    for (; length < text.size(); ++length) {
        const char c = text[length];
        if (c == '.' && !point) {
            point = true;
        } else if (isDigit(c)) {
            if (c != '0' && firstSignificant < 0)
                firstSignificant = digits;
            ++digits;
            if (!point)
                ++integerDigits;
        } else {
            break;
        }
    }
    if (digits == 0)
        return std::nullopt;
    std::int64_t exponent = 0;
    if (length < text.size() && (text[length] == 'e' || text[length] == 'E')) {
        std::size_t end = length + 1;
        const bool negative = end < text.size() && text[end] == '-';
        if (end < text.size() && (text[end] == '+' || text[end] == '-'))
            ++end;
        const std::size_t exponentDigits = end;
        for (; end < text.size() && isDigit(text[end]); ++end)
            exponent = std::min(exponent * 10 + (text[end] - '0'), kExponentBound);
        if (end == exponentDigits)
            return std::nullopt;
        exponent = negative ? -exponent : exponent;
        length = end;
    }
    return DecimalNumberText{length, integerDigits - 1 - firstSignificant + exponent};
}

/// The value of a decimal floating-point text, as formatted stream input of `Value` reads it:
/// leading white space (as above) is skipped, one optional sign is taken, then the number that
/// scanDecimalNumber finds; whatever follows it is ignored ("2.5e3x" gives 2500, "0x10" gives 0),
/// and a text without one gives none ("1e", "1e+", "."). Neither "inf" nor "nan" nor hexadecimal
/// forms are numbers here. A value beyond `Value`'s range gives none; one too small for its
/// smallest subnormal gives 0 with the text's sign ("1e-400" gives 0), as a stream reads it.
template <std::floating_point Value> std::optional<Value> parseDecimal(std::string_view text)
{
    const std::optional<bool> minus = takeSign(text);
    if (!minus)
        return std::nullopt;
    const std::optional<DecimalNumberText> number = scanDecimalNumber(text);
    if (!number)
        return std::nullopt;
    Value magnitude = 0;
    const std::from_chars_result converted
        = std::from_chars(text.data(), text.data() + number->length, magnitude, std::chars_format::general);
    if (converted.ec == std::errc::result_out_of_range) {
        // Out of range either way: too large when the number is 1 or more, else too small.
        if (number->magnitude >= 0)
            return std::nullopt;
        magnitude = 0;
    } else if (converted.ec != std::errc()) {
        return std::nullopt;
    }
    return *minus ? -magnitude : magnitude;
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
