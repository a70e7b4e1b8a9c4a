// The camera libraries are found from the place of the library that links them, with no search
// path set: this program does not link them, and the probe library was built without the build
// tree's own run path.

#include "platform/RuntimeRoot.h"
#include "platform/SharedLibrary.h"
#include "quor_genicam/quor_genicam.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CameraLinkProbe, ALibraryInTheRuntimeTreeFindsBothCameraLibrariesFromItsOwnPlace)
{
    const char* root = getRuntimeRoot();
    ASSERT_NE(root, nullptr);
    const std::string separator(1, quor::templates::platform::os::kPathSeparator);
#if defined(_WIN32)
    const std::string path = std::string(root) + separator + "lib" + separator + "camera_link_probe.dll";
#else
    const std::string path = std::string(root) + separator + "lib" + separator + "libcamera_link_probe.so";
#endif
    SharedLibrary probe(path.c_str(), true, true);
    ASSERT_TRUE(probe.isLoaded()) << probe.errorText();
    using Probe = const char* (*)(int32_t*);
    const auto function = reinterpret_cast<Probe>(getLibrarySymbol(probe.handle(), "cameraLinkProbe"));
    ASSERT_NE(function, nullptr);
    int32_t status = 0;
    EXPECT_STREQ(function(&status), "invalid handle");
    EXPECT_EQ(status, QgcErrorInvalidHandle);
}

} // namespace
