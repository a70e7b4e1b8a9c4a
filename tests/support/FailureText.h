#pragma once
// What a test expects an action to raise.

#include <exception>
#include <string>
#include <utility>

namespace test_support {

/// The text of the `Expected` exception that `action` raises, or "(nothing raised)". Any other
/// exception leaves the test with it, so a test also checks the kind of failure.
template <typename Expected = std::exception, typename Action> std::string failureText(Action&& action)
{
    try {
        std::forward<Action>(action)();
    } catch (const Expected& failure) {
        return failure.what();
    }
    return "(nothing raised)";
}

} // namespace test_support
