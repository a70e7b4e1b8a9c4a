// The compiled boost parts that the layers link, as this target's build provides them (for
// Windows, scripts/mingw-boost.sh builds them from Debian's sources).
#include <boost/filesystem.hpp>
#include <boost/thread/thread.hpp>
#include <boost/thread/tss.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = boost::filesystem;

namespace {
std::atomic<int> destroyedValues{0};

struct Counted {
    ~Counted() { ++destroyedValues; }
};
} // namespace

TEST(BoostThread, AThreadSpecificValueIsDestroyedWhenItsThreadEnds)
{
    boost::thread_specific_ptr<Counted> value;
    boost::thread([&] { value.reset(new Counted); }).join();
    // A thread that boost did not start: on Windows only the static library's thread-exit hook
    // sees it end.
    std::thread([&] { value.reset(new Counted); }).join();
    EXPECT_EQ(destroyedValues, 2);
}

TEST(BoostFilesystem, MakesListsAndRemovesADirectoryTree)
{
    const fs::path root = fs::temp_directory_path() / fs::unique_path("qt-boost-%%%%-%%%%-%%%%");
    fs::create_directories(root / "bin");
    std::ofstream((root / "bin" / "a.dll").string()) << "x";
    EXPECT_TRUE(fs::is_regular_file(root / "bin" / "a.dll"));
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "bin"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a.dll"});
    EXPECT_EQ(fs::remove_all(root), 3u);
    EXPECT_FALSE(fs::exists(root));
}
