#include "acquisition/BufferLoan.h"

#include "acquisition/AcquisitionStrategy.h"
#include "acquisition/BufferCoordinator.h"

#include <utility>

BufferLoan::BufferLoan(BufferCoordinator& coordinator, std::shared_ptr<Buffer> buffer)
    : coordinator_(coordinator), buffer_(std::move(buffer))
{
}

BufferLoan::~BufferLoan()
{
    if (!buffer_)
        return;
    try {
        lockBuffers(coordinator_)->letGo(buffer_);
    } catch (...) {
        // A destructor cannot report it: the buffer stays lent until the next reallocation.
    }
}

void BufferLoan::giveBack()
{
    std::optional<BufferAccess> access = lockBuffers(coordinator_);
    const std::shared_ptr<Buffer> buffer = std::move(buffer_);
    access->giveBack(buffer);
}
