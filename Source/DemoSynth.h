#pragma once

#include <atomic>

/** The built-in sound that lets a pattern be heard without any instrument.

    For now it makes no sound: rendering leaves the buffer as it is. The engine owns one; the
    audio side prepares and renders it, other threads only raise resetRequested. */
class DemoSynth
{
public:
    DemoSynth() = default;

    /** Audio side, before playback: the synth renders nothing until it has been prepared. */
    void prepare (double sampleRate) noexcept;

    /** Audio thread: adds the block's sound to the two channels. */
    void renderBlock (float* left, float* right, int numSamples, double tempoBpm) noexcept;

    /** Raised by any thread to silence every voice at the next block. */
    std::atomic<bool> resetRequested { false };

    bool isPrepared() const noexcept { return prepared; }

private:
    bool prepared = false;
    double sampleRate = 48000.0;
};
