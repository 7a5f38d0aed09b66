/*
 * Plays a style through the generator once per seed, keeps the lines that succeed and boils them
 * down to per-step rates, a pitch grid, a tension curve and kick steps. The trials run first and
 * track the lowest and highest note; one reference run is then kept whole but left out of the
 * averages. The register has to be settled before condensing, because it sets the width of the
 * grid rows. Condensing adds up the lines, averages them, folds them onto one bar, and only then
 * fills tension and kick steps, which take the folded length.
 */
#include "Service/Fingerprint/MelodicFingerprint.h"

#include "Service/Fingerprint/FingerprintCook.h"

#include <algorithm>

namespace Service
{
    namespace
    {
        using MelodicCookEvent = MelodicGrammar::NoteStep;
        using MelodicCookLine = std::vector<MelodicCookEvent>;

        // Wraps into 0..11 for negative values too: % keeps the sign in C++, so -1 % 12 is -1, and
        // adding 12 and reducing again gives 11. Differences such as note minus key root rely on
        // this.
        int melodicCookPitchClass (int value) noexcept
        {
            return ((value % 12) + 12) % 12;
        }

        // Ties pass as well as attacks. The range check keeps an event with an unusable pitch from
        // stretching the register.
        bool melodicCookHasNote (const MelodicCookEvent& event) noexcept
        {
            return event.on && event.pitch >= 0 && event.pitch <= 127;
        }

        // Only ever widens the range. The cook starts it inverted, at 127 and 0, so lines without
        // a note leave highest below lowest, which condensing reads as nothing seen.
        void melodicCookWiden (const MelodicCookLine& line, int& lowest, int& highest) noexcept
        {
            for (const auto& event : line)
                if (melodicCookHasNote (event))
                {
                    lowest = std::min (lowest, event.pitch);
                    highest = std::max (highest, event.pitch);
                }
        }

        // Adds plain counts and sums; they become rates and means only in melodicCookAverage. The
        // register must already be set, with width equal to high - low + 1, and onsets must hold
        // one counter per step.
        void melodicCookAddLine (MelodicFingerprint& f, const MelodicCookLine& line, std::vector<int>& onsets, int width)
        {
            // A line shorter than the fingerprint adds nothing to the remaining steps, and events
            // past the last step are ignored.
            for (size_t i = 0; i < std::min ((size_t) f.steps, line.size()); ++i)
            {
                const auto& e = line[i];

                if (! e.on)
                    continue;

                auto& step = f.perStep[i];

                // A tie holds a note on, so it raises tieRate alone. Leaving it out of onsets
                // keeps the shares, velocity and timing relative to real attacks.
                if (e.tie)
                {
                    step.tieRate += 1.0f;
                }
                else
                {
                    step.attackRate += 1.0f;
                    step.accentShare += e.accent ? 1.0f : 0.0f;
                    step.slideShare += e.slide ? 1.0f : 0.0f;
                    step.outsideShare += e.chromatic ? 1.0f : 0.0f;
                    step.drumShare += e.anchored ? 1.0f : 0.0f;
                    step.velocity += (float) e.velocity;
                    step.timing += (float) e.micro;
                    ++onsets[i];
                }

                // Attacks and ties both mark the grid, so a held note shows for its whole length.
                // Rows are steps: with low 38 and width 10, note 40 at step 3 lands at 3 * 10 + 2
                // = 32.
                if (e.pitch >= f.low && e.pitch <= f.high)
                    f.pitchGrid[i * (size_t) width + (size_t) (e.pitch - f.low)] += 1.0f;
            }
        }

