#include "Service/RhythmGrammar/RhythmGrammar.h"

#include <benchmark/benchmark.h>

// One whole rhythm run over a style that reaches every step (stages, phrase edits, section
// entry, accent, looseness and nudges), as a generate click and every style trial make it.
static void runRhythmGrammarOverEveryStep (benchmark::State& state)
{
    const auto file = juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Service/Fixtures/RhythmGrammar/every-step.style.json");
    const auto style = juce::JSON::parse (file.loadFileAsString());

    Service::RhythmGrammar::Params params;
    params.steps = (int) state.range (0);
    params.section = "intro";
    params.macros["accent"] = 80;
    params.macros["looseness"] = 70;

    std::vector<Service::RhythmGrammar::RoleTrack> tracks;
    Service::RhythmGrammar::Report report;

    for (auto _ : state)
    {
        ++params.seed;
        benchmark::DoNotOptimize (Service::RhythmGrammar::generate (style, params, tracks, report));
    }
}
BENCHMARK (runRhythmGrammarOverEveryStep)->Arg (16)->Arg (128);
