/*
 * Keeps a written text whole and cuts it only on reading: 300 characters written read back as the
 * first 255.
 */
#include "features/StringFeature.h"

#include "features/HostTextBuffer.h"

#include <stdexcept>

StringFeature::StringFeature() { setType(FeatureType::String); }

void StringFeature::doRead(char* value) { copyToBuffer(value, value_); }

void StringFeature::doWrite(const char* value) { value_ = value; }

void StringFeature::doExecute() { throw std::runtime_error("Execute function is not implemented for string feature."); }
