/*
 * Checks how a rendered melodic line turns into one entry per step for the hardware, and how
 * messages about moved notes shrink to one sentence. lineOf builds a small line by hand, a test
 * sets tie, lineB or accent flags on it, and td3NotesFromRender reads the result. Its arguments
 * after the line are the step count, the part to take (0 or 1) and a transposition in semitones.
 */
#include "Engine/Playback/MelodicLineRender.h"
#include "Service/Hardware/Td3LineNotes.h"

#include <gtest/gtest.h>

namespace
{
    namespace hw = Service::Hardware;

    struct LineNote { int note; double onStep, offStep; };

    /** Notes on channel 1 at step positions (offStep 0: no note-off), flags per step. */
    RenderedMelodicLine lineOf (std::initializer_list<LineNote> notes, int steps = 32)
    {
        RenderedMelodicLine line;

        for (const auto& n : notes)
        {
            // Event times run at 24 ticks to a step, so onStep 3.5 becomes tick 84, halfway
            // through step 3.
            line.events.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) 100).withTimeStamp (n.onStep * 24.0));

            if (n.offStep > n.onStep)
                line.events.addEvent (juce::MidiMessage::noteOff (1, n.note).withTimeStamp (n.offStep * 24.0));
        }

        // Links each note-on to its note-off, so it has to come after the last addEvent.
        line.events.updateMatchedPairs();
        line.lineB.assign ((size_t) steps, false);
        line.tie.assign ((size_t) steps, false);
        line.accent.assign ((size_t) steps, false);
        line.ratchet.assign ((size_t) steps, false);
        return line;
    }
}

TEST (Td3LineNotes, EntriesCoverAtMostSixteenStepsAndTheFirstNoteOfAStep)
{
    // Note 45 loses step 3 to the earlier 40, and 50 at step 20 lies past the sixteen entries.
    // Lengths round to whole steps: 2.5 gives 3 and 1.4 gives 1, while 55 has no note-off and gets
    // 1. The transposition of 2 turns 40 into 42.
    auto line = lineOf ({ { 40, 3, 4 }, { 45, 3.5, 4 }, { 50, 20, 21 }, { 52, 0, 2.5 }, { 53, 6, 7.4 }, { 55, 9, 0 } });
    line.accent[3] = true;

    const auto notes = hw::td3NotesFromRender (line, 32, 0, 2);
    ASSERT_EQ (notes.size(), 16u);

    struct Case { int step; bool on; int note, length; };

    for (auto c : { Case { 3, true, 42, 1 }, Case { 0, true, 54, 3 }, Case { 6, true, 55, 1 }, Case { 9, true, 57, 1 },
                    Case { 4, false, 0, 1 } })
    {
        SCOPED_TRACE (c.step);
        EXPECT_EQ (notes[(size_t) c.step].on, c.on);
        EXPECT_EQ (notes[(size_t) c.step].note, c.note);
        EXPECT_EQ (notes[(size_t) c.step].length, c.length);
    }

    EXPECT_TRUE (notes[3].accent);
    // A step count of 0 still yields one entry, read from step 0.
    EXPECT_EQ (hw::td3NotesFromRender (line, 0, 0, 0).size(), 1u);
    EXPECT_EQ (hw::td3NotesFromRender (line, 0, 0, 0)[0].note, 52);
}

TEST (Td3LineNotes, TiesStretchOverEmptyStepsOfTheSamePartAndMoveTheSlide)
{
    // Notes of 2.4 steps: tied over empty steps of their part they hold 3.
    auto line = lineOf ({ { 40, 4, 6.4 }, { 41, 10, 12.4 } });

    // Alone, 2.4 steps would round to 2. The ties on steps 4 to 6 stretch the first note to 3.
    for (auto s : { 4, 5, 6, 10, 11 })
        line.tie[(size_t) s] = true;

    line.lineB[11] = true;   // the step after the second note belongs to Melodic B

    const auto notes = hw::td3NotesFromRender (line, 16, 0, 0);
    EXPECT_EQ (notes[4].length, 3);
    EXPECT_FALSE (notes[4].slide);
    EXPECT_FALSE (notes[6].on);
    EXPECT_TRUE (notes[6].slide) << "the note slides from the last step it covers";

    EXPECT_EQ (notes[10].length, 2) << "its own rounded length, not stretched into the other part";

    const auto partB = hw::td3NotesFromRender (line, 16, 1, 0);
    EXPECT_FALSE (partB[4].on) << "Melodic B takes only its own steps";
}

TEST (Td3LineNotes, MoveLinesAreSummedUpUnderTheDeviceName)
{
    // The second line moves by two octaves but still counts as one step, and the unrelated line is
    // skipped.
    const juce::StringArray lines { "Step 1: C1 moved to C2 to fit the Behringer TD-3's range", "something else",
                                    "Step 4: D6 moved to D4 to fit the Behringer TD-3's range",
                                    "Step 9: E0 moved to E1 to fit the Behringer TD-3's range" };
    EXPECT_EQ (hw::summarizeTd3Moves (lines), "3 steps moved by an octave to fit the Behringer TD-3's range");
    EXPECT_EQ (hw::summarizeTd3Moves ({ lines[0] }), "1 step moved by an octave to fit the Behringer TD-3's range");
    EXPECT_EQ (hw::summarizeTd3Moves ({ "something else" }), "");
}
