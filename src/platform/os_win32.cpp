// Win32 backend of the operating-system layer (Windows).
#include "platform/os.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace quor::templates::platform::os {

const char kPathSeparator = '\\';
const char kRuntimeLibraryPathFormat[] = "%s\\bin\\%s.dll";

namespace {
// FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM
constexpr DWORD kFormatFromSystem = 0x1300;
// MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT): the user's default language
constexpr DWORD kDefaultLanguage = 0x400;
// GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
constexpr DWORD kModuleFromAddress = 4;

// The Win32 calls take 32-bit sizes; a larger buffer is used only up to what they can address.
DWORD win32Size(std::size_t size)
{
    return static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
}

// The words are plain 32-bit variables; the interlocked calls see them as LONG, same size and
// alignment.
static_assert(sizeof(LONG) == sizeof(std::uint32_t) && alignof(LONG) == alignof(std::uint32_t));
volatile LONG* asLong(std::uint32_t* word) { return reinterpret_cast<volatile LONG*>(word); }
} // namespace

ModuleHandle loadLibrary(const char* path, std::uint32_t& errorCode)
{
    HMODULE module = ::LoadLibraryA(path);
    errorCode = module != nullptr ? 0 : ::GetLastError();
    return module;
}

void* findSymbol(ModuleHandle module, const char* name)
{
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

bool freeLibrary(ModuleHandle module) { return ::FreeLibrary(static_cast<HMODULE>(module)) != 0; }

std::string errorText(std::uint32_t errorCode)
{
    char* message = nullptr;
    // With the allocate flag the buffer argument receives the address of the system's buffer.
    const DWORD length = ::FormatMessageA(
        kFormatFromSystem, nullptr, errorCode, kDefaultLanguage, reinterpret_cast<char*>(&message), 0, nullptr);
    if (length == 0 || message == nullptr)
        return std::string();
    std::string text(message, length);
    ::LocalFree(message);
    return text;
}

bool ownModulePath(char* buffer, std::size_t size)
{
    // Any address inside this module names it; the reference this takes is never dropped, as
    // the module stays loaded while its own code runs.
    HMODULE module = nullptr;
    if (!::GetModuleHandleExA(kModuleFromAddress, reinterpret_cast<const char*>(&ownModulePath), &module))
        return false;
    const DWORD capacity = win32Size(size);
    const DWORD length = ::GetModuleFileNameA(module, buffer, capacity);
    // A result equal to the size means the name was cut.
    return length != 0 && length != capacity;
}

const char* getEnvironment(const char* name) { return std::getenv(name); }

std::size_t getEnvironmentVariable(const char* name, char* buffer, std::size_t size)
{
    return ::GetEnvironmentVariableA(name, buffer, win32Size(size));
}

int compareIgnoringCase(const char* left, const char* right) { return ::_stricmp(left, right); }

std::size_t systemLastLevelCacheBytes()
{
    DWORD length = 0;
    if (::GetLogicalProcessorInformationEx(RelationCache, nullptr, &length) || ::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return 0;
    // Records of varying sizes, each aligned as the structure is.
    std::vector<std::uint64_t> storage(length / sizeof(std::uint64_t) + 1);
    auto* records = reinterpret_cast<const char*>(storage.data());
    if (!::GetLogicalProcessorInformationEx(
            RelationCache, reinterpret_cast<PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX>(storage.data()), &length))
        return 0;
    for (DWORD offset = 0; offset < length;) {
        const auto* record = reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(records + offset);
        const CACHE_RELATIONSHIP& cache = record->Cache;
        // The cache of processor 0 in group 0, as the Linux backend reads that of cpu0.
        if (record->Relationship == RelationCache && cache.Level == 3 && cache.Type == CacheUnified
            && cache.GroupMask.Group == 0 && (cache.GroupMask.Mask & 1) != 0)
            return cache.CacheSize;
        if (record->Size == 0)
            return 0;
        offset += record->Size;
    }
    return 0;
}

std::uint32_t currentThreadId() { return ::GetCurrentThreadId(); }

void cpuPause() { _mm_pause(); }

std::uint32_t interlockedCompareExchange(std::uint32_t* target, std::uint32_t exchange, std::uint32_t comparand)
{
    return static_cast<std::uint32_t>(
        ::InterlockedCompareExchange(asLong(target), static_cast<LONG>(exchange), static_cast<LONG>(comparand)));
}

std::uint32_t interlockedExchange(std::uint32_t* target, std::uint32_t value)
{
    return static_cast<std::uint32_t>(::InterlockedExchange(asLong(target), static_cast<LONG>(value)));
}

std::uint32_t atomicLoad(const std::uint32_t* source)
{
    // A compare-exchange that stores what is there already: a read with a full barrier. The
    // words are writable variables, so the locked write cycle is harmless.
    return interlockedCompareExchange(const_cast<std::uint32_t*>(source), 0, 0);
}

void atomicStore(std::uint32_t* target, std::uint32_t value) { interlockedExchange(target, value); }

Event::Event(bool signalled) : native_(::CreateEventA(nullptr, TRUE, signalled ? TRUE : FALSE, nullptr)) {}
Event::~Event() { ::CloseHandle(native_); }
void Event::set() { ::SetEvent(native_); }
void Event::reset() { ::ResetEvent(native_); }
void Event::wait() { ::WaitForSingleObject(native_, INFINITE); }

CriticalSection::CriticalSection() : native_(new CRITICAL_SECTION)
{
    ::InitializeCriticalSection(static_cast<CRITICAL_SECTION*>(native_));
}

CriticalSection::~CriticalSection()
{
    ::DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(native_));
    delete static_cast<CRITICAL_SECTION*>(native_);
}

void CriticalSection::enter() { ::EnterCriticalSection(static_cast<CRITICAL_SECTION*>(native_)); }
void CriticalSection::leave() { ::LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(native_)); }

// Unnamed and created not owned; re-entry by the owning thread is the Win32 mutex's own.
NativeRecursiveMutex::NativeRecursiveMutex() : native_(::CreateMutexA(nullptr, FALSE, nullptr)) {}
NativeRecursiveMutex::~NativeRecursiveMutex() { ::CloseHandle(native_); }
void NativeRecursiveMutex::lock() { ::WaitForSingleObject(native_, INFINITE); }
void NativeRecursiveMutex::unlock() { ::ReleaseMutex(native_); }

} // namespace quor::templates::platform::os
