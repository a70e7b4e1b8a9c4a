// The binding inside the runtime tree, where framekit5 is found in bin/.
#include "StandInSupport.h"
#include "framekit/FramekitBinding.h"
#include "platform/RuntimeRoot.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

using namespace framekit_test;

namespace {

// Opens a board of the default inventory with the sample applet, through the binding.
FkGrabber* openSampleBoard()
{
    // The first call through the binding also loads framekit5. Which library that is depends on
    // what has been loaded before, while the applet path always points into the runtime tree.
    return fk::Fk_InitEx(runtimePath("applets/single-area-gray.dsg").c_str(), 0, 0);
}

} // namespace

TEST(FramekitBinding, TheFirstCallLoadsFramekitAndFillsEverySlotByName)
{
    // Needs a process in which nothing has called through the binding yet. The harmless board
    // query that follows is what triggers the load.
    ASSERT_FALSE(FramekitEntryPoints::isLoaded());
    EXPECT_EQ(fk::Fk_getBoardType(0), FkBoardTypeGigEDual);
    ASSERT_TRUE(FramekitEntryPoints::isLoaded());

    const auto library = openRuntimeLibrary("framekit5", nullptr);
    ASSERT_NE(library, nullptr);
    std::size_t resolved = 0;
    for (std::size_t slot = 0; slot < kFramekitEntryPointCount; ++slot) {
        const auto entry = static_cast<FramekitEntryPoint>(slot);
        const char* name = FramekitEntryPoints::name(entry);
        // The slot is compared with a lookup of its own name, so two swapped slots would show. A
        // name the library does not export gives null on both sides and passes here; the count of
        // 30 below catches a table that is empty or too short.
        EXPECT_EQ(FramekitEntryPoints::address(entry), getLibrarySymbol(library->handle(), name)) << name;
        resolved += FramekitEntryPoints::address(entry) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(resolved, 30u) << "the stand-in exports the entry points that have call-throughs";
    EXPECT_EQ(FramekitEntryPoints::address(FramekitEntryPoint::Fk_getSerialNumber), nullptr);
    EXPECT_STREQ(FramekitEntryPoints::name(FramekitEntryPoint::getLastErrorNumber), "getLastErrorNumber");
}

TEST(FramekitBinding, ALoadedTableIsNotLoadedAgainFromAnotherRoot)
{
    ASSERT_EQ(fk::Fk_getBoardType(1), FkBoardTypeGenICamA2);
    // The partial root holds a framekit5 without Fk_getParameterPropertyEx. Had the table been
    // filled again from there, that slot would now be null; the call itself still succeeds, served
    // by the library already loaded.
    EXPECT_EQ(fk::Fk_InitLibraries(partialRuntimeRoot().c_str()), 0);
    EXPECT_NE(FramekitEntryPoints::address(FramekitEntryPoint::Fk_getParameterPropertyEx), nullptr)
        << "still the framekit5 of the runtime root";
}

// Fk_InitLibraries and Fk_InitLibrariesEx, each the first call of a process.
class FramekitBindingFirstInit : public ::testing::TestWithParam<bool> {
protected:
    std::int32_t initLibraries(const char* root)
    {
        return GetParam() ? fk::Fk_InitLibrariesEx(root, 0) : fk::Fk_InitLibraries(root);
    }
};

TEST_P(FramekitBindingFirstInit, LoadsFromTheRootItIsGivenWhereOnlyTheMissingEntryPointGivesMinus2130)
{
    const std::string root = partialRuntimeRoot();
    ASSERT_EQ(initLibraries(root.c_str()), 0);
    EXPECT_EQ(FramekitEntryPoints::address(FramekitEntryPoint::Fk_getParameterPropertyEx), nullptr);

    FkGrabber* grabber = openSampleBoard();
    ASSERT_NE(grabber, nullptr) << fk::Fk_getLastErrorDescription(nullptr);
    char text[16] = {};
    std::uint32_t size = sizeof text;
    // The call-through finds its slot empty and returns the missing-entry code itself. Its
    // neighbour Fk_getParameterProperty is present and reads the width, so one absent entry point
    // does not disable the rest.
    EXPECT_EQ(fk::Fk_getParameterPropertyEx(grabber, FK_WIDTH, FkPropertyValue, 0, text, &size), kFramekitMissingEntry);
    EXPECT_EQ(fk::Fk_getParameterProperty(grabber, FK_WIDTH, FkPropertyValue, text, &size), 0);
    EXPECT_STREQ(text, "640");
    EXPECT_EQ(fk::Fk_FreeGrabber(grabber), 0);
}

// Bool() runs the test once with false for Fk_InitLibraries and once with true for
// Fk_InitLibrariesEx. Each run needs a fresh process, because a table that is already loaded
// ignores the root it is given.
INSTANTIATE_TEST_SUITE_P(InitLibrariesAndInitLibrariesEx, FramekitBindingFirstInit, ::testing::Bool());

// Fk_InitEx is the loaded mark: a framekit5 without it serves the call that loaded it and counts
// as not loaded, so the next call loads again, here from the runtime root.
TEST(FramekitBinding, AFramekitWithoutInitExCountsAsNotLoaded)
{
    ASSERT_EQ(fk::Fk_InitLibraries(withoutInitRuntimeRoot().c_str()), 0) << "served by the framekit5 without Fk_InitEx";
    EXPECT_NE(FramekitEntryPoints::address(FramekitEntryPoint::Fk_InitLibraries), nullptr);
    EXPECT_FALSE(FramekitEntryPoints::isLoaded());

    // Fk_InitEx is the very entry point the loaded library lacks, so this call can succeed only if
    // the binding loads again before using the slot.
    FkGrabber* grabber = openSampleBoard();
    ASSERT_NE(grabber, nullptr) << "loaded again, from the runtime root";
    EXPECT_TRUE(FramekitEntryPoints::isLoaded());
    EXPECT_EQ(fk::Fk_FreeGrabber(grabber), 0);
}

TEST(FramekitBinding, ThreadsThatLoadAtOnceAllCallThrough)
{
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<std::int32_t> types(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // The latch holds every thread back until all eight have arrived, which brings their
            // first calls as close together as possible. Each thread writes only its own element
            // of types, and the results are read after the joins, so no lock is needed.
            start.arrive_and_wait();
            types[i] = fk::Fk_getBoardType(i % 2);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(types[i], i % 2 == 0 ? FkBoardTypeGigEDual : FkBoardTypeGenICamA2) << i;
}
