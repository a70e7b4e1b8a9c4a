/*
 * Converts between the stored truth value and its host text. The conversion finishes before the
 * value is assigned, and execute always raises.
 */
#include "features/BooleanFeature.h"

#include "features/HostTextBuffer.h"
#include "features/ValueText.h"

#include <stdexcept>

BooleanFeature::BooleanFeature() { setType(FeatureType::Boolean); }

void BooleanFeature::doRead(char* value) { copyToBuffer(value, booleanText(value_)); }

void BooleanFeature::doWrite(const char* value) { value_ = booleanFromText(value); }

void BooleanFeature::doExecute() { throw std::runtime_error("Execute function is not implemented for bool feature."); }
