#pragma once

#include "features/AdapterFeature.h"

/// A truth value (type Boolean), shown as "True" or "False"; a write makes it true only for
/// exactly "True". Not thread-safe beyond AdapterFeature's rules.
class BooleanFeature : public AdapterFeature {
public:
    BooleanFeature();

    bool getValue() const { return value_; }
    /// Sets the value without calling any observer.
    void setValue(bool value) { value_ = value; }

private:
    void doRead(char* value) override;
    void doWrite(const char* value) override;
    /// Raises std::runtime_error: a truth value cannot be executed.
    void doExecute() override;

    bool value_ = false;
};
