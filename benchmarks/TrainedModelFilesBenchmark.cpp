#include "Service/Models/TrainedModelFiles.h"

#include <benchmark/benchmark.h>

namespace
{
    /** The small chord and melodic models that the tests' writer makes, in a temporary folder
        that the model folder override points at while the benchmarks run. */
    struct TrainedModelBenchmarkFiles
    {
        TrainedModelBenchmarkFiles()
        {
            folder.createDirectory();
            const auto script = juce::File (SELKOR_TESTS_FOLDER)
                                    .getChildFile ("Service/Fixtures/TrainedModels/write_trained_models.py");
            juce::ChildProcess python;

            if (python.start (juce::StringArray { "python3", script.getFullPathName(), folder.getFullPathName() }))
            {
                python.readAllProcessOutput();
                written = python.getExitCode() == 0
                       && folder.getChildFile ("chord.bin").copyFileTo (folder.getChildFile ("Chord-Pop.bin"));
            }

            selkor::setModelsFolderOverride (folder.getFullPathName());
        }

        ~TrainedModelBenchmarkFiles()
        {
            selkor::setModelsFolderOverride ({});
            folder.deleteRecursively();
        }

        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("selkor-model-benchmark", "", false) };
        bool written = false;
    };

    TrainedModelBenchmarkFiles& trainedModelBenchmarkFiles()
    {
        static TrainedModelBenchmarkFiles files;
        return files;
    }
}

// A trained chord roll: 128 chords sampled from the file, a seek per index probe.
static void readChordModelOf128Chords (benchmark::State& state)
{
    if (! trainedModelBenchmarkFiles().written)
    {
        state.SkipWithError ("the model writer did not run");
        return;
    }

    std::vector<selkor::ChordToken> tokens;
    juce::String genreName;

    for (auto _ : state)
        benchmark::DoNotOptimize (selkor::readChordModel (2, 128, 1.0, tokens, genreName));
}
BENCHMARK (readChordModelOf128Chords);

// A trained melodic roll: 128 notes from a seeded generator.
static void readMelodicModelOf128Notes (benchmark::State& state)
{
    if (! trainedModelBenchmarkFiles().written)
    {
        state.SkipWithError ("the model writer did not run");
        return;
    }

    const auto file = trainedModelBenchmarkFiles().folder.getChildFile ("melodic.bin");
    std::vector<selkor::MelodicToken> notes;

    for (auto _ : state)
        benchmark::DoNotOptimize (selkor::readMelodicModel (file, 128, 1.0, 7, notes));
}
BENCHMARK (readMelodicModelOf128Notes);
