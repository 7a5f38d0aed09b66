/*
 * Writes lists of imported step records into the melodic, rhythm and chord patterns, each
 * non-empty import under one undo group. A melodic or rhythm record changes only what it gives: a
 * negative number or an unset flag leaves the stored value alone, except for the melodic octave,
 * which is written for each step. A chord record lays down a whole chord instead. Numbers are
 * mostly clamped here on the way in, and rhythm records find their voice through a name lookup
 * that also accepts instrument names and plain voice numbers.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/LaneSubtrees.h"

#include <algorithm>

namespace
{
    namespace ids = selkor::ids;

    // The range is not symmetric: an imported micro of 200 is stored as 191, and one of -200 as
    // -192.
    constexpr int importMicroLowest = -192;
    constexpr int importMicroHighest = 191;
    // Step records past this count are ignored rather than refused, so a list of 200 melodic steps
    // imports its first 128.
    constexpr int importMaxSteps = 128;
    // An empty chord pattern grows to at least this many steps, even when the records end earlier.
    constexpr int importMinChordSteps = 16;

    /** The condition a step holds with the given parts of a record in place of its own. */
    Utility::Trig::TrigCondition mergedTrigCondition (Utility::Trig::TrigCondition current,
                                                      const StepConditionWrite& record)
    {
        if (record.setProbability)
            current.prob = std::clamp ((int) record.probability, 0, 100);

        if (record.setCondition)
            current.cnd = record.condition;

        // The three ratio fields move together, since one flag covers them all; a record cannot
        // change just one side of the ratio.
        if (record.setRatio)
        {
            current.ratA = record.ratioA;
            current.ratB = record.ratioB;
            current.ratNot = record.ratioNot;
        }

        return current;
    }
}

//==============================================================================
void SelkorEngine::importMelodicSteps (const std::vector<MelodicStepWrite>& records, int side,
                                       const juce::String& actionId, const juce::String& label)
{
    if (records.empty())
        return;

    // Held in a named local until the function returns, so that the writes below all happen while
    // the group is open.
    const GestureUndoManager::GroupedEdit group (undoManager, actionId, label);
    auto state = parameters.state;
    // Anything other than 1 counts as side 0, so the side tests below need only these two cases.
    side = side == 1 ? 1 : 0;

    // Only side 0 sets up the patterns for the incoming step count. The smaller size is taken
    // before the cast, so a huge list cannot overflow the int.
    if (side == 0)
        initMelodicPatterns (state, (int) std::min (records.size(), (size_t) importMaxSteps), false);

    for (size_t i = 0; i < records.size() && i < (size_t) importMaxSteps; ++i)
    {
        const auto& record = records[i];
        const auto step = (int) i;

        // Only the upper end needs limiting, because a negative key has already been taken as "not
        // given".
        if (record.key >= 0)
            setPatternStepValue (state, "key", step, std::min ((int) record.key, 11), &undoManager, side);

        // There is no "not given" value for the octave, so a record that leaves it at its default
        // still overwrites the step's octave.
        setPatternStepValue (state, "octave", step, std::clamp ((int) record.octave, -2, 3), &undoManager, side);

        if (record.mute >= 0)
            setPatternStepValue (state, "mute", step, record.mute != 0 ? 1 : 0, &undoManager, side);

        if (record.accent >= 0)
            setPatternStepValue (state, "accent", step, record.accent != 0 ? 1 : 0, &undoManager, side);

        if (record.slide >= 0)
            setPatternStepValue (state, "slide", step, record.slide != 0 ? 1 : 0, &undoManager, side);

        if (record.setMicro)
            ::setMelodicStepMicro (state, step, std::clamp ((int) record.micro, importMicroLowest, importMicroHighest),
                                   side == 1, &undoManager);

        // The merge starts from the step's present condition, so a record giving only a
        // probability keeps the stored condition and ratio.
        if (record.givesTrigCondition())
        {
            const auto node = getMelodicPatternSide (state, side == 1).getChild (step);
            const auto merged = mergedTrigCondition (melodicStepTrigCondition (node), record);
            writeMelodicTrigCondition (node, merged.prob, merged.cnd, merged.ratA, merged.ratB, merged.ratNot);
        }
    }

    // The init property goes once the steps are written; a side 0 import removes it from the anti
    // pattern too, while a side 1 import touches its own side only.
    getMelodicPatternSide (state, side == 1).removeProperty (ids::init, &undoManager);

    if (side == 0)
        getMelodicAntiPattern (state).removeProperty (ids::init, &undoManager);

    syncGeneratorSettingsAsync();
}

