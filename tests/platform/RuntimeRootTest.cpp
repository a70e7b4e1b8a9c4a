/*
 * Checks how the root directory of the runtime is found and how libraries are opened below it. A
 * search looks at the module path first and at two environment variables after it, so the fixture
 * starts its tests with both variables out of the way. The path cases go through one helper that
 * turns the filled buffer into an optional string. The later tests work on the real runtime tree:
 * they compare the root with the build's directory, open libraries below it and follow a library's
 * reference count until it is unloaded.
 */
#include "platform/RuntimeRoot.h"
#include "platform/os.h"
#include "support/Environment.h"
#include "support/RuntimeLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace os = quor::templates::platform::os;
using test_support::ScopedEnvironment;

namespace {

// Test paths are written with '/' and turned into this target's form.
std::string native(std::string path)
{
    std::replace(path.begin(), path.end(), '/', os::kPathSeparator);
    return path;
}

// An empty optional goes in as a null module path, and a failed search comes back as an empty
// optional. A root that was found but has no characters therefore stays distinct from no root.
std::optional<std::string> search(const std::optional<std::string>& modulePath)
{
    char root[kRuntimeRootCapacity];
    // The converted path needs a name of its own, since the search receives a pointer into it.
    const std::string path = modulePath ? native(*modulePath) : std::string();
    if (!searchRuntimeRoot(modulePath ? path.c_str() : nullptr, root))
        return std::nullopt;
    return std::string(root);
}

// No variable of the environment interferes unless a test sets it.
class RuntimeRootSearch : public ::testing::Test {
    // Variables that a test sets in its body are destroyed before these members, so the scopes
    // nest and unwind in the right order.
    ScopedEnvironment wide_{"QUORDIR5_64", std::nullopt};
    ScopedEnvironment narrow_{"QUORDIR5", std::nullopt};
};

// The tests of environment variables reuse this type, and modulePath then carries the value of the
// variable.
struct PathCase {
    const char* modulePath;
    const char* root;
};

// Asks the system, which counts the references of a loaded library, without taking one.
bool isLoadedNow(const std::string& path)
{
#if defined(_WIN32)
    return ::GetModuleHandleA(path.c_str()) != nullptr;
#else
    // RTLD_NOLOAD gives a handle only if the library is already resident, but that handle counts
    // as a reference. Without the dlclose the question itself would keep the library loaded.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module != nullptr)
        ::dlclose(module);
    return module != nullptr;
#endif
}

// Where trace-hub lies below a runtime root on this target.
#if defined(_WIN32)
constexpr char kTraceHubBelowRoot[] = "\\bin\\trace-hub.dll";
#else
constexpr char kTraceHubBelowRoot[] = "/bin/libtrace-hub.so";
#endif

} // namespace

