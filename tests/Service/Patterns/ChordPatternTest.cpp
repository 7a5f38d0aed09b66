/*
 * Checks the chord pattern functions on small trees written as strings of letters, one per step.
 * makePattern turns such a string into a tree, the function under test edits it, and describe
 * turns it back, so the expected result can be read as text. The tests go from reading events and
 * repairing holds, over clearing, clamping and growing, to chords set by scale degree, whole
 * progressions and voice leading, and end with interval text, stored properties and deviation
 * lanes. A hold has meaning only through the steps before it, wrapping round the start, which is
 * why many cases turn on what precedes a step.
 */
#include "Service/Patterns/ChordPattern.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace ids = selkor::ids;

namespace
{
    // Degrees are indices into these notes, so 0 to 6 are valid: degree 3 is F (5) and degree 6 is
    // B (11).
    const selkor::ScaleNotes cMajor { 7, { 0, 2, 4, 5, 7, 9, 11 } };

    /** A pattern from one letter per step: S a C major onset, H a hold, R a rest, M a muted hold. */
    juce::ValueTree makePattern (const std::string& codes)
    {
        juce::ValueTree pattern (ids::pattern);

        for (auto code : codes)
        {
            juce::ValueTree step (ids::step);

            // Key and octave are left unset and read as 0 and 2, so an S sounds from note 48.
            if (code == 'S')
                step.setProperty (ids::intervals, "4,7", nullptr);
            if (code == 'H' || code == 'M')
                step.setProperty (ids::hold, 1, nullptr);
            if (code == 'R' || code == 'M')
                step.setProperty (ids::mute, 1, nullptr);

            pattern.appendChild (step, nullptr);
        }

        // The step count is stored beside the children, and the two must agree.
        pattern.setProperty (ids::steps, (int) codes.size(), nullptr);
        return pattern;
    }

    std::string describe (const juce::ValueTree& pattern)
    {
        // The inverse of makePattern. It asks the pattern's own predicates instead of reading the
        // properties, so it shows how the code under test sees each step.
        std::string codes;

        for (int i = 0; i < pattern.getNumChildren(); ++i)
        {
            const auto hold = isChordHoldStep (pattern, i);
            const auto rest = isChordRestStep (pattern, i);
            codes += hold ? (rest ? 'M' : 'H') : (rest ? 'R' : 'S');
        }

        return codes;
    }

    std::vector<int> offsetsOf (const ChordShape& shape)
    {
        // Two pointers cannot be read as a list of ints, so the braces pick the range constructor
        // and copy the first count offsets.
        return { shape.offsets, shape.offsets + shape.count };
    }
}

// Found by argument-dependent lookup when a comparison fails; ChordEvent is a global record.
static std::ostream& operator<< (std::ostream& out, const ChordEvent& e)
{
    return out << "{" << e.onset << ", " << e.start << ", " << e.length << "}";
}

//==============================================================================
TEST (ChordPattern, LeadingHoldsBelongToTheChordAtTheEnd)
{
    // The chord starts at step 7 and its holds go on at step 0. The event at step 1 has no onset
    // before it in the pattern, so it reports -1 with start 0 and length 3. The event at step 7
    // counts just its own step.
    auto pattern = makePattern ("HHHRRRRS");

    EXPECT_EQ (chordEventAt (pattern, 1), (ChordEvent { -1, 0, 3 }));
    EXPECT_EQ (chordEventAt (pattern, 7), (ChordEvent { 7, 7, 1 }));

    // Going backwards from step 0 wraps to the S at step 7, so repair has to leave these holds
    // alone.
    repairChordHolds (pattern, nullptr);
    EXPECT_EQ (describe (pattern), "HHHRRRRS");
}

