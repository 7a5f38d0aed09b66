#include "SelkorEngine.h"
#include "SelkorProcessor.h"
#include "Service/Patterns/LaneSubtrees.h"

#include <benchmark/benchmark.h>

namespace
{
    /** An instance with a 16-step melodic pattern carrying slides, mutes and accents. */
    std::unique_ptr<SelkorProcessor> makeInstanceWithPattern()
    {
        auto processor = std::make_unique<SelkorProcessor>();
        auto& engine = processor->getEngine();
        auto pattern = getOrCreateMelodicPattern (engine.parameters.state, false, nullptr);

        for (int i = 0; i < 16; ++i)
            pattern.appendChild (juce::ValueTree ("step", { { "slide", i % 3 == 0 ? 1 : 0 }, { "mute", i % 7 == 6 ? 1 : 0 },
                                                            { "accent", i % 4 == 0 ? 1 : 0 }, { "key", i % 5 } }),
                                 nullptr);

        engine.connectValues();
        return processor;
    }
}

// The melodic playback's per-step work: the step view and the note span of every step of a bar.
static void viewAndSpanEveryMelodicStep (benchmark::State& state)
{
    auto processor = makeInstanceWithPattern();
    auto& engine = processor->getEngine();
    const MelodicStepContext context { 0, 0, 16, 0, -1 };

    for (auto _ : state)
    {
        for (int step = 0; step < 16; ++step)
        {
            MelodicStepView view;

            if (engine.viewMelodicStep (context, step, view))
                benchmark::DoNotOptimize (engine.spanMelodicNote (context, view, step, 0, 16));
        }
    }
}
BENCHMARK (viewAndSpanEveryMelodicStep)->Unit (benchmark::kMicrosecond);

// Every lane asked once at one step, as the editors and the automation output do.
static void laneValueAtOverEveryLane (benchmark::State& state)
{
    auto processor = makeInstanceWithPattern();
    auto& engine = processor->getEngine();

    for (auto _ : state)
        for (int lane = 0; lane < LaneDefinitions::numLanes; ++lane)
            benchmark::DoNotOptimize (engine.laneValueAt (lane, 0, 5, 0, 16));
}
BENCHMARK (laneValueAtOverEveryLane)->Unit (benchmark::kMicrosecond);
