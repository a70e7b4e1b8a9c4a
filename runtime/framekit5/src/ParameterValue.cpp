/*
 * Converts parameter values between text, raw caller memory and a typed variant. Integers are held
 * as 64 bits, signed or unsigned according to the type, and the integer paths meet in fromInteger,
 * which checks the range before it builds a value. convertedFrom reads raw memory into a new value
 * and writeAs does the reverse. Integers, doubles and strings do not convert into one another;
 * such a request throws a Failure.
 */
#include "ParameterValue.h"

#include "Failure.h"
#include "framekit5/framekit5.h"

#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>

namespace fk5 {

namespace {

// Decides which variant alternative holds an integer type: these two use int64_t, the other
// integer types uint64_t.
bool isSignedStorageType(std::int32_t type) { return type == FkTypeInt32 || type == FkTypeInt64; }

// Whether an integer held as signed or unsigned 64 bits fits the integer parameter type.
template <typename Integer>
bool fitsType(Integer value, std::int32_t type)
{
    // in_range compares by value across signedness: -1 fits no unsigned type, and 4294967295 fits
    // FkTypeUInt32 but not FkTypeInt32. The default serves FkTypeUInt64 and FkTypeSize, so callers
    // must rule out non-integer types first.
    switch (type) {
    case FkTypeInt32: return std::in_range<std::int32_t>(value);
    case FkTypeUInt32: return std::in_range<std::uint32_t>(value);
    case FkTypeInt64: return std::in_range<std::int64_t>(value);
    default: return std::in_range<std::uint64_t>(value);
    }
}

template <typename Number>
bool parseWhole(std::string_view text, Number& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Requires the whole text to be consumed: "12x" stops at the x and is refused. Empty text, a
    // leading space or a leading plus sign fails as well.
    return error == std::errc() && stop == end;
}

// Copying the bytes avoids any demand on the alignment of the caller's address, which a cast and
// dereference would make.
template <typename Raw>
Raw readRaw(const void* source)
{
    Raw value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

template <typename Raw>
void writeRaw(void* target, Raw value)
{
    std::memcpy(target, &value, sizeof value);
}

Failure typeMismatch(std::int32_t from, std::int32_t to)
{
    return Failure(FkErrorInvalidValue,
                   "a value of type " + std::to_string(from) + " does not convert to type " + std::to_string(to));
}

} // namespace

// Relies on the type codes being contiguous from FkTypeInt32 to FkTypeSize; a code added outside
// that range would be unknown here.
bool ParameterValue::isKnownType(std::int32_t type) { return type >= FkTypeInt32 && type <= FkTypeSize; }

bool ParameterValue::isIntegerType(std::int32_t type)
{
    return isKnownType(type) && type != FkTypeDouble && type != FkTypeString;
}

ParameterValue ParameterValue::unsignedInteger(std::int32_t type, std::uint64_t value)
{
    return fromInteger(type, Storage(value));
}

ParameterValue ParameterValue::signedInteger(std::int32_t type, std::int64_t value)
{
    return fromInteger(type, Storage(value));
}

ParameterValue ParameterValue::fromInteger(std::int32_t type, const Storage& integer)
{
    if (!isIntegerType(type))
        throw Failure(FkErrorInvalidValue, "type " + std::to_string(type) + " is not an integer type");
    // At most one of the two pointers is set, and it tells how the integer came in, not how it
    // will be stored. A signed 5 for FkTypeUInt32 is stored as unsigned 5, while a signed -1 is
    // refused.
    const auto* asSigned = std::get_if<std::int64_t>(&integer);
    const auto* asUnsigned = std::get_if<std::uint64_t>(&integer);
    const bool fits = asSigned != nullptr ? fitsType(*asSigned, type) : asUnsigned != nullptr && fitsType(*asUnsigned, type);
    if (!fits)
        throw Failure(FkErrorInvalidValue, "the value does not fit type " + std::to_string(type));
    // A value that fits its type also fits the storage of that type.
    if (isSignedStorageType(type))
        return ParameterValue(type, asSigned != nullptr ? *asSigned : static_cast<std::int64_t>(*asUnsigned));
    return ParameterValue(type, asUnsigned != nullptr ? *asUnsigned : static_cast<std::uint64_t>(*asSigned));
}

ParameterValue ParameterValue::parse(std::int32_t type, std::string_view text)
{
    const auto invalid = [&] {
        return Failure(FkErrorInvalidValue,
                       "'" + std::string(text) + "' is not a value of type " + std::to_string(type));
    };
    if (type == FkTypeString)
        return ParameterValue(type, std::string(text));
    if (type == FkTypeDouble) {
        double value = 0;
        if (!parseWhole(text, value))
            throw invalid();
        return ParameterValue(type, value);
    }
    if (!isIntegerType(type))
        throw invalid();
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    // The signed attempt covers everything up to INT64_MAX, and the unsigned one adds the upper
    // half: 18446744073709551615 overflows the first and is accepted by the second for
    // FkTypeUInt64. "-1" for FkTypeUInt32 parses as signed but does not fit, and the unsigned
    // parse takes no minus sign, so it is invalid.
    if (parseWhole(text, signedValue) && fitsType(signedValue, type))
        return signedInteger(type, signedValue);
    if (parseWhole(text, unsignedValue) && fitsType(unsignedValue, type))
        return unsignedInteger(type, unsignedValue);
    throw invalid();
}

// On false, `value` is left untouched; that happens for doubles, strings and unsigned values above
// INT64_MAX.
bool ParameterValue::toSigned(std::int64_t& value) const
{
    if (const auto* held = std::get_if<std::int64_t>(&value_)) {
        value = *held;
        return true;
    }
    const auto* held = std::get_if<std::uint64_t>(&value_);
    if (held == nullptr || !std::in_range<std::int64_t>(*held))
        return false;
    value = static_cast<std::int64_t>(*held);
    return true;
}

bool ParameterValue::toUnsigned(std::uint64_t& value) const
{
    if (const auto* held = std::get_if<std::uint64_t>(&value_)) {
        value = *held;
        return true;
    }
    // Reached only when the value is not held as unsigned, so a negative integer, a double or a
    // string gives false.
    const auto* held = std::get_if<std::int64_t>(&value_);
    if (held == nullptr || *held < 0)
        return false;
    value = static_cast<std::uint64_t>(*held);
    return true;
}

std::string ParameterValue::toText() const
{
    if (const auto* text = std::get_if<std::string>(&value_))
        return *text;
    if (const auto* number = std::get_if<double>(&value_)) {
        char buffer[64];
        // Without a format or precision, to_chars gives the shortest text that reads back as the
        // same double, independent of the locale.
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *number);
        return error == std::errc() ? std::string(buffer, end) : std::string();
    }
    if (const auto* number = std::get_if<std::int64_t>(&value_))
        return std::to_string(*number);
    return std::to_string(std::get<std::uint64_t>(value_));
}

// This object supplies only the target type; its own value is neither used nor changed. The source
// type decides how many bytes are read, and the integer factories then check the range: an
// FkTypeInt32 of -1 for an FkTypeUInt32 parameter throws. A break out of the switch means that the
// two kinds do not match.
ParameterValue ParameterValue::convertedFrom(const void* source, std::int32_t sourceType) const
{
    if (source == nullptr)
        throw Failure(FkErrorInvalidArgument, "the value's address is null");
    switch (sourceType) {
    case FkTypeInt32:
        if (isInteger())
            return signedInteger(type_, readRaw<std::int32_t>(source));
        break;
    case FkTypeUInt32:
        if (isInteger())
            return unsignedInteger(type_, readRaw<std::uint32_t>(source));
        break;
    case FkTypeInt64:
        if (isInteger())
            return signedInteger(type_, readRaw<std::int64_t>(source));
        break;
    case FkTypeUInt64:
    case FkTypeSize:
        if (isInteger())
            return unsignedInteger(type_, readRaw<std::uint64_t>(source));
        break;
    case FkTypeDouble:
        if (type_ == FkTypeDouble)
            return ParameterValue(type_, readRaw<double>(source));
        break;
    case FkTypeString:
        // The source must end in a zero byte, since no length is passed.
        if (type_ == FkTypeString)
            return ParameterValue(type_, std::string(static_cast<const char*>(source)));
        break;
    default:
        throw Failure(FkErrorInvalidArgument, "type " + std::to_string(sourceType) + " is no parameter type");
    }
    throw typeMismatch(sourceType, type_);
}

void ParameterValue::writeAs(void* target, std::int32_t targetType) const
{
    if (target == nullptr)
        throw Failure(FkErrorInvalidArgument, "the value's address is null");
    if (!isKnownType(targetType))
        throw Failure(FkErrorInvalidArgument, "type " + std::to_string(targetType) + " is no parameter type");
    // The target comes without a length, so a text is not copied into it.
    if (targetType == FkTypeString && type_ == FkTypeString)
        throw Failure(FkErrorInvalidArgument, "a string parameter is read through its value property");
    if (targetType == FkTypeDouble && type_ == FkTypeDouble) {
        writeRaw(target, std::get<double>(value_));
        return;
    }
    if (!isIntegerType(targetType) || !isInteger())
        throw typeMismatch(type_, targetType);
    // Throws before anything is written when the value does not fit: 3000000000 held as
    // FkTypeUInt32 cannot be read as FkTypeInt32, and the target keeps its content.
    const ParameterValue converted = fromInteger(targetType, value_);
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    // One of these two calls may fail and leave its zero. That does no harm, because `converted`
    // is stored with the signedness of targetType and the switch picks the variable of that same
    // signedness.
    converted.toSigned(signedValue);
    converted.toUnsigned(unsignedValue);
    switch (targetType) {
    case FkTypeInt32: writeRaw(target, static_cast<std::int32_t>(signedValue)); break;
    case FkTypeUInt32: writeRaw(target, static_cast<std::uint32_t>(unsignedValue)); break;
    case FkTypeInt64: writeRaw(target, signedValue); break;
    // FkTypeSize is written as eight bytes, like FkTypeUInt64, so the target must have room for
    // them.
    default: writeRaw(target, unsignedValue); break;
    }
}

} // namespace fk5
