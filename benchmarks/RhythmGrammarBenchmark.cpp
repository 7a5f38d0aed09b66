#include "Service/RhythmGrammar.h"

#include <benchmark/benchmark.h>

// One rhythm run of a small four-on-the-floor style (pattern stages, an avoid anchor with a
// drawn hat count, a role pick and a doubled clap), as the style fingerprint makes thousands
// of them per cook. Each iteration draws with the next seed.
static void generateFourOnTheFloor (benchmark::State& state)
{
    const auto file = juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Service/Fixtures/RhythmGrammar/four-on-the-floor.style.json");
    const auto style = juce::JSON::parse (file.loadFileAsString());

    if (! style.isObject())
    {
        state.SkipWithError ("the four-on-the-floor fixture could not be read");
        return;
    }

    Service::RhythmGrammar::Params params;
    params.steps = (int) state.range (0);
    std::vector<Service::RhythmGrammar::RoleTrack> tracks;
    Service::RhythmGrammar::Report report;

    for (auto _ : state)
    {
        ++params.seed;
        benchmark::DoNotOptimize (Service::RhythmGrammar::generate (style, params, tracks, report));
        benchmark::ClobberMemory();
    }
}
BENCHMARK (generateFourOnTheFloor)->Arg (16)->Arg (128);