//==============================================================================
int SelkorEngine::importRhythmVoices (const std::vector<RhythmLaneWrite>& records, const juce::String& actionId,
                                      const juce::String& label)
{
    if (records.empty())
        return 0;

    const GestureUndoManager::GroupedEdit group (undoManager, actionId, label);
    int needed = 0;

    // Finds the longest reach of all records: lanes of 12 and 20 steps with a voiceSteps of 32
    // need 32. A voiceSteps of -1 never wins, as the search starts at 0.
    for (const auto& record : records)
        needed = std::max ({ needed, (int) std::min (record.steps.size(), (size_t) importMaxSteps), (int) record.voiceSteps });

    // The pattern only grows; a shorter import leaves the present length in place.
    if (needed > getPatternLength())
        setRhythmLength (needed);

    // Read again after the resize, so the voice lengths below are held to the length actually in
    // force.
    const auto length = getPatternLength();
    int landed = 0;

    for (const auto& record : records)
    {
        const auto voice = rhythmVoiceByName (record.name);

        // A record with an unknown name is skipped and not counted in the result, though its steps
        // have already counted towards the pattern length above.
        if (voice < 0)
            continue;

        ++landed;
        const auto hasSlot = voice < numRhythmVoices;

        if (record.note >= 0)
            setVoiceNote (voice, record.note, true);

        // Remembered per voice in the settings as well, as the editor's own velocity knobs do.
        if (record.velocityLow >= 0)
            setVoiceVelocityLow (voice, std::clamp ((int) record.velocityLow, 1, 127));

        if (record.velocityHigh >= 0)
            setVoiceVelocityHigh (voice, std::clamp ((int) record.velocityHigh, 1, 127));

        if (hasSlot && record.voiceSteps >= 0)
            setVoiceSteps (voice, std::clamp ((int) record.voiceSteps, 0, length));

        if (hasSlot && record.swing >= 0)
            setVoiceSwing (voice, record.swing);

        if (hasSlot && record.setNudge)
            setVoiceNudge (voice, record.nudge);

        for (size_t i = 0; i < record.steps.size() && i < (size_t) importMaxSteps; ++i)
        {
            const auto& step = record.steps[i];
            const auto index = (int) i;

            if (step.trigger >= 0)
                setRhythmStepFlag (voice, "trigger", index, step.trigger != 0);

            if (step.accent >= 0)
                setRhythmStepFlag (voice, "accent", index, step.accent != 0);

            if (step.ratchet >= 0)
                setRhythmStepFlag (voice, "ratchet", index, step.ratchet != 0);

            if (hasSlot && step.humanize >= 0)
                setRhythmDeviationStepValue (voice, "humanize", index, std::min ((int) step.humanize, 100));

            if (hasSlot && step.setMicro)
                setRhythmStepMicro (voice, index, step.micro);

            if (step.givesTrigCondition())
            {
                // As in the melodic import, parts the record does not give are read back from the
                // step and written unchanged.
                const auto merged = mergedTrigCondition (getRhythmTrigCondition (voice, index), step);
                setRhythmTrigCondition (voice, index, merged.prob, merged.cnd, merged.ratA, merged.ratB, merged.ratNot);
            }
        }
    }

    return landed;
}

//==============================================================================
int SelkorEngine::importChordSteps (const std::vector<ChordStepWrite>& records, bool clearFirst,
                                    const juce::String& actionId, const juce::String& label)
{
    const GestureUndoManager::GroupedEdit group (undoManager, actionId, label);
    auto state = parameters.state;
    auto pattern = getOrCreateChordPattern (state, &undoManager);

    // Failure is -1, so that a caller can tell it from an import of no records, which returns 0.
    if (! pattern.isValid())
        return -1;

    auto grew = false;

    // Only a pattern without steps is sized from the records; an existing one keeps its length and
    // the records are fitted into it.
    if (pattern.getNumChildren() == 0)
    {
        int furthest = 0;

        // A chord at step 30 with length 4 reaches 34. One at step 126 with length 8 reaches 134,
        // which the clamp below brings back to 128.
        for (const auto& record : records)
            furthest = std::max (furthest, std::clamp ((int) record.step, 0, importMaxSteps)
                                               + std::clamp ((int) record.length, 1, importMaxSteps));

        grew = growChordSteps (pattern, std::clamp (furthest, importMinChordSteps, importMaxSteps), &undoManager);
    }

    const auto count = pattern.getNumChildren();

    if (count == 0)
        return -1;

    // Must come before the records are written, or it would wipe them.
    if (clearFirst)
        resetChordSteps (pattern, 0, count, &undoManager);

    for (const auto& record : records)
    {
        // A start past the end lands on the last step: with 16 steps, step 20 becomes 15 and its
        // length is cut to 1.
        const auto start = std::clamp ((int) record.step, 0, count - 1);
        const auto length = std::clamp ((int) record.length, 1, count - start);

        ChordStep chord;
        chord.key = std::clamp ((int) record.root, 0, 11);
        chord.octave = std::clamp ((int) record.octave, -2, 7);
        chord.inversion = std::max (0, (int) record.inversion);
        chord.accent = record.accent != 0 ? 1 : 0;
        chord.slide = record.slide != 0 ? 1 : 0;
        chord.intervals = record.shape;
        ChordShape::normalise (chord.intervals);
        clearChordSteps (pattern, start, length, chord, &undoManager);
    }

    // Called after the last record, so whatever reacts to the new length finds the finished
    // chords.
    if (grew)
        chordPatternChanged();

    return (int) records.size();
}

//==============================================================================
int SelkorEngine::rhythmVoiceByName (const juce::String& name)
{
    if (name.isEmpty())
        return -1;

    // Candidates are tried in display order, so when two voices share a name the one higher in the
    // list wins. Display names ignore case and go first; instrument names must match exactly.
    const auto order = rhythmVoiceOrder();

    for (auto voice : order)
        if (getVoiceDisplayName (voice).equalsIgnoreCase (name))
            return voice;

    for (auto voice : order)
        if (getVoiceInstrument (voice) == name)
            return voice;

    // Voice numbers are small: a longer run of digits names no voice (and would overflow).
    if (name.containsOnly ("0123456789") && name.length() <= 4)
        if (const auto index = name.getIntValue(); index < (int) order.size())
            return index;

    // Also reached by a number that is too large. A valid number is the voice number itself, not a
    // row in the display order.
    return -1;
}
