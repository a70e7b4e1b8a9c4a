// tvk-host end to end: the program of the runtime tree run as a user runs it, with the sample
// applets, its output and its image files read back.

#include "integration/HostGrab.h"
#include "support/Environment.h"
#include "support/TestOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace {

using integration_test::runtimePath;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

std::string inQuotes(const std::string& text) { return '"' + text + '"'; }

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path); // text mode: line ends read as on Linux
    return std::string(std::istreambuf_iterator<char>(file), {});
}

/// tvk-host with `arguments`; its standard error goes through a file of the test.
ToolRun runTool(const std::string& arguments)
{
#if defined(_WIN32)
    const std::string tool = runtimePath("bin/tvk-host.exe");
#else
    const std::string tool = runtimePath("bin/tvk-host");
#endif
    const std::filesystem::path errors = test_support::testFilePath("stderr", ".txt");
    std::string command = inQuotes(tool) + ' ' + arguments + " 2>" + inQuotes(errors.string());
#if defined(_WIN32)
    // cmd.exe drops the first and the last quote of a command line that holds more than two.
    command = inQuotes(command);
    FILE* pipe = _popen(command.c_str(), "r");
#else
    FILE* pipe = popen(command.c_str(), "r");
#endif
    if (pipe == nullptr)
        throw std::runtime_error("cannot run " + command);
    std::string out;
    char chunk[4096];
    for (std::size_t read; (read = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        out.append(chunk, read);
#if defined(_WIN32)
    const int status = _pclose(pipe);
#else
    const int wait = pclose(pipe);
    const int status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
#endif
    return {status, out, readFile(errors)};
}

/// The sample applets on board 0 (GigE Vision: one gray channel) and, unless told otherwise,
/// board 1 (GenICam: four RGB channels); the adapter's log in a file of the test, so that the
/// tool's own messages are all that its standard error holds.
class TvkHost : public testing::Test {
protected:
    explicit TvkHost(std::string applet0 = runtimePath("applets/single-area-gray.dsg"),
        std::optional<std::string> applet1 = runtimePath("applets/dual-process-rgb.dsg"))
        : applet0_("QUOR_TALVEK_APPLET_0", applet0),
          applet1_("QUOR_TALVEK_APPLET_1", applet1),
          traceFile_("TRACE_HUB_FILE", test_support::testFilePath("trace", ".log").string())
    {
    }

    /// A fresh directory of the test for images.
    static std::filesystem::path imageDirectory()
    {
        const std::filesystem::path directory = test_support::testFilePath("images", "");
        std::filesystem::remove_all(directory);
        return directory;
    }

private:
    test_support::ScopedEnvironment applet0_;
    test_support::ScopedEnvironment applet1_;
    test_support::ScopedEnvironment traceFile_;
};

class TvkHostWithoutApplet1 : public TvkHost {
protected:
    TvkHostWithoutApplet1() : TvkHost(runtimePath("applets/single-area-gray.dsg"), std::nullopt) { }
};

TEST_F(TvkHost, ChannelsListsEveryChannelWithItsBoardAndSize)
{
    const ToolRun run = runTool("channels");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Three lines a channel: "<index>: <name>", "   board: <text>", "   size:  <width> x <height>".
    const std::vector<std::string> lines = linesOf(run.out);
    std::vector<std::string> entries;
    for (std::size_t line = 0; line + 2 < lines.size(); line += 3)
        entries.push_back(lines[line] + " |" + lines[line + 1].substr(9) + " |" + lines[line + 2].substr(9));
    ASSERT_EQ(lines.size(), 15u) << run.out;
    EXPECT_NE(entries[0].find("0: FK GigE Vision"), std::string::npos) << entries[0];
    EXPECT_NE(entries[0].find(" process: 0 dma: 0 | GigE Vision frame grabber"), std::string::npos) << entries[0];
    EXPECT_NE(entries[0].find("| 640 x 480"), std::string::npos) << entries[0];
    EXPECT_NE(entries[2].find(" process: 0 dma: 1 | GenICam frame grabber"), std::string::npos) << entries[2];
    EXPECT_NE(entries[2].find("| 800 x 600"), std::string::npos) << entries[2];
    EXPECT_NE(entries[4].find(" process: 1 dma: 1 | GenICam frame grabber"), std::string::npos) << entries[4];
    EXPECT_NE(entries[4].find("| 640 x 480"), std::string::npos) << entries[4];
}

TEST_F(TvkHostWithoutApplet1, ChannelsMarksTheAppletPlaceholderAsFailed)
{
    const ToolRun run = runTool("channels");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("0: FK GigE Vision"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(": Invalid Applet  [failed]\n   board: GenICam frame grabber with two ports (simulated)\n"
                           "   size:  0 x 0\n"),
        std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("\n2: "), std::string::npos) << run.out;
}

// The order of `features 0` is the order in which GetFeatureName gives the names.
TEST_F(TvkHost, FeaturesListsTheChannelsFeaturesInTheAdaptersOrder)
{
    std::vector<std::string> expected;
    {
        integration_test::Adapter adapter;
        const std::uint64_t handle = integration_test::openChannel(adapter, 0);
        for (std::uint32_t position = 0;; ++position) {
            integration_test::ErrorText error;
            char name[256] = {};
            if (adapter.GetFeatureName(error.get(), handle, position, name) != 0)
                break;
            expected.emplace_back(name);
        }
    }
    const ToolRun run = runTool("features 0");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> listed;
    // A feature's line: "<position>: <name> (<type>, <access>)..."; its further lines are indented.
    for (const std::string& line : linesOf(run.out)) {
        if (line.empty() || line[0] == ' ')
            continue;
        const std::size_t colon = line.find(": ");
        ASSERT_NE(colon, std::string::npos) << line;
        EXPECT_EQ(line.substr(0, colon), std::to_string(listed.size())) << line;
        listed.push_back(line.substr(colon + 2, line.find(" (") - colon - 2));
    }
    ASSERT_GT(expected.size(), 10u);
    EXPECT_EQ(listed, expected);
    EXPECT_NE(run.out.find("AcquisitionStrategy (enumeration, rw) = OldestFirstOverwrite\n"
                           "     entries: NewestOnly OldestFirstOverwrite OldestFirst\n"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("TvkAdapterVersion (string, r-) = 3.0.0\n     The version of the adapter DLL.\n"),
        std::string::npos)
        << run.out;
}

struct GrabCase {
    const char* name;
    const char* arguments;
    int width;
    int height;
    int components;
};

void PrintTo(const GrabCase& grab, std::ostream* stream) { *stream << grab.arguments; }

class TvkHostGrab : public TvkHost, public testing::WithParamInterface<GrabCase> { };

// Each image is the stand-in's test pattern: every byte of a pixel holds column + row + a
// picture's shift, so along a row the pixels count up by one, and R, G and B are equal; a
// planar image written as it lies, or a row written with the wrong stride, breaks that. The
// first row carries the picture number and is left out.
TEST_P(TvkHostGrab, WritesDecodableFilesOfTheImagesSize)
{
    const GrabCase& grab = GetParam();
    const std::filesystem::path directory = imageDirectory();
    const ToolRun run = runTool(
        std::string("grab ") + grab.arguments + " --count 5 --timeout 20 --out " + inQuotes(directory.string()));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("5 images of " + std::to_string(grab.width) + " x " + std::to_string(grab.height)),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("frames per second: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\npending: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", lost: "), std::string::npos) << run.out;

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 5u);
    for (std::size_t index = 0; index < files.size(); ++index) {
        char expectedName[32];
        std::snprintf(expectedName, sizeof expectedName, "image-%04zu.png", index + 1);
        EXPECT_EQ(files[index].filename().string(), expectedName);
        int width = 0, height = 0, components = 0;
        unsigned char* pixels = stbi_load(files[index].string().c_str(), &width, &height, &components, 0);
        ASSERT_NE(pixels, nullptr) << files[index] << ": " << stbi_failure_reason();
        const std::unique_ptr<unsigned char, void (*)(void*)> owned(pixels, stbi_image_free);
        ASSERT_EQ(width, grab.width);
        ASSERT_EQ(height, grab.height);
        ASSERT_EQ(components, grab.components);
        int faults = 0;
        for (int row = 1; row < height && faults < 5; ++row)
            for (int column = 0; column < width && faults < 5; ++column) {
                const unsigned char* pixel = pixels + (std::size_t(row) * width + column) * components;
                const auto expected
                    = static_cast<unsigned char>(pixels[std::size_t(row) * width * components] + column);
                for (int component = 0; component < components; ++component)
                    if (pixel[component] != expected) {
                        ADD_FAILURE() << files[index] << " row " << row << " column " << column << " component "
                                      << component << ": " << int(pixel[component]) << ", expected " << int(expected);
                        ++faults;
                    }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, TvkHostGrab,
    testing::Values(GrabCase{"Gray", "0", 640, 480, 1}, GrabCase{"Rgb", "1", 800, 600, 3},
        GrabCase{"PlanarRgb", "1 --transformation RGB8PackedToPlanar --strategy NewestOnly", 800, 600, 3},
        GrabCase{"GeometrySet", "3 --width 320 --height 200", 320, 200, 3}),
    [](const testing::TestParamInfo<GrabCase>& info) { return std::string(info.param.name); });

/// Board 0 with one process whose DMA channels deliver 16-bit gray (format 1) and 16-bit RGB
/// (format 6) pictures of 64 x 48.
std::string deepApplet()
{
    const std::filesystem::path path = test_support::testFilePath("applet", ".dsg");
    std::ofstream file(path, std::ios::trunc);
    file << "framekit5 applet 1\nname = DeepSamples\n\n[process 0]\ndma = 0 1\ncamera-ports = 0\n";
    for (int dma = 0; dma < 2; ++dma)
        file << "\n[dma " << dma << "]\nwidth = 64\nheight = 48\nformat = " << (dma == 0 ? 1 : 6)
             << "\nframe-rate = 100\n";
    return path.string();
}

struct Netpbm {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<std::uint16_t> samples;
};

/// A binary PGM or PPM file of 16-bit samples, which the format stores big-endian (stb_image 2.27
/// reads them in the machine's order, so it is not used here).
Netpbm readNetpbm16(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    Netpbm image;
    file >> magic >> image.width >> image.height >> maximum;
    file.get(); // the one white-space character before the samples
    EXPECT_TRUE(magic == "P5" || magic == "P6") << path;
    EXPECT_EQ(maximum, 65535) << path;
    image.components = magic == "P5" ? 1 : 3;
    std::vector<unsigned char> bytes(std::size_t(image.width) * image.height * image.components * 2);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(file.gcount(), static_cast<std::streamsize>(bytes.size())) << path;
    for (std::size_t byte = 0; byte + 1 < bytes.size(); byte += 2)
        image.samples.push_back(static_cast<std::uint16_t>(bytes[byte] << 8 | bytes[byte + 1]));
    return image;
}

class TvkHostDeepSamples : public TvkHost {
protected:
    TvkHostDeepSamples() : TvkHost(deepApplet(), std::nullopt) { }
};

// 16-bit samples, little-endian in the host's buffer, go into PGM and PPM files, which hold them
// big-endian. Every byte of a pattern pixel is alike, except the first eight bytes, which hold
// the picture number: the first sample of a picture from the second on is that small number,
// and would read 256 times as much with the bytes left in the buffer's order.
TEST_F(TvkHostDeepSamples, SixteenBitSamplesGoIntoNetpbmFilesInTheirByteOrder)
{
    for (const int channel : {0, 1}) {
        const std::filesystem::path directory = imageDirectory();
        const ToolRun run = runTool(
            "grab " + std::to_string(channel) + " --count 3 --timeout 20 --out " + inQuotes(directory.string()));
        ASSERT_EQ(run.status, 0) << run.err;
        const std::filesystem::path last = directory / (channel == 0 ? "image-0003.pgm" : "image-0003.ppm");
        const Netpbm image = readNetpbm16(last);
        ASSERT_EQ(image.width, 64);
        ASSERT_EQ(image.height, 48);
        ASSERT_EQ(image.components, channel == 0 ? 1 : 3);
        EXPECT_GT(image.samples[0], 0) << last;
        EXPECT_LT(image.samples[0], 256) << last;
        // Row 1: each sample is a pattern byte doubled (v * 257), one more than its left neighbour's.
        const std::size_t row1 = std::size_t(image.width) * image.components;
        for (int column = 0; column + 1 < image.width; ++column) {
            const int left = image.samples[row1 + column * image.components];
            const int right = image.samples[row1 + (column + 1) * image.components];
            ASSERT_EQ(left % 257, 0) << last << " column " << column;
            ASSERT_EQ((right - left + 65536) % 65536 % 257, 0) << last << " column " << column;
        }
    }
}

struct FailureCase {
    const char* name;
    const char* arguments;
    const char* message; // the tool's line on standard error, with the adapter's text
};

void PrintTo(const FailureCase& failure, std::ostream* stream) { *stream << failure.arguments; }

class TvkHostFailure : public TvkHostWithoutApplet1, public testing::WithParamInterface<FailureCase> { };

TEST_P(TvkHostFailure, PrintsTheAdaptersTextAndFails)
{
    const ToolRun run = runTool(GetParam().arguments);
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err, std::string("tvk-host: ") + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(Errors, TvkHostFailure,
    testing::Values(FailureCase{"BadChannelIndex", "get 7 Width", "GetVideoChannel returned 1: index is not valid"},
        FailureCase{"BadFeatureName", "get 0 NoSuchFeature",
            "ReadValue returned 1: Cannot find feature with the name: NoSuchFeature"},
        FailureCase{"BadFeatureOnWrite", "set 0 NoSuchFeature 1",
            "WriteValue returned 1: Cannot find feature with the name: NoSuchFeature"},
        FailureCase{"FeaturesOfAPlaceholder", "features 1",
            "GetFeatureName returned 1: QUOR_TALVEK_APPLET_1 is not a valid environment variable."}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

} // namespace
