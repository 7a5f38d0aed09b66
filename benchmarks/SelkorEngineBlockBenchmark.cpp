#include "SelkorProcessor.h"
#include "Support/SelkorEngineTestAccess.h"

#include <benchmark/benchmark.h>

namespace
{
    struct PlayingHost final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    };

    /** A plug-in instance at 48 kHz and 120 bpm whose host plays; busy gives every rhythm voice a
        note with ratchets and stacked intervals on every step. */
    struct BlockBench
    {
        explicit BlockBench (bool busy)
        {
            auto& engine = processor->getEngine();
            SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer();
            processor->setRateAndBufferSizeDetails (48000.0, 2048);
            engine.prepareToPlay (48000.0, 2048);
            processor->setPlayHead (&host);
            host.info.setIsPlaying (true);
            host.info.setBpm (120.0);
            host.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
            // The sequencer's own work: the demo synthesizer's rendering is timed on its own.
            SelkorEngineTestAccess::configuration (engine).demoSound.store (false);
            engine.melodicSequencer.patternStepCount.store (16);
            engine.rhythmSequencer.patternLength.store (16);

            using V = RhythmVoiceRecord;

            for (int v = 0; busy && v < RhythmSequencer::numVoices; ++v)
            {
                auto& voice = engine.rhythmSequencer.voices[(size_t) v];
                voice.settings[V::note].store (30 + v);
                voice.route.channel = 1 + v % 16;

                for (auto& step : voice.steps)
                {
                    step[V::trig].store (1);
                    step[V::ratchet].store (1);
                    step[V::length].store (150);
                    step[V::intervalsLow].store (4 | (7 << 7));
                }
            }

            // The tables were written directly, not published: the step cache must be rebuilt too.
            SelkorEngineTestAccess::crossThread (engine).rhythmStepCacheDirty.store (true);
            engine.buildSnapshot (false);
            midi.ensureSize (2048);   // as JUCE's VST3 wrapper reserves it
        }

        ~BlockBench() { processor->setPlayHead (nullptr); }

        void run (int blockSize)
        {
            host.info.setPpqPosition ((double) position / 24000.0);
            position += blockSize;
            midi.clear();
            processor->getEngine().processBlock (audio, midi);
        }

        std::unique_ptr<SelkorProcessor> processor = std::make_unique<SelkorProcessor>();
        PlayingHost host;
        juce::AudioBuffer<float> audio { 2, 2048 };
        juce::MidiBuffer midi;
        std::int64_t position = 0;
    };
}

// One block of the engine while the host plays: idle (nothing to sound) and a full rhythm pattern.
static void runBlocks (benchmark::State& state, bool busy)
{
    BlockBench bench (busy);
    const auto blockSize = (int) state.range (0);
    bench.audio.setSize (2, blockSize, false, false, true);

    for (auto _ : state)
        bench.run (blockSize);
}

static void processBlockIdle (benchmark::State& state) { runBlocks (state, false); }
static void processBlockFullPattern (benchmark::State& state) { runBlocks (state, true); }
BENCHMARK (processBlockIdle)->Arg (64)->Arg (512)->Arg (2048)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockFullPattern)->Arg (64)->Arg (512)->Arg (2048)->Unit (benchmark::kMicrosecond);

// One rhythm step with all 21 voices striking, ratchets and stacked notes included.
static void scheduleRhythmStepWith21Voices (benchmark::State& state)
{
    BlockBench bench (true);
    auto& engine = bench.processor->getEngine();
    engine.pinSnapshot();
    std::int64_t transportStep = 0;

    // Into the engine's own block buffer, as a block writes.
    auto& events = SelkorEngineTestAccess::audioThread (engine).blockOutput.events();

    for (auto _ : state)
    {
        events.clear();
        const auto context = engine.makeRhythmStepContext (events, 512, transportStep++, 6000);
        benchmark::DoNotOptimize (engine.scheduleRhythmStep (context, (int) (transportStep % 16), 0, 0, 0));
    }

    engine.unpinSnapshot();
}
BENCHMARK (scheduleRhythmStepWith21Voices)->Unit (benchmark::kMicrosecond);