TEST (ChordPattern, ChordEventAtFindsOnsetAndLength)
{
    // The second pattern has a rest where the onset would be. Its holds give an empty event,
    // unlike the leading holds of a pattern that starts with H.
    const auto pattern = makePattern ("SHHRSH");
    const auto unrepaired = makePattern ("RHH");

    struct Case { const juce::ValueTree& pattern; int index; ChordEvent event; };

    for (auto c : { Case { pattern, 0, { 0, 0, 3 } },
                    Case { pattern, 2, { 0, 0, 3 } },
                    Case { pattern, 3, { -1, 0, 0 } },
                    Case { pattern, 5, { 4, 4, 2 } },
                    Case { pattern, -1, { -1, 0, 0 } },
                    Case { pattern, 6, { -1, 0, 0 } },
                    Case { unrepaired, 2, { -1, 0, 0 } } })  // a muted onset sounds nothing
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (chordEventAt (c.pattern, c.index), c.event);
    }
}

TEST (ChordPattern, RepairTurnsHoldsWithoutASoundingChordIntoRests)
{
    struct Case { const char* before; const char* after; };

    // In "HSHRH" the last hold follows a rest and becomes a rest itself. The first hold is reached
    // from it across the end, so it goes too. "HHHH" has no onset anywhere, so the search
    // backwards must also end after a full round.
    for (auto c : { Case { "HHHRRRRR", "RRRRRRRR" },
                    Case { "HHHH", "RRRR" },
                    Case { "SHHRHH", "SHHRRR" },
                    Case { "SMHS", "SRRS" },     // a muted hold ends the chord
                    Case { "HSHRH", "RSHRR" },   // the chain of holds wraps round the end
                    Case { "", "" } })
    {
        SCOPED_TRACE (c.before);
        auto pattern = makePattern (c.before);
        repairChordHolds (pattern, nullptr);
        EXPECT_EQ (describe (pattern), c.after);
    }
}

TEST (ChordPattern, ClearChordStepsEndsTheOlderChordAfterTheRange)
{
    // The older chord starts at step 2 and holds to step 9, so the cleared range 4 to 7 lies in
    // its middle.
    auto pattern = makePattern ("RRSHHHHHHHRRRRRR");

    ChordStep chord;
    chord.key = 5;
    chord.octave = 3;
    chord.inversion = 1;
    chord.intervals = parseIntervals ("3,7");

    // Step 4 becomes the new onset and 5 to 7 its holds. The older holds at 8 and 9 become rests,
    // because otherwise they would prolong the new chord. Step 3 stays with the older one.
    clearChordSteps (pattern, 4, 4, chord, nullptr);

    EXPECT_EQ (describe (pattern), "RRSHSHHHRRRRRRRR");
    EXPECT_EQ (chordEventAt (pattern, 6), (ChordEvent { 4, 4, 4 }));

    const auto onset = readChordStep (pattern.getChild (4));
    EXPECT_EQ (onset.key, 5);
    EXPECT_EQ (onset.octave, 3);
    EXPECT_EQ (onset.inversion, 1);
    EXPECT_EQ (offsetsOf (onset.intervals), (std::vector<int> { 3, 7 }));
}

TEST (ChordPattern, RangesAreClampedToThePattern)
{
    struct Case { int count, start, length; bool valid; int clampedStart, clampedLength; };

    // A range is cut at both ends, not moved: -2 + 4 ends at step 2, so two steps from 0 remain.
    // With a length of INT_MAX, start + length does not fit an int, yet the range from 1 must
    // still come out as 7 steps.
    for (auto c : { Case { 8, -2, 4, true, 0, 2 },
                    Case { 8, 6, 5, true, 6, 2 },
                    Case { 8, 8, 1, false, 8, 0 },
                    Case { 8, 2, 0, false, 2, 0 },
                    Case { 0, 0, 1, false, 0, 0 },
                    Case { 8, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), false, 0, -1 },
                    Case { 8, 1, std::numeric_limits<int>::max(), true, 1, 7 } })
    {
        SCOPED_TRACE (testing::Message() << c.start << " + " << c.length);
        auto start = c.start;
        auto length = c.length;
        EXPECT_EQ (clampStepRange (c.count, start, length), c.valid);

        // For a refused range the values left in start and length are no promise, so they are not
        // compared.
        if (c.valid)
        {
            EXPECT_EQ (start, c.clampedStart);
            EXPECT_EQ (length, c.clampedLength);
        }
    }

    auto pattern = makePattern ("SHHH");
    // -2 with length 3 leaves step 0 alone. It becomes an onset, and the three holds after it,
    // which belonged to the older chord, turn into rests.
    clearChordSteps (pattern, -2, 3, {}, nullptr);
    EXPECT_EQ (describe (pattern), "SRRR");

    // Cut to step 3, which is already a rest, so the pattern looks the same.
    resetChordSteps (pattern, 3, 10, nullptr);
    EXPECT_EQ (describe (pattern), "SRRR");
}

