#include "AppendFile.h"

#if defined(_WIN32)

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <string>

namespace {

// The name of a mutex that every process appending to the file at `path` opens: a hash of its
// full path, in lower case and with one kind of separator, as the file system compares them.
std::string mutexNameFor(const char* path)
{
    char full[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameA(path, sizeof full, full, nullptr);
    const std::string name = length != 0 && length < sizeof full ? std::string(full, length) : std::string(path);
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (char c : name) {
        const char folded = c == '/' ? '\\' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        hash = (hash ^ static_cast<unsigned char>(folded)) * 1099511628211ull;
    }
    return "Local\\trace-hub-file-" + std::to_string(hash);
}

} // namespace

std::unique_ptr<AppendFile> AppendFile::open(const char* path)
{
    // With FILE_APPEND_DATA alone Windows puts every write at the end of the file at once.
    // Wine finds the end and then writes, so the processes also take turns through a mutex
    // named after the file.
    HANDLE handle = ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::unique_ptr<AppendFile>(
        new AppendFile(handle, ::CreateMutexA(nullptr, FALSE, mutexNameFor(path).c_str())));
}

AppendFile::~AppendFile()
{
    if (turns_ != nullptr)
        ::CloseHandle(turns_);
    ::CloseHandle(handle_);
}

void AppendFile::append(std::string_view text)
{
    // An abandoned mutex (its holder ended) is owned all the same.
    const bool ownsTurn = turns_ != nullptr && ::WaitForSingleObject(turns_, INFINITE) != WAIT_FAILED;
    DWORD written = 0;
    ::WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    if (ownsTurn)
        ::ReleaseMutex(turns_);
}

#else

#include <fcntl.h>
#include <unistd.h>

std::unique_ptr<AppendFile> AppendFile::open(const char* path)
{
    const int descriptor = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    return std::unique_ptr<AppendFile>(new AppendFile(descriptor));
}

AppendFile::~AppendFile() { ::close(handle_); }

void AppendFile::append(std::string_view text)
{
    // A log line is small: a regular file takes it in one write, or fails (its disk is full).
    [[maybe_unused]] const ssize_t written = ::write(handle_, text.data(), text.size());
}

#endif
