#include "Support/MelodicCadence.h"
#include "Support/StyleKnobs.h"
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Service/Styles/StyleLoader.h"

#include <benchmark/benchmark.h>

namespace
{
    const juce::File factoryStylesFolder { juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles") };

    // The shipped library, loaded once on first use (after main has moved HOME aside).
    const Service::StyleLoader& factoryLibrary()
    {
        struct Loaded
        {
            Loaded() { loader.loadStyleLibrary(); }
            Service::StyleLoader loader { factoryStylesFolder, juce::File() };
        };

        static const Loaded library;
        return library.loader;
    }

    // One rhythm run of a factory style with its own knobs, as a generate click makes it.
    void runFactoryRhythmStyle (benchmark::State& state, juce::String id)
    {
        const auto style = factoryLibrary().resolvedDocument (id);

        Service::RhythmGrammar::Params params;
        params.steps = (int) state.range (0);
        params.macros = selkor::test::styleKnobs (style, "rhythm");

        std::vector<Service::RhythmGrammar::RoleTrack> tracks;
        Service::RhythmGrammar::Report report;

        for (auto _ : state)
        {
            ++params.seed;
            benchmark::DoNotOptimize (Service::RhythmGrammar::generate (style, params, tracks, report));
        }
    }

    // One melodic run of a factory style over a cadence with a kick on every beat.
    void runFactoryMelodicStyle (benchmark::State& state, juce::String id)
    {
        const auto style = factoryLibrary().resolvedDocument (id);
        const auto harmony = selkor::test::melodic::cMajorCadence();
        const auto drums = selkor::test::melodic::kickOnEveryBeat();

        Service::MelodicGrammar::Params params;
        params.steps = (int) state.range (0);
        params.role = Service::MelodicGrammar::primaryRole (style);
        params.macros = selkor::test::styleKnobs (style, "melodic");

        Service::MelodicGrammar::Out out;
        Service::MelodicGrammar::Report report;

        for (auto _ : state)
        {
            ++params.seed;
            benchmark::DoNotOptimize (Service::MelodicGrammar::generate (style, params, harmony, drums, out, report));
        }
    }

    // One benchmark per shipped style file; abstract bases ("_" files) are not styles to play.
    const bool factoryStyleBenchmarksRegistered = []
    {
        for (const auto* folder : { "rhythm", "melodic" })
        {
            auto files = factoryStylesFolder.getChildFile (folder).findChildFiles (juce::File::findFiles, true, "*.style.json");
            files.sort();

            for (const auto& file : files)
            {
                if (file.getFileName().startsWith ("_"))
                    continue;

                const auto id = file.getFileName().upToFirstOccurrenceOf (".", false, false);
                const auto name = juce::String ("runFactoryStyle/") + folder + "/" + id;

                if (juce::String (folder) == "rhythm")
                    benchmark::RegisterBenchmark (name.toRawUTF8(), runFactoryRhythmStyle, id)->Arg (16)->Arg (128);
                else
                    benchmark::RegisterBenchmark (name.toRawUTF8(), runFactoryMelodicStyle, id)->Arg (16)->Arg (64)->Arg (128);
            }
        }

        return true;
    }();
}
