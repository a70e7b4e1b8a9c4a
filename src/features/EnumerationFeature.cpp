#include "features/EnumerationFeature.h"

#include "features/HostTextBuffer.h"

namespace {
using quor::tools::logging::logTrace;
constexpr const char* kSourceFile = "features/EnumerationFeature";
// Log sites keep the line numbers by which readers of the log know them.
constexpr int kReadStartLine = 32;
constexpr int kReadEndLine = 39;
constexpr int kWriteStartLine = 44;
constexpr int kWriteEndLine = 52;
} // namespace

EnumerationFeature::EnumerationFeature() { setType(FeatureType::Enumeration); }

void EnumerationFeature::doExecute() { EnumerationEntries::refuseExecute(); }

// Reads and writes trace their start and, when they succeed, their end at level 1. A value
// without an entry cannot be shown and a text that names no entry cannot be taken: both raise
// std::runtime_error, which the container passes to the host unchanged, and write no closing
// trace; a failed write leaves the current value.
void EnumerationFeature::doRead(char* value)
{
    logTrace(getLogger(), kSourceFile, kReadStartLine, "ReadEnum start");
    copyToBuffer(value, entries_.nameOf(value_));
    logTrace(getLogger(), kSourceFile, kReadEndLine, "ReadEnum End");
}

void EnumerationFeature::doWrite(const char* value)
{
    logTrace(getLogger(), kSourceFile, kWriteStartLine, "WriteEnum start");
    // The whole text, compared exactly and with its case.
    value_ = entries_.valueOf(value);
    logTrace(getLogger(), kSourceFile, kWriteEndLine, "WriteEnum End");
}

std::string EnumerationFeature::getValidEnum(std::int32_t index) { return entries_.validEntryWithValue(index); }
