#pragma once
// The live parameter values of one camera, started from its description. Not thread-safe: the
// library's state lock guards it.

#include "CameraDescription.h"
#include "TextPool.h"

#include <cstdint>
#include <map>
#include <string>

namespace camsim {

/// How a parameter access ends; each library turns it into a status of its own.
enum class Outcome { Ok, NotAvailable, WrongType, InvalidValue, AccessDenied };

class CameraParameters {
public:
    explicit CameraParameters(const std::map<std::string, ParameterDescription>& parameters);

    Outcome getInteger(const std::string& name, std::int64_t& value) const;
    Outcome setInteger(const std::string& name, std::int64_t value);
    Outcome getFloat(const std::string& name, double& value) const;
    Outcome setFloat(const std::string& name, double value);
    /// The value as the library reports it: any 32-bit value, nonzero meaning true.
    Outcome getBoolean(const std::string& name, std::int32_t& value) const;
    /// Only 1 and 0 are booleans.
    Outcome setBoolean(const std::string& name, std::int32_t value);
    /// `text` is set to a kept copy, or left as it was for a parameter without a value.
    Outcome getText(ParameterType type, const std::string& name, TextPool& pool, const char*& text) const;
    /// Enumerations take only their entries.
    Outcome setText(ParameterType type, const std::string& name, const std::string& text);
    Outcome execute(const std::string& name) const;

private:
    const ParameterDescription* readable(const std::string& name, ParameterType type, Outcome& outcome) const;
    ParameterDescription* writeable(const std::string& name, ParameterType type, Outcome& outcome);

    std::map<std::string, ParameterDescription> parameters_;
};

} // namespace camsim