        // Uses two divisors: what describes an attack is divided by the onsets at its step, what
        // describes a step by the number of lines. With 4 lines, 2 attacks at a step and 1 of them
        // accented, attackRate is 0.5 and accentShare is also 0.5.
        void melodicCookAverage (MelodicFingerprint& f, const std::vector<int>& onsets, size_t lineCount, int width)
        {
            const auto lines = (float) std::max ((size_t) 1, lineCount);

            for (size_t i = 0; i < f.perStep.size(); ++i)
            {
                auto& step = f.perStep[i];
                // At least 1, so a step without onsets divides its zero sums by 1 and stays 0.
                const auto m = (float) std::max (onsets[i], 1);

                for (auto* share : { &step.accentShare, &step.slideShare, &step.outsideShare, &step.drumShare })
                    *share /= m;

                step.velocity = onsets[i] > 0 ? step.velocity / m : 0.0f;
                step.timing = onsets[i] > 0 ? step.timing / m : 0.0f;
                step.attackRate /= lines;
                step.tieRate /= lines;

                for (size_t n = 0; n < (size_t) width; ++n)
                    f.pitchGrid[i * (size_t) width + n] /= lines;
            }
        }

        /** Lays the per-step records and grid rows over one bar of n steps, the mean of the B
            whole bars; the lines keep their first bar. */
        void melodicCookFold (MelodicFingerprint& f, int n, int width)
        {
            // Integer division leaves out an unfinished last bar: 40 steps with n = 16 make 2
            // bars, and steps 32 to 39 add nothing.
            const auto bars = std::max (f.steps / n, 1);
            std::vector<MelodicFingerprint::Step> steps ((size_t) n);
            std::vector<float> grid ((size_t) n * (size_t) width, 0.0f);

            for (size_t k = 0; k < (size_t) n; ++k)
            {
                auto& folded = steps[k];

                for (size_t b = 0; b < (size_t) bars; ++b)
                {
                    // The same position in bar b: k = 3 with n = 16 reads steps 3, 19, 35 and so
                    // on.
                    const auto source = k + (size_t) n * b;
                    const auto& step = f.perStep[source];
                    folded.attackRate += step.attackRate;
                    folded.tieRate += step.tieRate;
                    folded.accentShare += step.accentShare;
                    folded.slideShare += step.slideShare;
                    folded.outsideShare += step.outsideShare;
                    folded.drumShare += step.drumShare;
                    folded.velocity += step.velocity;
                    folded.timing += step.timing;

                    for (size_t w = 0; w < (size_t) width; ++w)
                        grid[k * (size_t) width + w] += f.pitchGrid[source * (size_t) width + w];
                }

                for (auto* field : { &folded.attackRate, &folded.tieRate, &folded.accentShare, &folded.slideShare,
                                     &folded.outsideShare, &folded.drumShare, &folded.velocity, &folded.timing })
                    *field /= (float) bars;

                for (size_t w = 0; w < (size_t) width; ++w)
                    grid[k * (size_t) width + w] /= (float) bars;
            }

            // Swapped in only after the loops, which read the unfolded records and grid
            // throughout.
            f.perStep = std::move (steps);
            f.pitchGrid = std::move (grid);

            // Only longer lines are cut; a shorter or empty one keeps its length, so readers must
            // still check the size.
            for (auto* line : { &f.referenceLine, &f.phraseB })
                if (line->size() > (size_t) n)
                    line->resize ((size_t) n);

            f.steps = n;
        }

        /** The context's kick: the role named "kick", else the role with the most hits (the
            first by name on equal counts); null when no role hits at all. */
        const std::vector<bool>* melodicCookKick (const MelodicGrammar::Drums& drums)
        {
            // A role with this name wins even when it has no hits. The returned pointer refers
            // into drums, which must outlive its use.
            if (const auto found = drums.roleHits.find ("kick"); found != drums.roleHits.end())
                return &found->second;

            const std::vector<bool>* busiest = nullptr;
            long most = 0;

            for (const auto& [name, hits] : drums.roleHits)
                if (const auto count = (long) std::count (hits.begin(), hits.end(), true); count > most)
                {
                    most = count;
                    busiest = &hits;
                }

            return busiest;
        }
    }

    float MelodicFingerprint::gridAt (int step, int note) const noexcept
    {
        const auto width = high - low + 1;

        // Must come before the index is formed: a note above high would otherwise read a cell of
        // the next step's row.
        if (step < 0 || step >= steps || note < low || note > high)
            return 0.0f;

        const auto index = (size_t) step * (size_t) width + (size_t) (note - low);
        // The size check covers a record that was never condensed: its default steps and register
        // look valid while the grid is still empty.
        return index < pitchGrid.size() ? pitchGrid[index] : 0.0f;
    }

