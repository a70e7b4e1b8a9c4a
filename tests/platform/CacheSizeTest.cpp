#include "platform/CacheSize.h"
#include "platform/os.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>
#else
#include <filesystem>
#include <fstream>
#include <string>
#endif

namespace platform = quor::templates::platform;

namespace {

// The unified level-3 cache of the first processor, asked for another way than the adapter asks:
// on Windows through the older call without variable-sized records, on Linux by walking sysfs's
// cache entries by name. Empty where the system does not tell.
std::optional<std::size_t> levelThreeCacheAskedOtherwise()
{
#if defined(_WIN32)
    DWORD length = 0;
    ::GetLogicalProcessorInformation(nullptr, &length);
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> records(length / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
    if (records.empty() || !::GetLogicalProcessorInformation(records.data(), &length))
        return std::nullopt;
    for (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& record : records) {
        if (record.Relationship == RelationCache && record.Cache.Level == 3 && record.Cache.Type == CacheUnified
            && (record.ProcessorMask & 1) != 0)
            return record.Cache.Size;
    }
    return std::nullopt;
#else
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/devices/system/cpu/cpu0/cache", error)) {
        if (entry.path().filename().string().rfind("index", 0) != 0)
            continue;
        int level = 0;
        std::string type;
        std::size_t kibibytes = 0;
        std::ifstream(entry.path() / "level") >> level;
        std::ifstream(entry.path() / "type") >> type;
        std::ifstream(entry.path() / "size") >> kibibytes;
        if (level == 3 && type == "Unified")
            return kibibytes * 1024;
    }
    return std::nullopt;
#endif
}

} // namespace

TEST(CacheSize, IsTheSharedLevelThreeCacheWhereTheSystemTellsAndTheFallbackElsewhere)
{
    const std::optional<std::size_t> told = levelThreeCacheAskedOtherwise();
    EXPECT_EQ(platform::os::systemLastLevelCacheBytes(), told.value_or(0));
    EXPECT_EQ(platform::lastLevelCacheBytes(), told.value_or(platform::kFallbackLastLevelCacheBytes));
    if (!told)
        GTEST_SKIP() << "this system does not tell its level-3 cache: only the fallback was tested";
}
