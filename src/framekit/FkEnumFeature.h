#pragma once

#include "features/EnumerationEntries.h"
#include "framekit/FkFeature.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// One entry of a framekit5 entry list.
struct FkEnumEntry {
    std::int32_t value;
    std::string name;

    bool operator==(const FkEnumEntry&) const = default;
};

/// The entries of a framekit5 entry list (records of a signed 32-bit value in the machine's byte
/// order, the name and a zero byte, ended by the value -1), in list order. Reads no byte beyond
/// `list`: the entries end at the value -1, at a record that `list` cuts off before its zero
/// byte, or at the end of `list`, whichever comes first. Reentrant.
std::vector<FkEnumEntry> parseFkEnumEntries(std::string_view list);

/// A choice among named entries (type Enumeration) that lives in its framekit5 parameter; the
/// entries are framekit5's entry list of the parameter. The three tables are refilled from
/// framekit5 at every read, write and entry query, so they always show the list of the moment.
/// A read gives the name of the parameter's current value, a write sets the value of the named
/// entry, and the valid entry at a position is the name at that place of the list. Traces reads
/// and writes at level 1. Not thread-safe beyond AdapterFeature's rules.
class FkEnumFeature : public FkFeature {
public:
    FkEnumFeature();

    /// The name at `position` of framekit5's entry list; std::runtime_error when the list has no
    /// such position.
    std::string getValidEnum(std::int32_t position) override;

private:
    /// A value without an entry, a name that is no entry and framekit5's refusals each raise
    /// std::runtime_error; the parameter is then not changed.
    void doRead(char* value) override;
    void doWrite(const char* value) override;
    /// Raises std::runtime_error: a choice cannot be executed.
    void doExecute() override;

    /// Replaces the entries with framekit5's entry list; on failure they stay as they were.
    void refillEntries();

    EnumerationEntries entries_;
};
