#pragma once
// What the fuzz targets check beyond "no crash": a broken promise aborts with its reason, which
// libFuzzer reports as a crash and keeps the input that showed it.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void fail(const char* promise)
{
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

inline void require(bool condition, const char* promise)
{
    if (!condition)
        fail(promise);
}

/// A host's 256-byte text buffer with a guard behind it, every byte marked before each call, so
/// that a check sees whether the adapter wrote into it and whether it wrote beyond its end (which
/// AddressSanitizer would not see inside one array).
class HostBuffer {
public:
    static constexpr std::size_t kSize = 256;

    HostBuffer() { mark(); }

    void mark() { std::memset(bytes_, kMarker, sizeof bytes_); }
    char* data() { return bytes_; }

    bool untouched() const
    {
        for (const char byte : bytes_)
            if (byte != kMarker)
                return false;
        return true;
    }

    /// The text in the buffer after a call that wrote one: a zero within the 256 bytes, nothing
    /// written behind them.
    std::string_view text(const char* promise) const
    {
        for (std::size_t position = kSize; position < sizeof bytes_; ++position)
            require(bytes_[position] == kMarker, promise);
        const void* zero = std::memchr(bytes_, '\0', kSize);
        require(zero != nullptr, promise);
        return std::string_view(bytes_, static_cast<std::size_t>(static_cast<const char*>(zero) - bytes_));
    }

private:
    static constexpr char kMarker = '\xA5';
    static constexpr std::size_t kGuard = 64;
    char bytes_[kSize + kGuard];
};

} // namespace fuzz