TEST_F(RuntimeRootSearch, FindsTheDirectoryAboveTheNearestMarkerDirectory)
{
    // The marker nearest to the file name decides: D:/lib/rt/bin/a.dll gives D:/lib/rt, although
    // lib further up is a marker too. Directories such as x64 or sub are passed over, case does
    // not matter, and doubled separators around the marker do not end up in the root.
    const PathCase cases[] = {
        {"C:/Runtime/bin/Adapter.dll", "C:/Runtime"},
        {"C:/Runtime/bin/x64/Adapter.dll", "C:/Runtime"},
        {"D:/x/Lib64/sub/a.dll", "D:/x"},
        {"D:/x//bin//a.dll", "D:/x"},
        {"D:/x/BIN/a.dll", "D:/x"},
        {"D:/x/gatefiles/a.dll", "D:/x"},
        {"D:/x/DLL/a.dll", "D:/x"},
        {"D:/lib/rt/bin/a.dll", "D:/lib/rt"},
        {"/opt/rt/lib/libQuorTalvekAdapter.so", "/opt/rt"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(search(c.modulePath), native(c.root)) << c.modulePath;
}

TEST_F(RuntimeRootSearch, WithoutMarkerDirectoryNothingIsFound)
{
    // A component must match whole, and the file name itself is never compared.
    for (const char* path : {"D:/x/binaries/a.dll", "D:/x/y/bin", "D:/a.dll", "/a.so", "a.dll", "C:", "bin/a.dll"})
        EXPECT_EQ(search(path), std::nullopt) << path;
    // With no module path and both variables unset, the search has no source left.
    EXPECT_EQ(search(std::nullopt), std::nullopt);
    EXPECT_EQ(search(std::string(1100, 'a') + "/bin/a.dll"), std::nullopt) << "a cut module path is not used";
}

TEST_F(RuntimeRootSearch, FallsBackToTheEnvironmentWideVariableFirst)
{
    {
        ScopedEnvironment narrow("QUORDIR5", native("E:/narrow"));
        EXPECT_EQ(search("D:/x/y/a.dll"), native("E:/narrow"));
        // The narrow variable is still set here, so the result shows precedence and not just that
        // the wide one is read.
        ScopedEnvironment wide("QUORDIR5_64", native("E:/wide"));
        EXPECT_EQ(search("D:/x/y/a.dll"), native("E:/wide"));
        EXPECT_EQ(search("D:/x/bin/a.dll"), native("D:/x")) << "the module path goes before the environment";
    }
    // Both scoped variables are gone again, and the same module path must find nothing.
    EXPECT_EQ(search("D:/x/y/a.dll"), std::nullopt);
}

TEST_F(RuntimeRootSearch, StripsTrailingSeparatorsAndCutsLongValues)
{
    // Stripping stops at the last remaining character, so a value made only of separators leaves
    // one.
    const PathCase cases[] = {
        {"E:/rt//", "E:/rt"},
        {"E:/rt", "E:/rt"},
        {"//", "/"},
    };
    for (const PathCase& c : cases) {
        ScopedEnvironment wide("QUORDIR5_64", native(c.modulePath));
        EXPECT_EQ(search(std::nullopt), native(c.root)) << c.modulePath;
    }
    ScopedEnvironment wide("QUORDIR5_64", std::string(1500, 'r'));
    // 1023 characters and the terminating zero make 1024. A long variable is cut to that length,
    // whereas a module path that is too long is refused.
    EXPECT_EQ(search(std::nullopt), std::string(1023, 'r'));
}

#if defined(_WIN32)
TEST_F(RuntimeRootSearch, TakesDrivesAndSharesAsComponentsLikeAnyOther)
{
    // The root ends before the separator in front of the marker. C:\bin\a.dll thus gives C:
    // without a backslash, and when the marker is the server name of a share, a single backslash
    // is left.
    const PathCase modulePaths[] = {
        {"C:\\R\\bin\\a.dll", "C:\\R"},
        {"C:\\bin\\a.dll", "C:"},
        {"\\\\server\\share\\bin\\a.dll", "\\\\server\\share"},
        {"\\\\bin\\share\\a.dll", "\\"},
    };
    for (const PathCase& c : modulePaths)
        EXPECT_EQ(search(c.modulePath), c.root) << c.modulePath;

    const PathCase variables[] = {
        {"C:\\", "C:"},
        {"\\\\\\", "\\"},
    };
    for (const PathCase& c : variables) {
        ScopedEnvironment wide("QUORDIR5_64", c.modulePath);
        EXPECT_EQ(search(std::nullopt), c.root) << c.modulePath;
    }
}
#else
// The Windows C runtime cannot hold a variable with an empty value.
TEST_F(RuntimeRootSearch, AnEmptyVariableGivesAnEmptyRoot)
{
    ScopedEnvironment wide("QUORDIR5_64", std::string());
    EXPECT_EQ(search(std::nullopt), std::string());
}
#endif

TEST_F(RuntimeRootSearch, FindsARootThatAppearsLater)
{
    // A failed search must not be remembered, or the variable set next would go unnoticed.
    EXPECT_EQ(search("D:/x/y/a.dll"), std::nullopt);
    ScopedEnvironment narrow("QUORDIR5", native("E:/late"));
    EXPECT_EQ(search("D:/x/y/a.dll"), native("E:/late"));
}

TEST(RuntimeRoot, IsTheRuntimeTreeThatHoldsThisProgramAndStaysTheSame)
{
    // Test programs live in <runtime>/bin/tests, as the adapter lives in <runtime>/lib on Linux
    // and in <runtime>\bin on Windows.
    const char* root = getRuntimeRoot();
    ASSERT_NE(root, nullptr);
    // This compares pointers, not text: later calls have to return the very same string, so
    // callers may keep it.
    EXPECT_EQ(getRuntimeRoot(), root);
    // Asks the file system whether both names mean one directory, so a different spelling of the
    // path does not matter.
    EXPECT_TRUE(std::filesystem::equivalent(root, QT_RUNTIME_DIR)) << root;
#if defined(_WIN32)
    // In the system's own form: under wine, the drive that maps the file system, then the
    // build's path with backslashes.
    EXPECT_TRUE(std::string_view(root).ends_with(native(QT_RUNTIME_DIR))) << root;
#endif
}

TEST(RuntimeRoot, OpensARunTimeLibraryFromTheBinDirectoryOrGivesNull)
{
    std::unique_ptr<SharedLibrary> library = openRuntimeLibrary("trace-hub", nullptr);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->path(), getRuntimeRoot() + std::string(kTraceHubBelowRoot));
    EXPECT_NE(getLibrarySymbol(library->handle(), "trace_hub_descriptor"), nullptr);
    EXPECT_EQ(getLibrarySymbol(library->handle(), "no_such_symbol"), nullptr);
    EXPECT_EQ(getLibrarySymbol(nullptr, "trace_hub_descriptor"), nullptr);

    // Another spelling of the same directory, so that the path shows which root was used.
    const std::string explicitRoot = getRuntimeRoot() + native("/.");
    std::unique_ptr<SharedLibrary> below = openRuntimeLibrary("trace-hub", explicitRoot.c_str());
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->path(), explicitRoot + kTraceHubBelowRoot);

    // Failures give a null pointer, not an object that is not loaded.
    EXPECT_EQ(openRuntimeLibrary("no-such-library", nullptr), nullptr);
    EXPECT_EQ(openRuntimeLibrary("trace-hub", native("/no/such/root").c_str()), nullptr);
    // The root of 1010 characters would fit by itself. With /bin/libtrace-hub.so, 20 more, the
    // path comes to 1030 and passes the 1023 that fit.
    EXPECT_EQ(openRuntimeLibrary("trace-hub", std::string(1010, 'r').c_str()), nullptr)
        << "a path that would not fit is refused";
}

