#include "Support/FullPattern.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Engine/Core/Labels.h"
#include "SelkorProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    /** A preset as a file would bring it: the live state with a full pattern, stored in all
        128 slots. */
    juce::ValueTree presetWithEveryVariantUsed (const SelkorEngine& engine)
    {
        auto preset = engine.parameters.state.createCopy();
        selkor::test::addFullPattern (preset);
        auto variantsNode = preset.getOrCreateChildWithName (selkor::ids::variants, nullptr);

        for (int slot = 0; slot < 128; ++slot)
        {
            auto variant = variantsNode.getOrCreateChildWithName (selkor::variantKey (slot), nullptr);
            Service::VariantManager::storeStateInSlot (variant, preset, nullptr);
        }

        return preset;
    }

    std::unique_ptr<SelkorProcessor> makeVariantsInstance()
    {
        // The engine inside is too large for a stack.
        auto processor = std::make_unique<SelkorProcessor>();
        SelkorEngineTestAccess::messageThread (processor->getEngine()).snapshotTimer.stopTimer();
        return processor;
    }
}

// One named preset load through the merge, the preset holding 128 used variants and handed
// over as the preset library hands over a tree it has just read from its file. Goal: 500 ms.
static void applyPresetWithEveryVariantUsed (benchmark::State& state)
{
    auto processor = makeVariantsInstance();
    auto& engine = processor->getEngine();
    const auto preset = presetWithEveryVariantUsed (engine);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto read = preset.createCopy();
        state.ResumeTiming();

        engine.applyStateTree (read, false, false, false, "Preset", false, false, true);

        state.PauseTiming();
        engine.undoManager.clearUndoHistory();
        state.ResumeTiming();
    }
}
BENCHMARK (applyPresetWithEveryVariantUsed)->Unit (benchmark::kMillisecond);

// The same load of a tree the caller keeps, which the merge must copy first.
static void applyKeptPresetWithEveryVariantUsed (benchmark::State& state)
{
    auto processor = makeVariantsInstance();
    auto& engine = processor->getEngine();
    const auto preset = presetWithEveryVariantUsed (engine);

    for (auto _ : state)
    {
        engine.applyStateTree (preset, false, false, false, "Preset", false, false);

        state.PauseTiming();
        engine.undoManager.clearUndoHistory();
        state.ResumeTiming();
    }
}
BENCHMARK (applyKeptPresetWithEveryVariantUsed)->Unit (benchmark::kMillisecond);

// One switch between two used slots of a full pattern: storing the live state, preparing the
// target and applying it (applied here directly, as the posted call would). Goal: 20 ms.
static void switchBetweenTwoVariants (benchmark::State& state)
{
    auto processor = makeVariantsInstance();
    auto& engine = processor->getEngine();
    selkor::test::addFullPattern (engine.parameters.state);
    engine.variants.ensureVariant ("A01", true, false);
    engine.variants.ensureVariant ("A02", true, false);
    int round = 0;

    for (auto _ : state)
    {
        engine.variants.switchVariant (++round % 2 == 0 ? "A01" : "A02", false);
        engine.variants.applyPending (false);

        state.PauseTiming();
        engine.undoManager.clearUndoHistory();
        state.ResumeTiming();
    }
}
BENCHMARK (switchBetweenTwoVariants)->Unit (benchmark::kMillisecond);

// The same switch between two slots whose rhythm content differs on a spread of steps, so that
// the switch writes part of the pattern instead of finding it all in place. Goal: 20 ms.
static void switchBetweenTwoDifferentVariants (benchmark::State& state)
{
    auto processor = makeVariantsInstance();
    auto& engine = processor->getEngine();
    selkor::test::addFullPattern (engine.parameters.state);
    engine.variants.ensureVariant ("A01", true, false);
    selkor::test::addPatternContent (engine.parameters.state.getChildWithName (selkor::ids::rhythm));
    engine.variants.ensureVariant ("A02", true, false);
    int round = 0;

    for (auto _ : state)
    {
        engine.variants.switchVariant (++round % 2 == 0 ? "A02" : "A01", false);
        engine.variants.applyPending (false);

        state.PauseTiming();
        engine.undoManager.clearUndoHistory();
        state.ResumeTiming();
    }
}
BENCHMARK (switchBetweenTwoDifferentVariants)->Unit (benchmark::kMillisecond);

// Switches round three used slots of a full pattern, so that no switch goes back to the slot
// the one before it left and each compares the whole pattern. Goal: 20 ms.
static void switchRoundThreeVariants (benchmark::State& state)
{
    auto processor = makeVariantsInstance();
    auto& engine = processor->getEngine();
    selkor::test::addFullPattern (engine.parameters.state);

    for (const auto* label : { "A01", "A02", "A03" })
        engine.variants.ensureVariant (label, true, false);

    static constexpr const char* labels[] { "A02", "A03", "A01" };
    size_t round = 0;

    for (auto _ : state)
    {
        engine.variants.switchVariant (labels[round++ % 3], false);
        engine.variants.applyPending (false);

        state.PauseTiming();
        engine.undoManager.clearUndoHistory();
        state.ResumeTiming();
    }
}
BENCHMARK (switchRoundThreeVariants)->Unit (benchmark::kMillisecond);
