#pragma once
// What every call of a camera library passes through: the faults that tests arm, the latch that
// holds a call for a race, and the journal that records it.

#include "CallLatch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace camsim {

class CallGate {
public:
    /// `functions`: the names of the library's functions; calls name them by their position.
    /// `internalFailure`: the status of a call whose body throws (it runs out of memory).
    CallGate(std::span<const std::string_view> functions, std::int32_t internalFailure);

    /// The position of the function of this name.
    std::optional<std::size_t> find(std::string_view name) const;

    /// Runs one call of `function`: an armed fault answers in place of `body` (with its code, or
    /// null where `body` gives a pointer); otherwise the latch may hold the call first. The
    /// journal gets "<function> <subject>[ <parameter>] = <status>", where a pointer reads 0, or
    /// null when it is null. Nothing is thrown across the C interface: a body that throws (it ran
    /// out of memory) answers the internal failure, or null.
    template <typename Body>
    auto run(std::size_t function, const std::string& subject, const char* parameter, Body&& body)
    {
        using Result = decltype(body());
        Result result{};
        if (const auto fault = takeFault(function)) {
            if constexpr (!std::is_pointer_v<Result>)
                result = *fault;
        } else {
            latch_.pass(function);
            try {
                result = body();
            } catch (...) {
                if constexpr (!std::is_pointer_v<Result>)
                    result = internalFailure_;
            }
        }
        if constexpr (std::is_pointer_v<Result>)
            record(function, subject, parameter, result != nullptr ? "0" : "null");
        else
            record(function, subject, parameter, std::to_string(result));
        return result;
    }

    /// Records a call that does not go through run: one whose result cannot tell a failure, and
    /// which therefore passes no faults.
    void record(std::size_t function, const std::string& subject, const char* parameter, const std::string& result);

    /// Arms (count != 0) or disarms (0) the fault of `function`; a negative count lasts.
    void armFault(std::size_t function, std::int32_t code, std::int32_t count);

    /// The latch that may hold a call before its body runs (see CallLatch). run passes it; a
    /// call that passes no faults may pass it alone, before its work.
    void holdNext(std::size_t function) { latch_.holdNext(function); }
    void pass(std::size_t function) { latch_.pass(function); }
    bool awaitHeld(std::int32_t timeoutMs) { return latch_.awaitHeld(timeoutMs); }
    void releaseHeld() { latch_.releaseHeld(); }

    /// The journal's length; copies at most size - 1 bytes and a zero.
    std::size_t copyJournal(char* buffer, std::size_t size) const;
    void clearJournal();

private:
    struct Fault {
        std::int32_t code;
        std::int32_t remaining; // negative: every call
    };

    std::optional<std::int32_t> takeFault(std::size_t function);

    std::span<const std::string_view> functions_;
    std::int32_t internalFailure_;

    mutable std::mutex mutex_;
    std::map<std::size_t, Fault> faults_;
    std::deque<std::string> journal_;
    std::size_t journalLength_ = 0;

    simlatch::CallLatch latch_;
};

} // namespace camsim
