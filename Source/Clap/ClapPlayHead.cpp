/*
 * Converts the host's transport event into the framework's position info. setTransport does the
 * whole conversion and keeps the result, so getPosition only hands out a copy and can be called
 * repeatedly within a block. Tempo, time signature and both timelines are filled in only when the
 * event flags them as present, so a reader has to cope with any of them being absent.
 */
#include "Clap/ClapPlayHead.h"

#include "Utility/IntegerArithmetic.h"

#include <cmath>

namespace selkor::clap
{
    void ClapPlayHead::setTransport (const EventTransport* transport, double sampleRate) noexcept
    {
        hasPosition = transport != nullptr;

        // Without a transport the old position stays stored, but hasPosition hides it from
        // getPosition.
        if (hasPosition)
            position = positionFrom (*transport, sampleRate);
    }

    juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPlayHead::getPosition() const
    {
        if (! hasPosition)
            return {};

        return position;
    }

    juce::AudioPlayHead::PositionInfo ClapPlayHead::positionFrom (const EventTransport& transport, double sampleRate) noexcept
    {
        const auto has = [&] (std::uint32_t flag) { return (transport.flags & flag) != 0; };
        // Host times are fixed-point integers; casting before the division keeps the fraction, so
        // 1.5 times beatTimeFactor becomes 1.5 beats.
        const auto beats = [] (BeatTime time) { return (double) time / beatTimeFactor; };
        const auto seconds = [] (SecTime time) { return (double) time / secTimeFactor; };

        PositionInfo info;
        info.setIsPlaying (has (transportIsPlaying));
        info.setIsRecording (has (transportIsRecording));
        info.setIsLooping (has (transportIsLoopActive));

        // A host may send 0 or garbage for a tempo it does not know; leave it absent then.
        if (has (transportHasTempo) && std::isfinite (transport.tempo) && transport.tempo > 0.0)
            info.setBpm (transport.tempo);

        if (has (transportHasTimeSignature) && transport.timeSignatureNumerator > 0 && transport.timeSignatureDenominator > 0)
            info.setTimeSignature (TimeSignature { transport.timeSignatureNumerator, transport.timeSignatureDenominator });

        if (has (transportHasBeatsTimeline))
        {
            info.setPpqPosition (beats (transport.songPosBeats));
            info.setPpqPositionOfLastBarStart (beats (transport.barStart));
            info.setBarCount (transport.barNumber);

            // Loop points are in beats, so a looping host without a beats timeline is reported as
            // looping but with no points.
            if (has (transportIsLoopActive))
                info.setLoopPoints (LoopPoints { beats (transport.loopStartBeats), beats (transport.loopEndBeats) });
        }

        if (has (transportHasSecondsTimeline))
        {
            const auto time = seconds (transport.songPosSeconds);
            info.setTimeInSeconds (time);

            // Derived from seconds: 1.5 s at 48000 Hz gives sample 72000. Rounding stops a product
            // just below a whole number from losing a sample.
            if (sampleRate > 0.0)
                info.setTimeInSamples (Utility::clampedInteger<juce::int64> (std::round (time * sampleRate)));
        }

        return info;
    }
}
