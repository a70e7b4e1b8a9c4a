#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace fk5 {

/// One typed parameter value (FkParameterType 1 to 7). Integers of the signed types are kept as
/// signed 64-bit values, those of the unsigned types as unsigned 64-bit values. A plain value;
/// not thread-safe.
class ParameterValue {
public:
    /// Parses the text of an applet file as a value of `type`; throws a Failure
    /// (FkErrorInvalidValue) when the type is unknown or the text is not a whole value of it.
    static ParameterValue parse(std::int32_t type, std::string_view text);
    static ParameterValue unsignedInteger(std::int32_t type, std::uint64_t value);
    static ParameterValue signedInteger(std::int32_t type, std::int64_t value);

    static bool isKnownType(std::int32_t type);
    static bool isIntegerType(std::int32_t type);

    std::int32_t type() const { return type_; }
    bool isInteger() const { return isIntegerType(type_); }
    /// The integer value; false when it is not an integer or does not fit.
    bool toSigned(std::int64_t& value) const;
    bool toUnsigned(std::uint64_t& value) const;

    /// The value as text: integers in decimal, doubles in their shortest exact form, strings as they are.
    std::string toText() const;

    /// A value of this value's type taken from `source`, which holds a value of `sourceType`
    /// (for FkTypeString: the text itself). Integer types convert when the value fits; other
    /// types must match. Throws a Failure (FkErrorInvalidValue) otherwise.
    ParameterValue convertedFrom(const void* source, std::int32_t sourceType) const;
    /// Writes the value as `targetType` into `target`, under the same conversion rules;
    /// strings are refused (they are read as text).
    void writeAs(void* target, std::int32_t targetType) const;

private:
    using Storage = std::variant<std::int64_t, std::uint64_t, double, std::string>;
    template <typename Alternative>
    ParameterValue(std::int32_t type, Alternative value) : type_(type), value_(std::in_place_type<Alternative>, std::move(value))
    {
    }
    static ParameterValue fromInteger(std::int32_t type, const Storage& integer);

    std::int32_t type_;
    Storage value_;
};

} // namespace fk5
