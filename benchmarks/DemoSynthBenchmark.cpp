/*
 * Times the demo synth's block rendering at two extremes, one with its event queue refilled before
 * every block and one that never receives an event. Both runs prepare a single synth and its
 * buffers outside the timed loop and reuse them on every pass.
 */
#include "Engine/Playback/DemoSynth.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
    // At the 48000 Hz both runs prepare with, 512 samples last about 10.7 ms, the time a real-time
    // render has to stay under.
    constexpr int demoBenchmarkBlockSize = 512;

    /** One block with every melodic voice, drum slot and pad voice started. */
    void renderBusyDemoBlock (benchmark::State& state)
    {
        auto synth = std::make_unique<DemoSynth>();
        synth->prepare (48000.0);
        std::vector<float> left (demoBenchmarkBlockSize), right (demoBenchmarkBlockSize);

        for (auto _ : state)
        {
            // Queueing sits inside the timed loop, so the result covers the pushes as well as the
            // render.
            auto& queue = synth->eventQueue();

            // Channels count from 1, giving notes 37 to 52; drum slots and pad voices count from
            // 0.
            for (int channel = 1; channel <= 16; ++channel)
                DemoSynth::pushMelodicNote (queue, channel % 2, channel, channel, 36 + channel, 100, false, false, 400);

            for (int slot = 0; slot < DemoSynth::numDrumSlots; ++slot)
                DemoSynth::pushDrumHit (queue, slot, slot % 15, slot * 3, 100);

            for (int n = 0; n < DemoSynth::numPadVoices; ++n)
                DemoSynth::pushChordContinue (queue, n, 50 + n, 90, 2000);

            synth->renderBlock (left.data(), right.data(), demoBenchmarkBlockSize, 120.0);
            benchmark::DoNotOptimize (left.data());
        }
    }

    /** One block with nothing sounding: the quiet shortcut. */
    void renderIdleDemoBlock (benchmark::State& state)
    {
        auto synth = std::make_unique<DemoSynth>();
        synth->prepare (48000.0);
        std::vector<float> left (demoBenchmarkBlockSize), right (demoBenchmarkBlockSize);

        for (auto _ : state)
        {
            synth->renderBlock (left.data(), right.data(), demoBenchmarkBlockSize, 120.0);
            benchmark::DoNotOptimize (left.data());
        }
    }
}

BENCHMARK (renderBusyDemoBlock)->Unit (benchmark::kMicrosecond);
BENCHMARK (renderIdleDemoBlock)->Unit (benchmark::kMicrosecond);
