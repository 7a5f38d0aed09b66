/*
 * Checks how landChords turns the notes of a MIDI clip into chords on a step grid, and what it
 * counts in ChordStats. Each test builds a clip from chordAt groups, joined where several attacks
 * are needed, and lands it with a default or adjusted ChordGrid. The chords are then compared by
 * step, root, shape and length, with offsetsOf turning a shape into a vector.
 */
#include "Service/MidiImport/ChordLander.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using namespace Service::MidiImport;

    MidiClip chordClip (std::vector<MidiClip::Note> notes, double lengthBeats = 4.0)
    {
        MidiClip clip;
        clip.lengthBeats = lengthBeats;
        clip.notes = std::move (notes);
        return clip;
    }

    std::vector<MidiClip::Note> chordAt (double start, std::vector<int> keys, double length = 1.0, int velocity = 90)
    {
        std::vector<MidiClip::Note> notes;

        for (auto k : keys)
            notes.push_back ({ start, length, k, velocity, 0, 1 });

        return notes;
    }

    // Appends the further groups in argument order through a fold over the comma operator; the
    // notes are not sorted by start.
    template <typename... More>
    std::vector<MidiClip::Note> joined (std::vector<MidiClip::Note> first, More... more)
    {
        (first.insert (first.end(), more.begin(), more.end()), ...);
        return first;
    }

    // Only the first count entries of offsets belong to the shape. They are semitones above the
    // lowest note, which is not listed itself, so a triad has two.
    std::vector<int> offsetsOf (const ChordShape& shape)
    {
        return std::vector<int> (shape.offsets, shape.offsets + shape.count);
    }
}

// The keys are given out of order to show that the lowest one, 60, is found. It gives root 60 % 12
// = 0, and key 60 counts as octave 3.
TEST (ChordLander, ATriadIsItsRootAndShape)
{
    ChordStats stats;
    const auto chords = landChords (chordClip (chordAt (0.0, { 67, 60, 64 })), {}, stats);

    ASSERT_EQ (chords.size(), 1u);
    EXPECT_EQ (chords[0].step, 0);
    EXPECT_EQ (chords[0].root, 0);
    EXPECT_EQ (chords[0].octave, 3);
    EXPECT_EQ (chords[0].inversion, 0);
    EXPECT_EQ (offsetsOf (chords[0].shape), (std::vector<int> { 4, 7 }));
    EXPECT_EQ (chords[0].length, 4) << "one beat";
    EXPECT_EQ (stats.steps, 16);
    EXPECT_EQ (stats.chords, 1);
    EXPECT_EQ (stats.notes, 3);
}

TEST (ChordLander, LateNotesJoinTheAttackOrAreMerged)
{
    struct Case { const char* name; double late; int merged, offGrid; std::vector<int> offsets; };

    // At a quarter beat per step, 0.07 beat still rounds to step 0, where a chord already stands.
    // The late attack is therefore counted as merged and its key 71 is left out of the shape.
    for (const auto& c : { Case { "0.05 beat late joins", 0.05, 0, 0, { 4, 7, 11 } },
                           Case { "0.07 beat late opens an attack of its own", 0.07, 1, 1, { 4, 7 } } })
    {
        SCOPED_TRACE (c.name);
        ChordStats stats;
        const auto chords = landChords (chordClip (joined (chordAt (0.0, { 60, 64, 67 }), chordAt (c.late, { 71 }))), {}, stats);
        ASSERT_EQ (chords.size(), 1u);
        EXPECT_EQ (stats.merged, c.merged);
        EXPECT_EQ (stats.offGrid, c.offGrid);
        EXPECT_EQ (offsetsOf (chords[0].shape), c.offsets);
    }
}

