#pragma once

// Counts the heap allocations (operator new) that the current thread makes
// while a counter is alive: the test binary replaces the global operator new,
// except under a sanitizer, which brings its own (then available() is false).
//   testing_support::AllocationCounter allocations;
//   voice.render(out, 32);
//   EXPECT_EQ(allocations.count(), 0);

namespace testing_support
{

class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    /** False in sanitizer builds, where nothing is counted. */
    static bool available();

    /** Allocations on this thread since the counter was made. */
    long count() const { return allocations; }

private:
    long allocations = 0;
    long* previous = nullptr;
};

} // namespace testing_support
