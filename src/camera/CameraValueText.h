#pragma once
// The texts of camera parameter values where they differ from the feature model's own rules
// (features/ValueText.h): a boolean is exactly one of two words, and a floating-point number
// reads as a standard output stream writes it. Reentrant.

#include "features/ValueText.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

/// True for exactly "True", false for exactly "False"; every other text, case included, is none.
constexpr std::optional<bool> parseBooleanText(std::string_view text)
{
    if (text == booleanText(true))
        return true;
    if (text == booleanText(false))
        return false;
    return std::nullopt;
}

/// `value` in the default form of a standard output stream (printf's %g): 6 significant digits,
/// trailing zeros dropped, the exponent form when the decimal exponent is below -4 or at least 6.
/// Written without the locale, so a host's decimal comma never reaches the text.
inline std::string floatText(double value)
{
    // "-d.ddddde-308" is the longest form, so the conversion always fits.
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr);
}
