#include "SelkorProcessor.h"

#include <benchmark/benchmark.h>

// The message thread's drain of one full queue (4,096 records) into the keyboard display, for
// side notes and for rhythm hits (which also look up their key colour). Half note-ons, half
// note-offs, so the display does not only fill.
static void drainFullKeyboardQueue (benchmark::State& state)
{
    auto processor = std::make_unique<SelkorProcessor>();
    auto& engine = processor->getEngine();
    const auto rhythm = state.range (0) != 0;
    const auto sourceId = (std::int64_t) (3 << 24) | (6 << 16);

    for (auto _ : state)
    {
        state.PauseTiming();

        for (int i = 0; i < KeyDisplayQueues::eventsPerQueue; ++i)
        {
            const auto note = 36 + (i / 2) % 60;
            const auto message = (i & 1) == 0 ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                              : juce::MidiMessage::noteOff (1, note);

            if (rhythm)
                engine.postRhythmKey (message, SelkorEngine::VisualKeyFrom::playback, sourceId);
            else
                engine.postKeyBySide (message, i % 2, SelkorEngine::VisualKeyFrom::playback);
        }

        state.ResumeTiming();
        engine.drainKeyboardQueues();
    }

    state.SetItemsProcessed (state.iterations() * KeyDisplayQueues::eventsPerQueue);
}
BENCHMARK (drainFullKeyboardQueue)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// One post from the audio thread into an empty queue (the drain between batches is not timed).
static void postKeyFromPlayback (benchmark::State& state)
{
    auto processor = std::make_unique<SelkorProcessor>();
    auto& engine = processor->getEngine();
    const auto message = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    int posted = 0;

    for (auto _ : state)
    {
        engine.postKeyBySide (message, 0, SelkorEngine::VisualKeyFrom::playback);

        if (++posted == KeyDisplayQueues::eventsPerQueue)
        {
            state.PauseTiming();
            engine.keyDisplayQueues.drain ([] (const KeyEvent&) {});
            posted = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK (postKeyFromPlayback);
