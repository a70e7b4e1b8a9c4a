#pragma once
// The operating-system layer: the only code of the adapter that calls the operating system.
// One backend per target (os_posix.cpp, os_win32.cpp); everything above it is written once.

#include "platform/ThreadSafety.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quor::templates::platform::os {

/// Separator between path components on this target.
extern const char kPathSeparator;
/// printf form of a run-time library's path from the runtime root and the library name.
extern const char kRuntimeLibraryPathFormat[];

using ModuleHandle = void*;

/// Loads a dynamic library. On failure returns null and sets `errorCode` to a non-zero code
/// whose text `errorText` gives; on success `errorCode` is 0. Thread-safe.
ModuleHandle loadLibrary(const char* path, std::uint32_t& errorCode);
/// The address of an exported symbol, or null. `module` must not be null.
void* findSymbol(ModuleHandle module, const char* name);
/// Unloads a library; false when the system refused.
bool freeLibrary(ModuleHandle module);
/// The system's message for a code from `loadLibrary`, line end included; empty when the
/// system has none. Call it on the thread that saw the failure, before its next load.
std::string errorText(std::uint32_t errorCode);

/// Writes the path of the module that contains this code into `buffer`: absolute, as it was
/// when the module was loaded (a later change of the working directory does not change it), and
/// with links not followed, so it names where the host put the module. False when the system
/// cannot tell or the path does not fit with its terminating zero (it would have been cut).
bool ownModulePath(char* buffer, std::size_t size);

/// The C runtime's view of an environment variable (`getenv`): null when unset.
const char* getEnvironment(const char* name);
/// Copies an environment variable into `buffer` with the contract of GetEnvironmentVariableA:
/// returns its length without the terminating zero when it fits, the size needed (terminator
/// included) when it does not (the buffer is then left unspecified), and 0 when it is unset.
std::size_t getEnvironmentVariable(const char* name, char* buffer, std::size_t size);

/// Compares two texts without regard to ASCII case, as strcmp does.
int compareIgnoringCase(const char* left, const char* right);

/// The size in bytes of the unified level-3 cache that the first processor shares with its
/// neighbours, as the system tells it now; 0 where it does not tell. Thread-safe.
std::size_t systemLastLevelCacheBytes();

/// The calling thread's id: 32 bits, never 0.
std::uint32_t currentThreadId();
/// Tells the processor that the caller is busy-waiting.
void cpuPause();

/// Interlocked operations on plain 32-bit words: each returns the value held before.
std::uint32_t interlockedCompareExchange(std::uint32_t* target, std::uint32_t exchange, std::uint32_t comparand);
std::uint32_t interlockedExchange(std::uint32_t* target, std::uint32_t value);
/// An atomic read and write of a word that other threads change through the operations above.
std::uint32_t atomicLoad(const std::uint32_t* source);
void atomicStore(std::uint32_t* target, std::uint32_t value);

/// A manual-reset event: stays signalled until reset. Thread-safe.
class Event {
public:
    explicit Event(bool signalled);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    /// Blocks without time-out until the event is signalled.
    void wait();

private:
    void* native_;
};

/// A non-recursive lock for short critical regions.
class CAPABILITY("mutex") CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter() ACQUIRE();
    void leave() RELEASE();

private:
    void* native_;
};

/// An unnamed mutex that its owning thread may take again.
class NativeRecursiveMutex {
public:
    NativeRecursiveMutex();
    ~NativeRecursiveMutex();
    NativeRecursiveMutex(const NativeRecursiveMutex&) = delete;
    NativeRecursiveMutex& operator=(const NativeRecursiveMutex&) = delete;

    /// Blocks without time-out.
    void lock();
    void unlock();

private:
    void* native_;
};

} // namespace quor::templates::platform::os
