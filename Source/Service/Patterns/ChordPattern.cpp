/*
 * Edits and voices a chord part kept as step nodes in a value tree, with no state held outside
 * that tree. A step is an onset, a hold or a rest, told apart by its "hold" and "mute" properties,
 * and the range writers finish with repairChordHolds so that holds stay attached to a chord.
 * Intervals are stored as text and pass through parseIntervals and formatIntervals on their way to
 * and from a ChordShape. writeChordProgression clears the pattern, writes a block as a held chord,
 * then revoices its onset through setChordStepFromDegree, which takes inversion and octave from
 * voiceLeadChord.
 */
#include "Service/Patterns/ChordPattern.h"

#include "Gui/Steps/StepsPanel.h"
#include "Service/Patterns/DeviationLanes.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace ids = selkor::ids;

namespace
{
    constexpr int maxChordSteps = 128;
    constexpr int progressionMinimumSteps = 16;
    // Root plus up to maxOffsets offsets. It sizes the note buffers passed to ChordShape::voice
    // and the table in voicingDistance, so the two limits must change together.
    constexpr int maxChordNotes = 8;
    constexpr int maxOffsets = 7;
    // Dropping one note and adding another costs 12, so a move of more than an octave is scored as
    // a drop and an insertion instead.
    constexpr int noteEditCost = 6;

    // Octaves this far out fold to the edge octave of the MIDI range exactly as the stored ones
    // would; limiting them keeps the note arithmetic far from integer overflow.
    constexpr int octaveLimit = 20;

    int positiveModulo (int value, int divisor) noexcept
    {
        // The % operator keeps the sign of the value, hence the second pass: -1 over 12 gives -1,
        // then 11. The divisor must be positive.
        return ((value % divisor) + divisor) % divisor;
    }

    bool readFlag (const juce::ValueTree& node, const juce::Identifier& id)
    {
        // A missing property, or a missing node, reads as false.
        return static_cast<bool> (node.getProperty (id));
    }

    void setOrRemove (juce::ValueTree& step, const juce::Identifier& id, int value, juce::UndoManager* undoManager)
    {
        // Zero is stored as an absent property because readChordStep falls back to 0 for the
        // properties written this way.
        if (value == 0)
            step.removeProperty (id, undoManager);
        else
            step.setProperty (id, value, undoManager);
    }

    /** A number at the start of a trimmed part ("-3", "+4", "7x"), saturated far beyond the
        byte range so that long digit runs cannot overflow. */
    int readLeadingNumber (juce::String::CharPointerType text) noexcept
    {
        // The pointer is a copy, so the caller's cursor does not move and parseIntervals skips the
        // part itself. A part without digits gives 0.
        bool negative = false;

        if (*text == '-' || *text == '+')
            negative = (text.getAndAdvance() == '-');

        int value = 0;

        // The cap applies at each digit, not at the end: "12345" runs 1, 12, 123, 1000, 1000, so
        // the product never passes 10009.
        while (text.isDigit())
            value = std::min (1000, value * 10 + (int) (text.getAndAdvance() - '0'));

        return negative ? -value : value;
    }

    int clampedOctave (int octave) noexcept
    {
        return std::clamp (octave, -octaveLimit, octaveLimit);
    }

    /** MIDI note of a stored chord root, before folding into 0..127. */
    int rootNoteOf (const ChordStep& chord) noexcept
    {
        // Key 9 in octave 3 gives 9 + 12 x 5 = 69; octave -2 starts at note 0.
        return positiveModulo (chord.key, 12) + 12 * (clampedOctave (chord.octave) + 2);
    }

    int numScaleDegrees (const selkor::ScaleNotes& scale) noexcept
    {
        // Bounds the count by the offset array, so that a degree checked against the result is
        // also a valid index into it.
        return std::clamp (scale.count, 0, (int) scale.offsets.size());
    }

