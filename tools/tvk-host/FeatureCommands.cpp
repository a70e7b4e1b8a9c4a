/*
 * Lists, reads, writes and executes features of one channel, printing results to standard output.
 * Each command opens the channel through the adapter and returns 0; a failed export leaves as
 * AdapterError, except that the listing catches a refused value read and prints its text in place
 * of the value. The listing asks for names by position from 0 and prints each feature before
 * asking for the next.
 */
#include "AdapterError.h"
#include "Commands.h"
#include "HostAdapter.h"

#include <iostream>

namespace {

// The first three select an attribute in featureAttribute; kEnumeration is a feature type and must
// agree with case 1 in typeName.
constexpr std::uint32_t kDescription = 1;
constexpr std::uint32_t kReadable = 2;
constexpr std::uint32_t kWriteable = 3;
constexpr std::int32_t kEnumeration = 1;

const char* typeName(std::int32_t type)
{
    switch (type) {
    case 1:
        return "enumeration";
    case 2:
        return "integer";
    case 3:
        return "float";
    case 4:
        return "command";
    case 5:
        return "boolean";
    case 6:
        return "string";
    default:
        return "not set";
    }
}

void printFeature(const HostChannel& channel, std::uint32_t position, const std::string& name)
{
    const std::int32_t type = channel.featureType(name);
    // Attributes come back as text, and anything but exactly "True" counts as no: a feature that
    // can only be read shows as "r-".
    const bool readable = channel.featureAttribute(name, kReadable) == "True";
    const bool writeable = channel.featureAttribute(name, kWriteable) == "True";
    std::cout << position << ": " << name << " (" << typeName(type) << ", " << (readable ? "r" : "-")
              << (writeable ? "w" : "-") << ")";
    if (readable) {
        // A feature that its owner's state leaves unavailable refuses the read; the list goes
        // on and shows why.
        try {
            // Read before " = " is printed, so a refused read leaves no half-written value on the
            // line.
            const std::string value = channel.readValue(name);
            std::cout << " = " << value;
        } catch (const AdapterError& failure) {
            std::cout << " (not read: " << failure.what() << ")";
        }
    }
    std::cout << '\n';
    if (type == kEnumeration) {
        std::cout << "     entries:";
        // The number of entries is not asked for; the first index without an entry ends the list.
        for (std::int32_t index = 0;; ++index) {
            const std::optional<std::string> entry = channel.enumerationEntry(name, index);
            if (!entry)
                break;
            std::cout << ' ' << *entry;
        }
        std::cout << '\n';
    }
    const std::string description = channel.featureAttribute(name, kDescription);
    if (!description.empty())
        std::cout << "     " << description << '\n';
}

} // namespace

int listFeatures(HostAdapter& adapter, std::uint32_t channel)
{
    const HostChannel opened = adapter.open(channel);
    for (std::uint32_t position = 0;; ++position) {
        const std::optional<std::string> name = opened.featureName(position);
        if (!name)
            break;
        printFeature(opened, position, *name);
    }
    return 0;
}

int getFeature(HostAdapter& adapter, std::uint32_t channel, const std::string& feature)
{
    // The temporary channel lives until the end of the full statement, so it is still open during
    // the read.
    std::cout << adapter.open(channel).readValue(feature) << '\n';
    return 0;
}

int setFeature(HostAdapter& adapter, std::uint32_t channel, const std::string& feature, const std::string& value)
{
    adapter.open(channel).writeValue(feature, value);
    return 0;
}

int executeFeature(HostAdapter& adapter, std::uint32_t channel, const std::string& feature)
{
    adapter.open(channel).execute(feature);
    return 0;
}
