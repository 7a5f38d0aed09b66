#pragma once

#include "Service/Playback/ChannelDistribution.h"
#include "Utility/IntegerArithmetic.h"

#include <array>
#include <cstdint>

/** The small per-step arithmetic that melodic, rhythm and chord scheduling, the offline renders and
    the hardware export share: swing, percent mapping, channel spreading, pitch maps and the note
    sets of a chord change. Pure, allocation-free and lock-free: any thread, the audio thread too. */

/** The offset of a step in steps (negative plays early). swingPercent is held to 25..75, 50 being
    straight. Grid 1 (1/16) swings every odd step of the loop, any other grid (1/8) every step at
    2 mod 4 by twice as much; the distance from the loop start is taken non-negative. */
float swingOffset (int step, int loopStart, float swingPercent, int swingGrid) noexcept;

/** A percent mapped into low..high: the percent is rounded to hundredths (halves away from zero),
    then ranges of 128 or more round to the nearest value and smaller ones round down, so 7-bit
    targets truncate and 14-bit targets round. Held inside low..high; a NaN percent gives low. */
int percentToRange (double percent, int low, int high) noexcept;

/** value held between the two bounds, each first held to 0..100. */
int clampToPercentRange (int value, int boundA, int boundB) noexcept;

/** The MIDI channel 1..16 of spread position position from base channel base. A set mask bit c
    excludes channel c + 1: an excluded position moves on through the cycle of the spread mode to
    the first free one, and to position 0 when every one is excluded. */
int distributedChannelAt (int baseChannel, int spreadMode, int position, std::uint16_t excludedChannels) noexcept;

/** The channel of a note of device (0 A, 1 B) at step when the device spreads its notes: the
    position is that of the note among the device's unmuted notes from step 0 on, each note
    advancing the spread mode's pick. laneAt (lane, step, counter) answers the mute (0) and device
    (1) lanes on/off with the caller's pass and loop; counter is -1 when none is known. A mode of 0
    or less gives the base channel held to 1..16. */
template <typename LaneAt>
int distributedStepChannel (int baseChannel, int device, int step, int loopStart, int loopLength,
                            int counterAtStep, int spreadMode, int spreadSeed, std::uint16_t excludedChannels,
                            const LaneAt& laneAt) noexcept;

/** The pitch class (0..11) most keys hold, the lowest on a tie and 0 for none; keys outside 0..11
    are ignored. Keys whose flag is 0 (the unmuted ones) count first: all keys only when none of
    them counts. flags may be null (every key counts). */
int mostCommonPitchClass (const int* keys, const int* flags, int count) noexcept;

/** A pitch map: entry p is the pitch class that class p moves to, or -1 for none. */
using PitchMap = std::array<int, 12>;

/** The map in one 64-bit word for an atomic hand-over: bits 4i..4i+3 hold entry i + 1, entries
    held to -1..11. Bits 48..63 stay 0 for the caller's own marks. */
std::uint64_t packPitchMap (const PitchMap& map) noexcept;
PitchMap unpackPitchMap (std::uint64_t packed) noexcept;

/** Up to eight MIDI notes. */
struct NoteSet
{
    static constexpr int capacity = 8;

    std::int32_t count = 0;
    std::array<std::int32_t, capacity> notes {};
};

/** What a chord change does to the sounding notes. */
struct ChordNoteLists
{
    NoteSet stop, start, keep;
};

/** The notes to stop, start and keep when a chord with newNotes replaces the held notes; with
    retriggerAll every held note stops and every new one starts. At most eight of each are read;
    every set keeps its input order. */
ChordNoteLists diffChordNotes (const NoteSet& held, const int* newNotes, int newCount, bool retriggerAll) noexcept;

/** The new sounding set: the start and keep sets merged in ascending order (when each is), at
    most eight notes, equal notes both kept. */
NoteSet mergeNoteLists (const ChordNoteLists& lists) noexcept;

/** Where a sequencer's clock stands. */
struct SequencerClock
{
    std::int32_t step = -1;
    std::int32_t loopStart = 0;
    std::int32_t loopLength = 0;
    std::int32_t subdivisions = 0;
    std::int32_t pass = 0;
};

/** The clock's step counted from its first pass, -1 while it stands nowhere. */
std::int64_t absoluteClockStep (const SequencerClock& clock) noexcept;

//==============================================================================
template <typename LaneAt>
int distributedStepChannel (int baseChannel, int device, int step, int loopStart, int loopLength,
                            int counterAtStep, int spreadMode, int spreadSeed, std::uint16_t excludedChannels,
                            const LaneAt& laneAt) noexcept
{
    constexpr int muteLane = 0, deviceLane = 1;

    if (spreadMode <= 0)
        return baseChannel < 1 ? 1 : (baseChannel > 16 ? 16 : baseChannel);

    if (loopLength > 0)
        step = loopStart + Utility::floorMod ((std::int64_t) step - loopStart, loopLength);

    // The spread follows the device's notes in order, so each step's channel is found by walking
    // the notes before it; the picks are seeded, so the walk gives the same answer every time.
    int position = -1;

    for (int j = 0, notesCounted = 0; j <= step; ++j)
    {
        const auto counter = counterAtStep >= 0 ? counterAtStep + j - step : -1;

        if (laneAt (muteLane, j, counter) == 0 && laneAt (deviceLane, j, counter) == device)
            position = pickPassInCycle (spreadMode, (std::uint32_t) spreadSeed, notesCounted++, position);
    }

    return distributedChannelAt (baseChannel, spreadMode, position < 0 ? 0 : position, excludedChannels);
}
