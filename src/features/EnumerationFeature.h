#pragma once

#include "features/AdapterFeature.h"
#include "features/EnumerationEntries.h"

#include <cstdint>
#include <string>

/// A choice among named entries, each standing for a signed 32-bit value (type Enumeration).
/// The host reads and writes the entry name; the current value need not have an entry, and a
/// read then fails. Not thread-safe beyond AdapterFeature's rules: entries are added while the
/// owner configures the feature.
class EnumerationFeature : public AdapterFeature {
public:
    EnumerationFeature();

    /// As EnumerationEntries::add.
    void addEntry(const std::string& name, std::int32_t value) { entries_.add(name, value); }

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

    EnumerationEntries entries_;
    std::int32_t value_ = 0;
};
