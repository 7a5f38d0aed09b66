#include "Support/FullPattern.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Engine/Core/Labels.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "SelkorProcessor.h"

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <vector>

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

namespace
{
    void switchAndApply (SelkorEngine& engine, const char* label)
    {
        engine.variants.switchVariant (label, false);
        engine.variants.applyPending (false);
    }

    /** Moves the pass counter of every deviation lane of the live state on by one, as playing
        does between two switches. */
    void movePassCounters (SelkorEngine& engine)
    {
        for (const auto& name : LaneDefinitions::names())
        {
            if (auto lane = getDeviationLane (engine.parameters.state, name); lane.isValid())
                lane.setProperty (selkor::ids::iteration, (int) lane.getProperty (selkor::ids::iteration, 0) + 1, nullptr);
        }
    }

    /** What happens before each switch: nothing, the agreement forgotten (as after a load), or
        the pass counters moved on. */
    enum class BeforeEachSwitch { nothing, forget, movePassCounters };

    /** Switches along route over and over: each iteration stores the live state, prepares the
        next slot and applies it (directly, as the posted call would), after what beforeEach names,
        untimed. One round along the route goes untimed first: the first store into each slot
        after its first switch puts its children in the order switches leave them. */
    void runSwitches (benchmark::State& state, SelkorEngine& engine, const std::vector<const char*>& route,
                      BeforeEachSwitch beforeEach = BeforeEachSwitch::nothing)
    {
        for (const auto* label : route)
            switchAndApply (engine, label);

        engine.undoManager.clearUndoHistory();
        size_t round = 0;

        for (auto _ : state)
        {
            if (beforeEach != BeforeEachSwitch::nothing)
            {
                state.PauseTiming();

                if (beforeEach == BeforeEachSwitch::forget)
                    engine.variants.agreement.forget();
                else
                    movePassCounters (engine);

                state.ResumeTiming();
            }

            switchAndApply (engine, route[round++ % route.size()]);

            state.PauseTiming();
            engine.undoManager.clearUndoHistory();
            state.ResumeTiming();
        }
    }

    /** A full pattern in the live state, stored into each slot of labels. */
    void storeFullPatternIn (SelkorEngine& engine, std::initializer_list<const char*> labels)
    {
        selkor::test::addFullPattern (engine.parameters.state);

        for (const auto* label : labels)
            engine.variants.ensureVariant (label, true, false);
    }
}

// One switch between two used slots of a full pattern: storing the live state, preparing the
// target and applying it. Goal: 20 ms.
static void switchBetweenTwoVariants (benchmark::State& state)
{
    auto processor = makeVariantsInstance();
    storeFullPatternIn (processor->getEngine(), { "A01", "A02" });
    runSwitches (state, processor->getEngine(), { "A02", "A01" });
}
BENCHMARK (switchBetweenTwoVariants)->Unit (benchmark::kMillisecond);

// The same switch between two slots whose rhythm content differs on a spread of steps, so that
// the switch writes part of the pattern instead of finding it all in place. Goal: 20 ms.
static void switchBetweenTwoDifferentVariants (benchmark::State& state)
{
    auto processor = makeVariantsInstance();
    auto& engine = processor->getEngine();
    storeFullPatternIn (engine, { "A01" });
    selkor::test::addPatternContent (engine.parameters.state.getChildWithName (selkor::ids::rhythm));
    engine.variants.ensureVariant ("A02", true, false);
    runSwitches (state, engine, { "A01", "A02" });
}
BENCHMARK (switchBetweenTwoDifferentVariants)->Unit (benchmark::kMillisecond);

// Switches round three used slots of a full pattern, so that each switch goes back to the slot
// left two switches before. Goal: 20 ms.
static void switchRoundThreeVariants (benchmark::State& state)
{
    auto processor = makeVariantsInstance();
    storeFullPatternIn (processor->getEngine(), { "A01", "A02", "A03" });
    runSwitches (state, processor->getEngine(), { "A02", "A03", "A01" });
}
BENCHMARK (switchRoundThreeVariants)->Unit (benchmark::kMillisecond);

