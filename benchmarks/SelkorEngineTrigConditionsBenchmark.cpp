#include "SelkorProcessor.h"
#include "Support/SelkorEngineTestAccess.h"

#include <benchmark/benchmark.h>

// What a pass change costs the rhythm voices: every one of the 21 voices, each with a condition
// on all 128 steps, moves its previous pass and refills its playback table, neighbour by neighbour.
static void updateTablesOf21VoicesAtAPassChange (benchmark::State& state)
{
    // On the heap: the engine's tables are too large for a thread's stack.
    auto processor = std::make_unique<SelkorProcessor>();
    auto& engine = processor->getEngine();
    using V = RhythmVoiceRecord;

    for (auto& voice : engine.rhythmSequencer.voices)
        for (auto& step : voice.steps)
            step[V::probability].store (50);

    SelkorEngineTestAccess::clockMarkers (engine).stepInPattern.store (0);
    std::int32_t pass = 0;

    for (auto _ : state)
    {
        ++pass;
        SelkorEngineTestAccess::clockMarkers (engine).totalSteps.store (pass * 128);

        for (int voice = 0; voice < SelkorEngine::numRhythmVoices; ++voice)
        {
            engine.updateVoicePreviousPass (voice, 128);
            engine.updateVoiceConditions (voice, 128, voice - 1);
        }
    }
}
BENCHMARK (updateTablesOf21VoicesAtAPassChange)->Unit (benchmark::kMicrosecond);
