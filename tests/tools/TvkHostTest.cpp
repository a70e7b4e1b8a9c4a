// tvk-host end to end: the program of the runtime tree run as a user runs it, with the sample
// applets, its output and its image files read back.

#include "integration/HostGrab.h"
#include "support/Environment.h"
#include "support/RuntimeLibrary.h"
#include "support/TestOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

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

std::string toolPath()
{
#if defined(_WIN32)
    return runtimePath("bin/tvk-host.exe");
#else
    return runtimePath("bin/tvk-host");
#endif
}

/// tvk-host with `arguments`; its standard error goes through a file of the test.
ToolRun runTool(const std::string& arguments)
{
    const std::string tool = toolPath();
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

/// tvk-host started with `arguments` and left running while the test acts on it; its standard
/// output and error go to files of the test. Killed when the test leaves it running.
class RunningTool {
public:
    explicit RunningTool(const std::vector<std::string>& arguments)
        : out_(test_support::testFilePath("stdout", ".txt")), err_(test_support::testFilePath("stderr", ".txt"))
    {
#if defined(_WIN32)
        std::string command = inQuotes(toolPath());
        for (const std::string& argument : arguments)
            command += ' ' + inQuotes(argument);
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        const auto create = [&](const std::filesystem::path& path) {
            return CreateFileA(path.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = create(out_);
        startup.hStdError = create(err_);
        // A console of the test's own for the tool to share, which a run under ctest lacks.
        FreeConsole();
        AllocConsole();
        const BOOL started
            = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process_);
        CloseHandle(startup.hStdOutput);
        CloseHandle(startup.hStdError);
        if (!started)
            throw std::runtime_error("cannot start " + command + ": error " + std::to_string(GetLastError()));
#else
        std::vector<char*> argv;
        const std::string tool = toolPath();
        argv.push_back(const_cast<char*>(tool.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int failed = posix_spawn(&pid_, tool.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0)
            throw std::runtime_error("cannot start " + tool + ": " + std::strerror(failed));
#endif
    }

    ~RunningTool()
    {
        if (!status_)
            kill();
    }

    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;

    /// What Ctrl-C at a terminal sends it.
    void interrupt()
    {
#if defined(_WIN32)
        // Ctrl-C reaches every process of the console; the test ignores it from here on.
        SetConsoleCtrlHandler(nullptr, TRUE);
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
#else
        ASSERT_EQ(::kill(pid_, SIGINT), 0) << std::strerror(errno);
#endif
    }

    /// The exit status once it has ended within `limit`, else nothing (and it still runs).
    std::optional<int> awaitExit(std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!status_ && std::chrono::steady_clock::now() < deadline) {
#if defined(_WIN32)
            if (WaitForSingleObject(process_.hProcess, 50) == WAIT_OBJECT_0) {
                DWORD code = 0;
                GetExitCodeProcess(process_.hProcess, &code);
                status_ = static_cast<int>(code);
                CloseHandle(process_.hProcess);
                CloseHandle(process_.hThread);
            }
#else
            int wait = 0;
            if (waitpid(pid_, &wait, WNOHANG) == pid_)
                status_ = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
#endif
        }
        return status_;
    }

    std::string out() const { return readFile(out_); }
    std::string err() const { return readFile(err_); }

private:
    void kill()
    {
#if defined(_WIN32)
        TerminateProcess(process_.hProcess, 1);
#else
        ::kill(pid_, SIGKILL);
#endif
        awaitExit(std::chrono::seconds(10));
    }

    std::filesystem::path out_;
    std::filesystem::path err_;
#if defined(_WIN32)
    PROCESS_INFORMATION process_{};
#else
    pid_t pid_ = 0;
#endif
    std::optional<int> status_;
};

/// The files in `directory`, by name.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& directory)
{
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(directory))
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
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

    /// A planar split asked of `channel`, whose pictures the tool names `picturesAre`: refused before
    /// any file is written.
    static void expectPlanarSplitRefused(std::uint32_t channel, const std::string& picturesAre)
    {
        const std::filesystem::path directory = imageDirectory();
        const ToolRun run = runTool("grab " + std::to_string(channel)
            + " --count 2 --transformation RGB8PackedToPlanar --out " + inQuotes(directory.string()));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
            "tvk-host: --transformation RGB8PackedToPlanar splits 8-bit RGB pictures (format 2) into three planes, and "
            "the pictures of channel "
                + std::to_string(channel) + " are " + picturesAre + "; no image written\n");
        EXPECT_EQ(filesIn(directory), std::vector<std::filesystem::path>{});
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
    // Where the directory was given with the other separator (the tests give '/' on Windows too),
    // the printed paths have the system's own throughout.
    const std::filesystem::path printed = std::filesystem::path(directory).make_preferred();
    EXPECT_NE(run.out.find(" in " + printed.string() + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("image 5/5: " + (printed / "image-0005.png").string() + "\n"), std::string::npos)
        << run.err;

    const std::vector<std::filesystem::path> files = filesIn(directory);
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

/// Board 0 with one DMA channel of 640 x 480 gray pictures at 1000 a second: far more than
/// the tool writes PNG files of, so that the strategy NewestOnly drops pictures between those
/// it hands over.
std::string fastGrayApplet()
{
    const std::filesystem::path path = test_support::testFilePath("applet", ".dsg");
    std::ofstream file(path, std::ios::trunc);
    file << "framekit5 applet 1\nname = FastGray\n\n[process 0]\ndma = 0\ncamera-ports = 0\n\n[dma 0]\n"
            "width = 640\nheight = 480\nformat = 3\nframe-rate = 1000\n";
    return path.string();
}

class TvkHostFastSource : public TvkHost {
protected:
    TvkHostFastSource() : TvkHost(fastGrayApplet(), std::nullopt) { }
};

// "lost" is the sum of the gaps between the numbers of the pictures taken, which the stand-in
// stamps into each picture's first eight bytes (the first eight pixels of a gray image): not
// the pictures the port delivered before the first one taken or after the last, which the
// strategy still held at the stop.
TEST_F(TvkHostFastSource, LostCountsTheGapsBetweenThePictureNumbersTaken)
{
    const std::filesystem::path directory = imageDirectory();
    const ToolRun run
        = runTool("grab 0 --count 8 --strategy NewestOnly --timeout 20 --out " + inQuotes(directory.string()));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::filesystem::path> files = filesIn(directory);
    ASSERT_EQ(files.size(), 8u);
    std::uint64_t gaps = 0;
    std::uint64_t previous = 0;
    for (std::size_t index = 0; index < files.size(); ++index) {
        int width = 0, height = 0, components = 0;
        unsigned char* pixels = stbi_load(files[index].string().c_str(), &width, &height, &components, 1);
        ASSERT_NE(pixels, nullptr) << files[index] << ": " << stbi_failure_reason();
        std::uint64_t number = 0;
        for (int byte = 0; byte < 8; ++byte)
            number |= std::uint64_t{pixels[byte]} << (8 * byte);
        stbi_image_free(pixels);
        if (index > 0) {
            ASSERT_GT(number, previous) << files[index];
            gaps += number - previous - 1;
        }
        previous = number;
    }
    EXPECT_NE(run.out.find(", lost: " + std::to_string(gaps) + "\n"), std::string::npos) << run.out;
}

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

struct UsageCase {
    const char* name;
    const char* arguments; // OUT stands for a directory of the test
    const char* message; // the first line on standard error
};

void PrintTo(const UsageCase& usage, std::ostream* stream) { *stream << usage.arguments; }

class TvkHostUsage : public TvkHost, public testing::WithParamInterface<UsageCase> { };

// A value the tool cannot use is a usage error with the bound it breaks, before anything is
// opened or written.
TEST_P(TvkHostUsage, RefusesTheValueNamingItsBound)
{
    const std::filesystem::path directory = imageDirectory();
    std::string arguments = GetParam().arguments;
    if (const std::size_t out = arguments.find("OUT"); out != std::string::npos)
        arguments.replace(out, 3, inQuotes(directory.string()));
    const ToolRun run = runTool(arguments);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = linesOf(run.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], GetParam().message);
    EXPECT_FALSE(std::filesystem::exists(directory));
}

INSTANTIATE_TEST_SUITE_P(Values, TvkHostUsage,
    testing::Values(UsageCase{"CountZero", "grab 0 --count 0 --out OUT", "--count: must be at least 1, not 0"},
        UsageCase{"CountNegative", "grab 0 --count -3 --out OUT", "--count: must be at least 1, not -3"},
        UsageCase{"CountBeyond32Bits", "grab 0 --count 4294967296 --out OUT",
            "--count: must be at most 4294967295, not 4294967296"},
        UsageCase{"CountBeyond64Bits", "grab 0 --count 99999999999999999999 --out OUT",
            "--count: must be at most 4294967295, not 99999999999999999999"},
        UsageCase{"WidthZero", "grab 0 --count 1 --width 0 --height 10 --out OUT", "--width: must be at least 1, not 0"},
        UsageCase{"TimeoutZero", "grab 0 --count 1 --timeout 0 --out OUT",
            "--timeout: must be more than 0 and at most 86400 seconds, not 0"},
        UsageCase{"TimeoutNan", "grab 0 --count 1 --timeout nan --out OUT",
            "--timeout: must be more than 0 and at most 86400 seconds, not nan"},
        UsageCase{"TimeoutBeyondTheClock", "grab 0 --count 1 --timeout 1e10 --out OUT",
            "--timeout: must be more than 0 and at most 86400 seconds, not 1e10"},
        UsageCase{"CameraNegative", "camera 0 --camera -1", "--camera: must be at least 0, not -1"},
        UsageCase{"CameraBelowMinus64Bits", "camera 0 --camera -99999999999999999999",
            "--camera: must be at least 0, not -99999999999999999999"},
        UsageCase{"PortNegative", "camera 0 --port -1", "--port: must be at least 0, not -1"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// The adapter splits whatever it is asked to: a gray picture's bytes would come out as three
// planes, each a third of the picture, written as a tiled RGB image.
TEST_F(TvkHost, RefusesAPlanarSplitOfAGrayChannelBeforeWritingAFile)
{
    expectPlanarSplitRefused(0, "8-bit gray (format 3)");
}

// The host's code of a planar picture stands for 8 and 16 bits alike: a 16-bit RGB picture would
// be written as 8-bit RGB of torn samples.
TEST_F(TvkHostDeepSamples, RefusesAPlanarSplitOfSixteenBitPicturesBeforeWritingAFile)
{
    expectPlanarSplitRefused(0, "16-bit gray (format 1)");
    expectPlanarSplitRefused(1, "16-bit RGB (format 6)");
}

class TvkHostBrokenInventory : public TvkHost {
protected:
    TvkHostBrokenInventory() : inventory_("FK5SIM_INVENTORY", brokenInventory()) { }

private:
    static std::string brokenInventory()
    {
        const std::filesystem::path path = test_support::testFilePath("inventory", ".json");
        std::ofstream(path, std::ios::trunc) << "{ \"boards\": [ ";
        return path.string();
    }

    test_support::ScopedEnvironment inventory_;
};

constexpr char kNoChannelsLine[]
    = "tvk-host: no channels: the adapter found no frame grabber. Check its runtime root (found from the "
      "adapter's own path, else QUORDIR5_64 or QUORDIR5) and the inventory (FK5SIM_INVENTORY, else "
      "etc/inventory.json of the root)";

// No channel at all is no board at all: a failure, which names what to check, and the stand-in's
// parse error once, although the adapter initialises framekit5 twice.
TEST_F(TvkHostBrokenInventory, ChannelsFailsNamingTheSetUpToCheck)
{
    const ToolRun run = runTool("channels");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = linesOf(run.err);
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0].rfind("framekit5: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(": is not JSON: "), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], kNoChannelsLine);
}

// An adapter outside its runtime tree, with neither variable set, finds no framekit5 at all.
TEST_F(TvkHost, ChannelsOfAnAdapterWithoutItsRuntimeRootFailNamingTheSetUpToCheck)
{
    const std::filesystem::path directory = test_support::testFilePath("alone", "");
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    const std::filesystem::path adapter = std::filesystem::path(test_support::adapterPath());
    std::filesystem::copy_file(adapter, directory / adapter.filename());
    const test_support::ScopedEnvironment wide("QUORDIR5_64", std::nullopt);
    const test_support::ScopedEnvironment narrow("QUORDIR5", std::nullopt);

    const ToolRun run = runTool("--adapter " + inQuotes((directory / adapter.filename()).string()) + " channels");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string(kNoChannelsLine) + "\n");
}

// Port 5 of a board with one port: the camera count cannot be read after the line has begun.
TEST_F(TvkHost, ACameraFailureFollowsTheLineItCutShort)
{
    const ToolRun run = runTool("camera 0 --port 5");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "ports: 1, port 5 cameras: \n");
    EXPECT_EQ(run.err, "tvk-host: ReadValue returned 1: Feature could not be read. (Feature is not available.)\n");
}

// The system's text of the failed load comes with a line end of its own.
TEST_F(TvkHost, AnAdapterThatDoesNotLoadIsReportedOnOneLine)
{
    const std::string missing = test_support::testFilePath("no-such-adapter", ".dll").string();
    const ToolRun run = runTool("--adapter " + inQuotes(missing) + " channels");
    EXPECT_EQ(run.status, 1);
    const std::string begins = "tvk-host: cannot load the adapter " + missing + ": ";
    EXPECT_EQ(run.err.rfind(begins, 0), 0u) << run.err;
    EXPECT_GT(run.err.size(), begins.size() + 1) << "no system text";
    EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
}

// Ctrl-C in the middle of a long grab: acquisition stopped and the handle released (the
// adapter's log of its exports shows both succeed), the summary of the images written, 130.
TEST_F(TvkHost, InterruptedGrabStopsReleasesSummarisesAndExits130)
{
    const std::filesystem::path directory = imageDirectory();
    const std::filesystem::path log = test_support::testFilePath("trace", ".log");
    std::filesystem::remove(log);
    const test_support::ScopedEnvironment levels("TRACE_HUB_LEVELS", "5,quor.Talvek.Interface=1");
    RunningTool tool({"grab", "0", "--count", "100000", "--out", directory.string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (filesIn(directory).size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(filesIn(directory).size(), 2u) << tool.err();
    tool.interrupt();
    const std::optional<int> status = tool.awaitExit(std::chrono::seconds(20));
    ASSERT_TRUE(status) << "still running after the interrupt";
    EXPECT_EQ(*status, 130) << tool.err();

    const std::size_t written = filesIn(directory).size();
    const std::string out = tool.out();
    EXPECT_EQ(out.rfind(std::to_string(written) + " images of 640 x 480 in ", 0), 0u) << out;
    EXPECT_NE(out.find("\npending: "), std::string::npos) << out;
    EXPECT_NE(tool.err().find("tvk-host: interrupted after " + std::to_string(written) + " of 100000 images\n"),
        std::string::npos)
        << tool.err();
    const std::string trace = readFile(log);
    const std::size_t stopped = trace.find("Leave StopAcquisition: 0");
    EXPECT_NE(stopped, std::string::npos) << trace.substr(trace.size() - std::min<std::size_t>(trace.size(), 2000));
    EXPECT_NE(trace.find("Leave ReleaseVideoChannel: 0", stopped), std::string::npos);
}

} // namespace
