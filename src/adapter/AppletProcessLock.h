#pragma once

#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"

/// The one lock of an applet process, shared by every channel of that process. The channels of
/// a process share its DMA ports: a geometry set-up through one channel reallocates the ring that
/// a start through another starts, and a start or stop acts on every port of the process. The
/// exports SetupCommonParams, StartAcquisition, StopAcquisition and the feature exports
/// (ExecuteCommand, ReadValue, WriteValue, GetFeatureName, GetFeatureType, GetFeatureAttr,
/// GetValidEnum) hold it for their work; the image exports (WaitForIntegration, GetImage,
/// GetImageAttributes) and framekit5's callback thread never take it, so a waiting host thread
/// never waits for a set-up.
///
/// Lock order, outermost first; a thread holding one lock takes only locks further down:
///   1. the exports' process-wide reader-writer lock (shared for every export's work);
///   2. this applet-process lock;
///   3. the camera connector's lock (ConnectorLock, src/camera/ConnectorLock.h), taken by the
///      features of the connector, its camera configurator and its ACTION commands;
///   4. the acquisition engine's buffer lock (BufferCoordinator), taken by a reallocation's
///      buffersReleasing and buffersChanged and by the image exports;
///   5. the logging facade's locks.
/// The tear-down holds lock 1 exclusively and takes no applet-process lock.
///
/// Not recursive: an export takes it once, through a ProcessLockHold. Thread-safe.
class CAPABILITY("mutex") AppletProcessLock {
public:
    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }

private:
    quor::templates::platform::Mutex mutex_;
};

/// Holds an applet process's lock for the guard's lifetime.
using ProcessLockHold = quor::templates::platform::LockHold<AppletProcessLock>;