TEST(SharedLibrary, KeepsTheSystemErrorOfAFailedLoadAndLoadsOnlyOnce)
{
    // A failed load does not throw: the object exists, reports its error, and can be unloaded
    // without effect.
    SharedLibrary missing(native("/no/such/library.so").c_str(), true, true);
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_NE(missing.lastError(), 0u);
    EXPECT_TRUE(missing.errorText().ends_with('\n')) << "the system's text, line end included";
    EXPECT_EQ(missing.unload(), 0);

    std::unique_ptr<SharedLibrary> found = openRuntimeLibrary("trace-hub", nullptr);
    ASSERT_NE(found, nullptr);
    const os::ModuleHandle handle = found->handle();
    found->load();
    EXPECT_EQ(found->handle(), handle);
    EXPECT_EQ(found->lastError(), 0u);
    EXPECT_TRUE(found->errorText().empty());
}

// dlopen returns the same handle for a second load, so only the unload shows a reference too many.
TEST(SharedLibrary, AnAppletDllGoesWithItsLastReferenceAlsoAfterASecondLoad)
{
    const std::string path = test_support::runtimePath("applets/InfoOnlyApplet.dll");
    std::shared_ptr<SharedLibrary> applet = makeSharedLibrary(path.c_str());
    ASSERT_TRUE(applet->isLoaded()) << applet->errorText();
    const os::ModuleHandle handle = applet->handle();
    applet->load();
    EXPECT_EQ(applet->handle(), handle);
    EXPECT_TRUE(isLoadedNow(path));
    // Had the second load taken another reference, the count would be two, and the single unload
    // on destruction would leave the library resident.
    applet.reset();
    EXPECT_FALSE(isLoadedNow(path)) << "a reference of the library was kept";
}
