#include "SelkorEngine.h"
#include "SelkorProcessor.h"
#include "Support/SelkorEngineTestAccess.h"

#include <benchmark/benchmark.h>

// What an editor asks on a repaint: the voices, the three deviation families and a hidden flag
// per row. With clean caches this copies small lists; marked dirty, each reader rebuilds first.
static void laneOrderReaders (benchmark::State& state)
{
    auto processor = std::make_unique<SelkorProcessor>();
    auto& engine = processor->getEngine();
    engine.editableRhythmTree();
    const auto rebuild = state.range (0) != 0;

    for (auto _ : state)
    {
        if (rebuild)
        {
            auto& shared = SelkorEngineTestAccess::crossThread (engine);

            for (auto* mark : { &shared.rhythmVoiceOrderDirty, &shared.rhythmDeviationOrderDirty,
                                &shared.melodicDeviationOrderDirty, &shared.chordDeviationOrderDirty })
                mark->store (true);
        }

        benchmark::DoNotOptimize (engine.visibleRhythmVoices());
        benchmark::DoNotOptimize (engine.visibleRhythmDeviationLanes());
        benchmark::DoNotOptimize (engine.visibleMelodicDeviationLanes());
        benchmark::DoNotOptimize (engine.visibleChordDeviationLanes());

        for (int voice = 0; voice < 21; ++voice)
            benchmark::DoNotOptimize (engine.isRhythmVoiceHidden (voice));
    }
}
BENCHMARK (laneOrderReaders)->Arg (0)->Arg (1)->ArgNames ({ "rebuild" })->Unit (benchmark::kMicrosecond);
