/*
 * Host reads and writes copy the text while a FeatureActionHold on the connector's lock is in
 * scope.
 */
#include "camera/LockedStringFeature.h"

#include "features/HostTextBuffer.h"

void LockedStringFeature::doRead(char* value)
{
    const FeatureActionHold held(*lock_, *this);
    copyToBuffer(value, getValue());
}

void LockedStringFeature::doWrite(const char* value)
{
    const FeatureActionHold held(*lock_, *this);
    setValue(value);
}