    // The tests run from strongest to weakest: the outside flag beats everything, then the chord's
    // root, its tones and the scale. A chord tone therefore scores 0 even when the scale lacks it.
    float melodicNoteTension (int note, bool outside, const MelodicCookContext& context, int step) noexcept
    {
        if (outside)
            return 1.0f;

        const auto& harmony = context.harmony;
        // Held to 0..127, so a later step uses the chord of step 127 and a negative one that of
        // step 0.
        const auto at = (size_t) (step < 0 ? 0 : std::min (step, 127));
        const auto root = harmony.chordRoot[at];
        const auto pitchClass = melodicCookPitchClass (note);

        if (pitchClass == melodicCookPitchClass (root))
            return 0.0f;

        const auto& shape = harmony.chordTones[at];

        // Offsets count from the chord root: root 7 with offset 4 gives pitch class 11, which note
        // 47 matches. The clamp keeps a bad count inside the offsets array.
        for (int i = 0; i < std::clamp ((int) shape.count, 0, (int) std::size (shape.offsets)); ++i)
            if (pitchClass == melodicCookPitchClass (root + shape.offsets[i]))
                return 0.0f;

        // Scale entries count from the key root, not from C: with key root 9, note 48 gives 39, so
        // the scale is searched for 3.
        const auto fromKey = melodicCookPitchClass (note - harmony.keyRoot);

        for (int i = 0; i < std::clamp (harmony.scaleSize, 0, 12); ++i)
            if (fromKey == melodicCookPitchClass (harmony.scale[(size_t) i]))
                return 0.55f;

        return 1.0f;
    }

    MelodicFingerprint condenseMelodicLines (MelodicFingerprint f, const std::vector<MelodicCookLine>& lines,
                                             int lowest, int highest, const MelodicCookContext& context)
    {
        const auto seen = highest >= lowest;
        // With no note seen, 48 and 60 stand in, which gives a register of 46 to 62.
        const auto base = seen ? lowest : 48;
        const auto top = seen ? highest : 60;
        f.low = std::max (base - 2, 0);
        // Two semitones of margin on each side, and at least 8 semitones above low unless 127 cuts
        // it off. Notes 40 to 45 give 38 to 47; note 40 alone gives 38 to 46, because 40 + 6
        // exceeds 40 + 2.
        f.high = std::min (127, std::max (top + 2, base - 2 > 0 ? base + 6 : 8));
        const auto width = f.high - f.low + 1;

        f.pitchGrid.assign ((size_t) f.steps * (size_t) width, 0.0f);
        f.perStep.assign ((size_t) f.steps, {});
        std::vector<int> onsets ((size_t) f.steps, 0);

        for (const auto& line : lines)
            melodicCookAddLine (f, line, onsets, width);

        melodicCookAverage (f, onsets, lines.size(), width);

        // Folding follows averaging because it takes means of finished rates. It also shortens
        // steps, so tension and kickSteps are sized below it.
        if (f.barSteps > 0 && f.barSteps < f.steps)
            melodicCookFold (f, f.barSteps, width);

        f.tension.assign ((size_t) f.steps, 0.0f);

        // Ties get a value too, since only e.on is tested; silent steps keep 0.
        for (size_t i = 0; i < std::min ((size_t) f.steps, f.referenceLine.size()); ++i)
            if (const auto& e = f.referenceLine[i]; e.on)
                f.tension[i] = melodicNoteTension (e.pitch, e.chromatic, context, (int) i);

        f.kickSteps.assign ((size_t) f.steps, false);

        // A kick pattern shorter than the bar leaves the remaining steps false, and a longer one
        // is cut, not folded.
        if (const auto* kick = melodicCookKick (context.drums))
            for (size_t i = 0; i < std::min ((size_t) f.steps, kick->size()); ++i)
                f.kickSteps[i] = (*kick)[i];

        return f;
    }

