/*
 * Turns a condensed melodic fingerprint into a small array of scores, and into a one-line summary
 * built from two of them. Some scores come from the averaged per-step records, others from the
 * single reference line, its B phrase or the pitch grid. The per-step shares are weighted by
 * attack rate, so a step that seldom plays counts for little. Each raw measure is scaled so that a
 * chosen amount reaches 1, then clamped. The fingerprint must be condensed first: without per-step
 * records the scores stay 0.
 */
#include "Service/Fingerprint/MelodicFingerprintDimensions.h"

#include "Service/Fingerprint/FingerprintCook.h"

#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Service
{
    namespace
    {
        // A grid cell below this share is a stray note, not a choice the style keeps open.
        constexpr float melodicDimensionsHeldCellShare = 0.03f;

        // Scores are scaled to pass 1 for strong styles, so this clamp is what caps them.
        float melodicDimensionsUnit (double value) noexcept
        {
            return (float) std::clamp (value, 0.0, 1.0);
        }

        /** The onsets of the reference line at steps below count, in order. */
        template <typename Visit>
        void melodicDimensionsForOnsets (const MelodicFingerprint& f, int count, Visit&& visit)
        {
            for (size_t i = 0; i < std::min ((size_t) count, f.referenceLine.size()); ++i)
                if (f.referenceLine[i].isAttack())
                    visit (i, f.referenceLine[i]);
        }

        // The mean leap between neighbouring attacks, where 7 semitones score 1. Pitches 40, 47,
        // 40 move 14 over 2 pairs, giving 7 / 7 = 1. Rests between attacks do not matter, and
        // fewer than two attacks give 0.
        double melodicDimensionsMotion (const MelodicFingerprint& f, int count)
        {
            double moves = 0.0;
            int pairs = 0, previous = 0;
            bool hasPrevious = false;

            melodicDimensionsForOnsets (f, count, [&] (size_t, const MelodicGrammar::NoteStep& e)
            {
                if (hasPrevious)
                {
                    moves += std::abs (e.pitch - previous);
                    ++pairs;
                }

                previous = e.pitch;
                hasPrevious = true;
            });

            return pairs > 0 ? moves / pairs / 7.0 : 0.0;
        }

        // The share of steps where the B phrase departs from the reference line, doubled, so half
        // the steps differing already scores 1: 4 of 16 gives 0.5. Only the length both lines have
        // is compared.
        double melodicDimensionsVariation (const MelodicFingerprint& f)
        {
            const auto length = std::min (f.referenceLine.size(), f.phraseB.size());

            if (length == 0)
                return 0.0;

            int differing = 0;

            for (size_t i = 0; i < length; ++i)
            {
                const auto& a = f.referenceLine[i];
                const auto& b = f.phraseB[i];

                // Pitch and tie matter only where both steps sound, so leftover pitches on two
                // silent steps do not count as a difference. Accent, slide and velocity are not
                // compared.
                if (a.on != b.on || (a.on && (a.pitch != b.pitch || a.tie != b.tie)))
                    ++differing;
            }

            return 2.0 * differing / (double) length;
        }

        // The mean over attacks alone, although the tension array also holds values for ties. An
        // attack past the array's end adds 0 but still counts in the divisor.
        double melodicDimensionsTension (const MelodicFingerprint& f, int count)
        {
            double sum = 0.0;
            int onsets = 0;

            melodicDimensionsForOnsets (f, count, [&] (size_t i, const MelodicGrammar::NoteStep&)
            {
                sum += i < f.tension.size() ? f.tension[i] : 0.0f;
                ++onsets;
            });

            return onsets > 0 ? sum / onsets : 0.0;
        }

        // How many pitches a sounding step keeps open on average: one pitch scores 0, three score
        // (3 - 1) * 0.25 = 0.5, five or more reach 1 after clamping.
        double melodicDimensionsIndecision (const MelodicFingerprint& f, int count)
        {
            const auto width = f.high - f.low + 1;
            double cells = 0.0;
            int steps = 0;

            for (int i = 0; i < count; ++i)
            {
                int held = 0;

                // The threshold works on shares of the kept lines: one hit in 32 lines is 0.031
                // and counts, one in 64 is 0.016 and does not.
                for (int note = f.low; note < f.low + width; ++note)
                    if (f.gridAt (i, note) > melodicDimensionsHeldCellShare)
                        ++held;

                // Steps without a held pitch stay out of the mean; otherwise rests would pull a
                // sparse style below one pitch per step.
                if (held > 0)
                {
                    cells += held;
                    ++steps;
                }
            }

            return steps > 0 ? (cells / steps - 1.0) * 0.25 : 0.0;
        }
    }

    std::array<float, melodicDimensionCount> melodicFingerprintDimensions (const MelodicFingerprint& f)
    {
        std::array<float, melodicDimensionCount> values {};

        if (f.perStep.empty())
            return values;

        // At least 1 because it divides the density below; covered also keeps the loops inside
        // perStep.
        const auto count = std::max ((int) f.steps, 1);
        const auto covered = std::min ((size_t) count, f.perStep.size());
        double attacks = 0.0, slides = 0.0, drums = 0.0, offbeat = 0.0, accents = 0.0, timing = 0.0, absoluteTiming = 0.0;

        for (size_t i = 0; i < covered; ++i)
        {
            const auto& step = f.perStep[i];
            const double a = step.attackRate;
            attacks += a;
            // Rate times share gives slides per line. A step with rate 1 and share 0.5 and another
            // with rate 0.25 and share 1 sum to 0.75 over 1.25 attacks, so glide is 0.6.
            slides += a * step.slideShare;
            drums += a * step.drumShare;
            // Every fourth step from 0 counts as on the beat; attacks elsewhere feed syncopation.
            offbeat += i % 4 != 0 ? a : 0.0;
            accents += a * step.accentShare;
            timing += a * step.timing;
            absoluteTiming += a * std::abs ((double) step.timing);
        }

        // Attacks on half of the steps already give full density.
        values[melodicDimensionDensity] = melodicDimensionsUnit (2.0 * attacks / count);
        values[melodicDimensionMotion] = melodicDimensionsUnit (melodicDimensionsMotion (f, count));
        // Uses the grid's register, margins included: 38 to 47 gives 9 / 36 = 0.25.
        values[melodicDimensionRange] = melodicDimensionsUnit ((f.high - f.low) / 36.0);
        values[melodicDimensionVariation] = melodicDimensionsUnit (melodicDimensionsVariation (f));
        values[melodicDimensionTension] = melodicDimensionsUnit (melodicDimensionsTension (f, count));
        values[melodicDimensionIndecision] = melodicDimensionsUnit (melodicDimensionsIndecision (f, count));

        // The remaining scores divide by attacks. Without any, coupling falls back to the
        // generator's mean coincidence, and glide, syncopation, accent shape and feel stay 0.
        if (attacks <= 0.0)
        {
            values[melodicDimensionCoupling] = (float) f.coincidence;
            return values;
        }

        const auto accentMean = accents / attacks, timingMean = timing / attacks;
        double accentSpread = 0.0, timingSpread = 0.0;

        // A second pass, because the spread needs the means from the first one.
        for (size_t i = 0; i < covered; ++i)
        {
            const auto& step = f.perStep[i];
            const double a = step.attackRate;
            accentSpread += a * (step.accentShare - accentMean) * (step.accentShare - accentMean);
            timingSpread += a * (step.timing - timingMean) * (step.timing - timingMean);
        }

        values[melodicDimensionGlide] = melodicDimensionsUnit (slides / attacks);
        values[melodicDimensionCoupling] = melodicDimensionsUnit (drums / attacks);
        values[melodicDimensionSyncopation] = melodicDimensionsUnit (offbeat / attacks);
        // Measures how unevenly accents fall over the steps, not how many there are: the same
        // share at each step gives 0, while a weighted deviation of 0.35 or more gives 1.
        values[melodicDimensionAccentShape] = melodicDimensionsUnit (std::sqrt (accentSpread / attacks) / 0.35);
        // Adds the mean size of the offset to its spread, 12 milliseconds in total scoring 1. A
        // constant 6 ms gives 6 + 0, so 0.5; equal attacks alternating between +6 and -6 give 6 +
        // 6, so 1.
        values[melodicDimensionFeel] = melodicDimensionsUnit ((absoluteTiming / attacks + std::sqrt (timingSpread / attacks)) / 12.0);
        return values;
    }

    juce::String melodicFingerprintDimensionName (int dimension)
    {
        // Looked up by dimension index, so the order must match the enum; a new dimension needs
        // its name at the same position.
        static const char* const names[] = { "none", "density", "motion", "range", "variation", "tension", "glide",
                                             "coupling", "syncopation", "indecision", "accent shape", "feel" };

        return fingerprintDimensionNameIn (names, dimension);
    }

    juce::String melodicFingerprintSummary (const MelodicFingerprint& f)
    {
        // A failed cook shows its reason alone, before any score is computed.
        if (f.error.isNotEmpty())
            return f.error;

        const auto onsets = (int) std::count_if (f.referenceLine.begin(), f.referenceLine.end(),
                                                 [] (const MelodicGrammar::NoteStep& e) { return e.isAttack(); });
        const auto values = melodicFingerprintDimensions (f);

        // The name falls back to the id, and an empty role reads as bass. Scores are rounded for
        // display: motion 0.43 becomes 4/10 and coupling 0.62 becomes 62%.
        return (f.name.isNotEmpty() ? f.name : f.id)
             + " - " + (f.role.isNotEmpty() ? f.role : juce::String ("bass"))
             + ", " + juce::String (onsets) + (onsets == 1 ? " attack" : " attacks")
             + " over " + juce::String (f.steps) + " steps, " + juce::String (f.high - f.low) + " semitones of register"
             + "; motion " + juce::String (Utility::nearestInt ((double) values[melodicDimensionMotion] * 10.0))
             + "/10, coupling " + juce::String (Utility::nearestInt ((double) values[melodicDimensionCoupling] * 100.0)) + "%";
    }
}
