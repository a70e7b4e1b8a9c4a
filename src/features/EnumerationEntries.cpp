/*
 * Keeps enumeration entries in two maps and a list, so that lookups by name, value and position
 * each have their own index. A lookup that finds nothing raises, and references returned by the
 * others point into these containers.
 */
#include "features/EnumerationEntries.h"

#include <stdexcept>

namespace {
[[noreturn]] void refuseIndex() { throw std::runtime_error("Invalid enum index!"); }
} // namespace

void EnumerationEntries::add(const std::string& name, std::int32_t value)
{
    // After adding "A" as 1 and then "B" as 1, both names give 1, the value 1 gives "B", and the
    // positions still list "A" and "B".
    valuesByName_[name] = value;
    namesByValue_[value] = name;
    namesByPosition_.push_back(name);
}

const std::string& EnumerationEntries::nameOf(std::int32_t value) const
{
    const auto entry = namesByValue_.find(value);
    if (entry == namesByValue_.end())
        throw std::runtime_error("The parameter has a value that can not be mapped on a enum entry.");
    return entry->second;
}

std::int32_t EnumerationEntries::valueOf(const std::string& name) const
{
    const auto entry = valuesByName_.find(name);
    if (entry == valuesByName_.end())
        throw std::runtime_error("Invalid enum key!");
    return entry->second;
}

const std::string& EnumerationEntries::validEntryWithValue(std::int32_t value) const
{
    // The same search as nameOf, but a miss is reported as an invalid index.
    const auto entry = namesByValue_.find(value);
    if (entry == namesByValue_.end())
        refuseIndex();
    return entry->second;
}

const std::string& EnumerationEntries::validEntryAt(std::int32_t position) const
{
    // The sign is tested before the cast, which would turn -1 into a huge unsigned number.
    if (position < 0 || static_cast<std::size_t>(position) >= namesByPosition_.size())
        refuseIndex();
    return namesByPosition_[static_cast<std::size_t>(position)];
}

void EnumerationEntries::refuseExecute()
{
    throw std::runtime_error("Execute function is not implemented for enum feature.");
}
