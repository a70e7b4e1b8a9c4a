// POSIX backend of the operating-system layer (Linux).
#include "platform/os.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <strings.h>
#include <unistd.h>

namespace quor::templates::platform::os {

const char kPathSeparator = '/';
// Root "/opt/rt" and name "abc" give "/opt/rt/bin/libabc.so".
const char kRuntimeLibraryPathFormat[] = "%s/bin/lib%s.so";

namespace {
// dlopen reports failures as text only; this code stands for "see the saved text".
constexpr std::uint32_t kLoadFailed = 1;
// One text per thread, so a failed load elsewhere cannot replace it before errorText reads it. A
// successful load leaves it as it was.
thread_local std::string lastLoadErrorText;

// The path that this module was loaded under, as Windows names a DLL: absolute, and with links
// left as they are, so that the root is found from where the host put the module. dladdr gives
// the path as the host passed it, so a relative one is completed while the module loads, before
// the host can change its working directory. Empty when the system cannot tell.
std::string moduleFileWhileLoading()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&moduleFileWhileLoading), &info) == 0 || info.dli_fname == nullptr
        || *info.dli_fname == '\0')
        return {};
    if (*info.dli_fname == '/')
        return info.dli_fname;
    char* directory = ::getcwd(nullptr, 0);
    if (directory == nullptr)
        return {};
    std::string path = std::string(directory) + '/' + info.dli_fname;
    std::free(directory);
    return path;
}

const std::string moduleFileAtLoad = moduleFileWhileLoading();

// The first line of a sysfs attribute without its line end; empty when it cannot be read.
std::string readAttribute(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return std::string();
    char line[64] = "";
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read)
        return std::string();
    line[std::strcspn(line, "\n")] = '\0';
    return line;
}

struct EventState {
    std::mutex mutex;
    std::condition_variable signalled;
    // Guarded by mutex. Not annotated: std::condition_variable waits only with std::mutex, which
    // carries no annotations, and a condition_variable_any would add a lock of its own to every
    // wait.
    bool isSet;
};
} // namespace

ModuleHandle loadLibrary(const char* path, std::uint32_t& errorCode)
{
    // RTLD_NOW resolves every undefined symbol here, so a missing one fails the load and not a
    // later call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded after it.
    ModuleHandle module = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module != nullptr) {
        errorCode = 0;
        return module;
    }
    // dlerror hands out its message once and may return null, from which no std::string can be
    // built. The added newline gives the text the line end that errorText promises.
    const char* reason = ::dlerror();
    lastLoadErrorText = reason != nullptr ? std::string(reason) + "\n" : std::string();
    errorCode = kLoadFailed;
    return nullptr;
}

void* findSymbol(ModuleHandle module, const char* name) { return ::dlsym(module, name); }

bool freeLibrary(ModuleHandle module) { return ::dlclose(module) == 0; }

std::string errorText(std::uint32_t errorCode)
{
    return errorCode == kLoadFailed ? lastLoadErrorText : std::string();
}

bool ownModulePath(char* buffer, std::size_t size)
{
    const std::size_t length = moduleFileAtLoad.size();
    const bool fits = length != 0 && length < size;
    if (fits)
        std::memcpy(buffer, moduleFileAtLoad.c_str(), length + 1);
    return fits;
}

const char* getEnvironment(const char* name) { return std::getenv(name); }

std::size_t getEnvironmentVariable(const char* name, char* buffer, std::size_t size)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return 0;
    const std::size_t length = std::strlen(value);
    // The value "abc" fits a size of 4 and returns 3; a size of 3 copies nothing and returns 4. A
    // variable set to an empty text returns 0 when it fits, just like an unset one.
    if (length >= size)
        return length + 1;
    std::memcpy(buffer, value, length + 1);
    return length;
}

int compareIgnoringCase(const char* left, const char* right) { return ::strcasecmp(left, right); }

