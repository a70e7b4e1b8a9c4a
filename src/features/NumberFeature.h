#pragma once

#include "features/AdapterFeature.h"

#include <atomic>
#include <concepts>
#include <cstdint>

/// The value types of number features; NumberFeature.cpp instantiates each of them.
template <typename Value>
concept NumberFeatureValue
    = std::same_as<Value, std::int32_t> || std::same_as<Value, std::uint32_t> || std::same_as<Value, std::uint64_t>;

/// An integer value (type Integer) shown as plain decimal text; a write parses the host's text
/// with parseDecimal for `Value` and leaves the value unchanged when it does not parse.
///
/// The value is one atomic word, read and written whole: the frame counter is set from the
/// frame grabber's callback thread while host threads read it, and a reader sees either the
/// old or the new value. Everything else follows AdapterFeature's rules.
template <NumberFeatureValue Value> class NumberFeature : public AdapterFeature {
public:
    NumberFeature();

    Value getValue() const { return value_.load(std::memory_order_acquire); }
    /// Sets the value without calling any observer. Safe from any thread.
    void setValue(Value value) { value_.store(value, std::memory_order_release); }

private:
    void doRead(char* value) override;
    /// Raises XAVException when the text does not parse.
    void doWrite(const char* value) override;
    /// Raises std::runtime_error: a number cannot be executed.
    void doExecute() override;

    static_assert(std::atomic<Value>::is_always_lock_free, "the value must be a single atomic word");
    std::atomic<Value> value_{0};
};

extern template class NumberFeature<std::int32_t>;
extern template class NumberFeature<std::uint32_t>;
extern template class NumberFeature<std::uint64_t>;
