/*
 * Evaluates a lane at one step of one pass and reports the value, the strength of the deviation
 * and whether the quarter is active. laneValueAtStep folds the step into the window, picks the
 * pattern or anti-pattern bank and finds the list entry through laneValuePosition. It then hands a
 * StepFrame to evaluateBoolean for range 2 or to evaluateValue for other ranges. Evaluation can
 * call itself: most lanes may ask the phrase lane for the bank, and the device lane also reads the
 * key, entropy and octave lanes. The code keeps no state between calls, so the result depends on
 * the reader and the arguments.
 */
#include "Service/Patterns/LaneDeviation.h"

#include "Utility/SeededUnitNoise.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneReader.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
    constexpr int booleanRange = 2;

    /** Stands for a / b when b may be 0 (a threshold or list value at an end of its range): the
        step then counts as not deviating rather than deviating without bound. */
    float safeRatio (float numerator, float denominator) noexcept
    {
        return denominator != 0.0f ? numerator / denominator : 0.0f;
    }

    int iterationCount (const LaneReader& reader, int lane, int kind) noexcept
    {
        // Parameters arrive as floats, so they are rounded before being held in the 1..16 that
        // laneValuePosition accepts.
        return std::clamp (Utility::nearestInt (reader.laneParameter (lane, kind)), 1, 16);
    }

    /** (position - nearest (fraction x count)) mod count: a step's place after the lane's rotation. */
    int rotatedPosition (int position, float fraction, int count) noexcept
    {
        return Utility::floorMod ((std::int64_t) position - Utility::nearestInt (fraction * (float) count), count);
    }

    /** start + offset held inside int's range, for windows that start near its ends. */
    int stepInWindow (int start, int offset) noexcept
    {
        return (int) std::clamp<std::int64_t> ((std::int64_t) start + offset, INT32_MIN, INT32_MAX);
    }

    // Carries the caller's optional result pointers, so each exit of an evaluation sets the
    // amount, the active flag and the return value in one statement.
    struct Outputs
    {
        float* amount;
        bool* active;

        int set (int result, float amountValue, bool activeValue) const noexcept
        {
            if (amount != nullptr)
                *amount = amountValue;

            if (active != nullptr)
                *active = activeValue;

            return result;
        }
    };

    /** What a step of a lane reads, once the window and the pass are settled. */
    struct StepFrame
    {
        // g is the step's offset inside the window and h is start + g, the same step on the
        // pattern's own count. absoluteStep is passed on unchanged so that nested lane reads
        // settle on the same pass.
        int lane, pass, window, start, g, h, absoluteStep;
        bool bank;
    };

    // Decides an on/off lane by comparing the threshold with the list value: a threshold below it
    // keeps the stored state, otherwise the state flips. The amount is positive for an on result
    // and negative for an off result, and a pulse reverses both. The entropy lane turns a positive
    // result into a semitone offset.
    int evaluateBoolean (const LaneReader& reader, const StepFrame& frame, const LaneValuePosition& position,
                         int laneLength, Outputs outputs) noexcept
    {
        const auto lane = frame.lane;
        const auto rotation = reader.laneParameter (lane, LaneDefinitions::rotation) / 100.0f;
        // The stored step is rotated within the window, while the list entry in position was
        // rotated within the lane's own length; the two lengths may differ.
        const auto j = rotatedPosition (frame.g, rotation, frame.window);

        const auto on = reader.stepValue (stepInWindow (frame.start, j), lane, frame.bank) != 0;
        // keep and flip are the results of leaving and of inverting the step, and they stay
        // opposites through the swap below.
        auto keep = on;
        auto flip = ! on;

        if (lane == deviceLane)
        {
            // Notes above the split play on the other device: the note the step sounds comes
            // from the key, entropy and octave lanes at the same step.
            const auto key = laneValueAtStep (reader, keyLane, frame.pass, frame.h, frame.start, frame.window,
                                              nullptr, 12, nullptr, frame.absoluteStep);
            const auto entropy = laneValueAtStep (reader, entropyLane, frame.pass, frame.h, frame.start, frame.window,
                                                  nullptr, booleanRange, nullptr, frame.absoluteStep);
            const auto octave = laneValueAtStep (reader, octaveLane, frame.pass, frame.h, frame.start, frame.window,
                                                 nullptr, 4, nullptr, frame.absoluteStep);
            const auto noteBank = reader.phraseBank (frame.h, frame.start, frame.window);
            // A key pitch of 0 with entropy 3 and octave 1 gives 0 + 3 + 12 + 24 = 39. With a
            // split of 38 that note is above it, and the step's two outcomes change places.
            const auto note = (std::int64_t) reader.note (key, noteBank) + entropy + 12 * octave + 24;

            if (note > Utility::nearestInt (reader.deviceSplit()))
                std::swap (keep, flip);
        }

        const auto listValue = reader.listValue (lane, position.index);

        // Without a list value the step does not deviate. The entropy lane then gives offset 0,
        // since its result is an offset and not an on/off state.
        if (listValue <= 0)
            return outputs.set (lane == entropyLane ? 0 : (keep ? 1 : 0), 0.0f, position.active);

        const auto threshold = Utility::nearestInt (reader.laneParameter (lane, LaneDefinitions::threshold));
        const auto below = threshold < listValue;
        const auto decision = below ? keep : flip;

        const auto t = (float) threshold;
        const auto p = (float) listValue;
        float amount;

        // With threshold 30 and list value 80 the state is kept: an on step gets 50 / 70 = 0.71
        // and an off step -50 / 80 = -0.63. With the two swapped the state flips, so an off step
        // turns on with 0.71 and an on step turns off with -0.63.
        if (decision)
            amount = below ? safeRatio (p - t, 100.0f - t) : safeRatio (t - p, 100.0f - p);
        else
            amount = below ? -safeRatio (p - t, p) : -safeRatio (t - p, t);

        auto result = decision;

        // A pulse inverts the rule: the step does what a threshold on the other side would do.
        if (reader.pulse (lane, position.rotatedStep, laneLength))
        {
            // keep and flip are opposites, so this is the inverse of decision. Negating the amount
            // keeps its sign in line with the result.
            result = below ? flip : keep;
            amount = -amount;
        }

        if (lane == entropyLane)
        {
            // The negated comparison also stops an amount of exactly 0, which arises when
            // threshold and list value are equal.
            if (! result || ! (amount > 0.0f))
                return outputs.set (0, amount, position.active);

            const auto x = entropyNoise (position.index, listValue);
            // The draw is spread to -1..1 and scaled by the amount, held to 1, so the offset stays
            // within 12 semitones. A draw of 0.75 with amount 0.5 gives 0.5 x 0.5 x 12 = 3.
            const auto offset = Utility::nearestInt ((2.0 * x - 1.0) * std::min (1.0, (double) amount) * 12.0);
            return outputs.set (offset, amount, position.active);
        }

        return outputs.set (result ? 1 : 0, amount, position.active);
    }

    // Moves a stored value towards a target by a fraction of the distance: a positive threshold
    // pulls it to the lane's target, a negative one towards 0.
    int evaluateValue (const LaneReader& reader, const StepFrame& frame, const LaneValuePosition& position,
                       int range, Outputs outputs) noexcept
    {
        const auto lane = frame.lane;
        const auto rotation = (float) Utility::nearestInt (reader.laneParameter (lane, LaneDefinitions::rotation)) / 100.0f;
        const auto j = rotatedPosition (frame.g, rotation, frame.window);
        const auto stored = reader.stepValue (stepInWindow (frame.start, j), lane, frame.bank);

        const auto listValue = reader.listValue (lane, position.index);

        if (listValue <= 0)
            return outputs.set (stored, 0.0f, position.active);

        const auto threshold = Utility::nearestInt (reader.laneParameter (lane, LaneDefinitions::threshold));

        if (threshold == 0)
            return outputs.set (stored, 0.0f, position.active);

        const auto magnitude = (float) std::abs ((std::int64_t) threshold);
        const auto p = (float) listValue;
        // Below the list value the amount is magnitude / p, so 20 against 80 gives 0.25. From the
        // list value upwards it restarts at 0, so 80 against 20 gives 60 / 81 = 0.74. The 101
        // keeps the divisor above 0 for a list value of 100.
        auto amount = magnitude < p ? 1.0f - safeRatio (p - magnitude, p) : safeRatio (magnitude - p, 101.0f - p);

        std::int64_t result;

        if (threshold > 0)
        {
            // The key lane's target varies with the list value: 5 in a range of 12 gives 35 mod 12
            // = 11. Other lanes aim for the top of their range.
            const auto target = lane == keyLane ? Utility::floorMod (7 * (std::int64_t) listValue, range) : range - 1;
            // A stored 0 with target 3 and amount 0.25 moves by 0.75, which rounds to 1.
            result = stored + Utility::nearestInt ((float) ((std::int64_t) target - stored) * amount);
        }
        else
        {
            amount = -amount;
            // The amount is negative here, so a stored 3 with -0.74 moves by -2.22, rounded to -2,
            // and ends at 1.
            result = stored + Utility::nearestInt ((float) stored * amount);
        }

        return outputs.set ((int) std::clamp<std::int64_t> (result, INT32_MIN, INT32_MAX), amount, position.active);
    }
}

