#pragma once
// Changes the process environment for a test, and restores it when the test ends.

#include <cstdlib>
#include <optional>
#include <string>

namespace test_support {

inline void setEnvironment(const char* name, const std::string& value)
{
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

inline void unsetEnvironment(const char* name)
{
#if defined(_WIN32)
    _putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

/// Sets (or, with no value, removes) one variable for the lifetime of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            previous_ = old;
        apply(value);
    }
    ~ScopedEnvironment() { apply(previous_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void apply(const std::optional<std::string>& value)
    {
        if (value)
            setEnvironment(name_, *value);
        else
            unsetEnvironment(name_);
    }

    const char* name_;
    std::optional<std::string> previous_;
};

} // namespace test_support
