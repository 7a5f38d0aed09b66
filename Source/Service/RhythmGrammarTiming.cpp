/*
 * Adjusts hits that are already placed: applyAccentMacro moves some across the accent line at
 * velocity 105, and applyLooseness gives each hit a timing offset. Both skip inactive and excluded
 * tracks and take their strength from a macro ratio. applyLooseness reads the velocities that
 * applyAccentMacro may change, so the order of the two calls affects the timing.
 */
#include "RhythmGrammar.h"

#include "SeededUnitNoise.h"
#include "StyleJsonLookups.h"
#include "VelocityTimingOffset.h"

#include <cmath>
#include <vector>

namespace Service::RhythmGrammar
{
namespace
{
    /** The steps a late step of the run walks: the whole pattern, never past a track. */
    int timingStepCount (const BarShape& shape)
    {
        return juce::jlimit (0, RoleTrack::maximumSteps, shape.steps);
    }

    /** A number of a role's timing object, held to the document limits; the fallback when the
        key is missing or no number. */
    double timingNumber (const juce::var& timing, const char* key, double fallback)
    {
        const auto* value = selkor::findJsonProperty (timing, key);

        if (value == nullptr || ! selkor::isJsonNumber (*value))
            return fallback;

        return boundedDocumentNumber (selkor::getJsonNumber (*value, fallback));
    }