TEST (ChordPattern, GrowChordStepsAppendsRests)
{
    auto pattern = makePattern ("SH");

    // The result says whether steps were added. The new ones are rests, so the chord before them
    // does not get longer.
    EXPECT_TRUE (growChordSteps (pattern, 5, nullptr));
    EXPECT_EQ (describe (pattern), "SHRRR");
    EXPECT_EQ ((int) pattern[ids::steps], 5);

    // An equal or smaller count changes nothing: this function never shortens a pattern.
    EXPECT_FALSE (growChordSteps (pattern, 5, nullptr));
    EXPECT_FALSE (growChordSteps (pattern, 3, nullptr));
    EXPECT_EQ (pattern.getNumChildren(), 5);

    juce::ValueTree invalid;
    EXPECT_FALSE (growChordSteps (invalid, 4, nullptr));

    // Steps are numbered 0..127; a count from a file cannot make more.
    EXPECT_TRUE (growChordSteps (pattern, 100000, nullptr));
    EXPECT_EQ (pattern.getNumChildren(), 128);
    EXPECT_EQ ((int) pattern[ids::steps], 128);
}

TEST (ChordPattern, PatternAndStepAccessors)
{
    juce::ValueTree state (selkor::stateType);

    // Asking does not create the nodes, so a plain read leaves the state as it was.
    EXPECT_FALSE (getChordPattern (state).isValid());
    EXPECT_EQ (countChordSteps (state), 0);

    auto pattern = getOrCreateChordPattern (state, nullptr);
    ASSERT_TRUE (pattern.isValid());
    EXPECT_EQ (pattern, state.getChildWithName (ids::chord).getChildWithName (ids::pattern));
    // Two ValueTree objects are equal when they refer to the same node, so this shows that the
    // second call found the first pattern and did not build another.
    EXPECT_EQ (getOrCreateChordPattern (state, nullptr), pattern);

    growChordSteps (pattern, 3, nullptr);
    EXPECT_EQ (countChordSteps (state), 3);
    EXPECT_EQ (getChordStep (state, 2), pattern.getChild (2));
    EXPECT_FALSE (getChordStep (state, 3).isValid());
}

//==============================================================================
TEST (ChordPattern, SetChordStepFromDegreeRefusesWhatCannotSound)
{
    auto pattern = makePattern ("SHR");
    // Some of the refused calls name a valid step, so the copy shows that the checks come before
    // the first write.
    const auto before = pattern.createCopy();
    const selkor::ScaleNotes empty;

    struct Case { int index, degree; const selkor::ScaleNotes& scale; };

    // The pattern has three steps, so index 3 is the first one past the end, and the scale has
    // seven notes, so degree 7 is too.
    for (auto c : { Case { 1, 0, cMajor },    // hold
                    Case { 2, 0, cMajor },    // rest
                    Case { 0, 7, cMajor },    // past the scale
                    Case { 0, -1, cMajor },
                    Case { 0, 0, empty },
                    Case { 3, 0, cMajor },
                    Case { -1, 0, cMajor } })
    {
        SCOPED_TRACE (testing::Message() << "step " << c.index << ", degree " << c.degree);
        EXPECT_FALSE (setChordStepFromDegree (pattern, c.index, c.scale, 0, c.degree, 0, nullptr));
    }

    EXPECT_TRUE (pattern.isEquivalentTo (before));
}