    /** The notes of the nearest sounding step before index, wrapping past step 0; 0 when none. */
    int previousChordNotes (const juce::ValueTree& pattern, int index, int* notes)
    {
        const auto numSteps = pattern.getNumChildren();

        // Stops before coming back round to index, so a step is never its own predecessor and a
        // one-step pattern gives 0. From step 0 of 16 the first step looked at is 15.
        for (int back = 1; back < numSteps; ++back)
        {
            const auto previous = positiveModulo (index - back, numSteps);

            // Holds are passed over to reach the onset, whose voicing counts:
            // setChordStepFromDegree revoices the onset alone, so its holds may carry other
            // values.
            if (isChordHoldStep (pattern, previous) || isChordRestStep (pattern, previous))
                continue;

            const auto chord = readChordStep (pattern.getChild (previous));
            return ChordShape::voice (rootNoteOf (chord), chord.intervals, chord.inversion, 0, notes);
        }

        return 0;
    }

    int foldRootIntoMidiRange (int note) noexcept
    {
        // Both folds keep the pitch class: -5 becomes 7 in the lowest octave, and 130 becomes 118
        // in the top twelve notes, 116 to 127.
        if (note < 0)
            return positiveModulo (note, 12);

        if (note > 127)
            return positiveModulo (note - 116, 12) + 116;

        return note;
    }

    /** Edit distance from one note list to another: 6 per note inserted or dropped, the
        distance in semitones per note moved. Both lists hold at most 8 notes; 64-bit because
        the previous notes come from the caller unchecked. */
    long long voicingDistance (const int* from, int numFrom, const int* to, int numTo) noexcept
    {
        // cost[i][k] is the cheapest way to turn the first i notes into the first k. For example,
        // 48 52 55 to 48 53 57 costs 0 + 1 + 2 = 3.
        long long cost[maxChordNotes + 1][maxChordNotes + 1] {};

        for (int i = 0; i <= numFrom; ++i)
            cost[i][0] = noteEditCost * i;

        for (int k = 0; k <= numTo; ++k)
            cost[0][k] = noteEditCost * k;

        // Each cell needs the ones above, to the left and diagonally before it, so the edges are
        // filled first and the rows run upwards. Notes are matched in list order and never cross.
        for (int i = 1; i <= numFrom; ++i)
            for (int k = 1; k <= numTo; ++k)
                cost[i][k] = std::min ({ cost[i - 1][k] + noteEditCost,
                                         cost[i][k - 1] + noteEditCost,
                                         cost[i - 1][k - 1] + std::abs ((long long) from[i - 1] - to[k - 1]) });

        return cost[numFrom][numTo];
    }
}

//==============================================================================
juce::ValueTree getChordPattern (const juce::ValueTree& state)
{
    // A missing "chord" node yields an invalid tree, whose lookup is invalid in turn, so callers
    // see a pattern with no children.
    return state.getChildWithName (ids::chord).getChildWithName (ids::pattern);
}

juce::ValueTree getOrCreateChordPattern (juce::ValueTree& state, juce::UndoManager* undoManager)
{
    if (! state.isValid())
        return {};

    return state.getOrCreateChildWithName (ids::chord, undoManager).getOrCreateChildWithName (ids::pattern, undoManager);
}

int countChordSteps (const juce::ValueTree& state)
{
    return getChordPattern (state).getNumChildren();
}

juce::ValueTree getChordStep (const juce::ValueTree& state, int index)
{
    return getChordPattern (state).getChild (index);
}

bool growChordSteps (juce::ValueTree& pattern, int n, juce::UndoManager* undoManager)
{
    // Limited before the comparison: a request for 500 becomes 128, and a pattern already that
    // long is left untouched.
    n = std::min (n, maxChordSteps);

    if (! pattern.isValid() || pattern.getNumChildren() >= n)
        return false;

    while (pattern.getNumChildren() < n)
        pattern.appendChild (juce::ValueTree (ids::step, { { ids::mute, 1 } }), undoManager);

    pattern.setProperty (ids::steps, pattern.getNumChildren(), undoManager);
    return true;
}