    /** The per-position offsets of a timing object's "at", one per step of the bar. A later
        key for the same step wins. */
    std::vector<double> timingPositionTable (const juce::var& timing, int slots, int beatsPerBar)
    {
        std::vector<double> table ((size_t) slots, 0.0);
        const auto* at = selkor::findJsonProperty (timing, "at");
        auto* positions = at != nullptr ? at->getDynamicObject() : nullptr;

        if (positions == nullptr)
            return table;

        for (const auto& property : positions->getProperties())
        {
            const auto fraction = parseBarPosition (property.name.toString(), beatsPerBar);

            // A name that gives a negative fraction has no step to index and sets nothing.
            if (fraction < 0.0 || ! selkor::isJsonNumber (property.value))
                continue;

            table[(size_t) barPositionToStep (fraction, slots)] = boundedDocumentNumber (selkor::getJsonNumber (property.value, 0.0));
        }

        return table;
    }
}

void applyAccentMacro (Context& context, const BarShape& shape)
{
    const auto ratio = context.macroRatio ("rhythm.accent");

    // A ratio of 1 is neutral, so the velocities stay exactly as they were placed.
    if (std::abs (ratio - 1.0) < 1e-9)
        return;

    // Promotion grows at half the speed of demotion: a ratio of 2 promotes with chance 0.5 and
    // reaches 1 only at 3, while a ratio of 0.5 already demotes with chance 0.5.
    const auto promotion = juce::jlimit (0.0, 1.0, (ratio - 1.0) * 0.5);
    const auto demotion = juce::jlimit (0.0, 1.0, 1.0 - ratio);
    const auto steps = timingStepCount (shape);

    for (size_t t = 0; t < context.tracks.size(); ++t)
    {
        auto& track = context.tracks[t];

        if (! track.active || track.excluded)
            continue;

        int lo = 80, hi = 110;
        velocityRange (context.roles.getProperty (track.name, {}), {}, lo, hi);

        for (int j = 0; j < steps; ++j)
        {
            const auto i = (size_t) j;

            if (! track.hit[i])
                continue;

            // The draw is keyed by step and track index, so it does not depend on how many hits
            // came before.
            const auto x = selkor::seededUnitNoise (context.params.seed, 4600, j, (int) t);
            int changed = -1;

            // Only hits with full probability and a velocity of at least 64 can become accents. A
            // promoted hit rises to at least 105, and a demoted one falls to 104 at most, just
            // under the line.
            if (ratio > 1.0 && ! track.accent[i] && track.probability[i] >= 100 && track.velocity[i] >= 64 && x < promotion)
                changed = juce::jmax (track.velocity[i], 105);
            else if (ratio < 1.0 && track.accent[i] && x < demotion)
                changed = juce::jmin (track.velocity[i], 104);

            if (changed < 0)
                continue;

            // The role's range holds even when a document gives lo above hi: lo wins.
            track.velocity[i] = juce::jmax (lo, juce::jmin (hi, changed));
            // The flag is read back from the limited velocity: in a role whose range is 80 to 100,
            // a promoted hit ends at 100 and is still no accent.
            track.accent[i] = track.velocity[i] >= 105;
        }
    }
}

void applyLooseness (Context& context, const BarShape& shape)
{
    // Clears all tracks first, including those skipped below, so no offset from an earlier call
    // stays behind.
    for (auto& track : context.tracks)
    {
        track.timingDrawnMs.fill (0.0);
        track.timingMs.fill (0.0);
    }

    const auto ratio = context.macroRatio ("rhythm.looseness");
    const auto steps = timingStepCount (shape);
    // At least one slot, because the step is taken modulo this number further down.
    const auto slots = juce::jmax (context.barSteps(), 1);

    for (size_t t = 0; t < context.tracks.size(); ++t)
    {
        auto& track = context.tracks[t];

        if (! track.active || track.excluded)
            continue;

        const auto* role = selkor::findJsonProperty (context.roles, track.name);
        const auto* timingValue = role != nullptr ? selkor::findJsonProperty (*role, "timing") : nullptr;

        if (timingValue == nullptr || timingValue->getDynamicObject() == nullptr)
            continue;

        const auto& timing = *timingValue;
        const auto mean = timingNumber (timing, "mean", 0.0);
        const auto sigma = juce::jmax (0.0, timingNumber (timing, "sigma", 0.0));
        // Held short of 1 so that neither side of the spread shrinks to nothing: the factors 1 +
        // skew and 1 - skew stay at 0.05 or more.
        const auto skew = juce::jlimit (-0.95, 0.95, juce::jlimit (-1.0, 1.0, timingNumber (timing, "skew", 0.0)));
        const auto clampMs = timingNumber (timing, "clamp", 0.0);
        const auto curve = selkor::getJsonPropertyByName (timing, "velocity");
        const auto* freeze = selkor::findJsonProperty (timing, "freezeSigma");
        // Only a real true counts; a number 1 does not switch this on.
        const auto freezeSpread = freeze != nullptr && freeze->isBool() && (bool) *freeze;
        const auto table = timingPositionTable (timing, slots, context.beatsPerBar);
        // The ratio scales the spread here and the fixed part below, so 0.5 halves both and 0
        // leaves each hit without an offset.
        const auto spread = sigma * ratio;

        // A clamp of 0 or less means no limit.
        auto limited = [clampMs] (double ms) { return clampMs > 0.0 ? juce::jlimit (-clampMs, clampMs, ms) : ms; };

        for (int j = 0; j < steps; ++j)
        {
            const auto i = (size_t) j;

            if (! track.hit[i])
                continue;

            const auto fixed = (velocityTimingOffset (curve, track.velocity[i]) + mean + table[(size_t) (j % slots)]) * ratio;
            auto full = fixed;

            if (spread > 0.0)
            {
                // Two draws make one normally distributed value by the Box-Muller transform. The
                // 1000 added to the track index keeps them apart, and the floor of 1e-12 keeps the
                // logarithm finite when l is 0.
                const auto k = selkor::seededUnitNoise (context.params.seed, 4500, j, (int) t + 1000);
                const auto l = selkor::seededUnitNoise (context.params.seed, 4500, j, (int) t);
                auto z = std::cos (juce::MathConstants<double>::twoPi * k) * std::sqrt (-2.0 * std::log (juce::jmax (l, 1e-12)));
                // Stretches one side and shrinks the other: with skew 0.5, a z of 1 becomes 1.5
                // and a z of -1 becomes -0.5.
                z *= z >= 0.0 ? 1.0 + skew : 1.0 - skew;
                full = z * spread + fixed;
            }

            // The drawn offset always holds the random part, the other only with "freezeSigma".
            // With clamp 10, a fixed part of 8 and a random part of 5, they are 10 and 8 when it
            // is off.
            track.timingDrawnMs[i] = limited (full);
            track.timingMs[i] = limited (freezeSpread ? full : fixed);
        }
    }
}
}
