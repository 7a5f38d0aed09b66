#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** The channel distribution codes of the melodic devices ("distributeA", "distributeB"): how many
    MIDI channels a code spreads a device's notes over, and which channel slot the next note
    takes. Four families: 0 or less a single channel; 1..15 round robin over code + 1 channels;
    16..30 random over any of code - 14 channels; 31..45 random over code - 29 channels, never
    the same slot twice in a row.

    Pure functions; every one but distributeLongForm is allocation-free for the audio thread. */

/** The number of channels a code spreads over: 1 for 0 or less, else 2..16 in each family
    (and code - 29 above 45). */
int passCycleLength (int code) noexcept;

/** The code brought down to fit available channels, in its own family: 0 when code is 0 or
    less or fewer than 2 channels are available; the code itself when it fits. */
int clampPassCycle (int code, int available) noexcept;

/** The slot 0..count - 1 the next step takes. counter is one more for each step given a channel,
    previous the last slot (-1 at the start); the random families draw from the seed and the
    counter, so a pattern spreads the same way every time it plays. */
int pickPassInCycle (int code, std::uint32_t seed, std::int32_t counter, int previous) noexcept;

/** "Single channel", "Round Robin, 4 channels", "Random Any, 3 channels", "Random Other, 2 channels";
    "" for a code above 45, which names no mode. Message thread. */
juce::String distributeLongForm (int code);
