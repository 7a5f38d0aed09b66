#include "Support/FullPattern.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Utility/TreeMerge.h"
#include "SelkorProcessor.h"

#include <benchmark/benchmark.h>

#include <vector>

// The node-by-node walks a variant switch that knows nothing of its slot makes over the whole
// state, on one thread: the merge of a slot into the live state, and the look side by side that
// the compare jobs make. No goal of their own (the switches' goals are in the variants
// benchmarks); they show what a change to the walk gains without the rest of a switch.
namespace
{
    /** The live state of an instance with a full pattern, stored once into a slot. */
    juce::ValueTree fullPatternState()
    {
        auto processor = std::make_unique<SelkorProcessor>();
        auto& engine = processor->getEngine();
        SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer();
        selkor::test::addFullPattern (engine.parameters.state);
        engine.variants.ensureVariant ("A01", true, false);
        return engine.parameters.state.createCopy();
    }
}

// A merge of a copy's children into the state they read as: every node compared, none written.
static void mergeOfAFullPatternStateThatReadsAlike (benchmark::State& state)
{
    auto live = fullPatternState();
    const auto copy = live.createCopy();
    std::vector<juce::ValueTree> wanted;

    for (const auto& child : copy)
        wanted.push_back (child);

    for (auto _ : state)
        Utility::mergeChildren (live, wanted, nullptr, false);
}
BENCHMARK (mergeOfAFullPatternStateThatReadsAlike)->Unit (benchmark::kMillisecond);

static void readAlikeOfAFullPatternState (benchmark::State& state)
{
    const auto live = fullPatternState();
    const auto copy = live.createCopy();

    for (auto _ : state)
        benchmark::DoNotOptimize (Utility::readAlike (live, copy));
}
BENCHMARK (readAlikeOfAFullPatternState)->Unit (benchmark::kMillisecond);
