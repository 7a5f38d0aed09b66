#include "SelkorProcessor.h"
#include "Support/SelkorEngineTestAccess.h"

#include <benchmark/benchmark.h>

namespace
{
    /** An instance whose pinned snapshot holds a 16-step chord part with all six lanes active
        (LEDs on every other step, threshold 40, pulses 25, rotation 10) and a 16-step rhythm in
        which every voice strikes with ratchets, humanise and stacked intervals on every step. */
    struct ChordLanesBench
    {
        ChordLanesBench()
        {
            auto& engine = processor->getEngine();
            SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer();
            engine.rhythmSequencer.patternLength.store (16);

            using V = RhythmVoiceRecord;

            for (int v = 0; v < RhythmSequencer::numVoices; ++v)
            {
                auto& voice = engine.rhythmSequencer.voices[(size_t) v];
                voice.settings[V::note].store (30 + v);

                for (auto& step : voice.steps)
                {
                    step[V::trig].store (1);
                    step[V::ratchet].store (1);
                    step[V::humanize].store (60);
                    step[V::length].store (150);
                    step[V::intervalsLow].store (4 | (7 << 7));
                }
            }

            SelkorEngineTestAccess::crossThread (engine).rhythmStepCacheDirty.store (true);
            engine.buildSnapshot (false);
            engine.pinSnapshot();

            auto& snapshot = *const_cast<EngineSnapshot*> (engine.pinnedSnapshot());
            auto& chord = snapshot.chord;
            chord.stepCount = 16;
            chord.hiddenLaneMask = 0;

            for (int i = 0; i < 16; ++i)
            {
                auto& step = chord.steps[(size_t) i];
                step = {};
                step.octave = 3;
                step.hold = i % 4 == 0 ? 0 : 1;
                const int offsets[] { 4, 7 };
                step.shape = ChordShape::fromIntervals (offsets, 2);
                step.deviationFlags.fill (i % 2);
            }

            for (size_t lane = 0; lane < chord.lanes.size(); ++lane)
            {
                auto& record = chord.lanes[lane];
                record.settings = {};
                record.settings[0] = 4;
                record.settings[1] = 1;
                record.settings[2] = 15;
                record.settings[3] = 40;
                record.settings[4] = 25;
                record.settings[5] = 10;

                for (size_t i = 0; i < record.values.size(); ++i)
                    record.values[i] = 1 + (int) ((i * 37 + lane * 11) % 100);
            }
        }

        ~ChordLanesBench() { processor->getEngine().unpinSnapshot(); }

        std::unique_ptr<SelkorProcessor> processor = std::make_unique<SelkorProcessor>();
    };
}

// The firing decision of the six chord lanes at one step, as chord playback asks it.
static void chordLaneFiresSixLanes (benchmark::State& state)
{
    ChordLanesBench bench;
    auto& engine = bench.processor->getEngine();
    int step = 0;

    for (auto _ : state)
    {
        for (int lane = 0; lane < 6; ++lane)
            benchmark::DoNotOptimize (engine.chordLaneFires (lane, step, step / 16));

        ++step;
    }
}
BENCHMARK (chordLaneFiresSixLanes)->Unit (benchmark::kMicrosecond);

// The chord after the lanes at one step.
static void chordNotesAtOneStep (benchmark::State& state)
{
    ChordLanesBench bench;
    auto& engine = bench.processor->getEngine();
    SelkorEngine::ChordNotes notes {};
    int step = 0;

    for (auto _ : state)
        benchmark::DoNotOptimize (engine.chordNotesAt (step++, &notes, nullptr));
}
BENCHMARK (chordNotesAtOneStep)->Unit (benchmark::kMicrosecond);

// The note events of 128 steps of a full rhythm pattern, as clip rendering asks them.
static void rhythmEventsAtStepOver128Steps (benchmark::State& state)
{
    ChordLanesBench bench;
    auto& engine = bench.processor->getEngine();
    std::vector<SelkorEngine::RhythmStepEvent> events;
    events.reserve (SelkorEngine::maxRhythmStepEvents);

    for (auto _ : state)
    {
        for (std::int64_t step = 0; step < 128; ++step)
        {
            engine.rhythmEventsAtStep (step, events);
            benchmark::DoNotOptimize (events.data());
        }
    }
}
BENCHMARK (rhythmEventsAtStepOver128Steps)->Unit (benchmark::kMicrosecond);

// One chord step as the block processing plays it: the block found, the six lanes evaluated, the
// chord voiced and set against the sounding notes (a new block every fourth step).
static void processChordStepOfAFullChord (benchmark::State& state)
{
    ChordLanesBench bench;
    auto& engine = bench.processor->getEngine();
    const_cast<EngineSnapshot*> (engine.pinnedSnapshot())->chord.channel = 3;
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    std::int64_t step = 0;

    for (auto _ : state)
    {
        midi.clear();
        engine.processChordStep (step++, midi, 0, 6000, false, 0);
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
    }
}
BENCHMARK (processChordStepOfAFullChord)->Unit (benchmark::kMicrosecond);
