#pragma once

// Counts heap allocations made by the current thread while a counter is alive.
//   AllocationCounter scope;
//   proc.processBlock(audio, midi);
//   EXPECT_EQ(scope.count(), 0);
// The test binary replaces the global operator new family and, on glibc, malloc,
// calloc, realloc and the aligned forms (AllocationCounter.cpp), so the framework's
// malloc-based containers are counted too.

#include <cstddef>

namespace testing_support
{

class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    /** Allocations made on this thread since this counter was created. */
    std::size_t count() const;

    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

private:
    std::size_t start;
};

} // namespace testing_support
