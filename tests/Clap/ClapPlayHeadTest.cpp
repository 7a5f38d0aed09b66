/*
 * Checks how a CLAP transport event becomes a JUCE position. One fully filled transport from
 * playingTransport is the common starting point: the first two tests convert it, or damaged copies
 * of it, straight through positionFrom, which needs no object. The last test goes through a
 * ClapPlayHead, where setTransport must come before getPosition has anything to give.
 */
#include "Clap/ClapPlayHead.h"

#include <gtest/gtest.h>

namespace clap = selkor::clap;

namespace
{
    // CLAP times are fixed-point integers, so a value is scaled by the factor before the cast. The
    // halves and quarters used here survive that exactly, which lets the tests compare with
    // EXPECT_DOUBLE_EQ.
    clap::BeatTime beats (double value) { return (clap::BeatTime) (value * clap::beatTimeFactor); }
    clap::SecTime seconds (double value) { return (clap::SecTime) (value * clap::secTimeFactor); }

    clap::EventTransport playingTransport()
    {
        clap::EventTransport transport {};
        transport.header = { sizeof (transport), 0, clap::coreEventSpaceId, clap::eventTransport, 0 };
        transport.flags = clap::transportHasTempo | clap::transportHasBeatsTimeline | clap::transportHasSecondsTimeline
                        | clap::transportHasTimeSignature | clap::transportIsPlaying | clap::transportIsLoopActive;
        transport.tempo = 126.0;
        transport.songPosBeats = beats (13.5);
        transport.songPosSeconds = seconds (6.25);
        transport.barStart = beats (12.0);
        transport.barNumber = 3;
        transport.loopStartBeats = beats (8.0);
        transport.loopEndBeats = beats (24.0);
        transport.timeSignatureNumerator = 7;
        transport.timeSignatureDenominator = 8;
        return transport;
    }
}

TEST (ClapPlayHead, ReadsTheHostsTransport)
{
    const auto info = clap::ClapPlayHead::positionFrom (playingTransport(), 48000.0);

    EXPECT_TRUE (info.getIsPlaying());
    EXPECT_FALSE (info.getIsRecording());
    EXPECT_TRUE (info.getIsLooping());
    EXPECT_DOUBLE_EQ (*info.getBpm(), 126.0);
    EXPECT_EQ (info.getTimeSignature()->numerator, 7);
    EXPECT_EQ (info.getTimeSignature()->denominator, 8);
    EXPECT_DOUBLE_EQ (*info.getPpqPosition(), 13.5);
    EXPECT_DOUBLE_EQ (*info.getPpqPositionOfLastBarStart(), 12.0);
    EXPECT_EQ (*info.getBarCount(), 3);
    EXPECT_DOUBLE_EQ (info.getLoopPoints()->ppqStart, 8.0);
    EXPECT_DOUBLE_EQ (info.getLoopPoints()->ppqEnd, 24.0);
    EXPECT_DOUBLE_EQ (*info.getTimeInSeconds(), 6.25);
    // Derived from the seconds and the rate passed in: 6.25 s * 48000 = 300000 samples.
    EXPECT_EQ (*info.getTimeInSamples(), 300000);
}

TEST (ClapPlayHead, WhatTheHostLeavesOutOrSendsBrokenStaysAbsent)
{
    struct Case { const char* name; std::uint32_t flagsRemoved; double tempo; std::uint16_t numerator; };

    // Each case spoils one thing and leaves the rest valid. The first keeps a good tempo of 120
    // and takes away only its flag, so the flag alone must decide.
    for (auto c : { Case { "no tempo flag", clap::transportHasTempo, 120.0, 4 },
                    Case { "tempo 0", 0, 0.0, 4 },
                    Case { "tempo NaN", 0, std::nan (""), 4 },
                    Case { "numerator 0", 0, 120.0, 0 } })
    {
        SCOPED_TRACE (c.name);
        auto transport = playingTransport();
        transport.flags &= ~c.flagsRemoved;
        transport.tempo = c.tempo;
        transport.timeSignatureNumerator = c.numerator;

        const auto info = clap::ClapPlayHead::positionFrom (transport, 48000.0);
        // Only the numerator case has a usable tempo. The std::string makes this a comparison of
        // text, as two char pointers would compare addresses.
        EXPECT_EQ (info.getBpm().hasValue(), c.name == std::string ("numerator 0"));
        EXPECT_EQ (info.getTimeSignature().hasValue(), c.numerator != 0);
    }

    auto stopped = playingTransport();
    // The numbers stay in the struct; with no flags set they must still not be read.
    stopped.flags = 0;
    const auto info = clap::ClapPlayHead::positionFrom (stopped, 48000.0);
    EXPECT_FALSE (info.getIsPlaying());
    EXPECT_FALSE (info.getPpqPosition().hasValue());
    EXPECT_FALSE (info.getTimeInSamples().hasValue());
    EXPECT_FALSE (info.getLoopPoints().hasValue());
}

TEST (ClapPlayHead, AFreeRunningHostGivesNoPosition)
{
    clap::ClapPlayHead head;
    EXPECT_FALSE (head.getPosition().hasValue());

    const auto transport = playingTransport();
    head.setTransport (&transport, 44100.0);
    ASSERT_TRUE (head.getPosition().hasValue());
    EXPECT_DOUBLE_EQ (*head.getPosition()->getBpm(), 126.0);

    // A null transport must also clear the position kept from the call before.
    head.setTransport (nullptr, 44100.0);
    EXPECT_FALSE (head.getPosition().hasValue());
}
