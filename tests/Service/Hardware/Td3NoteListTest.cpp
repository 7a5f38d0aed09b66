/*
 * Covers the path from a list of per-step notes to a device pattern and back to note events.
 * td3PatternFromNotes folds notes into the playable range, reports the moves and writes the
 * pattern; td3NoteEvents walks a pattern and returns the notes that sound. In a pattern, pitch,
 * accent and slide sit in slots counted per note, while tie and rest belong to the steps, so the
 * two indexes drift apart once a note is held or a rest comes in. mergeTd3Notes joins two lists
 * before such a conversion.
 */
#include "Service/Hardware/Td3NoteList.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
    using namespace Service::Td3;

    Td3Note noteOn (int note, int length, bool accent = false, bool slide = false)
    {
        Td3Note entry;
        entry.on = true;
        entry.note = note;
        entry.length = length;
        entry.accent = accent;
        entry.slide = slide;
        return entry;
    }

    // An entry that starts no note but asks for a slide, as on the last step of a held note.
    Td3Note slideOnly()
    {
        Td3Note entry;
        entry.slide = true;
        return entry;
    }
}

TEST (Td3NoteList, OneLongNoteIsHeldByClearedTiesAndFollowedByRests)
{
    std::vector<Td3Note> notes (16);
    notes[0] = noteOn (12, 3);

    std::vector<Td3Move> moves;
    // A success must leave the error text alone, so a preset word shows whether it was written to.
    std::string error = "untouched";
    const auto pattern = td3PatternFromNotes (notes, 1, 2, &moves, &error);
    ASSERT_TRUE (pattern.has_value());
    EXPECT_EQ (error, "untouched");

    ASSERT_EQ (moves.size(), 1u);
    EXPECT_EQ (moves[0].step, 0);
    EXPECT_EQ (moves[0].from, 12);
    EXPECT_EQ (moves[0].to, 24);

    EXPECT_EQ (pattern->group, 1);
    EXPECT_EQ (pattern->pattern, 2);
    EXPECT_EQ (pattern->stepCount, 16);
    EXPECT_FALSE (pattern->triplet);

    for (int k = 0; k < 16; ++k)
    {
        SCOPED_TRACE (k);
        const auto& step = pattern->steps[(size_t) k];
        // Stored pitch is the note minus 12: the 12 was folded up to 24, which is kept as 12.
        EXPECT_EQ (step.pitch, 12);                 // slot 0 holds the note, the rest repeat it
        // A set tie starts a note and a cleared one holds the note before it. Step 0 starts, steps
        // 1 and 2 hold for the length of 3, and the steps from 3 on are rests with the tie set.
        EXPECT_EQ (step.tie, k == 0 || k >= 3);
        EXPECT_EQ (step.rest, k >= 3);
        EXPECT_FALSE (step.accent || step.slide);
    }
}

TEST (Td3NoteList, NotesFoldIntoTheDevicesRangeByOctaves)
{
    struct Case { int note, folded; };

    // The range is 24 to 60, both ends included. A note above it comes down to the highest octave
    // that fits (127 - 72 = 55), one below it goes up to the lowest (-1 + 36 = 35). The two int
    // limits check that the folding does not overflow on the way.
    for (auto c : { Case { 72, 60 }, Case { 61, 49 }, Case { 23, 35 }, Case { 12, 24 }, Case { 24, 24 },
                    Case { 60, 60 }, Case { 0, 24 }, Case { -1, 35 }, Case { 127, 55 },
                    Case { INT_MAX, 55 }, Case { INT_MIN, 28 } })
    {
        SCOPED_TRACE (c.note);
        EXPECT_EQ (foldTd3Note (c.note), c.folded);
    }

    for (int note = -300; note <= 300; ++note)
    {
        // Folding may change the octave but not the pitch class. The added 12 is needed because %
        // keeps the sign of a negative difference.
        const auto folded = foldTd3Note (note);
        EXPECT_TRUE (folded >= 24 && folded <= 60 && ((folded - note) % 12 + 12) % 12 == 0) << note;
    }
}

