// The runtime tree that the adapter finds from the place where the host loaded it.

#include "integration/AdapterHost.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace integration_test {
namespace {

namespace fs = std::filesystem;
using test_support::pathBelow;
using test_support::ScopedEnvironment;

/// The working directory of the process, given back when the test ends.
class WorkingDirectory {
public:
    WorkingDirectory() : saved_(fs::current_path()) { }
    ~WorkingDirectory() { fs::current_path(saved_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

    void change(const fs::path& to) { fs::current_path(to); }

private:
    fs::path saved_;
};

/// The adapter as a host loads it from `path`, with the two exports that open and release a
/// channel. Kept loaded, as a host keeps it.
class LoadedAdapter {
public:
    explicit LoadedAdapter(const std::string& path) : library_(test_support::loadedLibrary(path)) { }

    /// Opens channel 0 and releases it again: the record a host sees, or the failure's text.
    std::string openFirstChannel()
    {
        ErrorText error;
        VideoChannelRecord record = hostRecord();
        if (getVideoChannel_(error.get(), 0, &record) != 0)
            return error.str();
        const bool failed = record.isFailed != 0;
        releaseVideoChannel_(error.get(), record.handle);
        return failed ? std::string("a placeholder: ") + record.channelName : "a working channel";
    }

private:
    std::unique_ptr<SharedLibrary> library_;
    decltype(&::GetVideoChannel) getVideoChannel_
        = test_support::librarySymbol<decltype(::GetVideoChannel)>(*library_, "GetVideoChannel");
    decltype(&::ReleaseVideoChannel) releaseVideoChannel_
        = test_support::librarySymbol<decltype(::ReleaseVideoChannel)>(*library_, "ReleaseVideoChannel");
};

#if defined(_WIN32)
constexpr char kAdapterBelowRoot[] = "bin/QuorTalvekAdapter.dll";
#else
constexpr char kAdapterBelowRoot[] = "lib/libQuorTalvekAdapter.so";
#endif

// Without a variable of the environment, the root can only come from the adapter's path.
class AdapterLocation : public ::testing::Test {
protected:
    Rig rig_;

private:
    ScopedEnvironment wide_{"QUORDIR5_64", std::nullopt};
    ScopedEnvironment narrow_{"QUORDIR5", std::nullopt};
};

} // namespace

// The path the host gave is completed while the library loads, not at the first search.
TEST_F(AdapterLocation, LoadedByARelativePathTheAdapterKeepsItsTreeWhenTheHostChangesDirectory)
{
    WorkingDirectory directory;
    directory.change(getRuntimeRoot());
    LoadedAdapter adapter(pathBelow(".", kAdapterBelowRoot));
    directory.change(QT_TEST_OUTPUT_DIR);
    EXPECT_EQ(adapter.openFirstChannel(), "a working channel");
}

#if !defined(_WIN32)

// As on Windows, the root comes from the place of the link, not from its target: a tree of links
// works like a tree of copies. This tree lacks trace-hub, so the log shows which tree was taken;
// the variable names the tree of the target, where a search that failed would have gone.
TEST_F(AdapterLocation, ALinkToTheAdapterFindsTheTreeWhereTheLinkLies)
{
    // The loader hands out an adapter already loaded from its tree for the link too (one file).
    if (void* loaded = dlopen(adapterPath().c_str(), RTLD_LAZY | RTLD_NOLOAD); loaded != nullptr) {
        dlclose(loaded);
        GTEST_SKIP() << "the adapter is loaded in this process already; run this test in a process of its own, "
                        "as ctest does";
    }
    const fs::path tree = test_support::testFilePath("tree", "");
    fs::remove_all(tree);
    fs::create_directories(tree / "lib");
    fs::create_directories(tree / "bin");
    fs::create_symlink(adapterPath(), tree / kAdapterBelowRoot);
    fs::create_symlink(runtimePath("bin/libframekit5.so"), tree / "bin/libframekit5.so");

    const fs::path log = test_support::testFilePath("trace", ".log");
    std::ofstream(log, std::ios::trunc).close();
    const ScopedEnvironment file("TRACE_HUB_FILE", log.string());
    const ScopedEnvironment levels("TRACE_HUB_LEVELS", "1");
    const ScopedEnvironment target("QUORDIR5_64", getRuntimeRoot());

    LoadedAdapter adapter((tree / kAdapterBelowRoot).string());
    EXPECT_EQ(adapter.openFirstChannel(), "a working channel");
    EXPECT_EQ(test_support::fileText(log), "") << "trace-hub was found in the target's tree";
}
#endif

} // namespace integration_test
