#include "logging/Logging.h"

#include "platform/ReadWriteLock.h"
#include "platform/RuntimeRoot.h"
#include "platform/SpinLockVariableGuard.h"
#include "trace-hub/trace_hub.h"

#include <atomic>
#include <cstddef>
#include <map>

namespace quor::tools::logging {

using quor::templates::platform::kReadMode;
using quor::templates::platform::kWriteMode;
using quor::templates::platform::ReadWriteLock;
using quor::templates::platform::ReadWriteLockGuard;

using quor::templates::platform::SpinLockVariableGuard;

static_assert(offsetof(TraceHubDescriptor, init) == 0 && offsetof(TraceHubDescriptor, deinit) == 8,
    "trace-hub's descriptor layout is fixed by that library");

namespace {
constexpr std::uint32_t kDefaultThreshold = 7;

// The facade that trace-hub's callbacks reach, set before trace-hub's init and cleared first
// thing in the tear-down. The callbacks never go through `instance()`: during and after the
// tear-down that would reach a facade that is being destroyed, or create a new one. A callback
// holds the guard while it works, so the tear-down waits for one in progress; re-entrant, so a
// callback from inside init on the binding thread passes.
std::uint32_t callbackLockWord = 0;
std::uint32_t callbackOwner = 0;
Logging* callbackTarget = nullptr;
} // namespace

struct Logging::Private {
    std::unique_ptr<Logger> defaultLogger = Logger::create(0, kDefaultThreshold);
    // Filled by the dispatcher's init before it returns.
    TraceHubRegisterFunction registerFunction = nullptr;
    TraceHubLogFunction logFunction = nullptr;
    // Null while no dispatcher is bound; set and cleared without a lock.
    std::atomic<const TraceHubDescriptor*> descriptor{nullptr};
    ReadWriteLock tableLock;
    std::map<std::uint64_t, std::unique_ptr<Logger>> loggers GUARDED_BY(tableLock);
    std::unique_ptr<SharedLibrary> library;
};

Logging::Logging() : d_(std::make_unique<Private>()) { }

Logging::~Logging()
{
    // From here on a callback, from inside deinit or from any other thread, changes nothing.
    {
        SpinLockVariableGuard guard(&callbackLockWord, &callbackOwner);
        callbackTarget = nullptr;
    }
    for (auto entry = d_->loggers.begin(); entry != d_->loggers.end();)
        entry = d_->loggers.erase(entry);
    if (const TraceHubDescriptor* descriptor = d_->descriptor.load()) {
        descriptor->deinit(this);
        d_->library.reset();
    }
}

void Logging::initialise()
{
    std::unique_ptr<SharedLibrary> library = openRuntimeLibrary("trace-hub", nullptr);
    if (!library)
        return;
    const auto* descriptor
        = static_cast<const TraceHubDescriptor*>(getLibrarySymbol(library->handle(), "trace_hub_descriptor"));
    if (descriptor == nullptr)
        return;
    d_->library = std::move(library);
    d_->descriptor.store(descriptor);
    {
        SpinLockVariableGuard guard(&callbackLockWord, &callbackOwner);
        callbackTarget = this;
    }
    // The dispatcher may call back into the facade from inside init on this thread; that works
    // because the instance is published and its lock is re-entrant.
    descriptor->init(
        this, &Logging::onTraceHubDetach, &Logging::onTraceHubSetLevel, &d_->registerFunction, &d_->logFunction);
    // A dispatcher that refused the facade left its slots empty: it is not bound, and nothing
    // may call through them.
    if (d_->registerFunction == nullptr || d_->logFunction == nullptr)
        d_->descriptor.store(nullptr);
}

Logger& Logging::getLogger(const char* name)
{
    if (d_->descriptor.load() == nullptr)
        return *d_->defaultLogger;
    std::uint64_t id = 0;
    std::uint32_t threshold = 0;
    // Outside the lock: the dispatcher may call the set-level callback from inside.
    d_->registerFunction(name, &id, &threshold);
    ReadWriteLockGuard guard(&d_->tableLock, kWriteMode);
    auto [entry, added] = d_->loggers.try_emplace(id);
    if (added)
        entry->second = Logger::create(id, threshold);
    return *entry->second;
}

void Logging::dispatch(
    std::uint64_t id, std::uint32_t level, const char* text, std::uint32_t value32, std::uint64_t value64)
{
    Logging* self = instance();
    if (self->d_->descriptor.load() != nullptr)
        self->d_->logFunction(id, level, text, value32, value64);
}

std::int32_t Logging::onTraceHubDetach()
{
    SpinLockVariableGuard guard(&callbackLockWord, &callbackOwner);
    if (callbackTarget != nullptr)
        callbackTarget->d_->descriptor.store(nullptr);
    return 0;
}

void Logging::onTraceHubSetLevel(std::uint64_t id, std::uint32_t threshold)
{
    SpinLockVariableGuard guard(&callbackLockWord, &callbackOwner);
    if (callbackTarget == nullptr)
        return;
    Private& d = *callbackTarget->d_;
    ReadWriteLockGuard tableGuard(&d.tableLock, kReadMode);
    const auto found = d.loggers.find(id);
    if (found != d.loggers.end())
        found->second->setThreshold(threshold);
}

} // namespace quor::tools::logging
