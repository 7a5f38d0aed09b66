/*
 * Reduces a rhythm fingerprint to a few comparable numbers and a line of text. One pass over the
 * active roles fills a row per role and gathers totals, from which the overall values are then
 * scaled, mostly to 0..1. Interlock needs a pass of its own, since it compares roles with each
 * other. The text summary runs the same measurement for its swing figure, so both agree.
 */
#include "Service/Fingerprint/RhythmFingerprintDimensions.h"

#include "Service/Fingerprint/FingerprintCook.h"

#include <algorithm>
#include <cmath>

namespace Service
{
    namespace
    {
        // Below these a role or a step is noise, not part of the style.
        constexpr float rhythmDimensionsActivePresence = 0.02f;
        // Compared with a step's hit rate: a step at or below 2 percent adds nothing to the sums.
        constexpr float rhythmDimensionsCountedRate = 0.02f;

        bool rhythmDimensionsIsActive (const RhythmFingerprint::Role& role) noexcept
        {
            return role.presence > rhythmDimensionsActivePresence;
        }

        // Either sign is enough here, whereas the interlock goes by the skeleton flag alone.
        bool rhythmDimensionsIsSpine (const RhythmFingerprint::Role& role)
        {
            return role.skeleton || role.timingGroup == "skeleton";
        }

        float rhythmDimensionsUnit (double value) noexcept
        {
            return (float) std::clamp (value, 0.0, 1.0);
        }

        // Tells how firmly the other roles sit at a fixed distance from the skeleton roles. Each
        // one is compared with the skeleton pattern at shifts of 0 to 3 steps, and the role with
        // the clearest preference for one shift decides the result.
        double rhythmDimensionsInterlock (const RhythmFingerprint& fingerprint, int n)
        {
            std::vector<double> reference ((size_t) n, 0.0);

            for (const auto& role : fingerprint.roles)
                if (rhythmDimensionsIsActive (role) && role.skeleton)
                    for (size_t j = 0; j < std::min ((size_t) n, role.hitRate.size()); ++j)
                        reference[j] = std::max (reference[j], (double) role.hitRate[j]);

            double referenceSum = 0.0;

            for (auto r : reference)
                referenceSum += r;

            // Needs more than half an expected skeleton hit. With 4 steps or fewer the four shifts
            // would already cover the whole cycle or repeat.
            if (referenceSum <= 0.5 || n <= 4)
                return 0.0;

            double bestLock = 0.0;
            bool measured = false;

            for (const auto& role : fingerprint.roles)
            {
                // The size check lets the loops below index all n steps freely.
                if (! rhythmDimensionsIsActive (role) || role.skeleton || role.hitRate.size() < (size_t) n)
                    continue;

                double sum = 0.0;

                for (size_t j = 0; j < (size_t) n; ++j)
                    sum += role.hitRate[j];

                // Leaves out roles that hardly hit, and keeps the division by sum sound.
                if (sum <= 0.5)
                    continue;

                std::array<double, 4> alignment {};

                for (size_t k = 0; k < alignment.size(); ++k)
                {
                    // Reads the role k steps later, wrapping at the end. After the division this
                    // is the share of the role's hits that land k steps after the reference.
                    for (size_t j = 0; j < (size_t) n; ++j)
                        alignment[k] += role.hitRate[(j + k) % (size_t) n] * reference[j];

                    alignment[k] /= sum;
                }

                // The best shift minus the mean of all four. With the skeleton on 0, 4, 8 and 12
                // of 16 steps, a role always one step later gives 0, 1, 0, 0 and a lock of 0.75. A
                // role on every step gives 0.25 four times and a lock of 0.
                const auto lock = *std::max_element (alignment.begin(), alignment.end())
                                - (alignment[0] + alignment[1] + alignment[2] + alignment[3]) * 0.25;
                bestLock = std::max (bestLock, lock);
                measured = true;
            }

            // A lock of 0.35 already counts as full.
            return measured ? std::clamp (bestLock / 0.35, 0.0, 1.0) : 0.0;
        }
    }

