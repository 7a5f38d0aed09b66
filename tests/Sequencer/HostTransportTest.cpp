/*
 * Feeds hand-made host positions to a HostTransport and checks what it derives from them: beat in
 * bar, bar and beat lengths, update count and defaults. Each test, or each table row, builds its
 * own transport, so no state carries over between cases. Data enters through update, as a JUCE
 * position, an empty optional or a plain Record, or through setTimeSignature, and is read back
 * through the getters.
 */
#include "Sequencer/HostTransport.h"

#include <gtest/gtest.h>

namespace
{
    // Position and bar start are in quarter notes whatever the signature, and nothing derives one
    // from the other, so the caller must pass a matching pair.
    juce::AudioPlayHead::PositionInfo hostAt (double position, double barStart, int numerator = 4, int denominator = 4)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setPpqPosition (position);
        info.setPpqPositionOfLastBarStart (barStart);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
        info.setBpm (120.0);
        info.setIsPlaying (true);
        return info;
    }
}

TEST (HostTransport, BeatInBarFollowsTheSignature)
{
    struct Case { double position, barStart; int numerator, denominator, beat; };

    // At 5.0 in a bar from 4.0, one quarter has gone: beat 2 in 4/4, but beat 3 in 6/8, where a
    // beat is half a quarter. 7.99 rounds down to beat 4, and a position before its bar start
    // gives 0. The -3/4 row counts one beat per bar, so two quarters in is still beat 1.
    for (auto c : { Case { 5.0, 4.0, 4, 4, 2 }, Case { 5.0, 4.0, 6, 8, 3 }, Case { 7.99, 4.0, 4, 4, 4 },
                    Case { 8.0, 8.0, 4, 4, 1 }, Case { 3.0, 4.0, 4, 4, 0 },
                    // A host's 0/0 or 4/0 counts as one quarter note per beat, one beat per bar at 0/0.
                    Case { 5.0, 4.0, 0, 0, 1 }, Case { 6.0, 4.0, 4, 0, 3 }, Case { 6.0, 4.0, -3, 4, 1 } })
    {
        SCOPED_TRACE (testing::Message() << c.position << " " << c.numerator << "/" << c.denominator);
        HostTransport transport;
        transport.update (hostAt (c.position, c.barStart, c.numerator, c.denominator));
        EXPECT_EQ (transport.beatInBar(), c.beat);
    }
}

TEST (HostTransport, UpdateCountRestartsWhenTheBarComesBackToItsFirstBeat)
{
    HostTransport transport;

    transport.update (hostAt (7.99, 4.0));
    transport.update (hostAt (7.995, 4.0));
    EXPECT_EQ (transport.beatInBar(), 4);
    EXPECT_EQ (transport.updateCount(), 2);

    // Going from beat 4 to beat 1 restarts the count at 0, not 1; the next update within beat 1
    // counts on.
    transport.update (hostAt (8.0, 8.0));
    EXPECT_EQ (transport.beatInBar(), 1);
    EXPECT_EQ (transport.updateCount(), 0);

    transport.update (hostAt (8.1, 8.0));
    EXPECT_EQ (transport.updateCount(), 1);
}

TEST (HostTransport, MissingHostValuesTakeTheirDefaults)
{
    HostTransport transport;
    // Set away from 4/4 first, so the 4/4 below can only come from the update.
    transport.setTimeSignature (7, 8);

    juce::AudioPlayHead::PositionInfo bare;
    bare.setIsPlaying (true);
    transport.update (bare);

    EXPECT_TRUE (transport.isPlaying());
    EXPECT_DOUBLE_EQ (transport.bpm(), 110.0);
    EXPECT_EQ (transport.timeSignature().numerator, 4);
    EXPECT_EQ (transport.timeSignature().denominator, 4);
    EXPECT_EQ (transport.timeInSamples(), -1);
    EXPECT_DOUBLE_EQ (transport.ppqPosition(), 0.0);

    transport.update (juce::Optional<juce::AudioPlayHead::PositionInfo>());
    EXPECT_FALSE (transport.isPlaying());
    EXPECT_DOUBLE_EQ (transport.bpm(), 110.0);
}

TEST (HostTransport, RecordUpdateCopiesEveryField)
{
    HostTransport transport;
    // Filled by position, so the order of Record's fields matters. 13.0 is one quarter past the
    // bar start at 12.0, hence beat 2; 90 bpm / 60 gives 1.5 beats per second.
    transport.update (HostTransport::Record { true, 13.0, 12.0, 90.0, 3, 4, 4410 });

    EXPECT_TRUE (transport.isPlaying());
    EXPECT_DOUBLE_EQ (transport.bpm(), 90.0);
    EXPECT_DOUBLE_EQ (transport.beatsPerSecond(), 1.5);
    EXPECT_EQ (transport.beatInBar(), 2);
    EXPECT_EQ (transport.timeInSamples(), 4410);
    EXPECT_DOUBLE_EQ (transport.quarterNotesPerBar(), 3.0);
}

TEST (HostTransport, BarAndBeatLengthsCountUnusableSignaturesSafely)
{
    struct Case { int numerator, denominator; double quartersPerBar, quartersPerBeat, sixteenthsInTwoBeats; };

    // For 7/8 a beat is 4 / 8 = 0.5 quarters and the bar 7 * 0.5 = 3.5; two beats make one
    // quarter, or 4 sixteenths.
    for (auto c : { Case { 7, 8, 3.5, 0.5, 4.0 }, Case { 3, 4, 3.0, 1.0, 8.0 }, Case { 0, 0, 1.0, 1.0, 8.0 },
                    Case { 4, 0, 4.0, 1.0, 8.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.numerator << "/" << c.denominator);
        HostTransport transport;
        transport.setTimeSignature (c.numerator, c.denominator);
        // The signature is kept as given, even 0/0; only the derived lengths use substitutes.
        EXPECT_EQ (transport.timeSignature().numerator, c.numerator);
        EXPECT_DOUBLE_EQ (transport.quarterNotesPerBar(), c.quartersPerBar);
        EXPECT_DOUBLE_EQ (transport.quarterNotesPerBeat(), c.quartersPerBeat);
        EXPECT_DOUBLE_EQ (transport.sixteenthsIn (2.0), c.sixteenthsInTwoBeats);

        transport.refreshBarLength();
        EXPECT_DOUBLE_EQ (transport.getBarLength(), c.quartersPerBar);
    }
}

TEST (HostTransport, RequestsAreTakenOnce)
{
    HostTransport transport;
    EXPECT_FALSE (transport.takeStartRequest());

    // Start and stop are held separately: the later stop does not cancel the start, and taking one
    // leaves the other pending.
    transport.requestStart();
    transport.requestStop();
    transport.setTempo (97.5);

    EXPECT_TRUE (transport.takeStartRequest());
    EXPECT_FALSE (transport.takeStartRequest());
    EXPECT_TRUE (transport.takeStopRequest());
    EXPECT_DOUBLE_EQ (transport.getPendingTempo(), 97.5);
}
