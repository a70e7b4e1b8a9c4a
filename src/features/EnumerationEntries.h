#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// The entries of an enumeration: names that stand for signed 32-bit values, kept by name, by
/// value and in the order of adding. The lookups raise std::runtime_error with the host's texts,
/// which the feature container passes on unchanged. Not thread-safe.
class EnumerationEntries {
public:
    /// `name` now stands for `value` and `value` for `name`, each replacing an entry under the
    /// same key; an earlier entry of the name under another value (or of the value under another
    /// name) stays in the other map.
    void add(const std::string& name, std::int32_t value);

    /// The name of `value`, for reading the current value.
    const std::string& nameOf(std::int32_t value) const;
    /// The value of the entry named exactly `name`, for a write.
    std::int32_t valueOf(const std::string& name) const;
    /// The name of the entry whose value is `value`, as a valid entry.
    const std::string& validEntryWithValue(std::int32_t value) const;
    /// The name added at `position`, as a valid entry.
    const std::string& validEntryAt(std::int32_t position) const;

    /// An enumeration cannot be executed.
    [[noreturn]] static void refuseExecute();

private:
    std::map<std::string, std::int32_t> valuesByName_;
    std::map<std::int32_t, std::string> namesByValue_;
    std::vector<std::string> namesByPosition_;
};
