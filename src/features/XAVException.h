#pragma once

#include <exception>
#include <string>
#include <utility>

/// The adapter's own exception: one message text, no code. The feature container rewords only
/// this kind (and kinds derived from it) when a feature call fails; every other
/// std::exception reaches the host with its own text. Copyable; immutable once made.
class XAVException : public std::exception {
public:
    explicit XAVException(std::string message) : message_(std::move(message)) { }
    /// A null text makes an empty message, as every null text from a maker's library reads.
    explicit XAVException(const char* message) : message_(message != nullptr ? message : "") { }

    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};