TEST (ChordPattern, SetChordStepFromDegreeLeadsFromThePreviousChord)
{
    // Step 0: C major on note 48 (48, 52, 55). F after it moves least as 48, 53, 57.
    auto pattern = makePattern ("SRRRSRRR");
    // Set beforehand to show that writing a chord by degree replaces its notes but keeps the
    // accent.
    pattern.getChild (4).setProperty (ids::accent, 1, nullptr);

    ASSERT_TRUE (setChordStepFromDegree (pattern, 4, cMajor, 0, 3, 0, nullptr));

    const auto f = readChordStep (pattern.getChild (4));
    // Key 5 in octave 1 is note 24 + 12 + 5 = 41, giving 41, 45, 48. Inversion 2 lifts the two
    // lowest by an octave, which makes 48, 53, 57: moves of 0, 1 and 2 from the chord before.
    EXPECT_EQ (f.key, 5);
    EXPECT_EQ (f.octave, 1);
    EXPECT_EQ (f.inversion, 2);
    EXPECT_EQ (offsetsOf (f.intervals), (std::vector<int> { 4, 7 }));
    EXPECT_EQ (f.accent, 1);
    EXPECT_EQ (describe (pattern), "SRRRSRRR");

    // The onset at step 0 is led from step 4, found by wrapping backwards.
    ASSERT_TRUE (setChordStepFromDegree (pattern, 0, cMajor, 0, 0, 0, nullptr));
    const auto c = readChordStep (pattern.getChild (0));
    // From 48, 53, 57 the nearest C major is 48, 52, 55, so the chord returns to root position in
    // octave 2.
    EXPECT_EQ (c.key, 0);
    EXPECT_EQ (c.octave, 2);
    EXPECT_EQ (c.inversion, 0);
}

TEST (ChordPattern, SetChordStepFromDegreePicksTheShape)
{
    struct Case { int degree, shapeKind; std::vector<int> offsets; };

    // Kind 0 stacks three notes of the scale and kind 1 four. On degree 6 these are 11, 14, 17 and
    // 21, which gives the offsets 3, 6 and 10 from the root.
    for (const auto& c : { Case { 0, 0, { 4, 7 } },
                           Case { 1, 0, { 3, 7 } },
                           Case { 6, 0, { 3, 6 } },
                           Case { 0, 1, { 4, 7, 11 } },
                           Case { 4, 1, { 4, 7, 10 } },
                           Case { 6, 1, { 3, 6, 10 } },
                           Case { 4, 2, { 3, 7 } } })  // the step's own intervals
    {
        SCOPED_TRACE (testing::Message() << "degree " << c.degree << ", kind " << c.shapeKind);
        auto pattern = makePattern ("S");
        // Kind 2 must keep these offsets, while kinds 0 and 1 must replace them, also where the
        // scale gives a major third.
        pattern.getChild (0).setProperty (ids::intervals, "3,7", nullptr);

        ASSERT_TRUE (setChordStepFromDegree (pattern, 0, cMajor, 0, c.degree, c.shapeKind, nullptr));
        EXPECT_EQ (offsetsOf (getChordIntervals (pattern.getChild (0))), c.offsets);
    }
}

TEST (ChordPattern, SetChordStepFromDegreeFoldsTheRootIntoMidiRange)
{
    struct Case { int octave, degree, key, storedKey, storedOctave; };

    // The root is 24 + 12 * octave + note. It is folded by octaves into 0 to 127, so the highest C
    // is 120, stored as octave 8, and the highest B is 119, octave 7. A key of 14 is reduced to 2
    // without raising the octave.
    for (auto c : { Case { 8, 6, 0, 11, 7 },      // 11 + 120 = 131 folds to 119
                    Case { -5, 1, 0, 2, -2 },     // 2 - 36 folds to 2
                    Case { 3, 0, 14, 2, 3 },
                    Case { 1000000, 0, 0, 0, 8 } })
    {
        SCOPED_TRACE (testing::Message() << "octave " << c.octave << ", degree " << c.degree);
        auto pattern = makePattern ("S");
        pattern.getChild (0).setProperty (ids::octave, c.octave, nullptr);

        ASSERT_TRUE (setChordStepFromDegree (pattern, 0, cMajor, c.key, c.degree, 0, nullptr));
        EXPECT_EQ ((int) pattern.getChild (0)[ids::key], c.storedKey);
        EXPECT_EQ ((int) pattern.getChild (0)[ids::octave], c.storedOctave);
    }
}

