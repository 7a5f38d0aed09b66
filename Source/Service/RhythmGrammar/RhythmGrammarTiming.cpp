/*
 * Two late steps that adjust hits already placed, without adding or removing any. applyAccentMacro
 * shifts velocities and accent flags by the accent macro, and applyLooseness gives each hit a
 * timing offset in milliseconds. The offset depends on the hit's velocity, so a velocity changed
 * after applyLooseness has run is not reflected in it. Both scale by macroRatio, where 1.0 means
 * the style's own setting, and both leave inactive and excluded tracks out.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include "Service/Grammar/RoleTimingModel.h"
#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Service/Grammar/VelocityTimingOffset.h"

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
}

void applyAccentMacro (Context& context, const BarShape& shape)
{
    const auto ratio = macroRatio (context, "rhythm.accent");

    if (std::abs (ratio - 1.0) < 1e-9)
        return;

    // At most one of the two chances is above zero. A ratio of 2.0 promotes with chance 0.5 and
    // 3.0 with chance 1.0; a ratio of 0.4 demotes with chance 0.6.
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

            // The track's position in the list is part of the key, so reordering the tracks
            // changes which hits are picked.
            const auto x = selkor::seededUnitNoise (context.params.seed, 4600, j, (int) t);
            int changed = -1;

            // Only certain hits of at least medium velocity are promoted, which leaves quiet and
            // chance hits alone. The targets 105 and 104 lie on either side of the accent
            // threshold.
            if (ratio > 1.0 && ! track.accent[i] && track.probability[i] >= 100 && track.velocity[i] >= 64 && x < promotion)
                changed = juce::jmax (track.velocity[i], 105);
            else if (ratio < 1.0 && track.accent[i] && x < demotion)
                changed = juce::jmin (track.velocity[i], 104);

            if (changed < 0)
                continue;

            // The role's range holds even when a document gives lo above hi: lo wins.
            track.velocity[i] = juce::jmax (lo, juce::jmin (hi, changed));
            // The flag follows the velocity after the range was applied: in a role whose top is
            // 100, a promoted hit stops at 100 and stays unaccented.
            track.accent[i] = track.velocity[i] >= 105;
        }
    }
}

void applyLooseness (Context& context, const BarShape& shape)
{
    // Cleared for all tracks, including those skipped below, so that no offset from an earlier
    // call remains.
    for (auto& track : context.tracks)
    {
        track.timingDrawnMs.fill (0.0);
        track.timingMs.fill (0.0);
    }

    const auto ratio = macroRatio (context, "rhythm.looseness");
    const auto steps = timingStepCount (shape);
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

        const auto timing = readRoleTiming (*timingValue, slots, context.beatsPerBar);
        const auto spread = timing.sigmaMs * ratio;

        for (int j = 0; j < steps; ++j)
        {
            const auto i = (size_t) j;

            if (! track.hit[i])
                continue;

            // The looseness ratio scales the whole offset, not just its random part: 2 ms from the
            // curve, 5 ms mean and -1 ms for the position give 9 ms at ratio 1.5. Positions repeat
            // per bar, so step 18 of a 16-step bar reads position 2.
            const auto fixed = (velocityTimingOffset (timing.velocityCurve, track.velocity[i]) + timing.meanMs
                                + timing.positionMs[(size_t) (j % slots)]) * ratio;
            auto full = fixed;

            if (spread > 0.0)
            {
                // The skewed draw takes two separate noise values, kept apart by the 1000 added to
                // the track index.
                const auto k = selkor::seededUnitNoise (context.params.seed, 4500, j, (int) t + 1000);
                const auto l = selkor::seededUnitNoise (context.params.seed, 4500, j, (int) t);
                full = timing.skewedNormal (k, l) * spread + fixed;
            }

            // timingDrawnMs holds the offset with its random part, while timingMs includes that
            // part only if freezeSigma is set. Without a spread the two are equal.
            track.timingDrawnMs[i] = timing.limited (full);
            track.timingMs[i] = timing.limited (timing.freezeSigma ? full : fixed);
        }
    }
}
}
