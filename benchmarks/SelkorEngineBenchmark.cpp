#include "SelkorEngine.h"
#include "SelkorProcessor.h"
#include "Service/Patterns/LaneSubtrees.h"

#include <benchmark/benchmark.h>

// Building and tearing down one instance: the parameter set, the state tree, the tables held by
// value and the settings read, as a host does when it loads the plug-in.
static void constructAndDestroyAnInstance (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<SelkorProcessor>();
        benchmark::DoNotOptimize (processor.get());
    }
}
BENCHMARK (constructAndDestroyAnInstance)->Unit (benchmark::kMillisecond);

// Binding every cached value of an instance to a full state: a 128-step melodic pattern and
// anti-pattern, and every lane's value list at its longest.
static void connectValuesToAFullState (benchmark::State& state)
{
    auto processor = std::make_unique<SelkorProcessor>();
    auto& engine = processor->getEngine();
    auto root = engine.parameters.state;

    for (auto* side : { "pattern", "antiPattern" })
    {
        juce::ValueTree steps (side);

        for (int i = 0; i < 128; ++i)
            steps.appendChild (juce::ValueTree ("step"), nullptr);

        root.getOrCreateChildWithName ("melodic", nullptr).appendChild (steps, nullptr);
    }

    for (auto* prefix : LaneDefinitions::prefixes())
        engine.parameterNode (juce::String (prefix) + ":ITERATIONS").setProperty ("value", 16, nullptr);

    for (int lane = 0; lane < LaneDefinitions::numLanes; ++lane)
    {
        const juce::String name (LaneDefinitions::names()[(size_t) lane]);

        if (lane < LaneDefinitions::numFixedLanes)
            getOrCreateMelodicDeviationLane (root, name, nullptr);
        else
            getOrCreateAutomationDeviationLane (root, name, nullptr);
    }

    engine.connectValues();

    for (auto _ : state)
        engine.connectValues();
}
BENCHMARK (connectValuesToAFullState)->Unit (benchmark::kMillisecond);
