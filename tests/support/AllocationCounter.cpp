// The test binary's global operator new and delete: plain malloc and free, plus
// a per-thread count for AllocationCounter.

#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local long* counting = nullptr;

void* allocate(std::size_t size)
{
    if (counting != nullptr)
        ++*counting;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace testing_support
{
AllocationCounter::AllocationCounter() : previous(counting)
{
    counting = &allocations;
}
AllocationCounter::~AllocationCounter()
{
    counting = previous;
}
} // namespace testing_support

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
