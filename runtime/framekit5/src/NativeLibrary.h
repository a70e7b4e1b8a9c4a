#pragma once
// Loading DLL applets: the one operating-system service the library needs of its own.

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

} // namespace fk5
