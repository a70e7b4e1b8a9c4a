#pragma once

#include "framekit/Buffer.h"

#include <memory>

class BufferCoordinator;

/// One host thread's loan of the current buffer (BufferAccess::borrowCurrent): while the loan
/// lives the buffer does not go back to the DMA, so neither its pixels nor its time stamp change
/// under the reader, even when another host thread gives the buffer back meanwhile. Ends with
/// giveBack after a copy; a loan that ends without one lets go (BufferAccess::letGo), and a
/// current buffer then stays current. Bound to the thread that made it; lives within one call.
class BufferLoan {
public:
    /// `buffer` is borrowed from `coordinator`, which outlives the loan.
    BufferLoan(BufferCoordinator& coordinator, std::shared_ptr<Buffer> buffer);
    ~BufferLoan();
    BufferLoan(const BufferLoan&) = delete;
    BufferLoan& operator=(const BufferLoan&) = delete;

    const std::shared_ptr<Buffer>& buffer() const { return buffer_; }
    /// The reader has copied the image: the buffer is no longer current, and goes back to the
    /// DMA once no other reader is left. Ends the loan.
    void giveBack();

private:
    BufferCoordinator& coordinator_;
    // Null once given back.
    std::shared_ptr<Buffer> buffer_;
};