TEST (Td3NoteList, ContinuationsCarryTheirSlideOntoTheHeldNote)
{
    // A two-step accented note whose second step slides, a rest, then a one-step note; 4 steps.
    const std::vector<Td3Note> notes { noteOn (36, 2, true), slideOnly(), Td3Note {}, noteOn (40, 1) };
    std::vector<Td3Move> moves;
    const auto pattern = td3PatternFromNotes (notes, 0, 0, &moves, nullptr);
    ASSERT_TRUE (pattern.has_value());
    EXPECT_TRUE (moves.empty());
    EXPECT_EQ (pattern->stepCount, 4);

    EXPECT_EQ (pattern->steps[0].pitch, 24);
    EXPECT_TRUE (pattern->steps[0].accent);
    // The slide was given on step 1, but that step has no slot of its own, so it lands in slot 0
    // with the note being held.
    EXPECT_TRUE (pattern->steps[0].slide);
    // Slot 1 belongs to the second note, which starts on step 3: 40 - 12 = 28.
    EXPECT_EQ (pattern->steps[1].pitch, 28);
    EXPECT_FALSE (pattern->steps[1].accent || pattern->steps[1].slide);

    // Slots without a note repeat the last pitch.
    for (int k = 2; k < 16; ++k)
        EXPECT_EQ (pattern->steps[(size_t) k].pitch, 28) << k;

    const bool ties[] = { true, false, true, true };
    const bool rests[] = { false, false, true, false };

    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ (pattern->steps[(size_t) k].tie, k < 4 ? ties[k] : true) << k;
        EXPECT_EQ (pattern->steps[(size_t) k].rest, k < 4 ? rests[k] : true) << k;
    }

    // And the device plays them back as written.
    const auto events = td3NoteEvents (*pattern);
    ASSERT_EQ (events.size(), 2u);
    // An event lists start step, note, length, accent and slide, with the 12 added back to the
    // pitch.
    EXPECT_TRUE (events[0] == (Td3NoteEvent { 0, 36, 2, true, true }));
    EXPECT_TRUE (events[1] == (Td3NoteEvent { 3, 40, 1, false, false }));
}

TEST (Td3NoteList, AHeldNoteEndsAtTheListsEnd)
{
    // A note of 5 steps in a 3-step list covers the 3 steps only.
    const auto pattern = td3PatternFromNotes ({ noteOn (48, 5), Td3Note {}, Td3Note {} }, 0, 0, nullptr, nullptr);
    ASSERT_TRUE (pattern.has_value());
    // Steps 1 and 2 hold the note; step 3 is already past the list and turns into a rest.
    EXPECT_FALSE (pattern->steps[1].tie || pattern->steps[2].tie);
    EXPECT_FALSE (pattern->steps[1].rest || pattern->steps[2].rest);
    EXPECT_TRUE (pattern->steps[3].rest && pattern->steps[3].tie);

    const auto events = td3NoteEvents (*pattern);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].length, 3);
}

TEST (Td3NoteList, ListsOfTheWrongSizeOrSlotAreRefused)
{
    struct Case { size_t entries; int group, pattern; const char* error; };

    // The size is checked before the slot: the case with 20 entries and group 9 gets the message
    // about steps.
    for (auto c : { Case { 17, 0, 0, "td3: a pattern holds 1-16 steps, not 17" },
                    Case { 0, 0, 0, "td3: a pattern holds 1-16 steps, not 0" },
                    Case { 20, 9, 0, "td3: a pattern holds 1-16 steps, not 20" },
                    Case { 16, 4, 0, "td3: slot 4/0 out of range" },
                    Case { 1, 0, 16, "td3: slot 0/16 out of range" },
                    Case { 1, -1, 0, "td3: slot -1/0 out of range" } })
    {
        SCOPED_TRACE (c.error);
        std::vector<Td3Move> moves;
        std::string error;
        // Note 12 would have to be folded, so an empty move list shows that a refused call reports
        // no moves.
        const std::vector<Td3Note> notes (c.entries, noteOn (12, 1));
        EXPECT_FALSE (td3PatternFromNotes (notes, c.group, c.pattern, &moves, &error).has_value());
        EXPECT_EQ (error, c.error);
        EXPECT_TRUE (moves.empty());
        // Both output pointers may be null on the refusing path too.
        EXPECT_FALSE (td3PatternFromNotes (notes, c.group, c.pattern, nullptr, nullptr).has_value());
    }
}

