/*
 * Computes the per-step values of scheduling: how far swing shifts a step, where a percent lands
 * in a range, which MIDI channel a spread note takes and how a chord change splits into notes to
 * stop, start and keep. The functions keep no state and return their results by value.
 * diffChordNotes produces the lists that mergeNoteLists joins into a NoteSet, the same type the
 * next diff takes as its held notes.
 */
#include "Sequencer/StepArithmetic.h"

#include <algorithm>
#include <cmath>

using Utility::floorMod;
using Utility::truncatedRemainder;

float swingOffset (int step, int loopStart, float swingPercent, int swingGrid) noexcept
{
    const auto swing = std::clamp (swingPercent, 25.0f, 75.0f);
    // Maps 25..75 to -0.5..0.5 of a step: 50 gives 0, and 66 gives 0.32, so an odd step on grid 1
    // plays 0.32 steps late.
    const auto amount = 2.0f * swing / 100.0f - 1.0f;
    const auto distance = (std::int64_t) step - loopStart;

    if (swingGrid == 1)
        return floorMod (distance, 2) == 1 ? amount : 0.0f;

    return floorMod (distance, 4) == 2 ? 2.0f * amount : 0.0f;
}

int percentToRange (double percent, int low, int high) noexcept
{
    if (std::isnan (percent))
        return low;

    const auto span = (double) high - (double) low;
    // A percent of 99.999 becomes 100 here, so the floor below still reaches high.
    const auto hundredths = std::round (percent * 100.0) / 100.0;
    const auto scaled = hundredths * span / 100.0;
    // 50 percent of 0..127 is 63.5 and floors to 63; of 0..16383 it is 8191.5 and rounds to 8192.
    const auto offset = span >= 128.0 ? std::round (scaled) : std::floor (scaled);

    // Held in double first: a wild percent must not overflow the integer it becomes.
    auto value = std::min ((double) low + offset, (double) high);
    value = std::max (value, (double) low);
    return (int) value;
}

int clampToPercentRange (int value, int boundA, int boundB) noexcept
{
    boundA = std::clamp (boundA, 0, 100);
    boundB = std::clamp (boundB, 0, 100);
    // The bounds may come in either order, while std::clamp needs the lower one first.
    return std::clamp (value, std::min (boundA, boundB), std::max (boundA, boundB));
}

int distributedChannelAt (int baseChannel, int spreadMode, int position, std::uint16_t excludedChannels) noexcept
{
    const auto cycle = passCycleLength (spreadMode);
    // Gives a 0-based index: base channel 1 at position 0 is index 0. A negative index counts as
    // not excluded and ends as channel 1.
    const auto channelIndexOf = [baseChannel] (int p) { return truncatedRemainder ((std::int64_t) p + baseChannel - 1, 16); };
    const auto isExcluded = [excludedChannels] (int index) { return index >= 0 && ((excludedChannels >> index) & 1) != 0; };

    if (excludedChannels != 0 && isExcluded (channelIndexOf (position)))
    {
        auto moved = 0;   // nothing free in the whole cycle: back to the first position

        // Tries the other positions of the cycle once each, starting just after the excluded one
        // and wrapping round.
        for (int i = 1; i < cycle; ++i)
        {
            const auto candidate = truncatedRemainder ((std::int64_t) position + i, cycle);

            if (! isExcluded (channelIndexOf (candidate)))
            {
                moved = candidate;
                break;
            }
        }

        position = moved;
    }

    const auto index = channelIndexOf (position);
    return index >= 0 ? index + 1 : 1;
}

int mostCommonPitchClass (const int* keys, const int* flags, int count) noexcept
{
    if (keys == nullptr || count < 1)
        return 0;

    std::array<int, 12> all {}, unflagged {};
    auto unflaggedTotal = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto key = keys[i];

        if (key < 0 || key > 11)
            continue;

        ++all[(size_t) key];

        if (flags == nullptr || flags[i] == 0)
        {
            ++unflagged[(size_t) key];
            ++unflaggedTotal;
        }
    }

    // Keys 0, 0, 7 with flags 1, 1, 0 give 7, because one unflagged key outweighs the flagged
    // majority.
    const auto& counts = unflaggedTotal > 0 ? unflagged : all;
    // max_element keeps the first of equal counts: the lowest class wins a tie.
    return (int) (std::max_element (counts.begin(), counts.end()) - counts.begin());
}

std::uint64_t packPitchMap (const PitchMap& map) noexcept
{
    std::uint64_t packed = 0;

    // Adding 1 lets -1 fit a nibble as 0: an entry of 4 is stored as 5. Without the clamp a larger
    // entry would spill into its neighbour's bits.
    for (size_t i = 0; i < map.size(); ++i)
        packed |= (std::uint64_t) (std::clamp (map[i], -1, 11) + 1) << (4 * i);

    return packed;
}

PitchMap unpackPitchMap (std::uint64_t packed) noexcept
{
    PitchMap map {};

    for (size_t i = 0; i < map.size(); ++i)
        map[i] = (int) ((packed >> (4 * i)) & 0xF) - 1;

    return map;
}

namespace
{
    bool contains (const int* notes, int count, int note) noexcept
    {
        return std::find (notes, notes + count, note) != notes + count;
    }

    // Notes past the capacity are dropped silently.
    void append (NoteSet& set, int note) noexcept
    {
        if (set.count < NoteSet::capacity)
            set.notes[(size_t) set.count++] = note;
    }
}

ChordNoteLists diffChordNotes (const NoteSet& held, const int* newNotes, int newCount, bool retriggerAll) noexcept
{
    ChordNoteLists lists;
    const auto heldCount = std::clamp ((int) held.count, 0, NoteSet::capacity);
    // A null list counts as empty, so the held notes all stop.
    newCount = newNotes == nullptr ? 0 : std::clamp (newCount, 0, NoteSet::capacity);

    for (int i = 0; i < heldCount; ++i)
    {
        const auto note = held.notes[(size_t) i];
        // Held 60, 64, 67 against new 60, 65, 69 stops 64 and 67, keeps 60 and, in the loop below,
        // starts 65 and 69.
        append (retriggerAll || ! contains (newNotes, newCount, note) ? lists.stop : lists.keep, note);
    }

    for (int i = 0; i < newCount; ++i)
        if (retriggerAll || ! contains (held.notes.data(), heldCount, newNotes[i]))
            append (lists.start, newNotes[i]);

    return lists;
}

NoteSet mergeNoteLists (const ChordNoteLists& lists) noexcept
{
    NoteSet merged;
    int s = 0, k = 0;
    const auto startCount = std::clamp ((int) lists.start.count, 0, NoteSet::capacity);
    const auto keepCount = std::clamp ((int) lists.keep.count, 0, NoteSet::capacity);

    while ((s < startCount || k < keepCount) && merged.count < NoteSet::capacity)
    {
        // A kept note goes first on a tie, and once one list runs out the other drains.
        const auto takeKeep = k < keepCount
                              && (s >= startCount || lists.start.notes[(size_t) s] >= lists.keep.notes[(size_t) k]);
        append (merged, takeKeep ? lists.keep.notes[(size_t) k++] : lists.start.notes[(size_t) s++]);
    }

    return merged;
}

std::int64_t absoluteClockStep (const SequencerClock& clock) noexcept
{
    if (clock.step < 0 || clock.loopLength <= 0 || clock.subdivisions <= 0)
        return -1;

    // With a loop of 16 from step 4, step 5 in pass 2 gives 32 + 1 = 33.
    return (std::int64_t) clock.loopLength * clock.pass + ((std::int64_t) clock.step - clock.loopStart);
}