    RhythmFingerprintDimensions measureRhythmFingerprint (const RhythmFingerprint& fingerprint)
    {
        RhythmFingerprintDimensions dimensions;
        // Rows match the roles by index; an inactive role keeps its default row, so the indices
        // stay aligned.
        dimensions.rows.resize (fingerprint.roles.size());

        const auto n = std::max (1, (int) fingerprint.steps);
        double totalMass = 0.0, totalEnergy = 0.0, totalDoubt = 0.0, spineEnergy = 0.0, ghostMass = 0.0;
        double loudnessSum = 0.0, loudnessSquares = 0.0, spreadSum = 0.0, microSum = 0.0;
        int countedSteps = 0, activeRoles = 0;
        int smallestSwing = 0, largestSwing = 0;

        for (size_t i = 0; i < fingerprint.roles.size(); ++i)
        {
            const auto& role = fingerprint.roles[i];

            if (! rhythmDimensionsIsActive (role))
                continue;

            double mass = 0.0, energy = 0.0, doubt = 0.0, sure = 0.0;

            for (size_t j = 0; j < std::min ((size_t) n, role.hitRate.size()); ++j)
            {
                const double v = role.hitRate[j];

                if (v <= rhythmDimensionsCountedRate)
                    continue;

                // A step without a known velocity counts as 100.
                const double loudness = j < role.velocity.size() && role.velocity[j] > 0.0f ? role.velocity[j] : 100.0;
                // Mass is the expected number of hits, and energy the same weighted by loudness.
                mass += v;
                energy += loudness / 127.0 * v;
                // Peaks at 1 for a rate of 0.5 and falls to 0 for a certain hit; a rate of 0.9
                // gives 0.36.
                doubt += 4.0 * v * (1.0 - v);

                if (v >= 0.95)
                    sure += v;

                if (v < 0.7)
                    ghostMass += v;

                loudnessSum += loudness;
                loudnessSquares += loudness * loudness;
                ++countedSteps;
            }

            totalMass += mass;
            totalEnergy += energy;
            totalDoubt += doubt;

            if (rhythmDimensionsIsSpine (role))
                spineEnergy += energy;

            // The first active role sets both ends, since the starting 0 would otherwise pass for
            // the smallest swing.
            smallestSwing = activeRoles == 0 ? role.swing : std::min (smallestSwing, (int) role.swing);
            largestSwing = activeRoles == 0 ? role.swing : std::max (largestSwing, (int) role.swing);
            spreadSum += role.spreadMs;
            microSum += role.microSpread;
            ++activeRoles;

            auto& row = dimensions.rows[i];
            // Swing above 50 and a positive nudge push the same way. Swing 62 alone gives 0.55 and
            // a nudge of 12 ms alone 0.7; together they are held to 1.
            row.lean = (float) std::clamp ((role.swing - 50) / 12.0 * 0.55 + role.nudgeMs / 12.0 * 0.7, -1.0, 1.0);
            row.uncertainty = energy > 0.0 ? rhythmDimensionsUnit (doubt / std::max (mass, 0.0001) * 0.85) : 0.0f;
            row.density = (float) (mass / n);
            row.certainty = mass > 0.0 ? rhythmDimensionsUnit (sure / mass) : 0.0f;
            row.spread = rhythmDimensionsUnit (role.spreadMs * 0.125);
        }

        auto& values = dimensions.values;
        // A depth needs two roles to compare. Swings of 50 and 56 give 0.6, and a difference of 10
        // or more gives 1.
        values[rhythmDimensionSwingDepth] = activeRoles >= 2 ? rhythmDimensionsUnit ((largestSwing - smallestSwing) / 10.0) : 0.0f;
        // Centred on 120: a tempo of 105 gives -0.5, and 150 or more gives 1. A style without a
        // tempo reads 0, the same as 120.
        values[rhythmDimensionTempo] = fingerprint.tempo > 0.0 ? (float) std::clamp ((fingerprint.tempo - 120.0) / 30.0, -1.0, 1.0) : 0.0f;
        // The tiny floor only prevents a division by zero when no step was counted.
        values[rhythmDimensionSpineShare] = rhythmDimensionsUnit (spineEnergy / std::max (totalEnergy, 0.0001));
        values[rhythmDimensionGhostShare] = rhythmDimensionsUnit (ghostMass / std::max (totalMass, 0.0001));

        if (countedSteps > 1)
        {
            const auto mean = loudnessSum / countedSteps;
            const auto meanSquare = loudnessSquares / countedSteps;
            // Standard deviation over the counted steps, each with equal weight. Loudness 60 and
            // 120 have mean 90 and variance 900, so the deviation of 30 gives 1. The inner maximum
            // keeps a rounding error from putting a negative number under the root.
            values[rhythmDimensionVelocitySpread] = rhythmDimensionsUnit (std::sqrt (std::max (0.0, meanSquare - mean * mean)) / 30.0);
        }

        // Doubt per expected hit: if every step has rate 0.9 this is 0.4, and at 0.75 or below it
        // reaches 1.
        values[rhythmDimensionUncertainty] = rhythmDimensionsUnit (totalDoubt / std::max (totalMass, 0.0001));

        if (activeRoles > 0)
        {
            // Means over the active roles: 8 ms of spread or 6 ms of micro spread give the full
            // value.
            values[rhythmDimensionTimingSpread] = rhythmDimensionsUnit (spreadSum / activeRoles * 0.125);
            values[rhythmDimensionTimingShape] = rhythmDimensionsUnit (microSum / activeRoles / 6.0);
        }

        // Four expected hits per step are full density, so 32 hits over 16 steps give 0.5.
        values[rhythmDimensionDensity] = rhythmDimensionsUnit (totalMass / (n * 4.0));
        values[rhythmDimensionInterlock] = (float) rhythmDimensionsInterlock (fingerprint, n);
        values[rhythmDimensionRoleCount] = rhythmDimensionsUnit (activeRoles / 12.0);
        return dimensions;
    }

