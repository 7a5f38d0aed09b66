#pragma once

#include "SelkorScales.h"

#include <cstdint>

/** What the melodic playback asks about one step: the pass and loop it plays in and the counter of
    the step it stands on, so a query for a neighbour step can say which counter that step has. */
struct MelodicStepContext
{
    std::int32_t pass = 0;
    std::int32_t loopStart = 0;
    std::int32_t loopLength = 1;
    std::int32_t currentStep = 0;
    std::int32_t counter = -1;            // of the current step; -1 when none is known
    bool deviceHasNoChannel = false;
    std::int32_t fallbackChannel = 1;
    std::int32_t velocityBase = -1;       // an offline render's "NOTE:VELOCITY"; -1 reads playback's
    float gateBase = -1.0f;               // an offline render's "NOTE:LENGTH" before the macros; below 0 reads playback's
    std::int32_t fixedPickA = -1;         // an offline render's distribution codes for device A and B; -1 reads the device's
    std::int32_t fixedPickB = -1;

    /** The counter of step s: the current step's counter moved by the distance, -1 when unknown. */
    int counterAt (int step) const noexcept { return counter == -1 ? -1 : counter + step - currentStep; }
};

/** The lanes' answers for a step and its neighbours. The caller sets valid and leaves the rest 0;
    a muted step keeps what the caller set. */
struct MelodicStepView
{
    bool valid = false;
    bool mutedNext = false, mutedPrev = false;
    bool deviceB = false, deviceBNext = false, deviceBPrev = false;
    bool accent = false;
    bool ratchet = false;
    bool slideToNext = false, slideFromPrev = false;
    std::int32_t octave = 0, octaveNext = 0, octavePrev = 0;
    std::int32_t note = 0, noteNext = 0, notePrev = 0;
    std::int32_t entropy = 0;
    std::int32_t velocity = 0;            // 0..100
    std::int32_t gatePercent = 0;
    std::int32_t pitch = 0;               // note + 12 x octave + 24
    bool silent = false;                  // velocity 0 and no accent
};

/** How far the note that starts at a step reaches through slides and ties. */
struct MelodicNoteSpan
{
    bool startsNote = true;
    bool slidesToNext = false;
    std::int32_t tiedSteps = 0;
    bool slidesAfterTie = false;
    std::int32_t gatePercent = 100;
    bool legatoNext = false;
    bool legatoAfterTie = false;
};

/** Whether a sliding note ends at its last covered step, and the gate the next step then takes. */
struct SlideEnd
{
    bool ends = false;
    std::int32_t nextGatePercent = 0;
};

/** A step's octave and mapped note after its entropy. */
struct OctaveAndNote
{
    std::int32_t octave = 0;
    std::int32_t note = 0;
};

/** The entropy transposition: key and octave moved by entropy semitones, held inside MIDI's range. */
inline OctaveAndNote transposeByEntropy (int entropy, int key, int octave) noexcept
{
    auto t = entropy + key + 12 * octave + 24;
    t = t < 0 ? 0 : (t > 127 ? 127 : t);
    return { t / 12 - 2, t - 12 * (t / 12) };
}

/** A velocity or gate of base percent raised towards 100 by a firing lane's amount (a > 0):
    base + floor ((100 - base) x a). */
inline int raiseTowardsFull (int base, bool laneFires, float amount) noexcept
{
    if (laneFires && amount > 0.0f)
        return base + (int) ((float) (100 - base) * amount);   // non-negative for base <= 100: truncation floors

    return base;
}

/** The key of a melodic step mapped through a scale row, in stages: rotated by the two offsets
    (rotate, while a < 12), mapped through row scaleIndex of table (38 rows) rooted at root (map; without
    it, or with a row or root outside the table, the key passes unmapped), then shifted by 36 - shiftBase (shift), wrapped into one
    octave when wrap is set. Remainders keep the dividend's sign except where a stage wraps. */
int mapKeyThroughScale (int key, const selkor::ScaleRow* table, int scaleIndex, int root, int offsetA, int offsetB,
                        int shiftBase, bool shift, bool wrap, bool rotate, bool map) noexcept;
