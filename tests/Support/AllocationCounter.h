#pragma once

#include <cstddef>

namespace selkor::test
{
    /** Counts the allocations of every thread while it lives, through new and (on glibc, without
        a sanitizer) malloc, calloc and realloc; none is counted outside it, so other tests are
        untouched. One at a time. */
    class CountedAllocations
    {
    public:
        /** Whose allocations count: every thread's, or only the constructing thread's (for work
            that runs on the test's own thread while framework threads of earlier tests, such as
            the timer thread, may still post messages). */
        enum class Threads { every, thisOne };

        explicit CountedAllocations (Threads threads = Threads::every) noexcept;
        ~CountedAllocations();

        int count() const noexcept;

        /** The size in bytes of the largest single allocation counted. */
        std::size_t largestBytes() const noexcept;

        CountedAllocations (const CountedAllocations&) = delete;
        CountedAllocations& operator= (const CountedAllocations&) = delete;
    };
}
