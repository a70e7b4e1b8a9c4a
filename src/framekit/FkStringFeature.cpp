/*
 * Passes a text between the host and a framekit5 parameter without converting it, relying on the
 * base class for the terminated read and for turning refusals into exceptions.
 */
#include "framekit/FkStringFeature.h"

#include "features/HostTextBuffer.h"
#include "framekit/FramekitBinding.h"

#include <stdexcept>

namespace {
using quor::tools::logging::logTrace;
constexpr const char* kSourceFile = "features/FkStringFeature";
} // namespace

FkStringFeature::FkStringFeature() { setType(FeatureType::String); }

// Offers the full kHostTextBufferSize, so the caller's buffer must be at least that large; the
// last byte is overwritten with zero.
void FkStringFeature::doRead(char* value) { readPropertyText(FkPropertyValue, value, kHostTextBufferSize); }

void FkStringFeature::doWrite(const char* value)
{
    logTrace(getLogger(), kSourceFile, __LINE__, "Write string start");
    checkFramekitResult(fk::Fk_setParameter(
        getFkHandle(), static_cast<std::int32_t>(getParameterId()), value, static_cast<std::uint32_t>(getDmaIndex())));
    // A refused write writes no closing trace.
    logTrace(getLogger(), kSourceFile, __LINE__, "Write string end");
}

void FkStringFeature::doExecute()
{
    throw std::runtime_error("Execute function is not implemented for string feature.");
}
