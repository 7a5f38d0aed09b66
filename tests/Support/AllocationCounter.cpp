#include "Support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
    std::atomic<bool> countingAllocations { false };
    std::atomic<int> allocationsCounted { 0 };

    void* countedAllocation (std::size_t size)
    {
        if (countingAllocations.load (std::memory_order_relaxed))
            allocationsCounted.fetch_add (1, std::memory_order_relaxed);

        if (auto* memory = std::malloc (size == 0 ? 1 : size))
            return memory;

        throw std::bad_alloc();
    }
}

// Every plain form is replaced, the non-throwing ones too, so each allocation is freed by the
// same allocator that made it.
void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocation (size); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocation (size); } catch (...) { return nullptr; }
}

void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete (void* memory, const std::nothrow_t&) noexcept { std::free (memory); }
void operator delete[] (void* memory, const std::nothrow_t&) noexcept { std::free (memory); }

namespace selkor::test
{
    CountedAllocations::CountedAllocations() noexcept
    {
        allocationsCounted.store (0);
        countingAllocations.store (true);
    }

    CountedAllocations::~CountedAllocations()
    {
        countingAllocations.store (false);
    }

    int CountedAllocations::count() const noexcept
    {
        return allocationsCounted.load();
    }
}
