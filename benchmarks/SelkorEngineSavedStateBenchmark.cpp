#include "Support/FrameworkSavedState.h"
#include "Support/FullPattern.h"
#include "Engine/Core/Labels.h"
#include "SelkorProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <malloc.h>

namespace
{
    /** Gives the state a full pattern and, when asked, stores a copy of it in all 128 variant
        slots. */
    void fillState (juce::ValueTree root, bool fillVariants)
    {
        selkor::test::addFullPattern (root);
        const auto rhythm = root.getChildWithName (selkor::ids::rhythm);

        if (! fillVariants)
            return;

        auto variantsNode = root.getOrCreateChildWithName (selkor::ids::variants, nullptr);

        for (int slot = 0; slot < 128; ++slot)
        {
            juce::ValueTree variant (selkor::variantKey (slot));
            variant.appendChild (root.getChildWithName (selkor::ids::melodic).createCopy(), nullptr);
            variant.appendChild (rhythm.createCopy(), nullptr);
            variantsNode.appendChild (variant, nullptr);
        }
    }

    std::unique_ptr<SelkorProcessor> makeInstance (bool fillVariants)
    {
        // The engine inside is too large for a stack.
        auto processor = std::make_unique<SelkorProcessor>();

        if (fillVariants)
            fillState (processor->getEngine().parameters.state, true);

        return processor;
    }

    using Clock = std::chrono::steady_clock;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    /** The time of one memcpy of numBytes into memory already touched: the best of a few, so
        the ratios against it are not flattered. */
    double memcpySeconds (const void* source, size_t numBytes)
    {
        std::vector<char> destination (numBytes, 1);
        auto best = 1.0e9;

        for (int run = 0; run < 7; ++run)
        {
            const auto start = Clock::now();
            std::memcpy (destination.data(), source, numBytes);
            benchmark::DoNotOptimize (destination.data());
            benchmark::ClobberMemory();
            best = std::min (best, secondsSince (start));
        }

        return best;
    }

    /** The heap in use, counted by the allocation functions below while a measurement runs. */
    std::atomic<bool> measuringHeap { false };
    std::atomic<long long> heapInUse { 0 }, heapPeak { 0 };

    bool isMeasuringHeap() noexcept
    {
        return measuringHeap.load (std::memory_order_relaxed);
    }

    void countHeap (long long change) noexcept
    {
        const auto now = heapInUse.fetch_add (change, std::memory_order_relaxed) + change;
        auto peak = heapPeak.load (std::memory_order_relaxed);

        while (now > peak && ! heapPeak.compare_exchange_weak (peak, now, std::memory_order_relaxed)) {}
    }

    /** The peak of the heap above what was in use before, over one call, in bytes. Memory freed
        during the call that was taken before it counts against the peak, as it is free again. */
    template <typename Call>
    double peakExtraHeapBytes (Call&& call)
    {
        heapInUse.store (0);
        heapPeak.store (0);
        measuringHeap.store (true);
        call();
        measuringHeap.store (false);
        return (double) heapPeak.load();
    }

    void reportAgainstMemcpy (benchmark::State& state, double loopSeconds, const juce::MemoryBlock& block)
    {
        const auto perIteration = loopSeconds / (double) juce::jmax ((benchmark::IterationCount) 1, state.iterations());
        const auto copy = memcpySeconds (block.getData(), block.getSize());

        state.counters["bytes"] = (double) block.getSize();
        state.counters["memcpyMs"] = copy * 1000.0;
        state.counters["timesMemcpy"] = perIteration / copy;
    }
}

// range(0): 0 the state of a new instance, 1 one with 128 filled variants, saved again and
// again (a slot unchanged since the last save is not written again), 2 the same with every
// slot changed before each save.
// range(1): 0 the program's saving, 1 the reference path (a deep copy of the state, createXml,
// copyXmlToBinary) in the same run, to compare with.
// Counters: the block's size, one memcpy of that many bytes in the same run, the time of one
// save as a multiple of it, and the peak of the heap above what was in use before one save
// into an empty block, as a multiple of the block's size.
static void saveState (benchmark::State& state)
{
    auto processor = makeInstance (state.range (0) != 0);
    auto& engine = processor->getEngine();
    const auto changesEverySlot = state.range (0) == 2;
    const auto throughTheFramework = state.range (1) != 0;
    juce::MemoryBlock block;

    const auto save = [&] (juce::MemoryBlock& destination)
    {
        if (throughTheFramework)
            destination = selkor::test::saveThroughTheFramework (engine);
        else
            engine.getStateInformation (destination);
    };

    // One save first, so that the runs compare steady saves, not the first touch of memory.
    save (block);
    auto seconds = 0.0;
    int change = 0;

    const auto changeEverySlot = [&]
    {
        for (auto slot : engine.parameters.state.getChildWithName (selkor::ids::variants))
            slot.setProperty ("change", ++change, nullptr);
    };

    for (auto _ : state)
    {
        if (changesEverySlot)
        {
            state.PauseTiming();
            changeEverySlot();
            state.ResumeTiming();
        }

        const auto begin = Clock::now();
        save (block);
        seconds += secondsSince (begin);
        benchmark::DoNotOptimize (block.getData());
    }

    reportAgainstMemcpy (state, seconds, block);

    juce::MemoryBlock fresh;

    if (changesEverySlot)
        changeEverySlot();

    const auto peak = peakExtraHeapBytes ([&] { save (fresh); });
    state.counters["peakPerBlock"] = peak / (double) juce::jmax ((size_t) 1, fresh.getSize());
}
BENCHMARK (saveState)
    ->Args ({ 0, 0 })->Args ({ 0, 1 })->Args ({ 1, 0 })->Args ({ 1, 1 })->Args ({ 2, 0 })
    ->Unit (benchmark::kMillisecond);