TEST (ChordPattern, ProgressionsSplitThePatternIntoBlocks)
{
    // The codes show the blocks: an onset and its holds per chord, rests where a degree is
    // outside the scale.
    struct Case { std::vector<int> degrees; int steps, written; const char* codes; };

    // When the steps do not divide evenly, the spare ones go to the first blocks: 16 over 3 gives
    // 6, 5, 5. Patterns of 10 and 3 steps grow to 16 before they are split, while 24 steps stay
    // 24.
    for (const auto& c : { Case { { 0, 3, 4, 0 }, 16, 4, "SHHHSHHHSHHHSHHH" },
                           Case { { 0, 3, 4 }, 16, 3, "SHHHHHSHHHHSHHHH" },
                           Case { { 0, 4 }, 10, 2, "SHHHHHHHSHHHHHHH" },     // grown to 16 first
                           Case { { 0, 9, 4 }, 16, 2, "SHHHHHRRRRRSHHHH" },
                           Case { { 1, 2 }, 24, 2, "SHHHHHHHHHHHSHHHHHHHHHHH" },
                           Case { { 0, 1, 2, 3, 4 }, 3, 5, "SHHHSHHSHHSHHSHH" } })  // 16 steps: 4, 3, 3, 3, 3
    {
        SCOPED_TRACE (c.codes);
        // Starting from onsets on all steps shows that the old chords inside each block are
        // overwritten by holds or rests.
        auto pattern = makePattern (std::string ((size_t) c.steps, 'S'));

        EXPECT_EQ (writeChordProgression (pattern, c.degrees.data(), (int) c.degrees.size(), cMajor, 0, nullptr), c.written);
        EXPECT_EQ (describe (pattern), c.codes);
        EXPECT_EQ ((int) pattern[ids::steps], pattern.getNumChildren());
    }

    auto pattern = makePattern ("RRRRRRRRRRRRRRRR");
    const int degrees[] { 0, 3, 4 };
    writeChordProgression (pattern, degrees, 3, cMajor, 0, nullptr);

    // The onsets lie at 0, 6 and 11, and any step of a block leads back to its onset.
    EXPECT_EQ (chordEventAt (pattern, 3), (ChordEvent { 0, 0, 6 }));
    EXPECT_EQ (chordEventAt (pattern, 6), (ChordEvent { 6, 6, 5 }));
    EXPECT_EQ (chordEventAt (pattern, 15), (ChordEvent { 11, 11, 5 }));
}

TEST (ChordPattern, ProgressionChordsAreVoiceLed)
{
    const int degrees[] { 0, 3, 4, 0 };
    auto pattern = makePattern ("RRRRRRRRRRRRRRRR");

    ASSERT_EQ (writeChordProgression (pattern, degrees, 4, cMajor, 0, nullptr), 4);

    struct Expected { int step, key, octave, inversion; };

    // Each block covers 16 / 4 = 4 steps, so the F stands at step 4. It gets the same inversion
    // and octave as when a single step is set after a C chord, so a progression leads its chords
    // from one to the next.
    for (auto e : { Expected { 0, 0, 2, 0 }, Expected { 4, 5, 1, 2 } })
    {
        SCOPED_TRACE (e.step);
        const auto chord = readChordStep (pattern.getChild (e.step));
        EXPECT_EQ (chord.key, e.key);
        EXPECT_EQ (chord.octave, e.octave);
        EXPECT_EQ (chord.inversion, e.inversion);
        EXPECT_EQ (offsetsOf (chord.intervals), (std::vector<int> { 4, 7 }));
    }
}

TEST (ChordPattern, ProgressionRefusesMissingInput)
{
    const int degrees[] { 0 };
    auto pattern = makePattern ("SHHH");
    const auto before = pattern.createCopy();
    juce::ValueTree invalid;

    // Null degrees, a count of 0, an empty scale and an invalid tree each give 0, and the pattern
    // keeps even its old chord.
    EXPECT_EQ (writeChordProgression (pattern, nullptr, 1, cMajor, 0, nullptr), 0);
    EXPECT_EQ (writeChordProgression (pattern, degrees, 0, cMajor, 0, nullptr), 0);
    EXPECT_EQ (writeChordProgression (pattern, degrees, 1, {}, 0, nullptr), 0);
    EXPECT_EQ (writeChordProgression (invalid, degrees, 1, cMajor, 0, nullptr), 0);
    EXPECT_TRUE (pattern.isEquivalentTo (before));
}

