/*
 * Ties the lifetime of registered singletons to a use count: the first init opens a list,
 * registerSingleton adds to it, and the deinit that brings the count to zero destroys what it
 * holds. Each init therefore needs one matching deinit.
 */
#include "platform/LibraryInitController.h"

#include "platform/GuardedSingleton.h"
#include "platform/SpinLockVariableGuard.h"

#include <cstdint>
#include <deque>

namespace {

using quor::templates::platform::SpinLockVariableGuard;

struct ControllerInstance {
    // Most recently registered first; owned.
    std::deque<GuardedSingletonBase*> singletons;
};

// All guarded by lockWord/ownerThread, which registerSingleton shares.
std::uint32_t lockWord = 0;
std::uint32_t ownerThread = 0;
std::uint32_t useCount = 0;
ControllerInstance* controller = nullptr;

void destroy(GuardedSingletonBase* singleton)
{
    singleton->preDestroy();
    std::atomic<GuardedSingletonBase*>* slot = nullptr;
    // Asked before the delete because it is a virtual call on the object; the slot itself is
    // static in GuardedSingleton, so it can still be cleared afterwards.
    singleton->getInstanceSlot(&slot);
    delete singleton;
    slot->store(nullptr, std::memory_order_release);
}

} // namespace

void LibraryInitController::init()
{
    SpinLockVariableGuard guard(&lockWord, &ownerThread);
    if (++useCount == 1)
        controller = new ControllerInstance;
}

void LibraryInitController::deinit()
{
    SpinLockVariableGuard guard(&lockWord, &ownerThread);
    if (--useCount != 0)
        return;
    // Taken out first: a destructor that registers again must not disturb this walk.
    const std::deque<GuardedSingletonBase*> singletons = std::move(controller->singletons);
    // Registration pushes to the front, so A registered before B is destroyed after B.
    for (GuardedSingletonBase* singleton : singletons)
        destroy(singleton);
    delete controller;
    controller = nullptr;
}

void registerSingleton(GuardedSingletonBase* singleton)
{
    SpinLockVariableGuard guard(&lockWord, &ownerThread);
    if (controller != nullptr)
        controller->singletons.push_front(singleton);
}
