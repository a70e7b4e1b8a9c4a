#pragma once

#include "logging/Logger.h"
#include "platform/GuardedSingleton.h"

#include <cstdint>
#include <memory>

namespace quor::tools::logging {

/// The process-wide logging facade: hands out loggers by name and forwards finished texts to
/// the trace-hub dispatcher when that library can be opened from the runtime root. Without it
/// every logger is the default one, whose threshold 7 lets nothing through. Thread-safe;
/// destroyed by the LibraryInitController at its last release.
class Logging : public GuardedSingleton<Logging> {
public:
    ~Logging() override;

    /// The logger for `name`, owned by the facade. Loggers that the dispatcher gives one id are
    /// one object.
    Logger& getLogger(const char* name);

    /// Hands one finished text to the dispatcher; drops it while none is bound.
    static void dispatch(
        std::uint64_t id, std::uint32_t level, const char* text, std::uint32_t value32, std::uint64_t value64);

    /// Dispatcher callbacks: unbind it, and change the threshold of logger `id` (an id the
    /// facade never handed out changes nothing). Once the facade's tear-down has begun they do
    /// nothing, from any thread, also from inside the dispatcher's deinit.
    static std::int32_t onTraceHubDetach();
    static void onTraceHubSetLevel(std::uint64_t id, std::uint32_t threshold);

protected:
    void initialise() override;

private:
    friend class GuardedSingleton<Logging>;
    Logging();

    struct Private;
    std::unique_ptr<Private> d_;
};

} // namespace quor::tools::logging
