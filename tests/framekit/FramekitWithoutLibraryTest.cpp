// The binding outside the runtime tree, where no framekit5 is found until a root is named.
#include "framekit/FramekitBinding.h"
#include "platform/os.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace os = quor::templates::platform::os;
using test_support::ScopedEnvironment;

namespace {

// This program lives in <build>/tests; the runtime tree is <build>/runtime.
std::string runtimeTreeOfThisBuild()
{
    // An unknown module path gives an empty string instead of a directory.
    char path[1024];
    if (!os::ownModulePath(path, sizeof path))
        return {};
    std::string directory(path);
    // Each resize cuts the last path component: <build>/tests/program becomes <build>/tests, then
    // <build>. The path must therefore hold at least two separators.
    directory.resize(directory.find_last_of(os::kPathSeparator));
    directory.resize(directory.find_last_of(os::kPathSeparator));
    return directory + os::kPathSeparator + "runtime";
}

// As members, the two settings are in place before the test body starts and last until it has
// ended.
class FramekitWithoutLibrary : public ::testing::Test {
    ScopedEnvironment wide_{"QUORDIR5_64", std::nullopt};
    ScopedEnvironment narrow_{"QUORDIR5", std::nullopt};
};

} // namespace

TEST_F(FramekitWithoutLibrary, NumbersAreMinus2130AndHandlesPointersAndTextsNull)
{
    EXPECT_EQ(fk::Fk_InitLibraries(nullptr), kFramekitMissingEntry);
    EXPECT_EQ(fk::Fk_getBoardType(0), kFramekitMissingEntry);
    EXPECT_EQ(fk::Fk_InitEx("applet.dsg", 0, 0), nullptr);
    EXPECT_EQ(fk::Fk_getStatusEx(nullptr, FkStatusLostImages, 0, 0, nullptr), kFramekitMissingEntry);
    EXPECT_EQ(fk::Fk_getImagePtrEx(nullptr, 1, 0, nullptr), nullptr);
    EXPECT_EQ(fk::Fk_getLastErrorDescription(nullptr), nullptr);
    // Freeing with nothing loaded must neither fail nor cause a load.
    fk::Fk_FreeLibraries();
    EXPECT_FALSE(FramekitEntryPoints::isLoaded());
}

TEST_F(FramekitWithoutLibrary, EveryCallTriesToLoadAgainUntilFramekitOpens)
{
    const std::string runtime = runtimeTreeOfThisBuild();
    // These two failures come first to show that a failed load is not remembered: the same call
    // succeeds below once a root is named.
    EXPECT_EQ(fk::Fk_getBoardType(0), kFramekitMissingEntry);
    EXPECT_EQ(fk::Fk_InitLibraries((runtime + "-none").c_str()), kFramekitMissingEntry);

    // Declared inside the body, so it is undone before the fixture's own setting of the same
    // variable.
    ScopedEnvironment named("QUORDIR5", runtime);
    EXPECT_EQ(fk::Fk_getBoardType(0), FkBoardTypeGigEDual);
    EXPECT_TRUE(FramekitEntryPoints::isLoaded());
}

TEST_F(FramekitWithoutLibrary, InitLibrariesLoadsFromTheRootItIsGiven)
{
    // With neither variable naming a root, the argument alone has to lead to the library.
    ASSERT_EQ(fk::Fk_InitLibraries(runtimeTreeOfThisBuild().c_str()), 0);
    EXPECT_EQ(fk::Fk_getBoardType(1), FkBoardTypeGenICamA2);
}
