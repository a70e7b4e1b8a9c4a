#pragma once

#include "framekit5/framekit5.h"
#include "logging/LogSite.h"

#include <cstdint>
#include <memory>
#include <string>

class AppletWrapper;
class BoardWrapper;

/// The prefix of the environment variable that names a board's applet file; the board index in
/// decimal follows it (QUOR_TALVEK_APPLET_0 for board 0).
inline constexpr char QUOR_TALVEK_APPLET_[] = "QUOR_TALVEK_APPLET_";

/// The decimal text of `value`.
std::string toDecimalString(std::uint64_t value);

/// Finds a board's applet file, picks the loader kind by the file's path and opens the board's
/// frame grabber with it. A loader serves one board's set-up: AppletLoader::create, then one
/// load, then it is dropped. It holds the board weakly; the set-up holds the board meanwhile.
/// Not thread-safe: one host thread builds the boards.
class AppletLoader {
public:
    /// The path of the board's applet file, as the board's environment variable gives it.
    /// XAVException when the variable is missing, empty, longer than 254 characters or names
    /// no existing regular file; boost::filesystem::filesystem_error when the file system
    /// cannot tell (a missing path is no such case).
    static std::string getAppletPath(const std::weak_ptr<BoardWrapper>& board);
    /// A loader of the first kind (DLL applet, dsg file, kcf file) whose marker the upper-cased
    /// path contains. Never null: when no kind accepts, the last kind's refusal is raised.
    static std::unique_ptr<AppletLoader> create(const std::weak_ptr<BoardWrapper>& board);

    virtual quor::tools::logging::Logger& getLogger() const { return logger_.get(); }
    virtual ~AppletLoader() = default;
    /// Opens the board's frame grabber with the applet file; the new applet owns the handle and
    /// has built its processes and DMA ports. XAVException "fk error code: <last error>" when
    /// framekit5 refuses; the applet's own failures pass unchanged.
    virtual std::unique_ptr<AppletWrapper> load() = 0;

    void setBoard(std::weak_ptr<BoardWrapper> board) { board_ = std::move(board); }
    void setPath(std::string path) { path_ = std::move(path); }
    std::string getPath() const { return path_; }

    AppletLoader(const AppletLoader&) = delete;
    AppletLoader& operator=(const AppletLoader&) = delete;

protected:
    AppletLoader() = default;

    using Opener = FkGrabber* (*)(const char* path, std::int32_t boardIndex, std::int32_t reserved);
    /// Opens the board with the applet file through `open` and wraps the handle.
    std::unique_ptr<AppletWrapper> openWith(Opener open) const;

private:
    quor::tools::logging::CachedLogger logger_{"quor.Talvek.AppletLoader"};
    std::weak_ptr<BoardWrapper> board_;
    // Exactly as the environment gave it: framekit5 receives it unchanged.
    std::string path_;
};

/// A DLL applet: its path contains "DLL" in any case. Opened with Fk_InitEx.
class DllLoader : public AppletLoader {
public:
    /// XAVException "Path does not refer a dll applet." when the marker is missing.
    static std::unique_ptr<AppletLoader> create(const std::string& path, std::weak_ptr<BoardWrapper> board);
    std::unique_ptr<AppletWrapper> load() override;
};

/// A dsg applet file: its path contains "DSG" in any case. Opened with Fk_InitEx.
class DsgLoader : public AppletLoader {
public:
    /// XAVException "Path does not refer to a dsg file!" when the marker is missing.
    static std::unique_ptr<AppletLoader> create(const std::string& path, std::weak_ptr<BoardWrapper> board);
    std::unique_ptr<AppletWrapper> load() override;
};

/// A kcf board-configuration file: its path contains ".KCF" in any case. Opened with
/// Fk_InitConfigEx.
class KcfLoader : public AppletLoader {
public:
    /// XAVException "Given path does not refer an kcf file!" when the marker is missing.
    static std::unique_ptr<AppletLoader> create(const std::string& path, std::weak_ptr<BoardWrapper> board);
    std::unique_ptr<AppletWrapper> load() override;
};
