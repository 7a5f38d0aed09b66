/*
 * Times runStyleTrials for one sequencer at a time against a throwaway style library. The rig
 * copies shipped styles into a temporary folder, loads them and fills a snapshot that selects
 * them; each run then reuses both and changes only the seeds.
 */
#include "Service/Generation/GenerationSnapshot.h"
#include "Service/Styles/StyleLoader.h"
#include "Service/Styles/StyleTrials.h"

#include <benchmark/benchmark.h>

namespace
{
    /** The shipped electro drums, acid bass and Pop chords, copied into a temporary library. */
    struct StyleTrialsLibrary
    {
        StyleTrialsLibrary()
        {
            const auto shipped = juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles");

            for (const auto* file : { "style.schema.json", "rhythm/electro.style.json", "melodic/acid-303.style.json",
                                      "chord/pop-chords.style.json" })
            {
                const auto target = folder.getChildFile ("factory").getChildFile (file);
                target.getParentDirectory().createDirectory();
                shipped.getChildFile (file).copyFileTo (target);
            }

            folder.getChildFile ("user").createDirectory();
            // The loader is built before this body runs, when its folders do not exist yet, so the
            // load has to wait until the copies are in place.
            styles.loadStyleLibrary();

            snapshot.rhythmStyleId = "electro";
            snapshot.melodicStyleId = "acid-303";
            snapshot.chordGenre = 2;
            snapshot.harmony.scaleSize = 7;
            snapshot.harmony.scale = { 0, 2, 4, 5, 7, 9, 11 };
        }

        ~StyleTrialsLibrary() { folder.deleteRecursively(); }

        // Declared before the loader, whose initialiser takes its two folders from it.
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("selkor-style-trials", "", false);
        Service::StyleLoader styles { folder.getChildFile ("factory"), folder.getChildFile ("user") };
        GenerationSnapshot snapshot;
    };
}

// A tooling run of 64 trials of 16 steps with renders; the rate counts single trials.
static void runStyleTrialsOfOneSequencer (benchmark::State& state)
{
    static const char* const sequencers[] { "rhythm", "melodic", "chord" };
    const juce::String sequencer (sequencers[state.range (0)]);
    StyleTrialsLibrary library;
    constexpr int trials = 64;
    std::int64_t seedBase = 1;

    for (auto _ : state)
    {
        juce::var result;
        runStyleTrials (result, library.styles, library.snapshot, sequencer, trials, 16, seedBase, {}, true, {}, {},
                        false, {});
        // Runs start at seeds 1, 65, 129 and so on, so no two share a starting seed.
        seedBase += trials;
        benchmark::DoNotOptimize (result);
    }

    state.SetLabel (sequencer.toStdString());
    // The rate divides by the measured time: 10 runs in 2 s give 640 / 2 = 320 trials a second.
    state.counters["trials"] = benchmark::Counter ((double) trials * (double) state.iterations(), benchmark::Counter::kIsRate);
}
// Arguments 0 to 2 index the sequencers table, so the two must change together.
BENCHMARK (runStyleTrialsOfOneSequencer)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
