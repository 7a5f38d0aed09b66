/*
 * Pins how note events become hardware freeze steps: melodic sequences timed in ticks, chord clips
 * timed in beats, and the merge of two melodic lines into one voice. Small helpers turn compact
 * rows into a MIDI sequence or a clip, the function under test returns one VoiceStep per step, and
 * the tables check a chosen step of that result. A step is 24 ticks for melodic input and 0.25
 * beat for chords, and lengths are percents of a step. The origin field tells sources apart: 0 for
 * chords, 1 for Melodic A, 2 for Melodic B.
 */
#include "Engine/Playback/MelodicLineRender.h"
#include "Service/Hardware/FreezeSteps.h"
#include "Service/Patterns/RhythmStep.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Service::Hardware;

namespace
{
    // Rows fill the members by position, so { 47, 60, 64 } is on at 47, off at 60, note 64.
    // Reordering the members would change what the rows mean, and many of them would still
    // compile.
    struct FreezeNote
    {
        double on, off;   // ticks; off below 0: no note-off
        int note, velocity = 100, channel = 1;
    };

    juce::MidiMessageSequence freezeSequence (const std::vector<FreezeNote>& notes)
    {
        juce::MidiMessageSequence sequence;

        for (const auto& n : notes)
        {
            sequence.addEvent (juce::MidiMessage::noteOn (n.channel, n.note, (juce::uint8) n.velocity), n.on);

            // Tick 0 counts as a real note-off time; only a negative value leaves the note without
            // one.
            if (n.off >= 0.0)
                sequence.addEvent (juce::MidiMessage::noteOff (n.channel, n.note), n.off);
        }

        // addEvent only sorts by time. The link from a note-on to its note-off, which gives a note
        // its end, exists only after this call.
        sequence.updateMatchedPairs();
        return sequence;
    }

    // The defaults describe the plainest run: eight steps for Melodic A, no channel filter (0), no
    // transpose, no Melodic B steps and no condition table. A row names only as many leading
    // members as it needs.
    struct MelodicInput
    {
        std::vector<FreezeNote> notes;
        int stepCount = 8;
        int line = 0;
        int channel = 0;
        int transpose = 0;
        std::vector<bool> lineB {};
        int conditionCount = 0;
        int stepOffset = 0;
    };

    std::vector<VoiceStep> buildMelodic (const MelodicInput& in)
    {
        // Entry k has probability 10 x (k + 1) and cycle k + 1 : 4, so the entry a step took shows.
        Utility::Trig::TrigCondition table[4];

        for (int k = 0; k < 4; ++k)
            table[k] = { 10 * (k + 1), k, k + 1, 4, k == 3 };

        // The three lanes are shorter than the default eight steps on purpose: accent covers four,
        // ratchet one and micro three. A step beyond a lane's end has to read as off or 0, so each
        // run also exercises that bound.
        const std::vector<bool> accent { false, true, false, true };
        const std::vector<bool> ratchet { true };
        const std::vector<int> micro { 0, 0, 7 };
        // With no conditions the table pointer is null as well as the count 0, and the steps must
        // then carry the default probability of 100.
        return melodicFreezeSteps (freezeSequence (in.notes), in.lineB, accent, ratchet, micro, in.line, in.channel,
                                   in.stepCount, in.transpose, in.conditionCount > 0 ? table : nullptr,
                                   in.conditionCount, in.stepOffset);
    }

    MidiClip chordClip (const std::vector<MidiClip::Note>& notes)
    {
        MidiClip clip;
        clip.id = "chord";
        clip.notes = notes;
        return clip;
    }

    // Only the first count entries of the unpacked offsets belong to the chord, so the copy stops
    // there; a vector also lets a failed comparison print its values.
    std::vector<int> intervalsOf (const VoiceStep& step)
    {
        const auto shape = unpackIntervals (step.intervals);
        return std::vector<int> (shape.offsets, shape.offsets + shape.count);
    }
}

