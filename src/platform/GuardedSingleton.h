#pragma once

#include "platform/SpinLockVariableGuard.h"

#include <atomic>
#include <cstdint>

/// The interface through which the LibraryInitController tears a singleton down.
struct GuardedSingletonBase {
    /// Runs before destruction.
    virtual void preDestroy() {}
    /// Stores the address of the variable that holds the singleton's instance pointer, so that
    /// the controller can clear it after the delete.
    virtual void getInstanceSlot(std::atomic<GuardedSingletonBase*>** slot) = 0;
    virtual ~GuardedSingletonBase() = default;
};

/// Hands a new singleton to the LibraryInitController, which then owns it and destroys it at
/// its last release. Does nothing while no controller instance exists. Thread-safe.
void registerSingleton(GuardedSingletonBase* singleton);

/// A process-wide `T`, created on first use and registered with the LibraryInitController.
/// `T` derives from GuardedSingleton<T>, befriends it and overrides `initialise`.
template <typename T>
class GuardedSingleton : public GuardedSingletonBase {
public:
    /// The one `T`. The first call creates it, publishes it, registers it and then runs its
    /// `initialise`; calls made from inside `initialise` on the same thread get the instance at
    /// once, calls from other threads spin until `initialise` has returned.
    /// Thread-safe against other calls of instance(), not against the LibraryInitController's
    /// last deinit on another thread: a first call still creating `T` meanwhile may register
    /// with the controller that is going away, and then gets an instance that the tear-down
    /// destroys under it, or one that is never torn down. Callers keep the two apart (the adapter
    /// does: its first uses run inside an export, or in a port's callback that the tear-down
    /// ends first, and the tear-down holds the exports' lock exclusively).
    static T* instance()
    {
        quor::templates::platform::SpinLockVariableGuard guard(&lockWord_, &ownerThread_);
        GuardedSingletonBase* existing = instance_.load(std::memory_order_acquire);
        if (existing != nullptr)
            return static_cast<T*>(existing);
        T* created = new T();
        instance_.store(created, std::memory_order_release);
        registerSingleton(created);
        created->initialise();
        return created;
    }

    void getInstanceSlot(std::atomic<GuardedSingletonBase*>** slot) override { *slot = &instance_; }

protected:
    GuardedSingleton() = default;
    virtual void initialise() {}

private:
    static inline std::atomic<GuardedSingletonBase*> instance_{nullptr};
    static inline std::uint32_t lockWord_ = 0;
    static inline std::uint32_t ownerThread_ = 0;
};
