#pragma once

#include "framekit/Buffer.h"

#include <memory>
#include <vector>

/// An ordered sequence of weak buffer references, oldest at the front. Entries are the same
/// when they refer to the same buffer; entries whose buffers are gone count as the same. Not
/// thread-safe: guarded by its BufferCoordinator's mutex. Queues hold one entry per buffer of
/// a ring at most, so the linear searches are cheap, and their storage is reused: a push
/// allocates only when the queue grows beyond anything it held before.
class BufferQueue {
public:
    void push(std::weak_ptr<Buffer> buffer) { entries_.push_back(std::move(buffer)); }
    /// Removes and returns the front entry; the queue must not be empty.
    std::weak_ptr<Buffer> popFront();
    /// Removes the first entry that is the same as `buffer` and returns it; returns an empty
    /// reference and changes nothing when there is none.
    std::weak_ptr<Buffer> remove(const std::weak_ptr<Buffer>& buffer);
    void clear() { entries_.clear(); }
    bool isEmpty() const { return entries_.empty(); }

    /// The entries, oldest first, for reading at once.
    const std::vector<std::weak_ptr<Buffer>>& entries() const { return entries_; }

private:
    std::vector<std::weak_ptr<Buffer>> entries_;
};
