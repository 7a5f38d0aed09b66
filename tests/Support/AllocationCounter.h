#pragma once

namespace selkor::test
{
    /** Counts the allocations of every thread while it lives, through new and (on glibc, without
        a sanitizer) malloc, calloc and realloc; none is counted outside it, so other tests are
        untouched. One at a time. */
    class CountedAllocations
    {
    public:
        CountedAllocations() noexcept;
        ~CountedAllocations();

        int count() const noexcept;

        CountedAllocations (const CountedAllocations&) = delete;
        CountedAllocations& operator= (const CountedAllocations&) = delete;
    };
}