//==============================================================================
juce::String formatIntervals (const ChordShape& shape)
{
    // Works on a copy, so the caller's shape keeps its own order and contents.
    auto normalised = shape;
    ChordShape::normalise (normalised);

    juce::String text;

    for (int i = 0; i < normalised.count; ++i)
    {
        if (i > 0)
            text << ',';

        text << (int) normalised.offsets[i];
    }

    return text;
}

ChordShape parseIntervals (const juce::String& text)
{
    // Walks the text in place: the snapshot build parses every chord step and must not allocate.
    int values[maxOffsets] {};
    int numValues = 0;
    auto cursor = text.getCharPointer();

    // "4, 7,,10" gives 4, 7 and 10: the empty part stores nothing and uses up none of the seven
    // places.
    while (! cursor.isEmpty() && numValues < maxOffsets)
    {
        while (cursor.isWhitespace())
            ++cursor;

        // Checked again after the blanks, since they may have led to a comma or the end of the
        // text; "4, " yields a single number.
        if (*cursor != ',' && ! cursor.isEmpty())
            values[numValues++] = readLeadingNumber (cursor);

        // Moves past the digits just read and anything after them, such as the x in "7x", up to
        // the next comma.
        while (! cursor.isEmpty() && *cursor != ',')
            ++cursor;

        if (*cursor == ',')
            ++cursor;
    }

    return ChordShape::fromIntervals (values, numValues);
}

ChordShape getChordIntervals (const juce::ValueTree& step)
{
    return parseIntervals (step.getProperty (ids::intervals).toString());
}

void setChordIntervals (juce::ValueTree& step, const ChordShape& shape, juce::UndoManager* undoManager)
{
    const auto text = formatIntervals (shape);

    if (text.isEmpty())
        step.removeProperty (ids::intervals, undoManager);
    else
        step.setProperty (ids::intervals, text, undoManager);
}

ChordStep readChordStep (const juce::ValueTree& step)
{
    ChordStep chord;
    // Only the key is folded into range here. Octave and inversion come back as stored, so code
    // doing note arithmetic limits the octave with clampedOctave. Hold and rest flags are not part
    // of the result.
    chord.key = positiveModulo (step.getProperty (ids::key, 0), 12);
    chord.octave = step.getProperty (ids::octave, 2);
    chord.inversion = step.getProperty (ids::inversion, 0);
    chord.accent = step.getProperty (ids::accent, 0);
    chord.slide = step.getProperty (ids::slide, 0);
    chord.intervals = getChordIntervals (step);
    return chord;
}

bool isChordHoldStep (const juce::ValueTree& pattern, int index)
{
    // An index outside the pattern gives an invalid child and so false, here and in
    // isChordRestStep. Such a step would pass for a sounding one, so callers check the index
    // first.
    return readFlag (pattern.getChild (index), ids::hold);
}

bool isChordRestStep (const juce::ValueTree& pattern, int index)
{
    return readFlag (pattern.getChild (index), ids::mute);
}

void resetChordStep (juce::ValueTree& step, juce::UndoManager* undoManager)
{
    for (const auto* id : { &ids::hold, &ids::intervals, &ids::inversion, &ids::accent, &ids::slide })
        step.removeProperty (*id, undoManager);

    step.setProperty (ids::mute, 1, undoManager);
}

void writeChordStep (juce::ValueTree& step, const ChordStep& chord, bool onset, juce::UndoManager* undoManager)
{
    // Holds receive the full chord as well as onsets; only the "hold" flag sets them apart.
    step.setProperty (ids::key, chord.key, undoManager);
    step.setProperty (ids::octave, chord.octave, undoManager);
    setOrRemove (step, ids::inversion, chord.inversion, undoManager);
    setOrRemove (step, ids::accent, chord.accent, undoManager);
    setOrRemove (step, ids::slide, chord.slide, undoManager);
    setChordIntervals (step, chord.intervals, undoManager);
    // repairChordHolds would turn a hold that is still muted back into a rest, and an onset would
    // read as a rest.
    step.removeProperty (ids::mute, undoManager);

    if (onset)
        step.removeProperty (ids::hold, undoManager);
    else
        step.setProperty (ids::hold, 1, undoManager);
}

