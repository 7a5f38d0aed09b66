/*
 * Reads and writes the values of a single rhythm step, and single values in the rhythm deviation
 * lanes. The step getters hand rhythmTree() to the matching free getStep function. Most setters
 * first bring the value into its allowed range, then go through writeRhythmStepValue, which
 * compares, writes with the undo manager and mirrors the step. The setters open no undo action
 * themselves, so a caller that wants an undo step of its own begins one beforehand.
 */
#include "SelkorEngine.h"

#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/RhythmStep.h"

#include <algorithm>

namespace ids = selkor::ids;

namespace
{
    // The value none stands for lane names that are not step flags: it reads as false, and
    // setRhythmStepFlag returns on it without writing.
    enum class RhythmStepFlag { none, trig, accent, ratchet };

    // The match is exact and case-sensitive, so "Trigger" gives none.
    RhythmStepFlag rhythmStepFlagOfLane (const juce::String& laneName) noexcept
    {
        if (laneName == "trigger")
            return RhythmStepFlag::trig;

        if (laneName == "accent")
            return RhythmStepFlag::accent;

        return laneName == "ratchet" ? RhythmStepFlag::ratchet : RhythmStepFlag::none;
    }

    bool readRhythmStepFlag (const juce::ValueTree& rhythm, RhythmStepFlag flag, int voice, int step)
    {
        // There is no default label, so a compiler that warns about unhandled enumerators points
        // here when a flag is added.
        switch (flag)
        {
            case RhythmStepFlag::trig:    return getStepTrig (rhythm, voice, step);
            case RhythmStepFlag::accent:  return getStepAccent (rhythm, voice, step);
            case RhythmStepFlag::ratchet: return getStepRatchet (rhythm, voice, step);
            case RhythmStepFlag::none:    break;
        }

        return false;
    }

    /** One step value written the editors' way: the value the step holds writes nothing (a
        missing rhythm node counts as a change); otherwise the editable node takes the write,
        inside the caller's transaction, and the audio side reads the step back. */
    template <typename Read, typename Write>
    void writeRhythmStepValue (SelkorEngine& engine, int voice, int step, Read&& unchanged, Write&& write)
    {
        const auto current = engine.rhythmTree();

        // The validity test comes first, so a default read from an absent node cannot pass for an
        // unchanged value and suppress the write.
        if (current.isValid() && unchanged (current))
            return;

        // The editable node is fetched only once a change is certain, so repeating a value leaves
        // the tree alone. The mirror call comes last because it must see the finished write.
        auto rhythm = engine.editableRhythmTree();
        write (rhythm);
        engine.mirrorRhythmStep (rhythm, voice, step);
    }
}

//==============================================================================
bool SelkorEngine::getRhythmStepFlag (int voice, const juce::String& laneName, int step) const
{
    // An unknown lane name gives false here, the same answer as a flag that is off.
    return readRhythmStepFlag (rhythmTree(), rhythmStepFlagOfLane (laneName), voice, step);
}

int SelkorEngine::getRhythmStepNote (int voice, int step) const
{
    return getStepNote (rhythmTree(), voice, step);
}

int SelkorEngine::getRhythmStepVelocity (int voice, int step) const
{
    return getStepVelocity (rhythmTree(), voice, step);
}

int SelkorEngine::getRhythmStepLength (int voice, int step) const
{
    return getStepLength (rhythmTree(), voice, step);
}

int SelkorEngine::getRhythmStepMicro (int voice, int step) const
{
    return getStepMicro (rhythmTree(), voice, step);
}

ChordShape SelkorEngine::getRhythmStepIntervals (int voice, int step) const
{
    return getStepIntervals (rhythmTree(), voice, step);
}

//==============================================================================
void SelkorEngine::setRhythmStepFlag (int voice, const juce::String& laneName, int step, bool on)
{
    const auto flag = rhythmStepFlagOfLane (laneName);

    // Returning here matters for the write below, whose last branch takes whatever is neither trig
    // nor accent as ratchet.
    if (flag == RhythmStepFlag::none)
        return;

    writeRhythmStepValue (*this, voice, step,
                          [&] (const juce::ValueTree& rhythm) { return readRhythmStepFlag (rhythm, flag, voice, step) == on; },
                          [&] (juce::ValueTree& rhythm)
                          {
                              // A new flag needs its own branch here as well as in
                              // readRhythmStepFlag; otherwise it would be written as a ratchet.
                              if (flag == RhythmStepFlag::trig)
                                  setStepTrig (rhythm, voice, step, on, &undoManager);
                              else if (flag == RhythmStepFlag::accent)
                                  setStepAccent (rhythm, voice, step, on, &undoManager);
                              else
                                  setStepRatchet (rhythm, voice, step, on, &undoManager);
                          });
}