// range(0): 0 the state of a new instance, 1 one with 128 filled variants.
// range(1): 0 the program's restoring, 1 the reference path (the framework's parse into XML
// elements, fromXml, the same load) in the same run, to compare with.
// range(2), what each restore replaces: 0 the same state, restored again (a host's undo or a
// reload: the stored slots read from the same text are kept); 1 a new instance's state (a
// project opened; making and deleting the instance are not timed); 2 another state as large,
// every slot of which differs (two blocks restored in turn).
// Counters: the block's size, one memcpy of that many bytes in the same run and the time of
// one restore as a multiple of it; and, for scale, the framework's deep copy of the restored
// tree as a multiple of the same memcpy: a tree of that many nodes cannot be built faster.
static void restoreState (benchmark::State& state)
{
    const auto full = state.range (0) != 0;
    const auto throughTheFramework = state.range (1) != 0;
    const auto replaces = state.range (2);

    auto source = makeInstance (full);
    juce::MemoryBlock block, otherBlock;
    source->getEngine().getStateInformation (block);

    if (replaces == 2)
    {
        for (auto slot : source->getEngine().parameters.state.getChildWithName (selkor::ids::variants))
            slot.setProperty ("change", 1, nullptr);

        source->getEngine().getStateInformation (otherBlock);
    }

    source.reset();
    auto processor = makeInstance (false);

    const auto restore = [&] (const juce::MemoryBlock& from)
    {
        auto& engine = processor->getEngine();

        if (throughTheFramework)
            selkor::test::restoreThroughTheFramework (engine, from);
        else
            engine.setStateInformation (from.getData(), (int) from.getSize());
    };

    // Two restores first (the second builds its tree while the first's still lives), so that
    // the runs compare steady restores, not the first touch of memory.
    for (int i = 0; i < 2; ++i)
        restore (replaces == 2 && i == 0 ? otherBlock : block);

    auto seconds = 0.0;
    int turn = 0;

    for (auto _ : state)
    {
        if (replaces == 1)
        {
            state.PauseTiming();
            processor.reset();
            processor = makeInstance (false);
            state.ResumeTiming();
        }

        const auto& from = replaces == 2 && (turn++ % 2) == 0 ? otherBlock : block;
        const auto begin = Clock::now();
        restore (from);
        seconds += secondsSince (begin);
    }

    reportAgainstMemcpy (state, seconds, block);

    const auto copyStart = Clock::now();
    const auto copy = processor->getEngine().parameters.state.createCopy();
    state.counters["treeCopyTimesMemcpy"] = secondsSince (copyStart) / (state.counters["memcpyMs"] / 1000.0);
    benchmark::DoNotOptimize (copy.getNumChildren());
}
BENCHMARK (restoreState)
    ->Args ({ 0, 0, 0 })->Args ({ 0, 1, 0 })->Args ({ 0, 0, 1 })
    ->Args ({ 1, 0, 0 })->Args ({ 1, 1, 0 })->Args ({ 1, 0, 1 })->Args ({ 1, 1, 1 })->Args ({ 1, 0, 2 })->Args ({ 1, 1, 2 })
    ->Unit (benchmark::kMillisecond);

//==============================================================================
// The allocation functions of this program, counting the heap for peakExtraHeapBytes: they call
// the C library's own and add or take the usable size of each block while a measurement runs.
// JUCE's blocks and strings come from malloc and realloc, its objects from operator new, which
// ends in malloc too.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    static void* counted (void* memory) noexcept
    {
        if (memory != nullptr && isMeasuringHeap())
            countHeap ((long long) malloc_usable_size (memory));

        return memory;
    }

    void* malloc (size_t size) noexcept                         { return counted (__libc_malloc (size)); }
    void* calloc (size_t count, size_t size) noexcept           { return counted (__libc_calloc (count, size)); }
    void* memalign (size_t alignment, size_t size) noexcept     { return counted (__libc_memalign (alignment, size)); }
    void* aligned_alloc (size_t alignment, size_t size) noexcept { return memalign (alignment, size); }

    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        *result = memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void* realloc (void* memory, size_t size) noexcept
    {
        if (! isMeasuringHeap())
            return __libc_realloc (memory, size);

        const auto before = memory != nullptr ? (long long) malloc_usable_size (memory) : 0;
        auto* moved = __libc_realloc (memory, size);

        if (moved != nullptr || size == 0)
            countHeap ((moved != nullptr ? (long long) malloc_usable_size (moved) : 0) - before);

        return moved;
    }

    void free (void* memory) noexcept
    {
        if (memory != nullptr && isMeasuringHeap())
            countHeap (-(long long) malloc_usable_size (memory));

        __libc_free (memory);
    }
}
