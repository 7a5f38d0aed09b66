#pragma once

#include <juce_core/juce_core.h>

class LaneReader;

/** Lane deviation: on each pass each step of a lane picks one entry of the lane's value list,
    and that entry, the lane's threshold and its pulse pattern decide whether the step's stored
    value stays or flips (boolean lanes, range 2) or moves towards a target (value lanes, values
    0..range - 1), and how strongly (the amount).

    Pure functions over a LaneReader; allocation-free and lock-free, so the audio thread
    evaluates through its pinned snapshot and the message thread for display. */

/** The number of percent values a deviation lane's table holds, and the most steps a lane has:
    the one lane capacity that every value list, record and snapshot table is sized by. */
inline constexpr int percentTableSize = 2048;

/** Fills values[0..count - 1] (count held within 0..2048) with percents 1..100 drawn from
    juce::Random seeded with the seed unchanged, so one seed always gives one table, and a
    shorter fill its first entries. Nothing without a buffer. No allocation: callable from any
    thread. */
void fillPercentTable (juce::int64 seed, int* values, int count = percentTableSize) noexcept;

/** Whether step k of count steps is a pulse when H = ceil (pulsesPercent / 100 x count) pulses
    are spread evenly over them: none when H is 0 or less (or count is), every step when H is at
    least count, else step k when floor (k y) differs from floor ((k - 1) y), y = H / count in
    single precision (so step 0 always is one). */
bool isPulseStep (double pulsesPercent, int step, int count) noexcept;

/** The entropy lane's draw in [0, 1) for a list index and the list value found there: a
    SplitMix64 mix of (index - listValue x 1640531535 + 1584761134) mod 2^32, top 53 bits. */
double entropyNoise (int index, int listValue) noexcept;

/** The value of a lane at a step on a pass.
    - pass: the pass number, or a negative pass for the reader's current pass;
    - step: any integer, folded into the window of length steps from start (length at least 1);
    - range 2 evaluates the lane as on/off (result 0 or 1); any other range as a value 0..range - 1
      (the octave lane is read with 4, the key lane with 12); the entropy lane (10) gives a
      semitone offset of at most 12 either way;
    - absoluteStep 0 or more replaces the pass by absoluteStep / length;
    - amountOut (how strongly the step deviated, signed, 0 when it did not) and activeOut (the
      step's quarter plays the lane's iterations) may be null.
    A lane outside 0..42 or one the reader does not have gives 0, amount 0, active true. */
int laneValueAtStep (const LaneReader& reader, int lane, int pass, int step, int start, int length,
                     float* amountOut, int range, bool* activeOut, int absoluteStep) noexcept;
