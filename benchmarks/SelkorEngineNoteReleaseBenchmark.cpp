#include "SelkorProcessor.h"
#include "Support/SelkorEngineTestAccess.h"

#include <benchmark/benchmark.h>

#include <limits>

// The end-of-block walk over all 2,048 note entries: with nothing sounding, and with every entry
// sounding (each counts down; none falls due, so the table stays full).
static void walkNoteStates (benchmark::State& state)
{
    // On the heap: the engine's tables are too large for a thread's stack.
    auto processor = std::make_unique<SelkorProcessor>();
    auto& engine = processor->getEngine();
    const auto full = state.range (0) != 0;

    for (auto& row : SelkorEngineTestAccess::audioThread (engine).blockNoteStates)
        for (auto& entry : row)
            if (full)
                entry.beginNote (0, std::numeric_limits<std::int32_t>::max(), 100, 2, 1, true);

    juce::MidiBuffer midi;
    midi.ensureSize (2048);

    for (auto _ : state)
    {
        midi.clear();
        engine.processScheduledNoteStates (midi, 64);
        benchmark::DoNotOptimize (midi.getNumEvents());
    }
}
BENCHMARK (walkNoteStates)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
