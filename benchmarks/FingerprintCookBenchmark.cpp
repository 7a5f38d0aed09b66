#include "Service/Fingerprint/ChordFingerprint.h"
#include "Service/Fingerprint/MelodicFingerprint.h"
#include "Support/MelodicCadence.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

//==============================================================================
// Counts the program's operator new calls while a cook runs, so the figures show whether a
// trial allocates: the chord cook's count must not grow with its seeds. The library's own
// operator delete frees what this takes from malloc.
namespace
{
    std::atomic<bool> fingerprintCookCounting { false };
    std::atomic<long long> fingerprintCookAllocations { 0 };

    template <typename Cook>
    long long fingerprintCookCountAllocations (Cook&& cook)
    {
        fingerprintCookAllocations.store (0);
        fingerprintCookCounting.store (true);
        cook();
        fingerprintCookCounting.store (false);
        return fingerprintCookAllocations.load();
    }
}

// Kept out of line so the compiler does not pair the malloc inside with the library's delete.
[[gnu::noinline]] void* operator new (std::size_t size)
{
    if (fingerprintCookCounting.load (std::memory_order_relaxed))
        fingerprintCookAllocations.fetch_add (1, std::memory_order_relaxed);

    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

namespace
{
    juce::var fingerprintCookFactoryStyle (const char* fileName)
    {
        return juce::JSON::parse (juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles/melodic").getChildFile (fileName)
                                      .loadFileAsString());
    }
}

// One cook of a built-in chord genre as the fingerprint view asks for it; items per second are
// seeds, "allocations" is per cook and stays the same at every seed count.
static void cookChordFingerprintOfABuiltInGenre (benchmark::State& state)
{
    Service::ChordFingerprintRequest request;
    request.chordRequest = Service::copyChordRequest (Service::chordRequestForGenre (7));
    request.steps = 16;
    request.seeds = (int) state.range (0);

    for (auto _ : state)
    {
        ++request.baseSeed;
        benchmark::DoNotOptimize (Service::cookChordFingerprint (request));
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
    state.counters["allocations"] = (double) fingerprintCookCountAllocations ([&] { Service::cookChordFingerprint (request); });
}
BENCHMARK (cookChordFingerprintOfABuiltInGenre)->Arg (32)->Arg (96)->Unit (benchmark::kMillisecond);

// One cook of a factory bass style over a cadence with a kick on every beat; "allocations per
// seed" is the grammar's own share and the kept line.
static void cookMelodicFingerprintOfAFactoryStyle (benchmark::State& state)
{
    const auto style = fingerprintCookFactoryStyle ("dub-bass.style.json");
    const Service::MelodicCookContext context { selkor::test::melodic::cMajorCadence(), selkor::test::melodic::kickOnEveryBeat() };
    Service::MelodicFingerprintRequest request;
    request.steps = 16;
    request.seeds = (int) state.range (0);

    for (auto _ : state)
    {
        ++request.baseSeed;
        benchmark::DoNotOptimize (Service::cookMelodicFingerprint (style, request, context));
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
    const auto allocations = fingerprintCookCountAllocations ([&] { Service::cookMelodicFingerprint (style, request, context); });
    state.counters["allocations per seed"] = (double) allocations / (double) state.range (0);
}
BENCHMARK (cookMelodicFingerprintOfAFactoryStyle)->Arg (32)->Arg (96)->Unit (benchmark::kMillisecond);
