#include "features/EnumerationFeature.h"

#include "features/HostTextBuffer.h"

#include <stdexcept>

namespace {
using quor::tools::logging::logTrace;
// The source lines of this file's four traces are part of the adapter's log as its readers
// know it: moving a trace moves its line, which the enumeration tests notice.
constexpr const char* kSourceFile = "features/EnumerationFeature";
} // namespace

EnumerationFeature::EnumerationFeature() { setType(FeatureType::Enumeration); }

void EnumerationFeature::addEntry(const std::string& name, std::int32_t value)
{
    entriesByName_[name] = value;
    entriesByValue_[value] = name;
}

void EnumerationFeature::doExecute()
{
    throw std::runtime_error("Execute function is not implemented for enum feature.");
}

// Reads and writes trace their start and, when they succeed, their end at level 1. A value
// without an entry cannot be shown and a text that names no entry cannot be taken: both raise
// std::runtime_error, which the container passes to the host unchanged.
void EnumerationFeature::doRead(char* value)
{
    logTrace(getLogger(), kSourceFile, __LINE__, "ReadEnum start");
    const auto entry = entriesByValue_.find(value_);
    if (entry == entriesByValue_.end()) {
        // A failed read writes no closing trace.
        throw std::runtime_error("The parameter has a value that can not be mapped on a enum entry.");
    }
    copyToBuffer(value, entry->second);
    logTrace(getLogger(), kSourceFile, __LINE__, "ReadEnum End");
}

void EnumerationFeature::doWrite(const char* value)
{
    logTrace(getLogger(), kSourceFile, __LINE__, "WriteEnum start");
    // The whole text, compared exactly and with its case.
    const auto entry = entriesByName_.find(value);
    if (entry == entriesByName_.end()) {
        // The current value stays.
        throw std::runtime_error("Invalid enum key!");
    }
    value_ = entry->second;
    logTrace(getLogger(), kSourceFile, __LINE__, "WriteEnum End");
}

std::string EnumerationFeature::getValidEnum(std::int32_t index)
{
    const auto entry = entriesByValue_.find(index);
    if (entry == entriesByValue_.end())
        throw std::runtime_error("Invalid enum index!");
    return entry->second;
}