bool clampStepRange (int count, int& start, int& length) noexcept
{
    // 64-bit: start and length may come from anywhere.
    auto first = (long long) start;
    auto size = (long long) length;

    // With 16 steps, start -2 and length 5 become 0 and 3, while start 14 and length 5 become 14
    // and 2.
    if (first < 0)
    {
        size += first;
        first = 0;
    }

    if (first + size > count)
        size = count - first;

    // The outputs are written even when the result is false, and length may then be negative, so
    // callers must test the result before using them.
    start = (int) std::min (first, (long long) std::numeric_limits<int>::max());
    length = (int) std::max (size, (long long) std::numeric_limits<int>::min());

    return count > 0 && size > 0 && first < count;
}

ChordEvent chordEventAt (const juce::ValueTree& pattern, int index)
{
    const auto numSteps = pattern.getNumChildren();

    if (index < 0 || index >= numSteps)
        return {};

    auto onset = index;
    // Stops at the first step that is not a hold, or at step 0 whether it is a hold or not; the
    // test below tells the two apart.
    while (onset > 0 && isChordHoldStep (pattern, onset))
        --onset;

    if (isChordHoldStep (pattern, onset))
    {
        // Step 0 is a hold: the chord was struck at the end of the previous pass.
        int leadingHolds = 0;
        while (leadingHolds < numSteps && isChordHoldStep (pattern, leadingHolds))
            ++leadingHolds;

        return { -1, 0, leadingHolds };
    }

    // A hold that leads back to a rest also lands here and reports no chord.
    if (isChordRestStep (pattern, onset))
        return {};

    // An onset at 4 with holds at 5 and 6 gives { 4, 4, 3 }, whichever of the three steps was
    // asked for.
    auto end = onset + 1;
    while (end < numSteps && isChordHoldStep (pattern, end))
        ++end;

    return { onset, onset, end - onset };
}

void clearChordSteps (juce::ValueTree& pattern, int start, int length, const ChordStep& chord, juce::UndoManager* undoManager)
{
    const auto numSteps = pattern.getNumChildren();

    // Replaces start and length with the cut range, so a range that begins before the pattern gets
    // its onset on step 0.
    if (! clampStepRange (numSteps, start, length))
        return;

    for (int i = start; i < start + length; ++i)
    {
        auto step = pattern.getChild (i);
        writeChordStep (step, chord, i == start, undoManager);
    }

    // Holds that carried the chord this range replaced would otherwise carry the new one on.
    for (int i = start + length; i < numSteps && isChordHoldStep (pattern, i); ++i)
    {
        auto step = pattern.getChild (i);
        resetChordStep (step, undoManager);
    }

    // The loop above stops at the pattern's end, but a chord may wrap. With 16 steps and a chord
    // at 10 held through 15, 0 and 1, rewriting 10 to 13 turns 14 and 15 into rests, and the
    // repair then does the same for 0 and 1.
    repairChordHolds (pattern, undoManager);
}

void resetChordSteps (juce::ValueTree& pattern, int start, int length, juce::UndoManager* undoManager)
{
    if (! clampStepRange (pattern.getNumChildren(), start, length))
        return;

    for (int i = start; i < start + length; ++i)
    {
        auto step = pattern.getChild (i);
        resetChordStep (step, undoManager);
    }

    // Holds behind the range may have lost their onset: clearing 4 and 5 of a chord held from 4 to
    // 7 leaves 6 and 7 to be turned into rests.
    repairChordHolds (pattern, undoManager);
}

