// The test binary's global operator new and delete: plain malloc and free, plus
// a per-thread count for AllocationCounter. Sanitizers replace them themselves,
// so there the count is off.

#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORLUNE_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORLUNE_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef ORLUNE_COUNT_ALLOCATIONS
#define ORLUNE_COUNT_ALLOCATIONS 1
#endif

namespace
{
thread_local long* counting = nullptr;
}

namespace testing_support
{
bool AllocationCounter::available()
{
    return ORLUNE_COUNT_ALLOCATIONS != 0;
}
AllocationCounter::AllocationCounter() : previous(counting)
{
    counting = &allocations;
}
AllocationCounter::~AllocationCounter()
{
    counting = previous;
}
} // namespace testing_support

#if ORLUNE_COUNT_ALLOCATIONS
namespace
{
void* allocate(std::size_t size)
{
    if (counting != nullptr)
        ++*counting;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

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
#endif