void fillPercentTable (juce::int64 seed, int* values, int count) noexcept
{
    if (values == nullptr)
        return;

    juce::Random random (seed);

    // The end of a juce::Range is exclusive, so 101 is needed for draws up to 100.
    for (int i = 0; i < std::clamp (count, 0, percentTableSize); ++i)
        values[i] = random.nextInt (juce::Range<int> (1, 101));
}

bool isPulseStep (double pulsesPercent, int step, int count) noexcept
{
    if (count <= 0)
        return false;

    // Rounding up means a small positive percentage still gives a pulse: 30 percent of 16 steps is
    // 4.8, so 5 pulses.
    const auto pulses = std::ceil (pulsesPercent / 100.0 * (double) count);

    if (! (pulses > 0.0))
        return false;

    if (pulses >= (double) count)
        return true;

    const auto spacing = (float) pulses / (float) count;
    const auto here = std::floor ((float) step * spacing);
    const auto before = step == 0 ? -1.0f : std::floor ((float) (step - 1) * spacing);
    // Five pulses over 16 steps have a spacing of 0.3125, and the floor changes at steps 0, 4, 7,
    // 10 and 13.
    return here != before;
}

double entropyNoise (int index, int listValue) noexcept
{
    // Unsigned arithmetic makes the wraparound well defined; the same product in signed integers
    // could overflow.
    const auto key = (std::uint32_t) index - (std::uint32_t) listValue * 1640531535u + 1584761134u;
    return selkor::splitMix64KeyedUnit (0, key);
}

