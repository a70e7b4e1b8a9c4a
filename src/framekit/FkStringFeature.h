#pragma once

#include "framekit/FkFeature.h"

/// A text value (type String) that lives in its framekit5 parameter: a read gives framekit5's
/// text of the value, a write sets the parameter to the text itself. Traces its writes at
/// level 1. Not thread-safe beyond AdapterFeature's rules.
class FkStringFeature : public FkFeature {
public:
    FkStringFeature();

private:
    /// Both raise std::runtime_error with framekit5's description when framekit5 refuses.
    void doRead(char* value) override;
    void doWrite(const char* value) override;
    /// Raises std::runtime_error: a text cannot be executed.
    void doExecute() override;
};
