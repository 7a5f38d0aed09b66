#pragma once

#include "Clap/ClapAbi.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace selkor::clap
{
    /** The play head the processor reads during a block, built from the host's transport
        event. Written and read on the audio thread only, around each processBlock. */
    class ClapPlayHead final : public juce::AudioPlayHead
    {
    public:
        /** The transport at the start of the block, or none when the host is free running. */
        void setTransport (const EventTransport*, double sampleRate) noexcept;

        juce::Optional<PositionInfo> getPosition() const override;

        /** The position a transport event describes; fields the host left out stay absent. */
        static PositionInfo positionFrom (const EventTransport&, double sampleRate) noexcept;

    private:
        bool hasPosition = false;
        PositionInfo position;
    };
}
