/*
 * Condenses a cooked chord fingerprint into a fixed set of dimension values and a one-line text.
 * chordFingerprintDimensions averages the steps, scales each figure and clamps it: brightness to
 * -1..1, the others to 0..1. The summary takes its brightness and vamp from those same values, so
 * the two cannot disagree. Both expect the averaged figures of a successful cook.
 */
#include "Service/Fingerprint/ChordFingerprintDimensions.h"

#include "Service/Fingerprint/FingerprintCook.h"

#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Service
{
    namespace
    {
        // A root below this share is noise, not part of the progression's vocabulary.
        constexpr float chordDimensionsUsedRootShare = 0.02f;

        // The comparison is strict: shares of 0.6, 0.38 and 0.02 count as two roots.
        int chordDimensionsUsedRoots (const ChordFingerprint& fingerprint)
        {
            return (int) std::count_if (fingerprint.rootShare.begin(), fingerprint.rootShare.end(),
                                        [] (float share) { return share > chordDimensionsUsedRootShare; });
        }

        float chordDimensionsClamp (double value, double low = 0.0, double high = 1.0) noexcept
        {
            return (float) std::clamp (value, low, high);
        }

        // Mean fifths distance of the moves, weighted by how often each occurs and divided by 6,
        // the largest distance possible. Equal shares of 0 to 7 (distance 1) and 0 to 6 (distance
        // 6) give 3.5 / 6, about 0.58.
        double chordDimensionsCadenceReach (const ChordFingerprint& fingerprint)
        {
            double weighted = 0.0, total = 0.0;

            for (int from = 0; from < 12; ++from)
                for (int to = 0; to < 12; ++to)
                    if (const double m = fingerprint.rootMoves[(size_t) from][(size_t) to]; from != to && m > 0.0)
                    {
                        weighted += m * chordFifthsDistance (from, to);
                        total += m;
                    }

            // Moves to the same root were skipped, so the weights may sum to less than 1 and total
            // must be divided out.
            return total > 0.0 ? weighted / total / 6.0 : 0.0;
        }
    }

    int chordFifthsDistance (int a, int b) noexcept
    {
        // Multiplying by 7 modulo 12 turns a pitch class into its place on the circle of fifths.
        // For 0 and 5 the places are 0 and 11, and the shorter way round is 1. Expects pitch
        // classes of 0 or more.
        const auto gap = std::abs ((7 * a) % 12 - (7 * b) % 12);
        return std::min (gap, 12 - gap);
    }

    std::array<float, chordDimensionCount> chordFingerprintDimensions (const ChordFingerprint& fingerprint)
    {
        std::array<float, chordDimensionCount> values {};

        if (fingerprint.perStep.empty())
            return values;

        const auto g = (double) fingerprint.perStep.size();
        double brightness = 0.0, onsets = 0.0, substitutions = 0.0, extension = 0.0, travel = 0.0;
        // Starts from the first step rather than 0, because heights may all lie on one side of 0
        // and would then show a false spread.
        auto highest = (double) fingerprint.perStep.front().registerHeight, lowest = highest;

        for (const auto& step : fingerprint.perStep)
        {
            brightness += step.brightness;
            onsets += step.onsetRate;
            substitutions += step.substitutionRate;
            extension += step.extension;
            travel += step.travel;
            highest = std::max (highest, (double) step.registerHeight);
            lowest = std::min (lowest, (double) step.registerHeight);
        }

        values[chordDimensionBrightness] = chordDimensionsClamp (brightness / g, -1.0, 1.0);
        values[chordDimensionVamp] = chordDimensionsClamp (1.0 - onsets / g);
        // The factors set where a dimension is full: a substitution rate of one third, a mean
        // travel of 7 semitones, 8 used roots, or a register range of 24 semitones.
        values[chordDimensionSubstitution] = chordDimensionsClamp (3.0 * substitutions / g);
        values[chordDimensionExtension] = chordDimensionsClamp (extension / g);
        values[chordDimensionVoiceTravel] = chordDimensionsClamp (travel / g / 7.0);
        values[chordDimensionRootSpread] = chordDimensionsClamp (0.125 * chordDimensionsUsedRoots (fingerprint));
        values[chordDimensionRegisterSpread] = highest > lowest ? chordDimensionsClamp ((highest - lowest) / 24.0) : 0.0f;
        values[chordDimensionCadenceReach] = chordDimensionsClamp (chordDimensionsCadenceReach (fingerprint));
        return values;
    }

    juce::String chordFingerprintDimensionName (int dimension)
    {
        // Looked up by index, so the order must match the dimension constants.
        static const char* const names[] = { "none", "brightness", "vamp", "substitution", "extension",
                                             "voice travel", "root spread", "register spread", "cadence reach" };

        return fingerprintDimensionNameIn (names, dimension);
    }

    juce::String chordFingerprintSummary (const ChordFingerprint& fingerprint)
    {
        if (fingerprint.error.isNotEmpty())
            return fingerprint.error;

        const auto roots = chordDimensionsUsedRoots (fingerprint);
        const auto values = chordFingerprintDimensions (fingerprint);
        const auto brightness = (double) values[chordDimensionBrightness];

        // The word carries the sign and the number the size: -0.34 reads "dark 3/10", and exactly
        // 0 counts as bright.
        return (fingerprint.name.isNotEmpty() ? fingerprint.name : juce::String ("chord style"))
             + " - " + juce::String (roots) + (roots == 1 ? " root" : " roots")
             + ", " + juce::String (fingerprint.steps) + " steps, " + juce::String (fingerprint.seeds) + " seeds"
             + "; " + (brightness >= 0.0 ? "bright " : "dark ")
             + juce::String (Utility::nearestInt (std::abs (brightness) * 10.0))
             + "/10, vamp " + juce::String (Utility::nearestInt ((double) values[chordDimensionVamp] * 100.0)) + "%";
    }
}