// Switches round eighteen used slots, so that each switch goes to a slot left seventeen switches
// before, more than a few variants apart: what every slot left shares is kept in mind, so the
// merge passes the pattern by. A switch to a slot no switch has left since the load is
// switchFirstAfterAPresetLoad. Goal: 20 ms.
static void switchRoundEighteenVariants (benchmark::State& state)
{
    auto processor = makeVariantsInstance();
    auto& engine = processor->getEngine();
    std::vector<const char*> route;

    for (const auto* label : { "A02", "A03", "A04", "A05", "A06", "A07", "A08", "A09", "A10", "A11", "A12", "A13",
                               "A14", "A15", "A16", "B01", "B02", "A01" })
        route.push_back (label);

    selkor::test::addFullPattern (engine.parameters.state);

    for (const auto* label : route)
        engine.variants.ensureVariant (label, true, false);

    runSwitches (state, engine, route);
}
BENCHMARK (switchRoundEighteenVariants)->Unit (benchmark::kMillisecond);

// The same switch between two used slots knowing nothing of either, as after a change the
// agreement cannot follow (a moved root child, a change heard on another thread): the whole
// pattern is compared, and the whole live state when it is stored. Goal: 20 ms.
static void switchToAVariantNotSwitchedToSinceALoad (benchmark::State& state)
{
    auto processor = makeVariantsInstance();
    storeFullPatternIn (processor->getEngine(), { "A01", "A02" });
    runSwitches (state, processor->getEngine(), { "A02", "A01" }, BeforeEachSwitch::forget);
}
BENCHMARK (switchToAVariantNotSwitchedToSinceALoad)->Unit (benchmark::kMillisecond);

// Switches round three used slots while the pattern plays: between two switches the pass counters
// of the live lanes move on, so no lane reads as it was stored. Goal: 20 ms.
static void switchRoundThreeVariantsWhileThePassCountersMove (benchmark::State& state)
{
    auto processor = makeVariantsInstance();
    storeFullPatternIn (processor->getEngine(), { "A01", "A02", "A03" });
    runSwitches (state, processor->getEngine(), { "A02", "A03", "A01" }, BeforeEachSwitch::movePassCounters);
}
BENCHMARK (switchRoundThreeVariantsWhileThePassCountersMove)->Unit (benchmark::kMillisecond);

namespace
{
    /** The 128-variant preset as the program itself saves it: its slots hold the pattern as the
        engine reads it in (lanes at their played length, the melodic line cut to 128 steps). */
    juce::ValueTree presetAsSavedWithEveryVariantUsed (SelkorEngine& engine)
    {
        engine.applyStateTree (presetWithEveryVariantUsed (engine), false, false, false, "Preset", false, false, true);
        auto live = engine.parameters.state;
        auto variantsNode = live.getChildWithName (selkor::ids::variants);

        for (int slot = 0; slot < 128; ++slot)
        {
            auto variant = variantsNode.getOrCreateChildWithName (selkor::variantKey (slot), nullptr);
            Service::VariantManager::storeStateInSlot (variant, live, nullptr);
        }

        engine.undoManager.clearUndoHistory();
        return live.createCopy();
    }
}

// The first switch after the 128-variant preset is loaded: the load learnt which live children
// read as the current slot's, and nothing is known of the slot switched to. Each load goes
// untimed, and so does freeing the state it replaced, which the undo history holds until after
// the switch: the next copy of the preset takes up the blocks freed, where a switch right after
// the freeing would wait for the C library to sort millions of them. Goal: 20 ms.
static void switchFirstAfterAPresetLoad (benchmark::State& state)
{
    auto processor = makeVariantsInstance();
    auto& engine = processor->getEngine();
    const auto preset = presetAsSavedWithEveryVariantUsed (engine);

    for (auto _ : state)
    {
        state.PauseTiming();
        engine.applyStateTree (preset.createCopy(), false, false, false, "Preset", false, false, true);
        state.ResumeTiming();

        switchAndApply (engine, "A02");

        state.PauseTiming();
        engine.undoManager.clearUndoHistory();
        state.ResumeTiming();
    }
}
BENCHMARK (switchFirstAfterAPresetLoad)->Unit (benchmark::kMillisecond)->Iterations (4);
