/*
 * Interns texts under a lock; set nodes never move, so returned pointers stay valid.
 */
#include "TextPool.h"

namespace camsim {

const char* TextPool::keep(std::string_view text)
{
    std::lock_guard lock(mutex_);
    auto found = texts_.find(text);
    if (found == texts_.end())
        found = texts_.emplace(text).first;
    return found->c_str();
}

} // namespace camsim
