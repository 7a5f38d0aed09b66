#include "Service/Patterns/DrumVoiceTables.h"
#include "Service/Models/RhythmModel.h"
#include "Service/Models/TrainedRhythmGeneration.h"

#include <benchmark/benchmark.h>

namespace
{
    /** The tests' rhythm models with the larger benchmark model (every default instrument and
        "AC", two styles, keys up to twelve characters), in a temporary folder. */
    struct RhythmModelBenchmarkFiles
    {
        RhythmModelBenchmarkFiles()
        {
            folder.createDirectory();
            const auto script = juce::File (SELKOR_TESTS_FOLDER)
                                    .getChildFile ("Service/Fixtures/TrainedModels/write_rhythm_models.py");
            juce::ChildProcess python;

            if (python.start (juce::StringArray { "python3", script.getFullPathName(), folder.getFullPathName(),
                                                  "--with-benchmark-model" }))
            {
                python.readAllProcessOutput();
                written = python.getExitCode() == 0;
            }
        }

        ~RhythmModelBenchmarkFiles() { folder.deleteRecursively(); }

        juce::File model() const { return folder.getChildFile ("benchmark.bin"); }

        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("selkor-rhythm-model-benchmark", "", false) };
        bool written = false;
    };

    RhythmModelBenchmarkFiles& rhythmModelBenchmarkFiles()
    {
        static RhythmModelBenchmarkFiles files;
        return files;
    }
}

// Reading and parsing a model of 36 tables (about 4.5 MB), as every trained generate does.
static void loadRhythmModel (benchmark::State& state)
{
    if (! rhythmModelBenchmarkFiles().written)
    {
        state.SkipWithError ("the model writer did not run");
        return;
    }

    for (auto _ : state)
    {
        selkor::RhythmModel model;
        benchmark::DoNotOptimize (model.loadFromFile (rhythmModelBenchmarkFiles().model()));
    }
}
BENCHMARK (loadRhythmModel)->Unit (benchmark::kMillisecond);

// A full trained run of 21 voices of 128 steps on a loaded model, writing into a fresh node.
// Goal: at most 10 ms (Release) for the run. Its tree becomes the pattern in the program, so it is
// let go outside the timing (freeing the 45,000 nodes the framework's way takes about 5 ms more).
static void trainedRunOf21VoicesBy128Steps (benchmark::State& state)
{
    selkor::RhythmModel model;

    if (! rhythmModelBenchmarkFiles().written || ! model.loadFromFile (rhythmModelBenchmarkFiles().model()))
    {
        state.SkipWithError ("the model writer did not run");
        return;
    }

    std::array<int, Sequencer::numRhythmVoices> notes {};
    const auto& instruments = Service::defaultRhythmInstruments();

    for (size_t voice = 0; voice < notes.size(); ++voice)
        notes[voice] = Service::drumVoiceNote (instruments[voice]);

    for (auto _ : state)
    {
        juce::ValueTree rhythm ("rhythm");
        juce::Random random (7);
        benchmark::DoNotOptimize (selkor::generateTrainedLanes (rhythm, model, 0, Sequencer::numRhythmVoices, -1, notes, 128,
                                                                selkor::trainedRhythmContextLength, 1.0f, random, nullptr));

        state.PauseTiming();
        rhythm = {};
        state.ResumeTiming();
    }
}
BENCHMARK (trainedRunOf21VoicesBy128Steps)->Unit (benchmark::kMillisecond);
