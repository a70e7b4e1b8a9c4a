/*
 * Replaces the program's global operator new and delete with forms built on malloc and free,
 * counting each request in one shared atomic that count() reads.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Never reset, so a caller measures a stretch of work by subtracting two readings.
std::atomic<std::uint64_t> allocations{0};

void* allocate(std::size_t size) noexcept
{
    // Counted before the attempt, so a failed request counts too.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which operator new would report as bad_alloc.
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    // Rounds the size up: 100 bytes aligned to 64 give 163 / 64 * 64 = 128.
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

} // namespace

std::uint64_t allocation_counter::count() { return allocations.load(std::memory_order_relaxed); }

// The array forms and the sized deletes of the C++ library forward to these.
void* operator new(std::size_t size)
{
    if (void* memory = allocate(size))
        return memory;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }

void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* memory = allocateAligned(size, alignment))
        return memory;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, alignment);
}

// free takes memory from malloc and aligned_alloc alike, so the deletes ignore size and alignment.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
