#include "FaultInjector.h"

namespace fk5 {

void FaultInjector::arm(EntryPoint entry, std::int32_t code, std::int32_t passing, std::int32_t count)
{
    const auto index = static_cast<std::size_t>(entry);
    std::lock_guard lock(mutex_);
    auto& armed = armed_[index];
    if (count == 0)
        armed.reset();
    else
        armed = Armed{code, passing, count};
    isArmed_[index].store(armed.has_value(), std::memory_order_release);
}

std::optional<std::int32_t> FaultInjector::take(EntryPoint entry)
{
    const auto index = static_cast<std::size_t>(entry);
    if (!isArmed_[index].load(std::memory_order_acquire))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    auto& armed = armed_[index];
    if (!armed)
        return std::nullopt;
    if (armed->passing > 0) {
        --armed->passing;
        return std::nullopt;
    }
    const std::int32_t code = armed->code;
    if (armed->remaining > 0 && --armed->remaining == 0) {
        armed.reset();
        isArmed_[index].store(false, std::memory_order_release);
    }
    return code;
}

} // namespace fk5
