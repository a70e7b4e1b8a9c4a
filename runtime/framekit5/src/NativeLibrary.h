#pragma once
// The few operating-system calls of the library: loading DLL applets and finding its own file.

#include <memory>
#include <string>

namespace fk5 {

/// One loaded shared object, unloaded when destroyed. Not thread-safe: one owner.
class NativeLibrary {
public:
    /// Loads `path`; null, with the system's reason in `error`, when it does not load.
    static std::unique_ptr<NativeLibrary> open(const std::string& path, std::string& error);
    ~NativeLibrary();
    NativeLibrary(const NativeLibrary&) = delete;
    NativeLibrary& operator=(const NativeLibrary&) = delete;

    /// The address exported under `name`, or null.
    void* symbol(const char* name) const;

private:
    explicit NativeLibrary(void* handle) : handle_(handle) {}

    void* handle_;
};

/// The separator of path components on this system.
char pathSeparator();
/// The absolute path of the directory that holds this library's file; empty when unknown.
std::string ownDirectory();

} // namespace fk5
