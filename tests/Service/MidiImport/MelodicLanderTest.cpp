/*
 * Checks how landMelodic turns a clip's notes into a row of steps with key, octave, mute, accent,
 * slide and micro timing, and which notes it counts in MelodicStats on the way. The two helpers
 * build clips in memory, so no MIDI file is involved. Under the default grid a step is a quarter
 * of a beat, so a clip of 4 beats gives 16 steps.
 */
#include "Service/MidiImport/MelodicLander.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using namespace Service::MidiImport;

    MidiClip lineClip (std::vector<MidiClip::Note> notes, double lengthBeats = 4.0)
    {
        MidiClip clip;
        clip.lengthBeats = lengthBeats;
        clip.notes = std::move (notes);
        return clip;
    }

    // The default length 0.2 ends before the next quarter-beat step begins, so a note slides only
    // when a case makes it longer.
    MidiClip::Note note (double start, int key, double length = 0.2, int velocity = 90)
    {
        return { start, length, key, velocity, 0, 1 };
    }
}

TEST (MelodicLander, NotesFoldIntoThreeOctaves)
{
    struct Case { int note, folded; bool moved; int key, octave; };

    // Notes move by whole octaves into 36 to 71. Key is the folded note modulo 12, octave is the
    // folded note divided by 12, less 2: 127 drops five octaves to 67, which gives key 7 and
    // octave 5 - 2 = 3.
    for (auto c : { Case { 30, 42, true, 6, 1 }, Case { 84, 60, true, 0, 3 }, Case { 36, 36, false, 0, 1 },
                    Case { 71, 71, false, 11, 3 }, Case { 72, 60, true, 0, 3 }, Case { 35, 47, true, 11, 1 },
                    Case { 0, 36, true, 0, 1 }, Case { 127, 67, true, 7, 3 } })
    {
        SCOPED_TRACE (c.note);
        EXPECT_EQ (foldNote (c.note), std::make_pair (c.folded, c.moved));

        MelodicStats stats;
        const auto steps = landMelodic (lineClip ({ note (0.0, c.note) }), {}, stats);
        ASSERT_EQ (steps.size(), 16u);
        EXPECT_EQ (steps[0].key, c.key);
        EXPECT_EQ (steps[0].octave, c.octave);
        EXPECT_EQ (steps[0].mute, 0);
        EXPECT_EQ (stats.movedOctave, c.moved ? 1 : 0);
    }
}

TEST (MelodicLander, AChordKeepsItsLowestNote)
{
    MelodicStats stats;
    const auto steps = landMelodic (lineClip ({ note (0.0, 60), note (0.0, 64), note (0.0, 67) }), {}, stats);
    EXPECT_EQ (steps[0].key, 0);
    EXPECT_EQ (steps[0].octave, 3);
    // The two notes that lose the step are still part of the three in notes.
    EXPECT_EQ (stats.flattened, 2);
    EXPECT_EQ (stats.notes, 3);

    // A lower note that comes later replaces the step's note; a higher one folded lower replaces it too.
    const auto lower = landMelodic (lineClip ({ note (0.0, 64), note (0.0, 62), note (0.0, 80) }), {}, stats);
    EXPECT_EQ (lower[0].key, 2) << "62 replaced 64; 80 folds to 68, not lower";
    EXPECT_EQ (stats.movedOctave, 0) << "the folded 80 was not stored";

    const auto folded = landMelodic (lineClip ({ note (0.0, 64), note (0.0, 84) }), {}, stats);
    EXPECT_EQ (folded[0].key, 0) << "84 folds to 60, lower than 64";
    EXPECT_EQ (stats.movedOctave, 1);
}

TEST (MelodicLander, StepsRestsAccentsMicroAndSlides)
{
    MelodicGrid grid;
    grid.accentVelocity = 100;

    // A slideNext of -1 leaves the slide unchecked; 0 or 1 is expected both as the slide flag of
    // step 1 and as the slide total.
    struct Case { const char* name; std::vector<MidiClip::Note> notes; int step; int accent, micro, slideNext; bool offGrid; };

    // Micro counts 384 units to a step: 0.12 beat is 0.48 of a step, and 0.48 x 384 = 184.32 gives
    // 184. The slide flag sits on the step being slid into, and the first note must reach clearly
    // past that step's start: 0.05 beat is enough, 0.01 is not.
    for (const auto& c : { Case { "velocity 100 accents", { note (0.0, 60, 0.2, 100) }, 0, 1, 0, -1, false },
                           Case { "99 does not", { note (0.0, 60, 0.2, 99) }, 0, 0, 0, -1, false },
                           Case { "0.12 beat: micro 184, off the grid", { note (0.12, 60) }, 0, 0, 184, -1, true },
                           Case { "0.0625 beat: micro 96, on the grid", { note (0.0625, 60) }, 0, 0, 96, -1, false },
                           Case { "0.3 beat into the next step slides", { note (0.0, 60, 0.3), note (0.25, 62) }, 0, 0, 0, 1, false },
                           Case { "0.26 does not", { note (0.0, 60, 0.26), note (0.25, 62) }, 0, 0, 0, 0, false } })
    {
        SCOPED_TRACE (c.name);
        MelodicStats stats;
        const auto steps = landMelodic (lineClip (c.notes), grid, stats);
        ASSERT_EQ (steps.size(), 16u);
        EXPECT_EQ (steps[(size_t) c.step].accent, c.accent);
        EXPECT_EQ (steps[(size_t) c.step].setMicro, c.micro != 0);
        EXPECT_EQ (steps[(size_t) c.step].micro, c.micro);
        EXPECT_EQ (stats.offGrid, c.offGrid ? 1 : 0);

        if (c.slideNext >= 0)
        {
            EXPECT_EQ (steps[1].slide, c.slideNext);
            EXPECT_EQ (stats.slides, c.slideNext);
        }
    }

    // Empty steps rest and keep their key; every written step has its octave and flags.
    MelodicStats stats;
    const auto steps = landMelodic (lineClip ({ note (0.5, 60) }), grid, stats);
    EXPECT_EQ (steps[0].mute, 1);
    EXPECT_EQ (steps[0].key, -1);
    EXPECT_EQ (steps[0].octave, 2);
    EXPECT_EQ (steps[0].accent, 0);
    EXPECT_EQ (steps[0].slide, 0);
    EXPECT_EQ (steps[2].mute, 0);
}

TEST (MelodicLander, TheLineCoversWholeBarsUpToTheCap)
{
    struct Case { const char* name; std::vector<MidiClip::Note> notes; double length; int steps, pastEnd; };

    // 64 beats would need 256 steps, but the cap of 128 ends the line at beat 32. The note on beat
    // 32 is therefore the first one outside, and the note at -0.2 lands before step 0; both count
    // in pastEnd. Without a clip length, the note on beat 5 lies in the second bar, so two bars or
    // 32 steps come out.
    for (const auto& c : { Case { "the clip's three bars", { note (4.0, 60) }, 12.0, 48, 0 },
                           Case { "past the cap", { note (0.0, 60), note (32.0, 60), note (-0.2, 60) }, 64.0, 128, 2 },
                           Case { "no length: the last note's bar", { note (5.0, 60) }, 0.0, 32, 0 } })
    {
        SCOPED_TRACE (c.name);
        MelodicStats stats;
        EXPECT_EQ ((int) landMelodic (lineClip (c.notes, c.length), {}, stats).size(), c.steps);
        EXPECT_EQ (stats.steps, c.steps);
        EXPECT_EQ (stats.pastEnd, c.pastEnd);
    }
}
