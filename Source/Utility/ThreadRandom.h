#pragma once

#include <juce_core/juce_core.h>

namespace selkor
{
    /** The calling thread's own random generator. juce::Random's shared instance is one object
        for every thread and not thread-safe, while lane fillers and style trials draw on workers
        at the same time as the message thread. Any thread except the audio and MIDI threads (the
        first call on a thread seeds its generator from the clock). */
    juce::Random& threadRandom() noexcept;

    /** Reseeds the calling thread's generator, so that a test repeats the draws that follow. */
    void seedThreadRandom (juce::int64 seed) noexcept;
}
