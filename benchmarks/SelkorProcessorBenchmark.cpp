#include "SelkorProcessor.h"

#include <benchmark/benchmark.h>

// One 512-sample block carrying 16 MIDI events, the processor's real-time path.
static void processBlockWithSixteenEvents (benchmark::State& state)
{
    constexpr int blockSize = 512;
    // The engine inside is too large for a stack.
    auto processor = std::make_unique<SelkorProcessor>();
    processor->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer incoming;
    for (int i = 0; i < 16; ++i)
        incoming.addEvent (juce::MidiMessage::noteOn (1, 48 + i, (juce::uint8) 100), i * 32);

    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    for (auto _ : state)
    {
        midi = incoming;
        processor->processBlock (audio, midi);
        benchmark::DoNotOptimize (midi.getNumEvents());
    }
}
BENCHMARK (processBlockWithSixteenEvents);
