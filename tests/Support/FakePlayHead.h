#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace selkor::test
{
    /** A host play head whose position the test sets before each block. */
    struct FakePlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }

        /** A playing host at the tempo and metre given. */
        void play (double bpm, int numerator = 4, int denominator = 4)
        {
            info.setIsPlaying (true);
            info.setBpm (bpm);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
        }

        PositionInfo info;
    };
}
