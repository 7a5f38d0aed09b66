#include "Service/MidiImport/StepLanding.h"

#include <algorithm>
#include <cmath>

namespace Service::MidiImport
{
LandedStart landStart (double startBeat, double stepBeats) noexcept
{
    const auto e = startBeat / stepBeats;
    const auto step = std::ceil (e - 0.5);
    return { step, e - step };
}

std::int32_t microForOffset (double offset) noexcept
{
    return (std::int32_t) std::clamp (std::round (offset * 384.0), -192.0, 191.0);
}

int landedStepCount (int highestStep, double lengthBeats, double stepBeats, int stepsPerBar, int maxSteps) noexcept
{
    const auto lengthSteps = lengthBeats > 0.0 ? lengthBeats / stepBeats : 0.0;
    const auto covered = std::ceil (std::max ((double) highestStep + 1.0, lengthSteps) - 0.000001);
    const auto bars = std::ceil (covered / stepsPerBar);
    const auto steps = std::max (1.0, bars) * stepsPerBar;
    return (int) std::min ((double) maxSteps, steps);
}
}
