#pragma once

namespace quor::templates::patterns {

/// Base of the guards that hold a lock of type `*Target` for their lifetime.
template <typename Target>
class Guard {
public:
    virtual ~Guard() = default;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

protected:
    explicit Guard(Target target) : target_(target), locked_(true) {}

    Target target_;
    bool locked_;
};

} // namespace quor::templates::patterns
