/*
 * Turns a board's environment variable into an opened frame grabber. AppletLoader::create reads
 * and checks the path, then offers it to the three loader kinds in turn; the first that accepts is
 * given the board and the path, which its later load needs. Each load goes through openWith, and
 * the kinds differ only in their marker, their refusal text and the framekit5 function that opens
 * the board.
 */
#include "framekit/AppletLoader.h"

#include "features/XAVException.h"
#include "framekit/AppletWrapper.h"
#include "framekit/BoardWrapper.h"
#include "framekit/FramekitBinding.h"
#include "framekit/FramekitError.h"
#include "platform/os.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <functional>
#include <locale>
#include <stdexcept>
#include <vector>

namespace {

// Room for the variable's value: at most 254 characters and the terminating zero.
constexpr std::size_t kAppletPathCapacity = 255;

// The board is locked only for this call, so a board that has gone between create and load is
// noticed here, before framekit5 is called.
std::int32_t boardIndexOf(const std::weak_ptr<BoardWrapper>& board)
{
    const std::shared_ptr<BoardWrapper> held = board.lock();
    if (held == nullptr)
        throw std::logic_error("The board of the applet loader is gone.");
    return held->getBoardIndex();
}

bool isRegularFile(const char* path)
{
    // A missing path reads as file_not_found; every other failure raises filesystem_error.
    return boost::filesystem::is_regular_file(boost::filesystem::status(boost::filesystem::path(path)));
}

// The markers are ASCII letters that upper-case alike in every locale, so any spelling of
// them is found whatever the global locale does with other characters.
template <typename Loader>
std::unique_ptr<AppletLoader> createIfMarked(
    const std::string& path, std::weak_ptr<BoardWrapper> board, const char* marker, const char* refusal)
{
    // Only the copy is upper-cased, so a marker must be given in upper case, and the loader stores
    // the path as it came. The whole path is searched, directories included.
    if (boost::algorithm::to_upper_copy(path, std::locale()).find(marker) == std::string::npos)
        throw XAVException(refusal);
    auto loader = std::make_unique<Loader>();
    loader->setBoard(std::move(board));
    loader->setPath(path);
    return loader;
}

} // namespace

std::string toDecimalString(std::uint64_t value) { return std::to_string(value); }

std::string AppletLoader::getAppletPath(const std::weak_ptr<BoardWrapper>& board)
{
    const std::string name = QUOR_TALVEK_APPLET_ + toDecimalString(static_cast<std::uint64_t>(boardIndexOf(board)));
    char value[kAppletPathCapacity];
    const std::size_t length = quor::templates::platform::os::getEnvironmentVariable(name.c_str(), value, sizeof value);
    if (length == 0)
        throw XAVException(name + " is not a valid environment variable.");
    // The value did not fit and the buffer holds no path: refuse it rather than cut it.
    if (length >= sizeof value)
        throw XAVException(name + " is longer than 254 characters.");
    // Runs after both length checks, so the buffer holds a complete path here.
    if (!isRegularFile(value))
        throw XAVException(name + " does not refer to a valid file.");
    return value;
}

std::unique_ptr<AppletLoader> AppletLoader::create(const std::weak_ptr<BoardWrapper>& board)
{
    using Creator = std::function<std::unique_ptr<AppletLoader>(const std::string&, std::weak_ptr<BoardWrapper>)>;
    // Read once and outside the loop: a missing variable or file is reported as such and is not
    // replaced by a loader's refusal.
    const std::string path = getAppletPath(board);
    // The order decides when a path holds several markers: "/dll/a.kcf" goes to DllLoader.
    const std::vector<Creator> creators{&DllLoader::create, &DsgLoader::create, &KcfLoader::create};
    std::exception_ptr lastRefusal;
    for (const Creator& creator : creators) {
        try {
            return creator(path, board);
        } catch (...) {
            // Each refusal replaces the one before. For "/a/b.txt" all three refuse and the caller
            // gets KcfLoader's text. The list must not be empty, since rethrowing a null exception
            // pointer is undefined.
            lastRefusal = std::current_exception();
        }
    }
    std::rethrow_exception(lastRefusal);
}

std::unique_ptr<AppletWrapper> AppletLoader::openWith(Opener open) const
{
    FkGrabber* const handle = open(path_.c_str(), boardIndexOf(board_), 0);
    // The error number is asked for with a null handle, as the failed opening gave none.
    if (handle == nullptr)
        raiseFramekitError(fk::Fk_getLastErrorNumber(nullptr));
    return std::make_unique<AppletWrapper>(handle);
}

std::unique_ptr<AppletLoader> DllLoader::create(const std::string& path, std::weak_ptr<BoardWrapper> board)
{
    return createIfMarked<DllLoader>(path, std::move(board), "DLL", "Path does not refer a dll applet.");
}

std::unique_ptr<AppletWrapper> DllLoader::load() { return openWith(fk::Fk_InitEx); }

std::unique_ptr<AppletLoader> DsgLoader::create(const std::string& path, std::weak_ptr<BoardWrapper> board)
{
    return createIfMarked<DsgLoader>(path, std::move(board), "DSG", "Path does not refer to a dsg file!");
}

std::unique_ptr<AppletWrapper> DsgLoader::load() { return openWith(fk::Fk_InitEx); }

std::unique_ptr<AppletLoader> KcfLoader::create(const std::string& path, std::weak_ptr<BoardWrapper> board)
{
    // The dot belongs to this marker, unlike the other two: "/a/kcf" is refused, "/a/b.kcf" is
    // accepted.
    return createIfMarked<KcfLoader>(path, std::move(board), ".KCF", "Given path does not refer an kcf file!");
}

std::unique_ptr<AppletWrapper> KcfLoader::load() { return openWith(fk::Fk_InitConfigEx); }
