#pragma once

#include <functional>
#include <utility>

class AdapterFeature;

/// Told after every successful host write of a feature that it is registered with. Features
/// keep observers by weak reference: whoever registers one owns it.
class FeatureObserver {
public:
    /// Runs on the thread of the write. An exception ends the notification pass and leaves the
    /// write with it.
    virtual void featureChanged(AdapterFeature* feature) = 0;
    virtual ~FeatureObserver() = default;
};

/// An observer that calls one stored function. Created empty; calling it then raises
/// std::bad_function_call. Not thread-safe: the function is set while the owner configures its
/// features, before any host call.
class FeatureObserverCallback : public FeatureObserver {
public:
    using Callback = std::function<void(AdapterFeature*)>;

    void setCallback(Callback callback) { callback_ = std::move(callback); }
    void featureChanged(AdapterFeature* feature) override { callback_(feature); }

private:
    Callback callback_;
};
