/*
 * Holds one camera's parameter table and checks each access before it touches a value. Getters go
 * through readable and setters through writeable; both rely on lookUp, which tests name, type and
 * access in that order and reports the first mismatch as an Outcome. Numeric and enumeration
 * setters then test the new value, while setBoolean tests it before the lookup. A refused call
 * leaves both the table and the caller's output variable unchanged.
 */
#include "CameraParameters.h"

#include <algorithm>
#include <optional>

namespace camsim {

namespace {

// Sets outcome on every path, so callers may leave theirs uninitialised. The result is non-null
// exactly when outcome is Ok, and it points into the map itself.
const ParameterDescription* lookUp(const std::map<std::string, ParameterDescription>& parameters,
    const std::string& name, ParameterType type, std::optional<Access> refused, Outcome& outcome)
{
    const auto found = parameters.find(name);
    if (found == parameters.end())
        outcome = Outcome::NotAvailable;
    else if (found->second.type != type)
        outcome = Outcome::WrongType;
    else if (found->second.access == refused)
        outcome = Outcome::AccessDenied;
    else {
        outcome = Outcome::Ok;
        return &found->second;
    }
    return nullptr;
}

} // namespace

// The member is a map of its own, so later writes do not reach the description passed in.
CameraParameters::CameraParameters(const std::map<std::string, ParameterDescription>& parameters)
    : parameters_(parameters)
{
}

const ParameterDescription* CameraParameters::readable(
    const std::string& name, ParameterType type, Outcome& outcome) const
{
    return lookUp(parameters_, name, type, Access::WriteOnly, outcome);
}

ParameterDescription* CameraParameters::writeable(const std::string& name, ParameterType type, Outcome& outcome)
{
    // Casting away const is allowed here because parameters_ is not a const object and this method
    // is not const.
    return const_cast<ParameterDescription*>(lookUp(parameters_, name, type, Access::ReadOnly, outcome));
}

Outcome CameraParameters::getInteger(const std::string& name, std::int64_t& value) const
{
    Outcome outcome;
    if (const auto* parameter = readable(name, ParameterType::Integer, outcome))
        value = parameter->integer;
    return outcome;
}

Outcome CameraParameters::setInteger(const std::string& name, std::int64_t value)
{
    Outcome outcome;
    auto* parameter = writeable(name, ParameterType::Integer, outcome);
    if (parameter == nullptr)
        return outcome;
    // Both bounds are included: with a range of 1 to 10, 10 is stored and 11 gives InvalidValue.
    if (value < parameter->integerMinimum || value > parameter->integerMaximum)
        return Outcome::InvalidValue;
    parameter->integer = value;
    return Outcome::Ok;
}

Outcome CameraParameters::getFloat(const std::string& name, double& value) const
{
    Outcome outcome;
    if (const auto* parameter = readable(name, ParameterType::Float, outcome))
        value = parameter->real;
    return outcome;
}

Outcome CameraParameters::setFloat(const std::string& name, double value)
{
    Outcome outcome;
    auto* parameter = writeable(name, ParameterType::Float, outcome);
    if (parameter == nullptr)
        return outcome;
    // A NaN fails both comparisons' complement and is refused with every other value outside.
    if (!(value >= parameter->realMinimum && value <= parameter->realMaximum))
        return Outcome::InvalidValue;
    parameter->real = value;
    return Outcome::Ok;
}

Outcome CameraParameters::getBoolean(const std::string& name, std::int32_t& value) const
{
    Outcome outcome;
    if (const auto* parameter = readable(name, ParameterType::Boolean, outcome))
        value = parameter->boolean;
    return outcome;
}

Outcome CameraParameters::setBoolean(const std::string& name, std::int32_t value)
{
    // Tested before the lookup, so 2 gives InvalidValue even for an unknown name.
    if (value != 0 && value != 1)
        return Outcome::InvalidValue;
    Outcome outcome;
    auto* parameter = writeable(name, ParameterType::Boolean, outcome);
    if (parameter != nullptr)
        parameter->boolean = value;
    return outcome;
}

Outcome CameraParameters::getText(ParameterType type, const std::string& name, TextPool& pool, const char*& text) const
{
    Outcome outcome;
    const auto* parameter = readable(name, type, outcome);
    if (parameter != nullptr && parameter->text)
        text = pool.keep(*parameter->text);
    return outcome;
}

Outcome CameraParameters::setText(ParameterType type, const std::string& name, const std::string& text)
{
    Outcome outcome;
    auto* parameter = writeable(name, type, outcome);
    if (parameter == nullptr)
        return outcome;
    // The match is exact, case included, and an empty entry list refuses every text.
    if (type == ParameterType::Enumeration
        && std::find(parameter->entries.begin(), parameter->entries.end(), text) == parameter->entries.end())
        return Outcome::InvalidValue;
    parameter->text = text;
    return Outcome::Ok;
}

Outcome CameraParameters::execute(const std::string& name) const
{
    // A command is executed whatever its access says.
    Outcome outcome;
    // An empty optional equals no Access value, so AccessDenied cannot result; only name and type
    // are checked, and no value changes.
    lookUp(parameters_, name, ParameterType::Command, std::nullopt, outcome);
    return outcome;
}

} // namespace camsim