TEST (ChordPattern, ProgressionIsOneUndoableEdit)
{
    const int degrees[] { 5, 3, 0, 4 };
    juce::ValueTree state (selkor::stateType);
    juce::UndoManager undoManager;

    auto pattern = getOrCreateChordPattern (state, nullptr);
    // Ten steps are fewer than a progression needs, so the edit below also adds steps, and undo
    // has to remove them again.
    growChordSteps (pattern, 10, nullptr);
    const auto before = state.createCopy();

    // The steps above were added without undo, so this transaction holds the progression alone and
    // one undo must restore the copy.
    undoManager.beginNewTransaction();
    writeChordProgression (pattern, degrees, 4, cMajor, 9, &undoManager);
    ASSERT_FALSE (state.isEquivalentTo (before));

    undoManager.undo();
    EXPECT_TRUE (state.isEquivalentTo (before));
}

TEST (ChordPattern, VoiceLeadingPicksTheNearestVoicing)
{
    struct Case { std::vector<int> previous; int rootNote; std::vector<int> offsets; int centre, inversion, shift; };

    // In the first case shift -1 puts the root at 53, giving 53, 57, 60. Inversion 2 raises the
    // lower two to 65 and 69, and against 60, 64, 67 the moves are 0 + 1 + 2. In the third, 48 and
    // 60 are both six away from 54, so the shift nearest the centre wins.
    for (const auto& c : { Case { { 60, 64, 67 }, 65, { 4, 7 }, 0, 2, -1 },  // 60, 65, 69, cost 3
                           Case { { 60, 64, 67 }, 48, { 4, 7 }, 0, 0, 1 },
                           Case { { 54 }, 60, {}, 0, 0, 0 },                // ties go to the shift nearest centre
                           Case { { 48, 52, 55 }, 48, { 4, 7 }, 0, 0, 0 },
                           // Shift -1 with two inversions costs as much as shift +1 with one.
                           Case { { 48, 68, 87 }, 60, { 4, 7 }, 0, 1, 1 },
                           // Every candidate is far enough to cost 36 (three notes out, three in): centre wins.
                           Case { { 48, 52, 55 }, 60, { 4, 7 }, 2, 0, 2 } })
    {
        SCOPED_TRACE (testing::Message() << "root " << c.rootNote << ", centre " << c.centre);
        const auto shape = ChordShape::fromIntervals (c.offsets.data(), (int) c.offsets.size());
        const auto [inversion, shift] = voiceLeadChord (c.previous.data(), (int) c.previous.size(), c.rootNote, shape, c.centre);
        EXPECT_EQ (inversion, c.inversion);
        EXPECT_EQ (shift, c.shift);
    }

    const auto triad = parseIntervals ("4,7");
    // With no previous chord, whether the pointer is null or the count 0, nothing can be compared:
    // the answer is root position at the centre's shift.
    EXPECT_EQ (voiceLeadChord (nullptr, 3, 60, triad, 0), std::make_pair (0, 0));
    EXPECT_EQ (voiceLeadChord (nullptr, 0, 60, triad, -3), std::make_pair (0, -3));
}

