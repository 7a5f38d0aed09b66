/*
 * Decides whether a rhythm or chord step fires, or what value it gets, by presenting the caller's
 * settings and lookups as a lane reader and running laneValueAtStep on it. The evaluation
 * functions differ in where the list values come from and in the lane they pose as: accentLane
 * with a range of 2 for the boolean results, velocityLane with the caller's range for values. Each
 * call builds its own reader on the stack, so nothing is shared between calls. laneValue takes
 * another path and works out the list index itself, with floored integer arithmetic.
 */
#include "Service/Patterns/RhythmDeviation.h"

#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneDeviation.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cmath>

namespace Service::RhythmDeviation
{
namespace
{
    /** A rhythm or chord lane seen as a lane of the lane table: the window is the lane, the
        settings are the record's, and stored and list values come from the caller. */
    class WindowLaneReader final : public LaneReader
    {
    public:
        // Settings and stored lookup are held by reference and the list sources as pointers, so a
        // reader must not outlive the call that built it.
        WindowLaneReader (const Params& laneParams, int windowLength, const int* laneValues, const IntLookup* valueLookup,
                          const IntLookup& storedLookup) noexcept
            : params (laneParams), window (windowLength), values (laneValues), valueAt (valueLookup), stored (storedLookup)
        {
        }

        int currentPass() const noexcept override               { return 0; }
        bool laneExists (int) const noexcept override           { return true; }
        bool laneHidden (int) const noexcept override           { return false; }
        int activeQuarters (int) const noexcept override        { return params.impact; }
        int stepValue (int step, int, bool) const noexcept override { return stored (step); }
        int laneLength (int) const noexcept override            { return window; }
        float deviceSplit() const noexcept override             { return 127.0f; }
        int note (int key, bool) const noexcept override        { return key; }
        bool followsPhrase (int) const noexcept override        { return false; }

        float laneParameter (int, int kind) const noexcept override
        {
            // The pulse percentage is not served here and would read 0: it reaches the algorithm
            // through pulse(), as the impact mask does through activeQuarters().
            switch (kind)
            {
                case LaneDefinitions::iterations:  return (float) params.iterations;
                case LaneDefinitions::repeats:     return (float) params.repeats;
                case LaneDefinitions::rotation:    return (float) params.rotation;
                case LaneDefinitions::threshold:   return (float) params.threshold;
                default:                           return 0.0f;
            }
        }

        int listValue (int, int index) const noexcept override
        {
            // A pointer list comes first and reads 0 outside its bounds; a callable gets the index
            // unchecked; with neither source each entry counts as 1.
            if (values != nullptr)
                return index >= 0 && index < percentTableSize ? values[index] : 0;

            return valueAt != nullptr ? (*valueAt) (index) : 1;
        }

        bool pulse (int, int step, int count) const noexcept override
        {
            return isPulseStep ((double) params.pulses, step, count);
        }

    private:
        const Params& params;
        const int window;
        const int* values;
        const IntLookup* valueAt;
        const IntLookup& stored;
    };

    Result evaluateBoolean (const WindowLaneReader& reader, int pass, int step, int start, int length) noexcept
    {
        Result result;
        result.fires = laneValueAtStep (reader, accentLane, std::max (0, pass), step, start, length,
                                        &result.amount, 2, &result.active, -1) != 0;
        return result;
    }
}

Result evaluate (const Params& params, int pass, int step, int start, int length, const int* values,
                 IntLookup storedValue) noexcept
{
    if (length < 1)
        return {};

    const WindowLaneReader reader (params, length, values, nullptr, storedValue);
    return evaluateBoolean (reader, pass, step, start, length);
}

Result evaluateLane (const Params& params, int pass, int step, int start, int length, IntLookup valueAt,
                     IntLookup storedValue) noexcept
{
    if (length < 1)
        return {};

    // valueAt is this function's own parameter, so its address stays good until the evaluation
    // returns.
    const WindowLaneReader reader (params, length, nullptr, &valueAt, storedValue);
    return evaluateBoolean (reader, pass, step, start, length);
}

int deviatedValue (const Params& params, int pass, int step, int start, int length, int range, IntLookup valueAt,
                   IntLookup storedValue) noexcept
{
    if (length < 1 || range < 2)
        return 0;

    const WindowLaneReader reader (params, length, nullptr, &valueAt, storedValue);
    return laneValueAtStep (reader, velocityLane, std::max (0, pass), step, start, length, nullptr, range, nullptr, -1);
}

int laneValue (const Params& params, int pass, int step, int start, int length) noexcept
{
    if (length <= 0)
        return 0;

    // A step any number of windows before the start still lands inside the window.
    const auto local = Utility::floorMod ((std::int64_t) step - start, length);
    const auto iterations = std::clamp (params.iterations, 1, 16);
    const auto repeats = std::clamp (params.repeats, 1, 16);

    // The quarter comes from start + local, not from local alone, so it can fall outside 0..3: 4
    // and above is active whatever the mask says, below 0 is inactive. Both range tests must stand
    // before the shift, which has no defined result for a negative count.
    const auto quarter = (std::int64_t) std::floor ((float) ((std::int64_t) start + local) * 4.0f / (float) length);
    const auto active = quarter >= 4 || (quarter >= 0 && ((params.impact >> quarter) & 1) != 0);

    // An inactive quarter stays on block 0, so its entry is the same on each pass. With iterations
    // 4 and repeats 2, passes 0 and 1 use block 0, passes 2 and 3 block 1, and pass 8 is back at
    // block 0.
    const auto block = active ? Utility::floorMod (Utility::floorDivide (std::max (0, pass), repeats), iterations) : 0;
    // With length 16, start 0, step 5, block 2 and rotation 25, the offset is 4, rotated is 1 and
    // the entry is 16 * 2 + 1 = 33.
    const auto offset = Utility::nearestInt ((float) params.rotation / 100.0f * (float) length);
    const auto rotated = Utility::floorMod ((std::int64_t) local - offset, length);

    // Floored, so a window that starts below 0 still gives an index inside the list.
    return Utility::floorMod ((std::int64_t) length * block + rotated + start, percentTableSize);
}
}
