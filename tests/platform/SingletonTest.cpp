/*
 * Checks that guarded singletons are created once, initialised afterwards and destroyed by the
 * last deinit of the controller that init calls count up. The recording singletons append each
 * step of their life to one shared list, and the tests compare that list or its last entry.
 * Comparisons of the whole list need it to be empty when the test starts, since it is cleared only
 * in the middle of one test. Two more singletons call instance() at awkward moments, inside
 * initialise and inside a destructor.
 */
#include "platform/GuardedSingleton.h"
#include "platform/LibraryInitController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> events;

// Each name array makes a separate type, and so a singleton with an instance of its own.
template <const char* Name>
class Recorded : public GuardedSingleton<Recorded<Name>> {
public:
    ~Recorded() override { events.push_back(std::string("destroy ") + Name); }

protected:
    // Initialising is a step after construction because a virtual call from the base constructor
    // would not reach this override.
    void initialise() override { events.push_back(std::string("initialise ") + Name); }

private:
    // The constructor is private, so the base needs friendship to create the instance.
    friend class GuardedSingleton<Recorded<Name>>;
    Recorded() { events.push_back(std::string("create ") + Name); }
};

// Asks for itself from inside its initialise, as Logging does through trace-hub.
class AsksForItselfWhileInitialising : public GuardedSingleton<AsksForItselfWhileInitialising> {
public:
    static inline AsksForItselfWhileInitialising* seen = nullptr;

protected:
    void initialise() override
    {
        if (!asked_) {
            // Set before the call: if a second instance were made, its initialise would not ask
            // again, and the test would fail instead of recursing without end.
            asked_ = true;
            seen = instance();
        }
    }

private:
    friend class GuardedSingleton<AsksForItselfWhileInitialising>;
    AsksForItselfWhileInitialising() = default;
    static inline bool asked_ = false;
};

// Made from inside the destructor of the one below, while the last deinit tears it down.
class MadeInTearDown : public GuardedSingleton<MadeInTearDown> {
    friend class GuardedSingleton<MadeInTearDown>;
    MadeInTearDown() = default;
};

class MakesOneInTearDown : public GuardedSingleton<MakesOneInTearDown> {
public:
    // Runs inside the last deinit, so the new singleton registers while the teardown is still
    // under way.
    ~MakesOneInTearDown() override { MadeInTearDown::instance(); }

private:
    friend class GuardedSingleton<MakesOneInTearDown>;
    MakesOneInTearDown() = default;
};

// A string literal cannot be a template argument, but an array with a name can.
constexpr char kFirst[] = "first";
constexpr char kSecond[] = "second";
using First = Recorded<kFirst>;
using Second = Recorded<kSecond>;

} // namespace

TEST(GuardedSingleton, IsCreatedOnceAndInitialisedAfterCreation)
{
    LibraryInitController::init();
    First* instance = First::instance();
    EXPECT_EQ(First::instance(), instance);
    EXPECT_EQ(events, (std::vector<std::string>{"create first", "initialise first"}));
    LibraryInitController::deinit();
}

TEST(GuardedSingleton, ACallFromInsideInitialiseGetsTheInstanceBeingInitialised)
{
    LibraryInitController::init();
    AsksForItselfWhileInitialising* instance = AsksForItselfWhileInitialising::instance();
    EXPECT_EQ(AsksForItselfWhileInitialising::seen, instance) << "a second instance was made";
    LibraryInitController::deinit();
}

TEST(LibraryInitController, TearsDownInReverseRegistrationOrderAndAllowsRecreation)
{
    LibraryInitController::init();
    First::instance();
    Second::instance();
    LibraryInitController::deinit();
    EXPECT_EQ(events, (std::vector<std::string>{"create first", "initialise first", "create second",
                                                "initialise second", "destroy second", "destroy first"}));

    // Clearing the list makes the new creation visible. A stale pointer would be returned without
    // any event.
    events.clear();
    LibraryInitController::init();
    First::instance();
    EXPECT_EQ(events, (std::vector<std::string>{"create first", "initialise first"}))
        << "the torn-down instance must be forgotten";
    LibraryInitController::deinit();
}

TEST(LibraryInitController, OnlyTheLastReleaseTearsDown)
{
    LibraryInitController::init();
    LibraryInitController::init();
    First::instance();
    LibraryInitController::deinit();
    // Two inits need two deinits: after the first, the newest event is still the initialisation.
    EXPECT_EQ(events.back(), "initialise first");
    LibraryInitController::deinit();
    EXPECT_EQ(events.back(), "destroy first");
}

TEST(LibraryInitController, ASingletonMadeWithoutControllerIsNeverTornDown)
{
    First::instance(); // registerSingleton finds no controller and changes nothing
    LibraryInitController::init();
    Second::instance();
    LibraryInitController::deinit();
    // The later init and deinit cover Second only; First is not picked up afterwards.
    EXPECT_EQ(events.back(), "destroy second");
    EXPECT_EQ(std::count(events.begin(), events.end(), "destroy first"), 0);
}

TEST(LibraryInitController, ARegistrationFromInsideTheLastDeinitPassesOnTheThreadThatHoldsTheLock)
{
    LibraryInitController::init();
    MakesOneInTearDown::instance();
    // On a thread of its own, so that a registration that waits for the lock its own thread
    // holds, and so spins for ever, fails the test instead of hanging it.
    auto released = std::make_shared<std::promise<void>>();
    // The thread shares ownership of the promise, so it can still use it if the wait times out and
    // the test returns first. A future taken from a promise does not block when it is destroyed.
    std::future<void> done = released->get_future();
    std::thread([released] {
        LibraryInitController::deinit();
        released->set_value();
    }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the registration waits for the lock of the deinit around it";
}
