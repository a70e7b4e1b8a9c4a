/*
 * Keeps at most one armed fault per entry point, which arm replaces and take uses up.
 */
#include "FaultInjector.h"

namespace fk5 {

void FaultInjector::arm(EntryPoint entry, std::int32_t code, std::int32_t passing, std::int32_t count)
{
    std::lock_guard lock(mutex_);
    auto& armed = armed_[static_cast<std::size_t>(entry)];
    if (count == 0)
        armed.reset();
    else
        armed = Armed{code, passing, count};
}

std::optional<std::int32_t> FaultInjector::take(EntryPoint entry)
{
    std::lock_guard lock(mutex_);
    auto& armed = armed_[static_cast<std::size_t>(entry)];
    if (!armed)
        return std::nullopt;
    if (armed->passing > 0) {
        --armed->passing;
        return std::nullopt;
    }
    const std::int32_t code = armed->code;
    // A negative count is not decremented. With passing 1 and count 2, the first call passes, two
    // fail and the fourth passes again.
    if (armed->remaining > 0 && --armed->remaining == 0)
        armed.reset();
    return code;
}

} // namespace fk5