void repairChordHolds (juce::ValueTree& pattern, juce::UndoManager* undoManager)
{
    const auto numSteps = pattern.getNumChildren();

    int firstSounding = 0;
    // Starting from a step that is not a hold means the walk below knows at once whether a chord
    // sounds, and reaches the leading holds last, after the end of the pattern that may carry
    // them.
    while (firstSounding < numSteps && isChordHoldStep (pattern, firstSounding))
        ++firstSounding;

    // Also true for an empty pattern, which leaves here before the modulo by numSteps.
    if (firstSounding == numSteps)
    {
        // Holds only: nothing is there to hold.
        for (int i = 0; i < numSteps; ++i)
        {
            auto step = pattern.getChild (i);
            resetChordStep (step, undoManager);
        }

        return;
    }

    bool chordSounds = false;

    for (int visited = 0; visited < numSteps; ++visited)
    {
        const auto i = (firstSounding + visited) % numSteps;

        if (! isChordHoldStep (pattern, i))
        {
            chordSounds = ! isChordRestStep (pattern, i);
        }
        else if (! chordSounds || isChordRestStep (pattern, i))
        {
            // A muted hold ends the chord too, so the holds behind it become rests as well. For
            // hold, chord, hold, rest, hold the walk starts at step 1, keeps step 2 and resets
            // steps 4 and 0.
            auto step = pattern.getChild (i);
            resetChordStep (step, undoManager);
            chordSounds = false;
        }
    }
}

//==============================================================================
bool setChordStepFromDegree (juce::ValueTree& pattern, int index, const selkor::ScaleNotes& scale, int key,
                             int degree, int shapeKind, juce::UndoManager* undoManager)
{
    const auto numSteps = pattern.getNumChildren();
    const auto numDegrees = numScaleDegrees (scale);

    // Every check comes before the first write, so a refused call leaves the step and the undo
    // history as they were.
    if (numSteps == 0 || numDegrees == 0 || degree < 0 || degree >= numDegrees || index < 0 || index >= numSteps
        || isChordHoldStep (pattern, index) || isChordRestStep (pattern, index))
        return false;

    auto step = pattern.getChild (index);
    const auto pitchClass = pitchClassOfDegree (scale, degree, key);
    const auto shape = shapeKind == 2 ? getChordIntervals (step)
                                      : ChordShape::degreeTriad (scale, degree, shapeKind == 1);

    int previousNotes[maxChordNotes] {};
    const auto numPreviousNotes = previousChordNotes (pattern, index, previousNotes);

    // The stored octave goes into the root note and the centre is 0, so the shift that comes back
    // is relative to that octave and at most one octave either way.
    const auto octave = clampedOctave (readChordStep (step).octave);
    const auto [inversion, octaveShift] = voiceLeadChord (previousNotes, numPreviousNotes,
                                                          pitchClass + 12 * (octave + 2), shape, 0);

    const auto root = foldRootIntoMidiRange (pitchClass + 12 * (octave + octaveShift + 2));

    // The folded root is never negative, so plain division splits it: 57 gives key 9 and octave 57
    // / 12 - 2 = 2.
    step.setProperty (ids::key, root % 12, undoManager);
    step.setProperty (ids::octave, root / 12 - 2, undoManager);
    setChordIntervals (step, shape, undoManager);
    setOrRemove (step, ids::inversion, inversion, undoManager);
    return true;
}

