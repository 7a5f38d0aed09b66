#include "Support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <pthread.h>

// The framework's own containers (juce::MidiBuffer's storage among them) allocate with malloc
// and realloc, not new, and a plug-in opened with dlopen gets a thread's storage for its
// thread-local variables from malloc too: on glibc the malloc family is replaced as well, so
// those are counted. Not under a sanitizer, which replaces the same functions itself.
#if defined (__GLIBC__) && ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
 #define SELKOR_COUNTS_MALLOC 1

extern "C"
{
    void* __libc_malloc (std::size_t) noexcept;
    void* __libc_calloc (std::size_t, std::size_t) noexcept;
    void* __libc_realloc (void*, std::size_t) noexcept;
    void __libc_free (void*) noexcept;
}
#endif

namespace
{
    std::atomic<bool> countingAllocations { false };
    std::atomic<int> allocationsCounted { 0 };
    std::atomic<std::size_t> largestCountedAllocation { 0 };
    std::atomic<bool> countingOneThread { false };
    std::atomic<pthread_t> countedThread {};

    void countAllocation (std::size_t bytes) noexcept
    {
        if (! countingAllocations.load (std::memory_order_relaxed))
            return;

        // pthread_self allocates nothing, so it is safe inside the allocator.
        if (countingOneThread.load (std::memory_order_relaxed)
            && ! pthread_equal (countedThread.load (std::memory_order_relaxed), pthread_self()))
            return;

        allocationsCounted.fetch_add (1, std::memory_order_relaxed);

        auto largest = largestCountedAllocation.load (std::memory_order_relaxed);

        while (bytes > largest
               && ! largestCountedAllocation.compare_exchange_weak (largest, bytes, std::memory_order_relaxed))
        {
        }
    }

    void* rawAllocation (std::size_t size) noexcept
    {
       #if SELKOR_COUNTS_MALLOC
        return __libc_malloc (size);
       #else
        return std::malloc (size);
       #endif
    }

    void* countedAllocation (std::size_t size)
    {
        countAllocation (size);

        if (auto* memory = rawAllocation (size == 0 ? 1 : size))
            return memory;

        throw std::bad_alloc();
    }
}

#if SELKOR_COUNTS_MALLOC
extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        countAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        countAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* memory, std::size_t size) noexcept
    {
        countAllocation (size);
        return __libc_realloc (memory, size);
    }

    void free (void* memory) noexcept
    {
        __libc_free (memory);
    }
}
#endif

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
    CountedAllocations::CountedAllocations (Threads threads) noexcept
    {
        allocationsCounted.store (0);
        largestCountedAllocation.store (0);
        countedThread.store (pthread_self());
        countingOneThread.store (threads == Threads::thisOne);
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

    std::size_t CountedAllocations::largestBytes() const noexcept
    {
        return largestCountedAllocation.load();
    }
}
