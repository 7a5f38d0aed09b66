#include "SelkorProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    /** Builds and drops one sequencer mirror: every cached value it holds, unbound, as the engine's
        construction does. */
    template <typename SequencerType>
    void constructSequencer (benchmark::State& state)
    {
        const auto processor = std::make_unique<SelkorProcessor>();

        for (auto _ : state)
        {
            auto sequencer = std::make_unique<SequencerType> (processor->getEngine());
            benchmark::DoNotOptimize (sequencer.get());
        }

        state.SetLabel (juce::String ((double) sizeof (SequencerType) / (1024.0 * 1024.0), 1).toStdString() + " MB");
    }
}

BENCHMARK_TEMPLATE (constructSequencer, MelodicSequencer)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (constructSequencer, RhythmSequencer)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (constructSequencer, ChordSequencer)->Unit (benchmark::kMicrosecond);
