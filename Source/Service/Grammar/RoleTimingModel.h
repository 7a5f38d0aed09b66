#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A role's "timing" object as both style grammars read it: a fixed push or drag, an offset per
    bar position, a velocity curve and a skewed random jitter. One reader, so that a style's
    timing plays the same in its drum roles and its melodic line. Pure; any thread but the audio
    thread (it reads a parsed document). */
namespace Service
{
    struct RoleTimingModel
    {
        /** Offset of every note in milliseconds; negative is early. */
        double meanMs = 0.0;
        /** Spread of the jitter in milliseconds, at least 0. */
        double sigmaMs = 0.0;
        /** -1..1: positive stretches late jitter and shrinks early jitter. */
        double skew = 0.0;
        /** Offsets are held to -clampMs..clampMs when it is above 0. */
        double clampMs = 0.0;
        /** The curve velocityTimingOffset reads. */
        juce::var velocityCurve;
        /** The note keeps its jitter, not only the fixed offset. */
        bool freezeSigma = false;
        /** Milliseconds added at each step of the bar ("at": bar position -> ms). */
        std::vector<double> positionMs;

        /** An offset held to the clamp. */
        double limited (double ms) const noexcept;

        /** A standard normal number from two uniform draws (Box-Muller: the first feeds the
            cosine, the second the logarithm, taken at least 1e-12), stretched by 1 + k when
            it is late and by 1 - k when early, with k the skew held to -0.95..0.95. */
        double skewedNormal (double cosineDraw, double logarithmDraw) const noexcept;
    };

    /** Reads a timing object for a bar of stepsPerBar steps and beatsPerBar beats. Numbers are
        held to the document limits; a missing or mistyped key keeps its default. "at" keys are
        bar positions; those that are no position, or whose value is no number, are passed
        over, and a later key for the same step wins. */
    RoleTimingModel readRoleTiming (const juce::var& timing, int stepsPerBar, int beatsPerBar);
}