TEST (ChordLander, NineNotesKeepTheLowestAndSevenMore)
{
    ChordStats stats;
    const auto chords = landChords (chordClip (chordAt (0.0, { 48, 50, 52, 53, 55, 57, 59, 60, 62 })), {}, stats);
    ASSERT_EQ (chords.size(), 1u);
    EXPECT_EQ (chords[0].root, 0);
    EXPECT_EQ (chords[0].octave, 2);
    EXPECT_EQ (chords[0].inversion, 0);
    // The ninth key, 62, would be offset 14; it is the highest and the one dropped.
    EXPECT_EQ (offsetsOf (chords[0].shape), (std::vector<int> { 2, 4, 5, 7, 9, 11, 12 }));
    EXPECT_EQ (stats.dropped, 1);

    const auto single = landChords (chordClip (chordAt (0.0, { 62 })), {}, stats);
    ASSERT_EQ (single.size(), 1u);
    // A lone note still lands as a chord, with its own pitch class as root and an empty shape.
    EXPECT_EQ (single[0].shape.count, 0);
    EXPECT_EQ (single[0].root, 2);
    EXPECT_EQ (stats.singleNotes, 1);
}

TEST (ChordLander, LengthsAreTheGapOrTheAttackAndHeldChordsSlide)
{
    ChordGrid grid;
    grid.accentVelocity = 100;
    ChordStats stats;
    const auto chords = landChords (chordClip (joined (chordAt (0.0, { 60, 64, 67 }, 2.0, 100), chordAt (1.0, { 65, 69, 72 }, 0.5))),
                                    grid, stats);

    ASSERT_EQ (chords.size(), 2u);
    // The chord is held for 2 beats, or 8 steps, but the next one starts at step 4 and cuts it
    // there.
    EXPECT_EQ (chords[0].length, 4) << "the gap to the next chord";
    EXPECT_EQ (chords[1].step, 4);
    EXPECT_EQ (chords[1].length, 2) << "its own half beat";
    EXPECT_EQ (chords[0].slide, 0);
    // The slide is marked on the chord being reached: the first still sounds at beat 1, where this
    // one begins.
    EXPECT_EQ (chords[1].slide, 1);
    // A velocity equal to accentVelocity already counts as an accent; the second chord has 90.
    EXPECT_EQ (chords[0].accent, 1);
    EXPECT_EQ (chords[1].accent, 0);
    EXPECT_EQ (stats.slides, 1);
    EXPECT_EQ (stats.accents, 1);
}

TEST (ChordLander, AOneBarClipAtWholeNoteSteps)
{
    ChordGrid grid;
    grid.stepBeats = 4.0;
    grid.stepsPerBar = 1;
    ChordStats stats;
    const auto chords = landChords (chordClip (chordAt (0.0, { 60, 64, 67 }, 4.0)), grid, stats);

    ASSERT_EQ (chords.size(), 1u);
    EXPECT_EQ (chords[0].step, 0);
    EXPECT_EQ (chords[0].length, 1);
    EXPECT_EQ (stats.steps, 1);

    // Unset grid values fall back to quarter-beat steps in bars of 16 and 64 steps; the window is held to half a step.
    ChordGrid unset;
    unset.stepBeats = 0.0;
    unset.stepsPerBar = 0;
    unset.maxSteps = 0;
    unset.mergeWindow = 5.0;
    // Half a quarter-beat step is 0.125 beat, so the note at 0.12 still joins. Beat 20 would be
    // step 80, inside the 64-beat clip but beyond the step limit.
    const auto fallback = landChords (chordClip (joined (chordAt (0.0, { 60 }), chordAt (0.12, { 64 }), chordAt (20.0, { 60 })), 64.0),
                                      unset, stats);
    ASSERT_EQ (fallback.size(), 1u) << "the note at beat 20 is past 64 steps";
    EXPECT_EQ (offsetsOf (fallback[0].shape), (std::vector<int> { 4 })) << "0.12 beat is inside half a step";
    EXPECT_EQ (stats.pastEnd, 1);
    // The same stats held 1 step from the first call, so a result of 64 shows that this count is
    // set anew, not added to.
    EXPECT_EQ (stats.steps, 64);
}