    juce::String rhythmDimensionName (int dimension)
    {
        // The position in this list is the dimension's index, so a new dimension needs its name at
        // the matching place.
        static const char* const names[] = { "none", "swing depth", "tempo", "spine share", "ghost share",
                                             "velocity spread", "uncertainty", "timing spread", "timing shape",
                                             "density", "interlock", "role count" };

        return fingerprintDimensionNameIn (names, dimension);
    }

    juce::String describeRhythmFingerprint (const RhythmFingerprint& fingerprint)
    {
        if (fingerprint.error.isNotEmpty())
            return fingerprint.error;

        const auto active = (int) std::count_if (fingerprint.roles.begin(), fingerprint.roles.end(),
                                                 [] (const RhythmFingerprint::Role& r) { return rhythmDimensionsIsActive (r); });
        // Runs the whole measurement for this one value, which is then shown in tenths: 0.6
        // becomes 6/10.
        const auto swingDepth = measureRhythmFingerprint (fingerprint).values[rhythmDimensionSwingDepth];

        auto line = (fingerprint.name.isNotEmpty() ? fingerprint.name : fingerprint.id)
                  + " - " + juce::String (active) + (active == 1 ? " role" : " roles")
                  + ", " + juce::String (fingerprint.steps) + " steps, " + juce::String (fingerprint.seeds) + " seeds"
                  + "; swing depth " + juce::String ((int) std::lround (swingDepth * 10.0)) + "/10";

        // The seed count above includes the failed ones; they are named only when there are some.
        if (fingerprint.failedSeeds > 0)
            line << "; " << juce::String (fingerprint.failedSeeds) << " seeds failed";

        return line;
    }
}