int laneValueAtStep (const LaneReader& reader, int lane, int pass, int step, int start, int length,
                     float* amountOut, int range, bool* activeOut, int absoluteStep) noexcept
{
    const Outputs outputs { amountOut, activeOut };

    if (lane < 0 || lane >= LaneDefinitions::numLanes)
        return outputs.set (0, 0.0f, true);

    if (pass < 0)
        pass = std::max (0, reader.currentPass());

    const auto window = std::max (1, length);
    // With start 16 and length 16, step 35 gives g = 3 and h = 19.
    const auto g = Utility::floorMod ((std::int64_t) step - start, window);
    const auto h = stepInWindow (start, g);

    // Lanes read the anti-pattern where the phrase lane fires, except the phrase lane itself and
    // automation lanes that run on another part's clock.
    const auto readsAntiPattern = [&]
    {
        // The phrase lane is ruled out first, which ends the recursion when this call evaluates
        // that lane itself.
        return lane != phraseLane && reader.followsPhrase (lane)
            && laneValueAtStep (reader, phraseLane, pass, h, start, length, nullptr, booleanRange, nullptr, -1) != 0;
    };

    // Hidden fixed lanes are answered before laneExists is asked, so they return their stored
    // value with no rotation and no list lookup. Entropy has no offset to give and returns 0.
    if (lane < LaneDefinitions::numFixedLanes && reader.laneHidden (lane))
    {
        const auto stored = reader.stepValue (std::clamp (h, 0, 127), lane, readsAntiPattern());
        const auto result = lane == entropyLane ? 0 : (range == booleanRange ? (stored != 0 ? 1 : 0) : stored);
        return outputs.set (result, 0.0f, true);
    }

    if (! reader.laneExists (lane))
        return outputs.set (0, 0.0f, true);

    const auto bank = readsAntiPattern();

    const auto laneLength = reader.laneLength (lane);
    const auto countedLength = std::max (1, laneLength);
    // The lane's length is independent of the window: step 19 in a lane of 12 reads place 7.
    const auto u = Utility::floorMod (h, countedLength);
    // An absolute step of 35 in a window of 16 is on pass 2. This pass just chooses the value
    // block.
    const auto passForBlocks = absoluteStep >= 0 ? absoluteStep / window : pass;

    // On/off lanes rotate by the exact percentage and value lanes by a rounded one, matching how
    // each evaluator rotates the stored step.
    const auto rotationPercent = range == booleanRange
                               ? reader.laneParameter (lane, LaneDefinitions::rotation)
                               : (float) Utility::nearestInt (reader.laneParameter (lane, LaneDefinitions::rotation));

    auto position = laneValuePosition (u, passForBlocks, countedLength,
                                       iterationCount (reader, lane, LaneDefinitions::iterations),
                                       iterationCount (reader, lane, LaneDefinitions::repeats),
                                       reader.activeQuarters (lane), rotationPercent);

    if (laneLength <= 0)
        position.active = true;

    const StepFrame frame { lane, pass, window, start, g, h, absoluteStep, bank };

    if (range == booleanRange)
        return evaluateBoolean (reader, frame, position, countedLength, outputs);

    return evaluateValue (reader, frame, position, range, outputs);
}
