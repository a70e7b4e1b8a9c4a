// The module's own path against the room the caller gives it, with the probe module loaded from
// paths of chosen lengths.
#include "support/TestOutput.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

using Probe = bool (*)(char* buffer, std::size_t size);

constexpr std::size_t kRoom = 1024;

// A copy of the probe, each of its own so that no load finds an earlier one, at a path of
// exactly `length` characters below `base`.
std::string probeCopyAt(const fs::path& base, std::size_t length)
{
    std::string directory = base.string();
    const std::string name = "-probe.so";
    while (directory.size() + 1 + 200 + 1 + name.size() < length)
        directory += '/' + std::string(200, 'd');
    fs::create_directories(directory);
    const std::string path = directory + '/' + std::string(length - directory.size() - 1 - name.size(), 'p') + name;
    fs::copy_file(QT_MODULE_PATH_PROBE, path, fs::copy_options::overwrite_existing);
    return path;
}

} // namespace

// The last byte of the room is the terminating zero's: a path of 1023 characters fits, one of
// 1024 is refused whole, and the byte after the room stays as it was.
TEST(ModulePath, FitsWithItsTerminatingZeroOrIsRefusedWithoutWritingBeyondTheRoom)
{
    const fs::path base = test_support::testFilePath("probe", "");
    fs::remove_all(base);
    for (const std::size_t length : {kRoom - 1, kRoom}) {
        SCOPED_TRACE(length);
        const std::string path = probeCopyAt(base / std::to_string(length), length);
        ASSERT_EQ(path.size(), length);
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << ::dlerror();
        const auto probe = reinterpret_cast<Probe>(::dlsym(module, "probeOwnModulePath"));
        ASSERT_NE(probe, nullptr);
        char buffer[kRoom + 1];
        std::memset(buffer, 'x', sizeof buffer);
        const bool fits = probe(buffer, kRoom);
        EXPECT_EQ(buffer[kRoom], 'x') << "written beyond the room";
        EXPECT_EQ(fits, length < kRoom);
        if (fits) {
            EXPECT_EQ(std::string(buffer), path);
        }
        ::dlclose(module);
    }
}