//==============================================================================
TEST (ChordPattern, IntervalTextIsReadLeniently)
{
    struct Case { const char* text; std::vector<int> offsets; };

    // Empty parts are skipped, the rest is sorted and duplicates are dropped. At most seven
    // numbers are read, before 0 and negative ones are removed, so the 1 at the end of
    // "9,8,0,-3,7,6,5,1" is not reached. A number too large to hold ends up as 127.
    for (const auto& c : { Case { "7, ,4,,4,16", { 4, 7, 16 } },
                           Case { "", {} },
                           Case { " , ,", {} },
                           Case { "1,2,3,4,5,6,7,8", { 1, 2, 3, 4, 5, 6, 7 } },
                           Case { "9,8,0,-3,7,6,5,1", { 5, 6, 7, 8, 9 } },  // seven read, then normalised
                           Case { "99999999999999999999", { 127 } },
                           Case { "+3x, 10 ", { 3, 10 } } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (offsetsOf (parseIntervals (c.text)), c.offsets);
    }

    EXPECT_EQ (formatIntervals (parseIntervals ("10, 4,7")), "4,7,10");
    EXPECT_EQ (formatIntervals ({}), "");

    // Filled by hand, because parseIntervals would already have sorted it. Formatting has to
    // normalise by itself.
    ChordShape unsorted;
    unsorted.count = 3;
    unsorted.offsets[0] = 7;
    unsorted.offsets[1] = 4;
    unsorted.offsets[2] = 7;
    EXPECT_EQ (formatIntervals (unsorted), "4,7");
}

TEST (ChordPattern, StepPropertiesStoreOnlyWhatDiffersFromTheDefault)
{
    juce::ValueTree step (ids::step);

    // A step without properties reads as these values, so a property that is missing and one at
    // its default mean the same.
    const auto defaults = readChordStep (step);
    EXPECT_EQ (defaults.key, 0);
    EXPECT_EQ (defaults.octave, 2);
    EXPECT_EQ (defaults.inversion, 0);
    EXPECT_EQ (defaults.intervals.count, 0);

    ChordStep chord;
    chord.key = 7;
    chord.octave = 3;
    chord.accent = 1;
    chord.intervals = parseIntervals ("4,7");

    // The flag tells whether the step is the onset: false marks it as a hold, and the later call
    // with true removes the mark again.
    writeChordStep (step, chord, false, nullptr);
    EXPECT_TRUE (step.hasProperty (ids::hold));
    EXPECT_FALSE (step.hasProperty (ids::inversion));
    EXPECT_FALSE (step.hasProperty (ids::slide));
    EXPECT_EQ (step[ids::intervals].toString(), "4,7");

    writeChordStep (step, chord, true, nullptr);
    EXPECT_FALSE (step.hasProperty (ids::hold));

    // An empty shape removes the property instead of storing an empty text.
    setChordIntervals (step, {}, nullptr);
    EXPECT_FALSE (step.hasProperty (ids::intervals));

    // A reset step is a rest that remembers its key and octave. The loop below checks that the
    // other properties are gone.
    resetChordStep (step, nullptr);
    EXPECT_EQ ((int) step[ids::key], 7);
    EXPECT_EQ ((int) step[ids::octave], 3);
    EXPECT_TRUE ((bool) step[ids::mute]);

    for (const auto* id : { &ids::hold, &ids::intervals, &ids::inversion, &ids::accent, &ids::slide })
        EXPECT_FALSE (step.hasProperty (*id)) << id->toString();
}

TEST (ChordPattern, DeviationLanesLiveUnderTheChordNode)
{
    juce::ValueTree state (selkor::stateType);

    for (auto* name : selkor::chordDeviationLaneNames)
        EXPECT_FALSE (getChordDeviationLane (state, name).isValid()) << name;

    // Creates the lane under the chord node, and that node too if it is not there. Lanes that were
    // not asked for, such as "add7", stay absent.
    auto lane = getOrCreateChordDeviationLane (state, "bright", nullptr);
    ASSERT_TRUE (lane.isValid());
    EXPECT_EQ (lane.getType().toString(), "deviation:bright");
    EXPECT_EQ (lane.getParent().getType(), ids::chord);
    EXPECT_EQ (getChordDeviationLane (state, "bright"), lane);
    EXPECT_FALSE (getChordDeviationLane (state, "add7").isValid());

    growLaneSteps (lane, 3, nullptr);
    ASSERT_EQ (lane.getNumChildren(), 3);
    EXPECT_EQ ((int) lane.getChild (2)[ids::value], 0);

    // A negative count is ignored, but 0 empties the lane. Lanes can therefore shrink, which
    // growChordSteps does not allow for patterns.
    growLaneSteps (lane, -1, nullptr);
    EXPECT_EQ (lane.getNumChildren(), 3);

    growLaneSteps (lane, 0, nullptr);
    EXPECT_EQ (lane.getNumChildren(), 0);

    // The count is capped at 2048, so a huge request cannot create nodes without limit.
    growLaneSteps (lane, 5000, nullptr);
    EXPECT_EQ (lane.getNumChildren(), 2048);
}
