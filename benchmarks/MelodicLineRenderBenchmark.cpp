#include "Engine/Playback/MelodicLineRender.h"
#include "SelkorProcessor.h"
#include "Support/CachedBinding.h"
#include "Service/Patterns/LaneSubtrees.h"

#include <benchmark/benchmark.h>

namespace
{
    /** An instance with a 128-step melodic line of slides, mutes, accents, ratchets and swing,
        and one automation lane on the melodic clock. */
    struct MelodicLineBench
    {
        MelodicLineBench()
        {
            auto& engine = processor->getEngine();
            auto pattern = getOrCreateMelodicPattern (engine.parameters.state, false, nullptr);

            for (int i = 0; i < 128; ++i)
                pattern.appendChild (juce::ValueTree ("step", { { "slide", i % 3 == 0 ? 1 : 0 }, { "mute", i % 7 == 6 ? 1 : 0 },
                                                                { "accent", i % 4 == 0 ? 1 : 0 }, { "ratchet", i % 9 == 0 ? 1 : 0 },
                                                                { "key", i % 5 }, { "micro", i % 11 * 8 - 40 } }),
                                     nullptr);

            engine.connectValues();
            engine.melodicSequencer.patternStepCount.store (128);
            bind (engine.cachedValues().swing, 60.0f);
            bind (engine.cachedValues().swingGrid, 1);

            selkor::test::bindMelodicControllerLane (engine, [this] (auto& cached, auto value) { bind (cached, value); });
        }

        template <typename Cached, typename Value>
        void bind (Cached& cached, Value value) { selkor::test::bindCachedValue (scratch, cached, value); }

        /** Renders steps with timing and automation, slice steps per call (0: one call). */
        int render (int steps, int slice)
        {
            MelodicRenderRequest request;
            request.minSteps = steps;
            request.withTiming = true;
            request.withAutomation = true;
            MelodicRenderHandle handle;
            beginMelodicRender (handle, processor->getEngine(), request);

            while (! renderMelodicSteps (handle, processor->getEngine(), slice)) {}

            return melodicRenderEvents (handle).getNumEvents();
        }

        std::unique_ptr<SelkorProcessor> processor = std::make_unique<SelkorProcessor>();
        std::vector<juce::ValueTree> scratch;
    };
}

// Arguments: steps rendered, steps per call (0: all in one call). 512 steps are the 128-step line
// over 4 passes; 4096 the longest line a clip asks for in practice.
static void renderMelodicLineWithTimingAndAutomation (benchmark::State& state)
{
    MelodicLineBench bench;

    for (auto _ : state)
        benchmark::DoNotOptimize (bench.render ((int) state.range (0), (int) state.range (1)));
}
BENCHMARK (renderMelodicLineWithTimingAndAutomation)
    ->Args ({ 512, 0 })->Args ({ 4096, 0 })->Args ({ 4096, 16 })->Unit (benchmark::kMillisecond);