    MelodicFingerprint cookMelodicFingerprint (const juce::var& style, const MelodicFingerprintRequest& request,
                                               const MelodicCookContext& context, const MelodicGenerator& generate,
                                               const std::atomic<bool>* stop)
    {
        MelodicFingerprint result;
        result.steps = fingerprintStepCount (request.steps);
        result.seeds = fingerprintTrialCount (request.seeds);
        result.keyRoot = context.harmony.keyRoot;
        result.scaleSize = context.harmony.scaleSize;
        result.scale = context.harmony.scale;

        // The id and name are filled in before this test decides, so a failed result can still
        // carry what was read.
        if (! readFingerprintStyleNames (style, result.id, result.name))
        {
            result.error = "not a style document";
            return result;
        }

        MelodicGrammar::Params params;
        params.steps = result.steps;
        params.role = MelodicGrammar::hasRolePipeline (style, request.role) ? request.role
                                                                             : MelodicGrammar::primaryRole (style);
        params.flavour = request.flavour;
        params.macros = request.macros;

        // Starting inverted lets the first usable note set both ends.
        int lowest = 127, highest = 0, goodTrials = 0;
        double coincidenceSum = 0.0, thirdShareSum = 0.0;
        FingerprintFirstFailure firstFailure;
        std::vector<MelodicCookLine> lines;
        lines.reserve ((size_t) result.seeds);

        for (int trial = 0; trial < result.seeds; ++trial)
        {
            // Asked before each trial only; a stopped result has the error set but no rates or
            // grid.
            if (fingerprintStopRequested (stop))
            {
                result.error = fingerprintStoppedError;
                return result;
            }

            params.seed = request.baseSeed + (std::uint64_t) trial;
            MelodicGrammar::Out out;
            MelodicGrammar::Report report;

            // A failed trial is skipped, not fatal. Only the first reason is kept, and it surfaces
            // only if no trial succeeds.
            if (! generate (style, params, context.harmony, context.drums, out, report))
            {
                firstFailure.note (report.error);
                continue;
            }

            // Overwritten by each good trial, so the last one decides the bar length used for
            // folding.
            result.barSteps = report.barSteps;
            result.bars = report.bars;
            result.role = report.role;
            coincidenceSum += report.coincidence;
            thirdShareSum += report.thirdShare;
            // Has to read the line before the next statement moves it away.
            melodicCookWiden (out.line, lowest, highest);
            lines.push_back (std::move (out.line));
            ++goodTrials;
        }

        if (goodTrials == 0)
        {
            result.error = firstFailure.reason;
            return result;
        }

        // Divided by the trials that succeeded, not by result.seeds: 32 trials with 4 failures
        // average over 28.
        result.coincidence = coincidenceSum / goodTrials;
        result.thirdShare = thirdShareSum / goodTrials;

        // The reference run: one more trial kept whole; its failure is silent.
        result.referenceSeed = request.referenceSeed > 0 ? request.referenceSeed : (std::int64_t) request.baseSeed;
        {
            // Copies the trial parameters, so only the seed differs.
            auto referenceParams = params;
            referenceParams.seed = (std::uint64_t) result.referenceSeed;
            MelodicGrammar::Out out;
            MelodicGrammar::Report report;

            if (generate (style, referenceParams, context.harmony, context.drums, out, report))
            {
                result.referenceLine = std::move (out.line);
                result.phraseB = std::move (out.antiLine);
                // The reference notes widen the register so that they fit the grid's range, but
                // the line is not added to lines and does not shift the rates.
                melodicCookWiden (result.referenceLine, lowest, highest);
                melodicCookWiden (result.phraseB, lowest, highest);

                // A declared register counts only when its low end is above 0 and below its high
                // end; otherwise both declared fields stay 0.
                if (0 < report.registerLo && report.registerLo < report.registerHi)
                {
                    result.declaredLow = report.registerLo;
                    result.declaredHigh = report.registerHi;
                    lowest = std::min (lowest, report.registerLo);
                    highest = std::max (highest, report.registerHi);
                }
            }
        }

        return condenseMelodicLines (std::move (result), lines, lowest, highest, context);
    }
}
