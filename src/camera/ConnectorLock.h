#pragma once

#include "features/AdapterFeature.h"

#include <memory>
#include <mutex>
#include <utility>

/// The one lock of an applet's camera connector. Every channel of the applet lists the features
/// of its connector, of the connector's camera configurator and of its ACTION commands, so host
/// threads reach them at once; each host action on one of them (a command, an observer, a
/// parameter access, an ACTION call, a read or write of a text value) holds this lock for its
/// whole length. The connector's ports, handles, state and text values change under it alone.
///
/// The feature layer checks a feature's availability before its action runs, outside this lock,
/// and another action may hide the feature meanwhile (a detection that releases the camera, a
/// close that frees the board): holdFor checks it again under the lock.
///
/// Not recursive: taken at those entry points only, never by the connector's operations that
/// they call. Shared by the connector and the functions of its features, so that a feature that
/// outlives its connector in a channel's container never meets a destroyed mutex. Thread-safe.
class ConnectorLock {
public:
    /// Holds the lock for one action of `feature`; XAVException "Feature is not available.",
    /// the lock let go, when the feature was hidden before the lock was had.
    [[nodiscard]] std::unique_lock<std::mutex> holdFor(const AdapterFeature& feature)
    {
        std::unique_lock held(mutex_);
        feature.requireAvailable();
        return held;
    }
    /// Holds the lock for a step that is right in every state (an observer that recomputes the
    /// state from what it finds).
    [[nodiscard]] std::unique_lock<std::mutex> hold() { return std::unique_lock(mutex_); }

private:
    std::mutex mutex_;
};

/// `action` as a function stored by `feature`: each call holds `lock` for `feature`
/// (ConnectorLock::holdFor). The feature owns the function, so the reference to it stays valid.
template <typename Action>
auto underLock(std::shared_ptr<ConnectorLock> lock, const AdapterFeature& feature, Action action)
{
    return [lock = std::move(lock), &feature, action = std::move(action)](auto&&... arguments) {
        const auto held = lock->holdFor(feature);
        return action(std::forward<decltype(arguments)>(arguments)...);
    };
}