TEST (Td3NoteList, MergingKeepsTheFirstListsNotes)
{
    const std::vector<Td3Note> first { noteOn (40, 1), Td3Note {} };
    // The 50 falls away because the first list has a note on step 0. The 51 fills a step the first
    // list leaves empty, and the entries from step 2 on lie past its end, so the result is as long
    // as the longer list.
    const std::vector<Td3Note> second { noteOn (50, 2), noteOn (51, 1), Td3Note {}, slideOnly(), noteOn (53, 1) };
    std::vector<Td3Note> slidingFirst { Td3Note {}, Td3Note {}, slideOnly() };

    const auto merged = mergeTd3Notes (first, second);
    ASSERT_EQ (merged.size(), 5u);
    EXPECT_EQ (merged[0].note, 40);
    EXPECT_EQ (merged[1].note, 51);
    EXPECT_FALSE (merged[2].on || merged[2].slide);
    EXPECT_TRUE (! merged[3].on && merged[3].slide);
    EXPECT_EQ (merged[4].note, 53);

    // A slide without a note survives from the first list as well.
    const auto fromFirst = mergeTd3Notes (slidingFirst, {});
    ASSERT_EQ (fromFirst.size(), 3u);
    EXPECT_TRUE (fromFirst[2].slide);
    EXPECT_TRUE (mergeTd3Notes ({}, {}).empty());
}

TEST (Td3NoteList, NoteEventsStartAfterRestsAndSetTies)
{
    Pattern pattern;
    pattern.stepCount = 6;
    pattern.steps[0].rest = true;
    pattern.steps[0].pitch = 36;                         // the first note slot
    pattern.steps[0].accent = true;
    // Slot 1 feeds the second note, which starts on step 3, and has nothing to do with step 1: 40
    // + 12 = 52.
    pattern.steps[1].pitch = 40;
    pattern.steps[1].tie = false;                        // after a rest: starts the first note
    pattern.steps[2].tie = false;                        // continues it
    pattern.steps[3].tie = true;                         // starts the second
    pattern.steps[4].rest = true;
    pattern.steps[5].tie = false;                        // after a rest again
    pattern.steps[6].tie = true;                         // beyond the step count

    const auto events = td3NoteEvents (pattern);
    ASSERT_EQ (events.size(), 3u);
    EXPECT_TRUE (events[0] == (Td3NoteEvent { 1, 48, 2, true, false }));
    EXPECT_TRUE (events[1] == (Td3NoteEvent { 3, 52, 1, false, false }));
    // The third note reads slot 2, which was left at its default pitch and comes out as 36.
    EXPECT_TRUE (events[2] == (Td3NoteEvent { 5, 36, 1, false, false }));
}

TEST (Td3NoteList, AStepCountOutOfRangeWalksSixteenSteps)
{
    for (int count : { 0, 17, -3 })
    {
        Pattern pattern;
        pattern.stepCount = count;

        // With each tie set, each step starts a note of its own, so the number of events equals
        // the number of steps walked.
        for (auto& step : pattern.steps)
            step.tie = true;

        EXPECT_EQ (td3NoteEvents (pattern).size(), 16u) << count;
    }

    Pattern oneStep;
    oneStep.stepCount = 1;
    EXPECT_EQ (td3NoteEvents (oneStep).size(), 1u);
}
