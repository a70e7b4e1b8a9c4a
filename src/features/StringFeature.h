#pragma once

#include "features/AdapterFeature.h"

#include <string>
#include <utility>

/// A text value (type String). A write keeps the whole text; a read gives at most its first
/// 255 characters. Not thread-safe beyond AdapterFeature's rules.
class StringFeature : public AdapterFeature {
public:
    StringFeature();

    std::string getValue() const { return value_; }
    /// Sets the value without calling any observer.
    void setValue(std::string value) { value_ = std::move(value); }

private:
    void doRead(char* value) override;
    void doWrite(const char* value) override;
    /// Raises std::runtime_error: a text cannot be executed.
    void doExecute() override;

    std::string value_;
};
