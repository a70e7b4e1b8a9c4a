/*
 * Drives singletons that write their creation, initialisation and destruction into one shared
 * list, then compares the list with the expected sequence. Instances made between init and the
 * last matching deinit are destroyed by that deinit, the latest first. One made before any init
 * stays out of the teardown.
 */
#include "platform/GuardedSingleton.h"
#include "platform/LibraryInitController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Shared by both recorded types and emptied only where a test does so itself; the exact
// comparisons need a list in which no earlier test has left entries.
std::vector<std::string> events;

// The name is a template argument, so First and Second are separate types with an instance each.
template <const char* Name>
class Recorded : public GuardedSingleton<Recorded<Name>> {
public:
    ~Recorded() override { events.push_back(std::string("destroy ") + Name); }

protected:
    void initialise() override { events.push_back(std::string("initialise ") + Name); }

private:
    // The base creates the instance and so needs access to the private constructor.
    friend class GuardedSingleton<Recorded<Name>>;
    Recorded() { events.push_back(std::string("create ") + Name); }
};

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

TEST(LibraryInitController, TearsDownInReverseRegistrationOrderAndAllowsRecreation)
{
    LibraryInitController::init();
    First::instance();
    Second::instance();
    LibraryInitController::deinit();
    EXPECT_EQ(events, (std::vector<std::string>{"create first", "initialise first", "create second",
                                                "initialise second", "destroy second", "destroy first"}));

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
    // Two inits need two deinits: the first changes nothing, so the initialisation is still the
    // last entry.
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
    // Proves that the teardown did run, without which the missing "destroy first" would say
    // nothing.
    EXPECT_EQ(events.back(), "destroy second");
    EXPECT_EQ(std::count(events.begin(), events.end(), "destroy first"), 0);
}
