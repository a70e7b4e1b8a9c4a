#include "framekit/Buffer.h"

#include <cstdlib>
#include <new>

Buffer::Buffer(std::uint64_t size)
    // An empty image still gets a distinct address: the port finds buffers by address.
    : data_(std::malloc(size != 0 ? size : 1)), size_(size)
{
    if (data_ == nullptr)
        throw std::bad_alloc();
}

Buffer::~Buffer() { std::free(data_); }

void Buffer::release()
{
    if (releaseCallback_)
        releaseCallback_(this);
}
