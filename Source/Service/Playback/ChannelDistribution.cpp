/*
 * Splits one integer code into a family and a channel count, and derives the clamped code, the
 * next slot and the label from those two. familyOf draws the range boundaries, passCycleLength
 * turns a code into its count and clampPassCycle turns a count back into a code, so their numbers
 * have to change together. Nothing is remembered between calls: the caller passes in the previous
 * slot and the counter for each pick.
 */
#include "Service/Playback/ChannelDistribution.h"

#include "Utility/Trig.h"

#include <algorithm>

namespace
{
    enum Family
    {
        single,
        roundRobin,
        randomAny,
        randomOther
    };

    Family familyOf (int code) noexcept
    {
        if (code <= 0)
            return single;

        if (code <= 15)
            return roundRobin;

        return code <= 30 ? randomAny : randomOther;
    }

    constexpr int lastCode = 45;
}

int passCycleLength (int code) noexcept
{
    switch (familyOf (code))
    {
        case single:       return 1;
        case roundRobin:   return code + 1;
        case randomAny:    return code - 14;
        case randomOther:  return code - 29;
    }

    return 1;
}

int clampPassCycle (int code, int available) noexcept
{
    if (code <= 0 || available < 2)
        return 0;

    if (passCycleLength (code) <= available)
        return code;

    switch (familyOf (code))
    {
        // The inverse of passCycleLength: code 10 spreads over 11 channels, so with 4 available it
        // becomes 3, which spreads over exactly 4.
        case roundRobin:   return std::min (available - 1, 15);
        case randomAny:    return std::min (available + 14, 30);
        // Codes above 45 still count upwards, so the cap can take effect here: 50 means 21
        // channels, and with 18 available the result is 45 rather than 47.
        case randomOther:  return std::min (available + 29, lastCode);
        case single:       break;
    }

    return 0;
}

int pickPassInCycle (int code, std::uint32_t seed, std::int32_t counter, int previous) noexcept
{
    const auto count = passCycleLength (code);

    if (code <= 0 || count <= 1)
        return 0;

    switch (familyOf (code))
    {
        case roundRobin:
            // The sum is made in 64 bits so that the largest previous slot cannot overflow. The
            // modulo also brings back a slot left over from a longer cycle: previous 9 with a
            // count of 4 gives 2.
            return previous < 0 ? 0 : (int) (((std::int64_t) previous + 1) % count);

        case randomAny:
            return Utility::Trig::hashStepIndex (seed, counter, 0, count);

        case randomOther:
        {
            const auto draw = Utility::Trig::hashStepIndex (seed, counter, 0, count);
            // A repeated draw moves on by one slot instead of drawing again, so the result still
            // depends only on the seed, counter and previous slot: 3 after 3 in a cycle of 4 gives
            // 0.
            return draw == previous ? (draw + 1) % count : draw;
        }

        case single:
            break;
    }

    return 0;
}

juce::String distributeLongForm (int code)
{
    if (code > lastCode)
        return {};

    const auto channels = " " + juce::String (passCycleLength (code)) + " channels";

    switch (familyOf (code))
    {
        case single:       return "Single channel";
        case roundRobin:   return "Round Robin," + channels;
        case randomAny:    return "Random Any," + channels;
        case randomOther:  return "Random Other," + channels;
    }

    return {};
}
