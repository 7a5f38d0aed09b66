#include "Service/Export/ClipPrepareJob.h"
#include "Service/Export/MidiClipFile.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "SelkorProcessor.h"
#include "Support/CachedBinding.h"

#include <benchmark/benchmark.h>

namespace
{
    /** A 128-step rhythm whose 21 voices each have a length of their own (128 - voice), so
        their cycles run into the 16384-step cap, every voice hitting every third step. */
    struct ClipRenderBench
    {
        ClipRenderBench()
        {
            auto& engine = processor->getEngine();
            auto state = engine.parameters.state;
            state.removeChild (state.getChildWithName (selkor::ids::rhythm), nullptr);
            state.appendChild (juce::ValueTree (selkor::ids::rhythm, { { selkor::ids::steps, 128 } }), nullptr);
            auto rhythm = engine.editableRhythmTree();

            for (int voice = 0; voice < SelkorEngine::numRhythmVoices; ++voice)
            {
                setVoiceSteps (rhythm, voice, 128 - voice, nullptr);

                for (int s = voice % 3; s < 128; s += 3)
                    setStepTrig (rhythm, voice, s, true, nullptr);
            }

            engine.publishRhythmPattern (-1);

            // A 16-step chord part that strikes a new triad on every step.
            engine.chordSequencer.stepCount.store (16);

            for (int s = 0; s < 16; ++s)
            {
                auto& record = engine.chordSequencer.steps[(size_t) s];

                for (size_t i = 0; i < record.values.size(); ++i)
                    selkor::test::bindCachedValue (scratch, record.values[i], i == 0 ? s % 12 : 0);

                selkor::test::bindCachedValue (scratch, record.intervals, juce::String ("0,4,7"));
            }

            engine.buildSnapshot (false);
        }

        SelkorEngine& engine() { return processor->getEngine(); }

        std::unique_ptr<SelkorProcessor> processor = std::make_unique<SelkorProcessor>();
        std::vector<juce::ValueTree> scratch;
    };

    ClipRenderOptions benchRhythmOnly()
    {
        ClipRenderOptions options;
        options.includeMelodic = options.includeChord = false;
        return options;
    }
}

// The whole render of 21 long voice cycles in one call, as the hardware freeze runs it.
static void renderClipsNowOfLongVoiceCycles (benchmark::State& state)
{
    ClipRenderBench bench;

    for (auto _ : state)
        benchmark::DoNotOptimize (renderClipsNow (bench.engine(), benchRhythmOnly()).clips.size());
}
BENCHMARK (renderClipsNowOfLongVoiceCycles)->Unit (benchmark::kMillisecond);

// The rhythm stage is one unit of a sliced job: this is the longest step (8) it can take.
static void rhythmStageAsOneUnit (benchmark::State& state)
{
    ClipRenderBench bench;

    for (auto _ : state)
    {
        ClipRenderResult result;
        renderRhythmClips (bench.engine(), benchRhythmOnly(), result);
        benchmark::DoNotOptimize (result.clips.size());
    }
}
BENCHMARK (rhythmStageAsOneUnit)->Unit (benchmark::kMillisecond);

// The chord stage as one unit over 4096 bars: 4096 steps at the default whole-note chord steps.
static void chordStageAsOneUnit (benchmark::State& state)
{
    ClipRenderBench bench;
    ClipRenderOptions options;
    options.bars = 4096;

    for (auto _ : state)
    {
        ClipRenderResult result;
        renderChordClip (bench.engine(), options, result);
        benchmark::DoNotOptimize (result.clips.size());
    }
}
BENCHMARK (chordStageAsOneUnit)->Unit (benchmark::kMillisecond);

// Sliced job from start to end: the time of all step (8) calls together.
static void slicedJobOfLongVoiceCycles (benchmark::State& state)
{
    ClipRenderBench bench;

    for (auto _ : state)
    {
        ClipPrepareJob job (bench.engine(), {});

        while (! job.step (8.0)) {}

        benchmark::DoNotOptimize (job.result().clips.size());
    }
}
BENCHMARK (slicedJobOfLongVoiceCycles)->Unit (benchmark::kMillisecond);

// A dense 16384-step clip (a note and a control change on every step) built and written to memory.
static void writeDenseClip (benchmark::State& state)
{
    MidiClip clip;
    clip.name = "Dense";
    clip.lengthBeats = 4096.0;

    for (int s = 0; s < 16384; ++s)
    {
        clip.notes.push_back ({ s * 0.25, 0.125, 36 + s % 48, 100, 0, 1 });
        clip.controllers.push_back ({ s * 0.25, MidiClip::ControllerKind::ControlChange, 1, 74, s % 128 });
    }

    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        midiFileForClip (clip, {}).writeTo (out, 0);
        benchmark::DoNotOptimize (out.getDataSize());
    }
}
BENCHMARK (writeDenseClip)->Unit (benchmark::kMillisecond);
