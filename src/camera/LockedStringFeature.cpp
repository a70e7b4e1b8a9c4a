#include "camera/LockedStringFeature.h"

#include "features/HostTextBuffer.h"

void LockedStringFeature::doRead(char* value)
{
    const auto held = lock_->holdFor(*this);
    copyToBuffer(value, getValue());
}

void LockedStringFeature::doWrite(const char* value)
{
    const auto held = lock_->holdFor(*this);
    setValue(value);
}