void SelkorEngine::setRhythmStepNote (int voice, int step, int note)
{
    // Every negative note becomes the one value -1 and anything above 127 becomes 127, so -5 is
    // stored as -1 and 200 as 127. This happens before the comparison, so the compared and the
    // written value are the same.
    note = note < 0 ? -1 : std::min (note, 127);
    writeRhythmStepValue (*this, voice, step,
                          [&] (const juce::ValueTree& rhythm) { return getStepNote (rhythm, voice, step) == note; },
                          [&] (juce::ValueTree& rhythm) { setStepNote (rhythm, voice, step, note, &undoManager); });
}

void SelkorEngine::setRhythmStepVelocity (int voice, int step, int velocity)
{
    // Clamped before the comparison: 300 on a step that already holds 127 is no change and writes
    // nothing.
    velocity = std::clamp (velocity, 0, 127);
    writeRhythmStepValue (*this, voice, step,
                          [&] (const juce::ValueTree& rhythm) { return getStepVelocity (rhythm, voice, step) == velocity; },
                          [&] (juce::ValueTree& rhythm) { setStepVelocity (rhythm, voice, step, velocity, &undoManager); });
}

void SelkorEngine::setRhythmStepLength (int voice, int step, int length)
{
    length = std::clamp (length, 0, 12800);
    writeRhythmStepValue (*this, voice, step,
                          [&] (const juce::ValueTree& rhythm) { return getStepLength (rhythm, voice, step) == length; },
                          [&] (juce::ValueTree& rhythm) { setStepLength (rhythm, voice, step, length, &undoManager); });
}

void SelkorEngine::setRhythmStepMicro (int voice, int step, int micro)
{
    // The range is lopsided, 192 down but 191 up. It matches stepEditMicroLowest and
    // stepEditMicroHighest used for the melodic steps, so change them together.
    micro = std::clamp (micro, -192, 191);
    writeRhythmStepValue (*this, voice, step,
                          [&] (const juce::ValueTree& rhythm) { return getStepMicro (rhythm, voice, step) == micro; },
                          [&] (juce::ValueTree& rhythm) { setStepMicro (rhythm, voice, step, micro, &undoManager); });
}

void SelkorEngine::setRhythmStepIntervals (int voice, int step, const ChordShape& intervals)
{
    // Shapes are compared in packed form, so two that pack to the same value count as equal. The
    // write still receives the shape as it was passed in.
    const auto packed = packIntervals (intervals);
    writeRhythmStepValue (*this, voice, step,
                          [&] (const juce::ValueTree& rhythm)
                          { return packIntervals (getStepIntervals (rhythm, voice, step)) == packed; },
                          [&] (juce::ValueTree& rhythm) { setStepIntervals (rhythm, voice, step, intervals, &undoManager); });
}

void SelkorEngine::setRhythmStepChord (int voice, int step, const juce::String& chord)
{
    // Does its own compare and write instead of using writeRhythmStepValue, and so makes no
    // mirrorRhythmStep call.
    const auto current = rhythmTree();

    // The editors pad chord names; a padded name of the stored chord is no change.
    if (current.isValid() && getStepChord (current, voice, step) == chord.trim())
        return;

    auto rhythm = editableRhythmTree();
    setStepChord (rhythm, voice, step, chord, &undoManager);
}

void SelkorEngine::setRhythmStepOrigin (int voice, int step, int origin)
{
    // The origin is taken as given, with no range applied.
    writeRhythmStepValue (*this, voice, step,
                          [&] (const juce::ValueTree& rhythm) { return getStepOrigin (rhythm, voice, step) == origin; },
                          [&] (juce::ValueTree& rhythm) { setStepOrigin (rhythm, voice, step, origin, &undoManager); });
}

void SelkorEngine::setRhythmDeviationValueNow (int voice, int lane, int step, int value)
{
    // lane is used as an index into rhythmLaneRows below, so it has to be within range before that
    // line.
    if (voice < 0 || voice >= numRhythmVoices || lane < 0 || lane >= RhythmVoiceRecord::numLanes)
        return;

    value = std::clamp (value, 0, 100);
    const auto index = rhythmLaneTableIndex (voice, lane, step);
    auto node = getVoiceDeviationStep (editableRhythmTree(), voice, rhythmLaneRows[(size_t) lane], index);

    // The fallback -1 lies outside 0 to 100, so a node without a value property differs from any
    // wanted value and is written, even with 0. An invalid node is skipped.
    if (node.isValid() && (int) node.getProperty (ids::value, -1) != value)
        node.setProperty (ids::value, value, &undoManager);
}
