#include "framekit/FkEnumFeature.h"

#include "features/HostTextBuffer.h"
#include "features/ValueText.h"
#include "framekit/FramekitBinding.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace {
using quor::tools::logging::logTrace;
constexpr const char* kSourceFile = "features/FkEnumFeature";
// The value that ends an entry list.
constexpr std::int32_t kEndOfEntries = -1;
// framekit5 answers the byte size of the entry list in at most this many bytes.
constexpr std::uint32_t kSizeTextCapacity = 64;
} // namespace

std::vector<FkEnumEntry> parseFkEnumEntries(std::string_view list)
{
    std::vector<FkEnumEntry> entries;
    while (list.size() >= sizeof(std::int32_t)) {
        std::int32_t value = 0;
        std::memcpy(&value, list.data(), sizeof value);
        if (value == kEndOfEntries)
            break;
        list.remove_prefix(sizeof value);
        const std::size_t end = list.find('\0');
        if (end == std::string_view::npos)
            break;
        entries.push_back({value, std::string(list.substr(0, end))});
        list.remove_prefix(end + 1);
    }
    return entries;
}

FkEnumFeature::FkEnumFeature() { setType(FeatureType::Enumeration); }

void FkEnumFeature::refillEntries()
{
    char sizeText[kSizeTextCapacity] = {};
    readPropertyText(FkPropertyEnumSize, sizeText, kSizeTextCapacity);
    // A size below zero says there is no list.
    const std::int32_t size = std::max(charArrayToNumber<std::int32_t>(sizeText), 0);
    std::string list(static_cast<std::size_t>(size), '\0');
    if (size > 0)
        list.resize(readProperty(FkPropertyEnumEntries, list.data(), static_cast<std::uint32_t>(size)));

    EnumerationEntries entries;
    for (const FkEnumEntry& entry : parseFkEnumEntries(list))
        entries.add(entry.name, entry.value);
    entries_ = std::move(entries);
}

void FkEnumFeature::doRead(char* value)
{
    logTrace(getLogger(), kSourceFile, __LINE__, "ReadEnum start");
    refillEntries();
    char valueText[kHostTextBufferSize] = {};
    readPropertyText(FkPropertyValue, valueText, kHostTextBufferSize);
    // A failed read writes no closing trace.
    copyToBuffer(value, entries_.nameOf(charArrayToNumber<std::int32_t>(valueText)));
    logTrace(getLogger(), kSourceFile, __LINE__, "ReadEnum End");
}

void FkEnumFeature::doWrite(const char* value)
{
    logTrace(getLogger(), kSourceFile, __LINE__, "WriteEnum start");
    refillEntries();
    // The whole text, compared exactly and with its case.
    // Passed with its own type, whatever the parameter's integer type is.
    const std::int32_t selected = entries_.valueOf(value);
    checkFramekitResult(fk::Fk_setParameterWithType(getFkHandle(), static_cast<std::int32_t>(getParameterId()),
        &selected, static_cast<std::uint32_t>(getDmaIndex()), FkTypeInt32));
    logTrace(getLogger(), kSourceFile, __LINE__, "WriteEnum End");
}

std::string FkEnumFeature::getValidEnum(std::int32_t position)
{
    refillEntries();
    return entries_.validEntryAt(position);
}

void FkEnumFeature::doExecute() { EnumerationEntries::refuseExecute(); }
