#pragma once

#include <juce_core/juce_core.h>

/** The velocity curve of a role's timing model, shared by the rhythm and the melodic grammar so
    that a style's "timing.velocity" pushes or drags hits the same way in both. Pure; any thread
    but the audio thread (it reads a parsed document). */
namespace Service
{
    /** The micro-timing offset in milliseconds that a curve gives a velocity. A number b gives
        (velocity - 100) x b, with b held to -1..1 (at most one millisecond per velocity step,
        none at 100). A list of [velocity, milliseconds] points, sorted by velocity and then by
        offset, is read as a line held flat beyond its ends; elements that are not arrays of
        at least two numbers are passed over. Anything else, or no usable point, gives 0. */
    double velocityTimingOffset (const juce::var& curve, int velocity);
}