int writeChordProgression (juce::ValueTree& pattern, const int* degrees, int count, const selkor::ScaleNotes& scale,
                           int key, juce::UndoManager* undoManager)
{
    const auto numDegrees = numScaleDegrees (scale);

    if (! pattern.isValid() || degrees == nullptr || count <= 0 || numDegrees == 0)
        return 0;

    if (pattern.getNumChildren() < progressionMinimumSteps)
        growChordSteps (pattern, progressionMinimumSteps, undoManager);

    const auto numSteps = pattern.getNumChildren();
    // No more blocks than steps, so each block is at least one step long.
    count = std::min (count, numSteps);
    // Without this, chords left in later steps would be found by wrapping backwards and would
    // steer the voicing of the first block.
    resetChordSteps (pattern, 0, numSteps, undoManager);

    // 16 steps in 3 blocks give 5 with 1 left over: lengths 6, 5 and 5, starting at 0, 6 and 11.
    const auto blockLength = numSteps / count;
    const auto numLongerBlocks = numSteps % count;
    int start = 0;
    int written = 0;

    for (int block = 0; block < count; ++block)
    {
        const auto length = blockLength + (block < numLongerBlocks ? 1 : 0);
        const auto degree = degrees[block];

        // A skipped block still advances start below, and the next chord is led from the nearest
        // earlier block that sounds.
        if (degree >= 0 && degree < numDegrees)
        {
            ChordStep chord;
            chord.key = pitchClassOfDegree (scale, degree, key);
            chord.intervals = ChordShape::degreeTriad (scale, degree);

            // Later blocks are still rests, so each chord is led from the block before it.
            clearChordSteps (pattern, start, length, chord, undoManager);
            // Must follow the write above, because a rest is refused. The chord starts from the
            // default octave 2, so voice leading cannot drift further than one octave from there.
            setChordStepFromDegree (pattern, start, scale, key, degree, 0, undoManager);
            ++written;
        }

        start += length;
    }

    return written;
}

std::pair<int, int> voiceLeadChord (const int* previousNotes, int previousCount, int rootNote,
                                    const ChordShape& shape, int centre) noexcept
{
    if (previousNotes == nullptr || previousCount < 1)
        return { 0, centre };

    // Notes beyond the eighth are ignored, which keeps the cost table within its bounds.
    const auto numPrevious = std::min (previousCount, maxChordNotes);
    auto normalised = shape;
    ChordShape::normalise (normalised);

    int bestInversion = 0;
    int bestShift = centre;
    auto bestCost = std::numeric_limits<long long>::max();
    long long bestShiftDistance = 0;

    for (long long distance : { -1LL, 0LL, 1LL })
    {
        // The lower octave is tried first, so the distance from centre has to be part of the
        // comparison; otherwise an equally cheap chord an octave down would win. The clamp matters
        // only for a centre at the edge of the int range.
        const auto shift = (int) std::clamp ((long long) centre + distance, (long long) std::numeric_limits<int>::min(),
                                             (long long) std::numeric_limits<int>::max());

        // The upper bound is inclusive: a triad with two offsets is tried in three positions,
        // making nine candidates over the three shifts.
        for (int inversion = 0; inversion <= normalised.count; ++inversion)
        {
            int candidate[maxChordNotes] {};
            const auto numCandidate = ChordShape::voice (rootNote, normalised, inversion, shift, candidate);
            const auto cost = voicingDistance (previousNotes, numPrevious, candidate, numCandidate);
            const auto shiftDistance = std::abs ((long long) shift - centre);

            // Ties: the shift nearer centre, then the fewer inversions, whichever side of
            // centre the shift lies.
            if (std::tie (cost, shiftDistance, inversion) < std::tie (bestCost, bestShiftDistance, bestInversion))
            {
                bestCost = cost;
                bestShiftDistance = shiftDistance;
                bestInversion = inversion;
                bestShift = shift;
            }
        }
    }

    return { bestInversion, bestShift };
}

//==============================================================================
juce::ValueTree getChordDeviationLane (const juce::ValueTree& state, const juce::String& laneName)
{
    return state.getChildWithName (ids::chord).getChildWithName (deviationLaneType (laneName));
}

juce::ValueTree getOrCreateChordDeviationLane (juce::ValueTree& state, const juce::String& laneName, juce::UndoManager* undoManager)
{
    if (! state.isValid())
        return {};

    return state.getOrCreateChildWithName (ids::chord, undoManager)
                .getOrCreateChildWithName (deviationLaneType (laneName), undoManager);
}

void growLaneSteps (juce::ValueTree& lane, int n, juce::UndoManager* undoManager)
{
    // A count below the present one shortens the lane: going from 20 to 16 loses the last four
    // values.
    if (n >= 0)
        resizeLaneSteps (lane, n, LaneStepFill::fixed (0), undoManager);
}
