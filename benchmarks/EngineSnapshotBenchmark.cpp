#include "SelkorProcessor.h"
#include "Support/SelkorEngineTestAccess.h"

#include <benchmark/benchmark.h>

namespace
{
    /** One instance shared by the benchmarks, its own tick stopped so only the benchmark builds. */
    SelkorEngine& sharedEngine()
    {
        static auto processor = []
        {
            auto created = std::make_unique<SelkorProcessor>();
            SelkorEngineTestAccess::messageThread (created->getEngine()).snapshotTimer.stopTimer();
            created->getEngine().buildSnapshot (false);
            return created;
        }();

        return processor->getEngine();
    }
}

// Copying every playback value into a free buffer, as the tick does after a change.
static void buildASnapshot (benchmark::State& state)
{
    auto& engine = sharedEngine();

    for (auto _ : state)
        engine.buildSnapshot (false);

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) sizeof (EngineSnapshot));
}
BENCHMARK (buildASnapshot)->Unit (benchmark::kMicrosecond);

// Pinning and unpinning once per block: alone, and with three threads pinning at once.
static void pinAndUnpin (benchmark::State& state)
{
    auto& engine = sharedEngine();

    for (auto _ : state)
    {
        engine.pinSnapshot();
        benchmark::DoNotOptimize (engine.pinnedSnapshot());
        engine.unpinSnapshot();
    }
}
BENCHMARK (pinAndUnpin)->Threads (1)->Threads (3);
