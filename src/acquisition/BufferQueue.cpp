/*
 * Takes entries out of a vector kept oldest first, by position or by buffer identity, leaving the
 * rest in order.
 */
#include "acquisition/BufferQueue.h"

#include <algorithm>

std::weak_ptr<Buffer> BufferQueue::popFront()
{
    std::weak_ptr<Buffer> front = std::move(entries_.front());
    entries_.erase(entries_.begin());
    return front;
}

std::weak_ptr<Buffer> BufferQueue::remove(const std::weak_ptr<Buffer>& buffer)
{
    const std::shared_ptr<Buffer> wanted = buffer.lock();
    // An expired reference locks to null, so an expired `buffer` matches the first expired entry.
    const auto found = std::find_if(entries_.begin(), entries_.end(),
        [&wanted](const std::weak_ptr<Buffer>& entry) { return entry.lock() == wanted; });
    if (found == entries_.end())
        return {};
    std::weak_ptr<Buffer> removed = std::move(*found);
    entries_.erase(found);
    return removed;
}
