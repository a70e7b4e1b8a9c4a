#pragma once
// Texts that a library hands out: each distinct text is kept once, at a fixed address, until the
// library is unloaded, so that no caller's copy can race with a later write of the parameter.

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace camsim {

class TextPool {
public:
    /// The kept copy of `text`, zero-terminated.
    const char* keep(std::string_view text);

private:
    std::mutex mutex_;
    std::set<std::string, std::less<>> texts_;
};

} // namespace camsim
