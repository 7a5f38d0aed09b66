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

    /** A lander's grid with its fallbacks: 0.25-beat steps, 16 steps a bar and the given
        number of steps where a value is not positive. */
    struct LandingGrid
    {
        LandingGrid (double stepBeats, int stepsPerBar, int maxSteps, int fallbackMaxSteps) noexcept;

        double stepBeats;
        int stepsPerBar;
        int maxSteps;
    };

    /** Lands a start on the grid, counting it in pastEnd (and giving false) when its step is
        before 0 or at maxSteps or later, else in offGrid when it lies more than tolerance steps
        from its step. */
    bool landOnGrid (double startBeat, const LandingGrid& grid, double tolerance, LandedStart& landed,
                     std::int32_t& pastEnd, std::int32_t& offGrid) noexcept;

    /** offset x 384 rounded half away from zero, held to -192..191. */
    std::int32_t microForOffset (double offset) noexcept;

    /** The steps of a landed line: ceil (max (highest step + 1, length in steps) - 0.000001)
        rounded up to whole bars, at least one bar, at most maxSteps. */
    int landedStepCount (int highestStep, double lengthBeats, const LandingGrid& grid) noexcept;
}
