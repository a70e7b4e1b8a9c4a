#include "logging/Logging.h"

#include "platform/ReadWriteLock.h"
#include "platform/RuntimeRoot.h"
#include "trace-hub/trace_hub.h"

#include <atomic>
#include <cstddef>
#include <map>

namespace quor::tools::logging {

using quor::templates::platform::ReadWriteLock;
using quor::templates::platform::ReadWriteLockGuard;
using quor::templates::platform::ReadWriteLockMode;

static_assert(offsetof(TraceHubDescriptor, init) == 0 && offsetof(TraceHubDescriptor, deinit) == 8,
              "trace-hub's descriptor layout is fixed by that library");

namespace {
constexpr std::uint32_t kDefaultThreshold = 7;
}

struct Logging::Private {
    std::unique_ptr<Logger> defaultLogger = Logger::create(0, kDefaultThreshold);
    // Filled by the dispatcher's init before it returns.
    TraceHubRegisterFunction registerFunction = nullptr;
    TraceHubLogFunction logFunction = nullptr;
    // Null while no dispatcher is bound; set and cleared without a lock.
    std::atomic<const TraceHubDescriptor*> descriptor{nullptr};
    // Guarded by tableLock.
    std::map<std::uint64_t, std::unique_ptr<Logger>> loggers;
    std::unique_ptr<SharedLibrary> library;
    ReadWriteLock tableLock;
};

Logging::Logging() : d_(std::make_unique<Private>()) {}

Logging::~Logging()
{
    for (auto& [id, logger] : d_->loggers)
        logger.reset();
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
    const auto* descriptor =
        static_cast<const TraceHubDescriptor*>(getLibrarySymbol(library->handle(), "trace_hub_descriptor"));
    if (descriptor == nullptr)
        return;
    d_->library = std::move(library);
    d_->descriptor.store(descriptor);
    // The dispatcher may call back into the facade from inside init on this thread; that works
    // because the instance is published and its lock is re-entrant.
    descriptor->init(this, &Logging::onTraceHubDetach, &Logging::onTraceHubSetLevel, &d_->registerFunction,
                     &d_->logFunction);
}

Logger& Logging::getLogger(const char* name)
{
    if (d_->descriptor.load() == nullptr)
        return *d_->defaultLogger;
    std::uint64_t id = 0;
    std::uint32_t threshold = 0;
    // Outside the lock: the dispatcher may call the set-level callback from inside.
    d_->registerFunction(name, &id, &threshold);
    ReadWriteLockGuard guard(&d_->tableLock, ReadWriteLockMode::Write);
    auto [entry, added] = d_->loggers.try_emplace(id);
    if (added)
        entry->second = Logger::create(id, threshold);
    return *entry->second;
}

void Logging::dispatch(std::uint64_t id, std::uint32_t level, const char* text, std::uint32_t value32,
                       std::uint64_t value64)
{
    Logging* self = instance();
    if (self->d_->descriptor.load() != nullptr)
        self->d_->logFunction(id, level, text, value32, value64);
}

std::int32_t Logging::onTraceHubDetach()
{
    instance()->d_->descriptor.store(nullptr);
    return 0;
}

void Logging::onTraceHubSetLevel(std::uint64_t id, std::uint32_t threshold)
{
    Logging* self = instance();
    ReadWriteLockGuard guard(&self->d_->tableLock, ReadWriteLockMode::Read);
    const auto found = self->d_->loggers.find(id);
    if (found != self->d_->loggers.end())
        found->second->setThreshold(threshold);
}

} // namespace quor::tools::logging
