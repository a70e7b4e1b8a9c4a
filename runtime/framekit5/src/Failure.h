#pragma once
// How a failing call travels inside the library: thrown, and caught where it leaves the library.

#include <cstdint>
#include <string>
#include <utility>

namespace fk5 {

/// A failed call: its FkError code and what went wrong, for the last-error description.
struct Failure {
    std::int32_t code;
    std::string text;

    Failure(std::int32_t failureCode, std::string description) : code(failureCode), text(std::move(description)) {}
};

} // namespace fk5
