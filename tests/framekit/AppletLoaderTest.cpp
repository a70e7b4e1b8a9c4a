// Finding a board's applet file, choosing the loader kind and opening the board with it,
// against the framekit5 stand-in.
#include "framekit/AppletLoader.h"
#include "StandInSupport.h"
#include "framekit/AppletProcess.h"
#include "framekit/AppletWrapper.h"
#include "framekit/BoardWrapper.h"
#include "support/Environment.h"

#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace framekit_test;
using test_support::ScopedEnvironment;

namespace {

// A directory of its own in the temporary directory, removed with everything in it.
class ScratchDirectory {
public:
    // The name depends on the current thread's id, so two of these objects alive on one thread
    // would share a directory, and the first one destroyed would remove the other's files.
    ScratchDirectory()
        : path_(std::filesystem::temp_directory_path()
            / ("fk5test-" + std::to_string(quor::templates::platform::os::currentThreadId()) + "-applets"))
    {
        std::filesystem::create_directories(path_);
    }
    ~ScratchDirectory()
    {
        // Passing an error code keeps remove_all from throwing file system errors out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the directory while the original still uses it.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string root() const { return path_.string(); }
    /// `relative` (with '/') below the directory, in this target's form; nothing is made.
    std::string path(const std::string& relative) const { return pathBelow(root(), relative); }
    /// A file at `relative` with `text`, its directories made.
    std::string file(const std::string& relative, const std::string& text = "")
    {
        const std::filesystem::path made(path(relative));
        std::filesystem::create_directories(made.parent_path());
        // The unnamed stream closes at the end of this statement, so the text is on file before
        // the path is returned.
        std::ofstream(made, std::ios::binary) << text;
        return made.string();
    }

private:
    std::filesystem::path path_;
};

// AppletLoader::create() returns a base pointer, so the kind has to be found from the object's
// dynamic type.
std::string kindOf(const AppletLoader& loader)
{
    if (dynamic_cast<const DllLoader*>(&loader) != nullptr)
        return "DllLoader";
    if (dynamic_cast<const DsgLoader*>(&loader) != nullptr)
        return "DsgLoader";
    if (dynamic_cast<const KcfLoader*>(&loader) != nullptr)
        return "KcfLoader";
    return "another kind";
}

std::string fileText(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The fixture's board has index 0, so its tests steer the loader through QUOR_TALVEK_APPLET_0; the
// scratch directory supplies the files that the variable names.
class AppletLoaderTest : public ::testing::Test {
protected:
    // The loader's kind, or the text of its refusal; a loader keeps the path unchanged.
    std::string outcomeFor(const std::optional<std::string>& value)
    {
        ScopedEnvironment variable("QUOR_TALVEK_APPLET_0", value);
        std::string outcome;
        // The lambda fills outcome as its last step. If create() throws, outcome stays empty and
        // the caught text is returned in its place.
        const std::string refusal = failureText([&] {
            const std::unique_ptr<AppletLoader> loader = AppletLoader::create(board_);
            EXPECT_EQ(loader->getPath(), value.value_or(""));
            outcome = kindOf(*loader);
        });
        return outcome.empty() ? refusal : outcome;
    }

    std::shared_ptr<BoardWrapper> board_ = BoardWrapper::create(0);
    ScratchDirectory scratch_;
};

} // namespace

TEST_F(AppletLoaderTest, TakesTheFirstKindWhoseMarkerTheUpperCasedPathHolds)
{
    std::filesystem::create_directories(scratch_.path("folder"));
    // The longest value that fits the variable's buffer still gets the file test.
    const std::size_t fittingNameLength = 254 - scratch_.root().size() - 1;
    // With a root of 30 characters the name may take 254 - 30 - 1 = 223: 219 times b and then
    // .dsg. That file is not made, so the refusal must come from the file test, whereas one
    // character more is refused for its length. The DLLs row shows that directories count in the
    // marker search and that DLL matches without a dot, unlike KCF.
    const struct {
        const char* what;
        std::optional<std::string> value;
        std::string outcome;
    } cases[] = {
        {"lower case", scratch_.file("a.dll"), "DllLoader"},
        {"mixed case", scratch_.file("Applet.dSg"), "DsgLoader"},
        {"marker inside the name", scratch_.file("board.kcf.bak"), "KcfLoader"},
        {"DLL in a directory, tried first", scratch_.file("DLLs/board.kcf"), "DllLoader"},
        {"no marker", scratch_.file("x.txt"), "Given path does not refer an kcf file!"},
        {"KCF without its dot", scratch_.file("boardkcf"), "Given path does not refer an kcf file!"},
        {"a directory", scratch_.path("folder"), "QUOR_TALVEK_APPLET_0 does not refer to a valid file."},
        {"a missing file", scratch_.path("missing.dsg"), "QUOR_TALVEK_APPLET_0 does not refer to a valid file."},
        {"254 characters", scratch_.path(std::string(fittingNameLength - 4, 'b') + ".dsg"),
            "QUOR_TALVEK_APPLET_0 does not refer to a valid file."},
        {"255 characters", std::string(255, 'a'), "QUOR_TALVEK_APPLET_0 is longer than 254 characters."},
        {"empty", std::string(), "QUOR_TALVEK_APPLET_0 is not a valid environment variable."},
        {"unset", std::nullopt, "QUOR_TALVEK_APPLET_0 is not a valid environment variable."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcomeFor(c.value), c.outcome) << c.what;
    // The refusals of the kinds tried before the last one.
    EXPECT_EQ(failureText([&] { DllLoader::create("x.txt", board_); }), "Path does not refer a dll applet.");
    // These create() calls are given the path directly, without the variable, and x.txt is refused
    // for its missing marker although no such file was made.
    EXPECT_EQ(failureText([&] { DsgLoader::create("x.txt", board_); }), "Path does not refer to a dsg file!");
}

TEST_F(AppletLoaderTest, EachBoardReadsTheVariableOfItsOwnIndex)
{
    const std::shared_ptr<BoardWrapper> board3 = BoardWrapper::create(3);
    // Variable 0 stays set to a valid file through the whole test, so a board 3 that fell back to
    // it would return zero.dsg and fail the checks.
    ScopedEnvironment zero("QUOR_TALVEK_APPLET_0", scratch_.file("zero.dsg"));
    {
        ScopedEnvironment three("QUOR_TALVEK_APPLET_3", scratch_.file("three.dsg"));
        EXPECT_EQ(AppletLoader::getAppletPath(board3), scratch_.path("three.dsg"));
    }
    ScopedEnvironment three("QUOR_TALVEK_APPLET_3", std::nullopt);
    EXPECT_EQ(failureText([&] { AppletLoader::getAppletPath(board3); }),
        "QUOR_TALVEK_APPLET_3 is not a valid environment variable.");
    // An empty weak pointer stands for a board that was destroyed before its loader asked for the
    // path.
    EXPECT_EQ(failureText([] { AppletLoader::getAppletPath(std::weak_ptr<BoardWrapper>()); }),
        "The board of the applet loader is gone.");
}

TEST_F(AppletLoaderTest, AFileSystemFailureOtherThanAMissingPathPassesAsBoostsOwn)
{
    const std::string loop = scratch_.path("loop");
    // The link's target is relative to its own directory, so it points to itself. Following it
    // fails with a symbolic link loop, which is a different error from a path that does not exist.
    boost::filesystem::create_symlink("loop", loop);
    ScopedEnvironment variable("QUOR_TALVEK_APPLET_0", loop);
    EXPECT_THROW(AppletLoader::getAppletPath(board_), boost::filesystem::filesystem_error);
}

TEST_F(AppletLoaderTest, OpensTheBoardWithTheFileThroughTheCallOfItsKind)
{
    // portsPerProcess has one number for each process the applet builds: {2} is one process with
    // two DMA ports, {2, 2} is two processes with two each.
    const struct {
        const char* file;
        const char* kind;
        std::vector<std::uint32_t> portsPerProcess;
    } cases[] = {
        {"applets/single-area-gray.dsg", "DsgLoader", {1}},
        {"applets/board-config.kcf", "KcfLoader", {1}},
        {"applets/InfoOnlyApplet.dll", "DllLoader", {2}},
        {"applets/dual-process-rgb.dsg", "DsgLoader", {2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ScopedEnvironment variable("QUOR_TALVEK_APPLET_0", runtimePath(c.file));
        // The loader takes its path from the variable, so the variable has to be set before
        // create() runs.
        const std::unique_ptr<AppletLoader> loader = AppletLoader::create(board_);
        EXPECT_EQ(kindOf(*loader), c.kind);
        // Each applet frees the board again, so that the next case can open it.
        const std::unique_ptr<AppletWrapper> applet = loader->load();
        std::vector<std::uint32_t> portsPerProcess;
        for (const auto& process : applet->getProcesses())
            portsPerProcess.push_back(process->getDmaPortCount());
        // Comparing the whole list checks the number of processes as well as the ports of each.
        EXPECT_EQ(portsPerProcess, c.portsPerProcess);
    }
}

TEST_F(AppletLoaderTest, ABoardThatFramekitDoesNotOpenGivesItsLastError)
{
    StandInControl control;
    // Creating and loading share one lambda, so a refusal by create() would show up here too. The
    // expected error codes tell that the path was accepted and that opening the board failed.
    const auto loadFailure = [](const std::shared_ptr<BoardWrapper>& board) {
        return failureText([&] { AppletLoader::create(board)->load(); });
    };
    {
        ScopedEnvironment variable("QUOR_TALVEK_APPLET_5", runtimePath("applets/single-area-gray.dsg"));
        EXPECT_EQ(loadFailure(BoardWrapper::create(5)), "fk error code: -2060") << "no board 5";
    }
    // Taken by the DLL kind for its directory, so opened as an applet, which it is not.
    const std::string configuration = fileText(runtimePath("applets/board-config.kcf"));
    // The file holds a real board configuration, so what makes the load fail is the call chosen
    // for it, not its content.
    ScopedEnvironment variable("QUOR_TALVEK_APPLET_0", scratch_.file("DLLs/board.kcf", configuration));
    EXPECT_EQ(loadFailure(board_), "fk error code: -2050");

    ScopedEnvironment kcf("QUOR_TALVEK_APPLET_0", runtimePath("applets/board-config.kcf"));
    // The configuration itself is good, as the test above loads it; the failure is put into the
    // one call that opens it, and its code must reach the message.
    ASSERT_EQ(control.failNextCalls("Fk_InitConfigEx", FkErrorInventory, 0, 1), 0);
    EXPECT_EQ(loadFailure(board_), "fk error code: -2140");
    // None of the three failed loads may leave a frame grabber open.
    EXPECT_EQ(control.counter(Fk5simCounterOpenGrabbers), 0);
}
