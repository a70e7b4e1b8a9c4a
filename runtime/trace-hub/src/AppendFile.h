#pragma once

#include <memory>
#include <string_view>

/// A file opened for appending only. Each append goes to the end of the file in one write, so a
/// line lands whole whatever other processes append to the same file meanwhile; a C stream in
/// append mode seeks to the end and then writes (two steps on Windows), and may split a line
/// into several writes. Not thread-safe: the caller serialises the appends of one process.
class AppendFile {
public:
    /// The file at `path`, made when missing; null when it cannot be opened.
    static std::unique_ptr<AppendFile> open(const char* path);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    void append(std::string_view text);

private:
#if defined(_WIN32)
    AppendFile(void* handle, void* turns) : handle_(handle), turns_(turns) { }

    void* handle_; // the file's HANDLE
    void* turns_;  // the HANDLE of the mutex named after the file; null when there is none
#else
    explicit AppendFile(int descriptor) : handle_(descriptor) { }

    int handle_; // the file's descriptor
#endif
};