std::size_t systemLastLevelCacheBytes()
{
    // The kernel's own entries, not sysconf: glibc's level-3 figure is, on some processors, the
    // sum of all their level-3 caches, many times what one core shares.
    for (int index = 0;; ++index) {
        const std::string entry = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        const std::string level = readAttribute(entry + "level");
        if (level.empty())
            return 0;
        if (level != "3" || readAttribute(entry + "type") != "Unified")
            continue;
        // In kibibytes, as "32768K".
        const std::string size = readAttribute(entry + "size");
        char* unit = nullptr;
        const unsigned long long amount = std::strtoull(size.c_str(), &unit, 10);
        if (unit == size.c_str())
            return 0;
        switch (*unit) {
        case '\0': return amount;
        case 'K': return amount << 10;
        case 'M': return amount << 20;
        default: return 0;
        }
    }
}

std::uint32_t currentThreadId() { return static_cast<std::uint32_t>(::gettid()); }

void cpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

std::uint32_t interlockedCompareExchange(std::uint32_t* target, std::uint32_t exchange, std::uint32_t comparand)
{
    // On failure the call overwrites comparand with the value it found; on success comparand
    // already equals the old value. Either way it ends up as the word's previous value.
    std::atomic_ref<std::uint32_t>(*target).compare_exchange_strong(comparand, exchange, std::memory_order_acq_rel);
    return comparand;
}

std::uint32_t interlockedExchange(std::uint32_t* target, std::uint32_t value)
{
    return std::atomic_ref<std::uint32_t>(*target).exchange(value, std::memory_order_acq_rel);
}

std::uint32_t atomicLoad(const std::uint32_t* source)
{
    // atomic_ref is given a non-const word, hence the cast; the load writes nothing. Acquire pairs
    // with the release in atomicStore.
    return std::atomic_ref<std::uint32_t>(*const_cast<std::uint32_t*>(source)).load(std::memory_order_acquire);
}

void atomicStore(std::uint32_t* target, std::uint32_t value)
{
    std::atomic_ref<std::uint32_t>(*target).store(value, std::memory_order_release);
}

Event::Event(bool signalled) : native_(new EventState{{}, {}, signalled}) {}

Event::~Event() { delete static_cast<EventState*>(native_); }

void Event::set()
{
    auto* state = static_cast<EventState*>(native_);
    {
        // The flag changes under the mutex, so a waiter cannot test it, miss the notification and
        // then block for good.
        std::lock_guard lock(state->mutex);
        state->isSet = true;
    }
    state->signalled.notify_all();
}

void Event::reset()
{
    auto* state = static_cast<EventState*>(native_);
    std::lock_guard lock(state->mutex);
    state->isSet = false;
}

void Event::wait()
{
    auto* state = static_cast<EventState*>(native_);
    std::unique_lock lock(state->mutex);
    // The condition is tested before blocking and after each wake-up, so a signalled event passes
    // at once and a spurious wake-up does not. The flag stays set for other waiters.
    state->signalled.wait(lock, [state] { return state->isSet; });
}

// A plain std::mutex: the holding thread must not enter again, and must be the one that leaves.
CriticalSection::CriticalSection() : native_(new std::mutex) {}
CriticalSection::~CriticalSection() { delete static_cast<std::mutex*>(native_); }
void CriticalSection::enter() { static_cast<std::mutex*>(native_)->lock(); }
void CriticalSection::leave() { static_cast<std::mutex*>(native_)->unlock(); }

NativeRecursiveMutex::NativeRecursiveMutex() : native_(new std::recursive_mutex) {}
NativeRecursiveMutex::~NativeRecursiveMutex() { delete static_cast<std::recursive_mutex*>(native_); }
void NativeRecursiveMutex::lock() { static_cast<std::recursive_mutex*>(native_)->lock(); }
void NativeRecursiveMutex::unlock() { static_cast<std::recursive_mutex*>(native_)->unlock(); }

} // namespace quor::templates::platform::os
