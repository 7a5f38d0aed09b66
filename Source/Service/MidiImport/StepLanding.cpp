/*
 * Divides beats by the step length to place notes, then sizes the line in bars; the caller lands
 * its notes first, as the highest step reached feeds the step count.
 */
#include "Service/MidiImport/StepLanding.h"

#include <algorithm>
#include <cmath>

namespace Service::MidiImport
{
LandedStart landStart (double startBeat, double stepBeats) noexcept
{
    const auto e = startBeat / stepBeats;
    // Position 2.5 gives step 2 with offset 0.5, and 2.6 gives step 3 with offset -0.4.
    const auto step = std::ceil (e - 0.5);
    return { step, e - step };
}

LandingGrid::LandingGrid (double beats, int barSteps, int steps, int fallbackMaxSteps) noexcept
    : stepBeats (beats > 0.0 ? beats : 0.25), stepsPerBar (barSteps > 0 ? barSteps : 16),
      maxSteps (steps > 0 ? steps : fallbackMaxSteps)
{
}

bool landOnGrid (double startBeat, const LandingGrid& grid, double tolerance, LandedStart& landed,
                 std::int32_t& pastEnd, std::int32_t& offGrid) noexcept
{
    landed = landStart (startBeat, grid.stepBeats);

    // Position -0.4 still rounds to step 0 and lands, while -0.5 goes to step -1 and is refused.
    if (landed.step < 0.0 || landed.step >= grid.maxSteps)
    {
        ++pastEnd;
        return false;
    }

    if (std::abs (landed.offset) > tolerance)
        ++offGrid;

    return true;
}

std::int32_t microForOffset (double offset) noexcept
{
    // An offset of 0.5 would give 192, so it is held to 191.
    return (std::int32_t) std::clamp (std::round (offset * 384.0), -192.0, 191.0);
}

int landedStepCount (int highestStep, double lengthBeats, const LandingGrid& grid) noexcept
{
    const auto stepsPerBar = grid.stepsPerBar;
    const auto maxSteps = grid.maxSteps;
    const auto lengthSteps = lengthBeats > 0.0 ? lengthBeats / grid.stepBeats : 0.0;
    // The small subtraction keeps a rounding error in the length, such as 16.0000001 steps, from
    // adding a whole bar.
    const auto covered = std::ceil (std::max ((double) highestStep + 1.0, lengthSteps) - 0.000001);
    const auto bars = std::ceil (covered / stepsPerBar);
    const auto steps = std::max (1.0, bars) * stepsPerBar;
    return (int) std::min ((double) maxSteps, steps);
}
}
