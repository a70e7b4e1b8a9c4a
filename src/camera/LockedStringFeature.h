#pragma once

#include "camera/ConnectorLock.h"
#include "features/StringFeature.h"

#include <memory>

/// A text feature of a camera connector: the host's reads and writes hold the connector's lock,
/// under which the connector and its configurator set and use the value, so that no host thread
/// meets a text half written. The owner's own getValue and setValue take no lock: it calls them
/// under the lock already, or before any host call.
class LockedStringFeature final : public StringFeature {
public:
    explicit LockedStringFeature(std::shared_ptr<ConnectorLock> lock) : lock_(std::move(lock)) { }

private:
    void doRead(char* value) override;
    void doWrite(const char* value) override;

    std::shared_ptr<ConnectorLock> lock_;
};
