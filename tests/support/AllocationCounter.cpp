/*
 * Tallies heap allocations per thread by replacing the global operator new and delete families
 * and, on glibc without sanitizers, the C allocation functions. Requests through new pass through
 * allocate, which ends in malloc or posix_memalign, and note adds to a thread-local total while at
 * least one counter is alive on that thread. A counter remembers the total at its construction and
 * reports the difference, so it must be created, read and destroyed on the same thread. Releases
 * are not counted.
 */
#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// The framework's containers allocate with malloc and realloc, not operator new, so on
// glibc the C allocation functions are replaced too (forwarding to glibc's own entry
// points). Sanitizer builds keep their own malloc and count operator new only.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORLUNE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORLUNE_SANITIZED 1
#endif
#if defined(__GLIBC__) && !defined(ORLUNE_SANITIZED)
// __GLIBC__ comes from the C library's own headers, so this test has to stay below the includes.
#define ORLUNE_COUNT_MALLOC 1
#endif

// The replaced allocation functions are declared by the standard library, not here.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wmissing-prototypes"
#endif

namespace
{
// Constant-initialised thread_locals: touching them never allocates.
thread_local int activeCounters = 0;
// Never reset, because live counters hold earlier values of it. Nested counters therefore work: if
// the outer starts at 0, three allocations follow, the inner starts at 3 and two more follow, the
// inner reports 2 and the outer 5.
thread_local std::size_t allocations = 0;

inline void note()
{
    if (activeCounters > 0)
        ++allocations;
}
} // namespace

#if ORLUNE_COUNT_MALLOC
// C linkage makes these definitions match the library's symbol names. Each must forward to a
// __libc_ function, since calling its public namesake would recurse.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);

    void* malloc(std::size_t size)
    {
        note();
        return __libc_malloc(size);
    }
    void* calloc(std::size_t count, std::size_t size)
    {
        note();
        return __libc_calloc(count, size);
    }
    void* realloc(void* p, std::size_t size)
    {
        // Each call counts as one, even if the block shrinks or stays in place.
        note();
        return __libc_realloc(p, size);
    }
    void* memalign(std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign(alignment, size);
    }
    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign(alignment, size);
    }
    int posix_memalign(void** out, std::size_t alignment, std::size_t size)
    {
        // Rejects sizes that are not powers of two: 24 & 23 is 16, while 32 & 31 is 0. A rejected
        // request is not counted and leaves out untouched.
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        note();
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
}
#endif

namespace
{
// Counted once: here when malloc is not replaced, in malloc when it is.
void* allocate(std::size_t size, std::size_t alignment = 0) noexcept
{
#if !ORLUNE_COUNT_MALLOC
    note();
#endif
    // malloc(0) may return null, which allocateOrThrow would take for exhaustion, while operator
    // new must return a non-null pointer even for zero bytes.
    if (size == 0)
        size = 1;
    // malloc already guarantees this alignment. The default of 0 also lands here, as do small
    // values that posix_memalign would refuse.
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment = 0)
{
    if (void* p = allocate(size, alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace testing_support
{
AllocationCounter::AllocationCounter() : start(allocations)
{
    ++activeCounters;
}
AllocationCounter::~AllocationCounter()
{
    --activeCounters;
}
std::size_t AllocationCounter::count() const
{
    return allocations - start;
}
} // namespace testing_support

void* operator new(std::size_t size)
{
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return allocateOrThrow(size, (std::size_t)a);
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return allocateOrThrow(size, (std::size_t)a);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate(size, (std::size_t)a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate(size, (std::size_t)a);
}

// Every delete form can end in free, because allocate's blocks come from malloc or posix_memalign,
// and free needs neither size nor alignment.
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
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
