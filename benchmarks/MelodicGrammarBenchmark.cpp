/*
 * Times whole melodic generation runs for a bass and a lead style, each over the same cadence and
 * kick pattern, at three step counts. Both benchmarks share one runner, which parses the style and
 * builds the inputs before the timed loop, so only generation is measured.
 */
#include "Support/MelodicCadence.h"
#include "Service/MelodicGrammar/MelodicGrammar.h"

#include <benchmark/benchmark.h>

namespace
{
    // One whole melodic run of a test fixture style, as a generate click makes it.
    void runMelodicGrammarStyle (benchmark::State& state, const char* fileName)
    {
        const auto file = juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Service/Fixtures/MelodicGrammar").getChildFile (fileName);
        const auto style = juce::JSON::parse (file.loadFileAsString());
        const auto harmony = selkor::test::melodic::cMajorCadence();
        const auto drums = selkor::test::melodic::kickOnEveryBeat();

        Service::MelodicGrammar::Params params;
        params.steps = (int) state.range (0);
        params.role = Service::MelodicGrammar::primaryRole (style);

        // Declared outside the loop, so building them is not timed and the same two objects go
        // into every run.
        Service::MelodicGrammar::Out out;
        Service::MelodicGrammar::Report report;

        for (auto _ : state)
        {
            // A new seed per iteration averages the time over many different lines; params is
            // rebuilt on each call, so every benchmark starts from the same seed.
            ++params.seed;
            benchmark::DoNotOptimize (Service::MelodicGrammar::generate (style, params, harmony, drums, out, report));
        }
    }

    void runMelodicGrammarBass (benchmark::State& state)
    {
        runMelodicGrammarStyle (state, "walking-bass.style.json");
    }

    void runMelodicGrammarLead (benchmark::State& state)
    {
        runMelodicGrammarStyle (state, "answering-lead.style.json");
    }
}

// The time reported is per whole line, not per step: at 128 it covers eight times the steps of 16.
BENCHMARK (runMelodicGrammarBass)->Arg (16)->Arg (64)->Arg (128);
BENCHMARK (runMelodicGrammarLead)->Arg (16)->Arg (64)->Arg (128);
