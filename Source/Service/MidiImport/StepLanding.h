#pragma once

#include <cstdint>

/** The arithmetic every MIDI import lander shares: where a start lands on a step grid, its
    micro-timing there, and how many whole bars of steps a landed line covers. Pure; any thread. */
namespace Service::MidiImport
{
    /** A start on the grid: the nearest step (a half goes to the earlier one) and how far, in
        steps, the start lies from it. */
    struct LandedStart
    {
        double step = 0.0;     // a whole number, kept as a double so that no start can overflow it
        double offset = 0.0;   // position minus step, -0.5 < offset <= 0.5
    };

    LandedStart landStart (double startBeat, double stepBeats) noexcept;

    /** offset x 384 rounded half away from zero, held to -192..191. */
    std::int32_t microForOffset (double offset) noexcept;

    /** The steps of a landed line: ceil (max (highest step + 1, length in steps) - 0.000001)
        rounded up to whole bars, at least one bar, at most maxSteps. */
    int landedStepCount (int highestStep, double lengthBeats, double stepBeats, int stepsPerBar, int maxSteps) noexcept;
}
