#pragma once

#include "features/AdapterFeature.h"
#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"

#include <memory>
#include <utility>

/// The one lock of an applet's camera connector. Every channel of the applet lists the features
/// of its connector, of the connector's camera configurator and of its ACTION commands, so host
/// threads reach them at once; each host action on one of them (a command, an observer, a
/// parameter access, an ACTION call, a read or write of a text value) holds this lock for its
/// whole length. The connector's ports, handles, state and text values change under it alone.
///
/// The feature layer checks a feature's availability before its action runs, outside this lock,
/// and another action may hide the feature meanwhile (a detection that releases the camera, a
/// close that frees the board): FeatureActionHold checks it again under the lock.
///
/// Not recursive: taken at those entry points only, never by the connector's operations that
/// they call. Shared by the connector and the functions of its features, so that a feature that
/// outlives its connector in a channel's container never meets a destroyed mutex. Thread-safe.
class CAPABILITY("mutex") ConnectorLock {
public:
    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }

private:
    quor::templates::platform::Mutex mutex_;
};

/// Holds a connector's lock for a step that is right in every state (an observer that
/// recomputes the state from what it finds).
using ConnectorLockHold = quor::templates::platform::LockHold<ConnectorLock>;

/// Holds a connector's lock for one action of `feature`; XAVException "Feature is not
/// available.", the lock let go, when the feature was hidden before the lock was had.
class SCOPED_CAPABILITY FeatureActionHold {
public:
    FeatureActionHold(ConnectorLock& lock, const AdapterFeature& feature) ACQUIRE(lock) : hold_(lock)
    {
        feature.requireAvailable();
    }
    ~FeatureActionHold() RELEASE() { }
    FeatureActionHold(const FeatureActionHold&) = delete;
    FeatureActionHold& operator=(const FeatureActionHold&) = delete;

private:
    ConnectorLockHold hold_;
};

/// `action` as a function stored by `feature`: each call holds `lock` for `feature`
/// (FeatureActionHold). The feature owns the function, so the reference to it stays valid.
template <typename Action>
auto underLock(std::shared_ptr<ConnectorLock> lock, const AdapterFeature& feature, Action action)
{
    return [lock = std::move(lock), &feature, action = std::move(action)](auto&&... arguments) {
        const FeatureActionHold held(*lock, feature);
        return action(std::forward<decltype(arguments)>(arguments)...);
    };
}
