#include "Labels.h"
#include "SelkorProcessor.h"
#include "Service/LaneSubtrees.h"
#include "Service/RhythmPattern.h"

#include <benchmark/benchmark.h>

namespace
{
    /** Gives the state a full pattern (128 melodic steps, 21 rhythm voices of 128 steps) and,
        when asked, stores a copy of it in all 128 variant slots. */
    void fillState (juce::ValueTree root, bool fillVariants)
    {
        auto pattern = getOrCreateMelodicPattern (root, false, nullptr);

        for (int step = 0; step < 128; ++step)
            pattern.appendChild (juce::ValueTree (selkor::ids::step).setProperty ("key", step % 12, nullptr), nullptr);

        auto rhythm = root.getOrCreateChildWithName (selkor::ids::rhythm, nullptr);
        std::array<int, 21> notes {};

        for (size_t voice = 0; voice < notes.size(); ++voice)
            notes[voice] = 36 + (int) voice;

        static constexpr const char* laneNames[] { "trigger", "accent", "ratchet", "humanize" };
        normaliseRhythmPattern (rhythm, 21, 128, notes.data(), nullptr, laneNames, 4, defaultRhythmKit().data());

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
}

// range(0): 0 the state of a new instance, 1 one with 128 filled variants.
static void saveState (benchmark::State& state)
{
    auto processor = makeInstance (state.range (0) != 0);
    juce::MemoryBlock block;

    for (auto _ : state)
    {
        processor->getEngine().getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }

    state.counters["bytes"] = (double) block.getSize();
}
BENCHMARK (saveState)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

static void restoreState (benchmark::State& state)
{
    auto source = makeInstance (state.range (0) != 0);
    juce::MemoryBlock block;
    source->getEngine().getStateInformation (block);
    auto processor = makeInstance (false);

    for (auto _ : state)
        processor->getEngine().setStateInformation (block.getData(), (int) block.getSize());

    state.counters["bytes"] = (double) block.getSize();
}
BENCHMARK (restoreState)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