TEST (MelodicFreezeSteps, PlacesLengthensFiltersAndTakesConditions)
{
    // A step that stays off is expected to hold note -1, length 0 and velocity 0, while its
    // probability remains at the default.
    struct Case
    {
        const char* what;
        MelodicInput in;
        int step;                 // the step looked at; -1: the result is empty
        bool on;
        int note, length, velocity;
        int probability = 100, ratA = 1;
    };

    // Three entries for eight steps: only step 2, ticks 48 to 71, belongs to Melodic B, and the
    // steps after the list count as Melodic A's.
    const std::vector<bool> stepTwoIsB { false, false, true };

    // The step is the tick divided by 24, rounded down, and the length runs from the step's start:
    // on 47, off 60 is step 1 from tick 24, so 36 ticks or 150. In the repeat row the second note
    // ends at 96, 24 ticks after 72, which gives 100 and beats the first note's 17. The condition
    // entry is (step + offset) modulo the count: (0 + 2) % 4 = 2 gives 30 and 3, (3 + 2) % 4 = 1
    // gives 20 and 2.
    const Case cases[] = {
        { "tick 47 is still step 1, its length counted from the step", { { { 47, 60, 64 } } }, 1, true, 64, 150, 100 },
        { "tick 48 is step 2", { { { 48, 60, 64 } } }, 2, true, 64, 50, 100 },
        { "a note from 0 to 36 lasts one and a half steps", { { { 0, 36, 62 } } }, 0, true, 62, 150, 100 },
        { "a note without its note-off lasts the least", { { { 0, -1, 62 } } }, 0, true, 62, 1, 100 },
        { "a repeat of the step's note keeps the longer length",
          { { { 72, 76, 60 }, { 80, 96, 60 } } }, 3, true, 60, 100, 100 },
        { "a different second note on the step is dropped",
          { { { 72, 80, 60 }, { 74, 120, 67 } } }, 3, true, 60, 33, 100 },
        { "transpose holds the note at 127", { { { 0, 24, 120 } }, 8, 0, 0, 12 }, 0, true, 127, 100, 100 },
        // A 0x90 of velocity 0 pairs with no note-off in the sequence: the shortest length too.
        { "velocity 0 freezes as 1", { { { 0, 24, 60, 0 } } }, 0, true, 60, 1, 1 },
        { "four entries from offset 2: step 0 takes entry 2",
          { { { 0, 24, 60 } }, 8, 0, 0, 0, {}, 4, 2 }, 0, true, 60, 100, 100, 30, 3 },
        { "four entries from offset 2: step 3 takes entry 1",
          { { { 72, 96, 60 } }, 8, 0, 0, 0, {}, 4, 2 }, 3, true, 60, 100, 100, 20, 2 },
        { "a Melodic B step is skipped for Melodic A", { { { 48, 72, 60 } }, 8, 0, 0, 0, stepTwoIsB }, 2, false, -1, 0, 0 },
        { "the same step builds for Melodic B", { { { 48, 72, 60 } }, 8, 1, 0, 0, stepTwoIsB }, 2, true, 60, 100, 100 },
        { "a channel filter drops other channels", { { { 0, 24, 60, 100, 2 } }, 8, 0, 3 }, 0, false, -1, 0, 0 },
        { "a channel filter keeps its channel", { { { 0, 24, 60, 100, 3 } }, 8, 0, 3 }, 0, true, 60, 100, 100 },
        { "a note at the step count is outside", { { { 192, 200, 60 } } }, 7, false, -1, 0, 0 },
        { "step count 0 builds nothing", { { { 0, 24, 60 } }, 0 }, -1, false, -1, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto steps = buildMelodic (c.in);

        if (c.step < 0)
        {
            EXPECT_TRUE (steps.empty());
            continue;
        }

        // Must be an ASSERT: the next line indexes the vector, and a short result would be read
        // out of bounds.
        ASSERT_EQ ((int) steps.size(), c.in.stepCount);
        const auto& s = steps[(size_t) c.step];
        EXPECT_EQ (s.active, c.on);
        EXPECT_EQ (s.note, c.note);
        EXPECT_EQ (s.length, c.length);
        EXPECT_EQ (s.velocity, c.velocity);
        EXPECT_EQ (s.probability, c.probability);
        EXPECT_EQ (s.ratA, c.ratA);

        if (c.on)
            EXPECT_EQ (s.origin, c.in.line + 1);
    }
}

TEST (MelodicFreezeSteps, StepLanesComeFromTheirOwnStep)
{
    MelodicInput in;
    in.notes = { { 0, 24, 60 }, { 24, 48, 61 }, { 48, 72, 62 }, { 72, 96, 63 } };
    const auto steps = buildMelodic (in);

    struct Expect { bool accent, ratchet; int micro; };
    // Four neighbouring notes make a lane read from the wrong step visible. Step 3 is past the end
    // of both the ratchet and the micro lane, hence false and 0.
    const Expect expected[] = { { false, true, 0 }, { true, false, 0 }, { false, false, 7 }, { true, false, 0 } };

    for (int s = 0; s < 4; ++s)
    {
        SCOPED_TRACE (s);
        EXPECT_EQ (steps[(size_t) s].accent, expected[s].accent);
        EXPECT_EQ (steps[(size_t) s].ratchet, expected[s].ratchet);
        EXPECT_EQ (steps[(size_t) s].micro, expected[s].micro);
        EXPECT_EQ (steps[(size_t) s].probability, 100) << "no condition table: the default condition";
    }
}

TEST (ChordFreezeSteps, GroupsNotesIntoRootIntervalsLengthAndVelocity)
{
    using Note = MidiClip::Note;
    constexpr double step = 0.25;

    struct Case
    {
        const char* what;
        std::vector<Note> notes;
        int at;
        bool on;
        int root;
        std::vector<int> intervals;
        int length = 100, velocity = 100;
    };

    // Starts round to the nearest step: 3.49 goes to 3, 3.5 to 4. The grace note at 0.49 beat is
    // 1.96 steps, so it claims step 2, and the chord at 0.5 beat is dropped because it starts at
    // another time. Intervals count from the lowest note, unison left out; of the eight above 60
    // the last, 14, finds no room. Half percents round to the even number, so 12.5 becomes 12 and
    // 37.5 becomes 38.
    const Case cases[] = {
        { "67, 60, 72 together", { { 0, step, 67 }, { 0, step, 60 }, { 0, step, 72 } }, 0, true, 60, { 7, 12 } },
        { "a doubled root adds none", { { 0, step, 60 }, { 0, step, 60 } }, 0, true, 60, {} },
        { "a semitone above gives 1", { { 0, step, 61 }, { 0, step, 60 } }, 0, true, 60, { 1 } },
        { "nine notes keep seven intervals",
          { { 0, step, 60 }, { 0, step, 62 }, { 0, step, 64 }, { 0, step, 65 }, { 0, step, 67 },
            { 0, step, 69 }, { 0, step, 71 }, { 0, step, 72 }, { 0, step, 74 } },
          0, true, 60, { 2, 4, 5, 7, 9, 11, 12 } },
        { "0.49 step late stays on step 3", { { 3.49 * step, step, 60 } }, 3, true, 60, {} },
        { "0.5 step late is step 4", { { 3.5 * step, step, 60 } }, 4, true, 60, {} },
        { "0.5 step late leaves step 3", { { 3.5 * step, step, 60 } }, 3, false, -1, {}, 0, 0 },
        { "a grace note just before the chord is the only note",
          { { 2 * step - 0.01, step, 59 }, { 2 * step, step, 64 }, { 2 * step, step, 67 } }, 2, true, 59, {} },
        { "length 0 is ignored", { { 0, 0.0, 60 } }, 0, false, -1, {}, 0, 0 },
        { "note 128 is ignored", { { 0, step, 128 } }, 0, false, -1, {}, 0, 0 },
        { "0.125 step rounds to 12", { { 0, 0.125 * step, 60 } }, 0, true, 60, {}, 12 },
        { "0.375 step rounds to 38", { { 0, 0.375 * step, 60 } }, 0, true, 60, {}, 38 },
        { "0.001 step is at least 1", { { 0, 0.001 * step, 60 } }, 0, true, 60, {}, 1 },
        { "the longest counted note gives the length", { { 0, step, 60 }, { 0, 2 * step, 64 } }, 0, true, 60, { 4 }, 200 },
        { "velocity 0 gives 1", { { 0, step, 60, 0 } }, 0, true, 60, {}, 100, 1 },
        { "velocity 200 gives 127", { { 0, step, 60, 200 } }, 0, true, 60, {}, 100, 127 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto steps = chordFreezeSteps (chordClip (c.notes), step, 8);
        ASSERT_EQ (steps.size(), 8u);
        const auto& s = steps[(size_t) c.at];
        EXPECT_EQ (s.active, c.on);
        EXPECT_EQ (s.note, c.root);
        EXPECT_EQ (intervalsOf (s), c.intervals);
        // An off step must be zeroed, whatever length and velocity its row carries.
        EXPECT_EQ (s.length, c.on ? c.length : 0);
        EXPECT_EQ (s.velocity, c.on ? c.velocity : 0);
        EXPECT_EQ (s.origin, 0);
        EXPECT_EQ (s.probability, 100);
    }
}

TEST (ChordFreezeSteps, NothingForNoStepsOrNoStepLengthAndNothingPastTheEnd)
{
    const auto clip = chordClip ({ { 0, 0.25, 60 }, { 2.0, 0.25, 62 } });
    EXPECT_TRUE (chordFreezeSteps (clip, 0.25, 0).empty());
    EXPECT_TRUE (chordFreezeSteps (clip, 0.0, 8).empty());

    const auto steps = chordFreezeSteps (clip, 0.25, 8);
    ASSERT_EQ (steps.size(), 8u);
    EXPECT_TRUE (steps[0].active);

    for (size_t s = 1; s < steps.size(); ++s)
        EXPECT_FALSE (steps[s].active) << "beat 2 is step 8, past the last";
}

TEST (MergeFrozenLine, FillsOnlyStepsStillOffSoMelodicAWinsASharedStep)
{
    RenderedMelodicLine line;
    line.lineB = { false, false, false, false, false, true, true };
    // Note 67 starts one tick into step 6 (145 / 24 is 6), so it also shows that a late start
    // stays on its step.
    line.events = freezeSequence ({ { 5 * 24, 6 * 24, 62 }, { 6 * 24 + 1, 7 * 24, 67 } });

    // Two renderings that both sound step 5: the one merged first keeps it.
    RenderedMelodicLine lineA = line;
    lineA.lineB = { false, false, false, false, false, false, false };
    lineA.events = freezeSequence ({ { 5 * 24, 6 * 24, 60 } });

    std::vector<VoiceStep> target (7);
    // The order of the two merges decides who wins: a merge writes only to steps that are still
    // off. With B first, step 5 would hold note 62 and origin 2.
    mergeFrozenLine (target, lineA, 0, {});
    mergeFrozenLine (target, line, 1, {});

    EXPECT_EQ (target[5].note, 60);
    EXPECT_EQ (target[5].origin, 1) << "Melodic A's step stays";
    EXPECT_EQ (target[6].note, 67);
    EXPECT_EQ (target[6].origin, 2) << "a step only B plays is B's";
    EXPECT_FALSE (target[0].active);
}
