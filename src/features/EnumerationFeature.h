#pragma once

#include "features/AdapterFeature.h"

#include <cstdint>
#include <map>
#include <string>

/// A choice among named entries, each standing for a signed 32-bit value (type Enumeration).
/// The host reads and writes the entry name; the current value need not have an entry, and a
/// read then fails. Not thread-safe beyond AdapterFeature's rules: entries are added while the
/// owner configures the feature.
class EnumerationFeature : public AdapterFeature {
public:
    EnumerationFeature();

    /// `name` now stands for `value` and `value` for `name`, each replacing an entry under the
    /// same key; an earlier entry of the name under another value (or of the value under another
    /// name) stays in the other map.
    void addEntry(const std::string& name, std::int32_t value);

    std::int32_t getValue() const { return value_; }
    /// Sets the current value without looking for an entry and without calling any observer.
    void setValue(std::int32_t value) { value_ = value; }

    /// The name of the entry whose value is `index` (not of the entry at that position);
    /// std::runtime_error when there is none.
    std::string getValidEnum(std::int32_t index) override;

private:
    /// Both raise std::runtime_error when the value or the text has no entry.
    void doRead(char* value) override;
    void doWrite(const char* value) override;
    /// Raises std::runtime_error: a choice cannot be executed.
    void doExecute() override;

    std::map<std::string, std::int32_t> entriesByName_;
    std::map<std::int32_t, std::string> entriesByValue_;
    std::int32_t value_ = 0;
};
