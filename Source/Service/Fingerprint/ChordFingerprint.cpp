/*
 * Plays a chord generator over consecutive seeds and reduces the chords to rates, means and
 * shares. cookChordFingerprint drives this: chordCookAddTrial adds each good trial's raw sums to
 * the result itself and to ChordCookSums, one further run fills the reference chords, and
 * chordCookAverage divides the sums in place, so it must run once and after the last trial. The
 * other functions build requests, either pointing at a built-in genre's tables or owning a private
 * copy whose pointers are aimed at its own block again after each copy.
 */
#include "Service/Fingerprint/ChordFingerprint.h"

#include "Service/Fingerprint/FingerprintCook.h"
#include "SelkorScales.h"

#include <algorithm>
#include <cstdlib>

namespace Service
{
    namespace
    {
        int chordCookPitchClass (int note, int keyRoot) noexcept
        {
            // The remainder keeps the sign of its left side, so 12 is added before the second one:
            // note 58 in key 60 gives -2, then 10.
            return (((note - keyRoot) % 12) + 12) % 12;
        }

        /** The colour and outer notes of one sample, measured once. */
        struct ChordCookSample
        {
            int root = 0;
            float brightness = 0.0f, extension = 0.0f;
            int top = 0, bottom = 0;
        };

        // Shared by the trials and the reference run, so both count roots from the key: with key
        // 2, root note 62 is pitch class 0.
        ChordCookSample chordCookMeasure (const selkor::GeneratedChord& chord, int keyRoot) noexcept
        {
            return { chordCookPitchClass (chord.root, keyRoot), ChordShape::brightness (chord.shape),
                     ChordShape::extension (chord.shape), chord.topNote(), chord.bottomNote() };
        }

        /** The sums of every trial, sized before the first one. */
        struct ChordCookSums
        {
            explicit ChordCookSums (int steps)
                : notes ((size_t) steps, 0.0), travelSamples ((size_t) steps, 0.0), samples ((size_t) steps, 0.0)
            {
            }

            // One entry per step. A trial may write fewer chords than there are steps, so late
            // steps can have fewer samples than there are good trials.
            std::vector<double> notes, travelSamples, samples;
            // Gathered per root pitch class over all steps and trials; total is the number of
            // chords behind them.
            std::array<double, 12> rootCount {}, rootBrightness {}, rootExtension {};
            double total = 0.0;
            int goodTrials = 0;
        };

        // Adds one run to the sums, up to the shorter of the step count and what the generator
        // wrote. The rates and means in result are plain totals until chordCookAverage divides
        // them.
        void chordCookAddTrial (ChordFingerprint& result, ChordCookSums& sums, const selkor::GeneratedChord* chords, int count)
        {
            // Both start at -1, meaning none yet, in each trial, so no move or travel is counted
            // between the last chord of one seed and the first of the next.
            int previousRoot = -1, previousTop = -1;

            for (int s = 0; s < std::min (result.steps, count); ++s)
            {
                const auto& chord = chords[s];
                const auto sample = chordCookMeasure (chord, result.keyRoot);
                auto& step = result.perStep[(size_t) s];

                step.rootRate[(size_t) sample.root] += 1.0f;
                step.brightness += sample.brightness;
                step.extension += sample.extension;
                // A negative degree marks a substituted chord.
                step.substitutionRate += chord.degree < 0 ? 1.0f : 0.0f;
                step.registerHeight += (float) (sample.top - 48);
                step.voicingSpread += (float) (sample.top - sample.bottom);

                sums.notes[(size_t) s] += chord.shape.count + 1;
                sums.samples[(size_t) s] += 1.0;
                sums.rootCount[(size_t) sample.root] += 1.0;
                sums.rootBrightness[(size_t) sample.root] += sample.brightness;
                sums.rootExtension[(size_t) sample.root] += sample.extension;
                sums.total += 1.0;

                // A held chord has been sampled above but is neither an onset nor a move. Roots 0,
                // 0 held, 7 count one move from 0 to 7, while 0 struck twice counts on the
                // diagonal.
                if (! chord.hold)
                {
                    step.onsetRate += 1.0f;

                    if (previousRoot >= 0)
                        result.rootMoves[(size_t) previousRoot][(size_t) sample.root] += 1.0f;

                    previousRoot = sample.root;
                }

                // Travel does include held chords, but a trial's first chord has nothing to be
                // compared with, so it needs its own sample count. Tops 67, 64, 64 add 3 at step 1
                // and 0 at step 2.
                if (previousTop >= 0)
                {
                    step.travel += (float) std::abs (sample.top - previousTop);
                    sums.travelSamples[(size_t) s] += 1.0;
                }

                previousTop = sample.top;
            }
        }

        void chordCookTakeReference (ChordFingerprint& result, const selkor::GeneratedChord* chords, int count)
        {
            for (int s = 0; s < std::min (result.steps, count); ++s)
            {
                const auto& chord = chords[s];
                const auto sample = chordCookMeasure (chord, result.keyRoot);
                // The values go in by position and must follow the field order of ReferenceChord.
                result.reference.push_back ({ sample.root, sample.brightness, sample.extension, chord.shape.count + 1,
                                              sample.top, sample.bottom, chord.hold, chord.degree < 0 });
            }
        }

        // Uses two divisors. Rates are divided by the good trials, means by the samples that
        // reached the step: if 16 of 32 trials reach a step and all start a chord there, onsetRate
        // is 0.5 but brightness is the mean of those 16.
        void chordCookAverage (ChordFingerprint& result, const ChordCookSums& sums)
        {
            // The caller returns early when no trial was good, so this is above 0.
            const auto trials = (float) sums.goodTrials;

            for (size_t s = 0; s < result.perStep.size(); ++s)
            {
                auto& step = result.perStep[s];
                // A step that no trial reached has sums of 0; dividing by 1 keeps its means at 0
                // instead of NaN.
                const auto samples = (float) std::max (sums.samples[s], 1.0);

                step.onsetRate /= trials;
                step.substitutionRate /= trials;

                for (auto& rate : step.rootRate)
                    rate /= trials;

                step.brightness /= samples;
                step.extension /= samples;
                step.registerHeight /= samples;
                step.voicingSpread /= samples;
                step.notes = (float) (sums.notes[s] / std::max (sums.samples[s], 1.0));
                step.travel = sums.travelSamples[s] > 0.0 ? (float) (step.travel / sums.travelSamples[s]) : 0.0f;
            }

            for (size_t p = 0; p < 12; ++p)
            {
                const auto count = sums.rootCount[p];
                result.rootShare[p] = sums.total > 0.0 ? (float) (count / sums.total) : 0.0f;
                result.rootBrightness[p] = count > 0.0 ? (float) (sums.rootBrightness[p] / count) : 0.0f;
                result.rootExtension[p] = count > 0.0 ? (float) (sums.rootExtension[p] / count) : 0.0f;
            }

            // The whole matrix is scaled to a sum of 1, not each row: three moves from 0 to 7 and
            // one back give 0.75 and 0.25. Without moves it stays all zero.
            double moves = 0.0;

            for (const auto& row : result.rootMoves)
                for (auto m : row)
                    moves += m;

            if (moves > 0.0)
                for (auto& row : result.rootMoves)
                    for (auto& m : row)
                        m = (float) (m / moves);
        }

        /** The request's table pointers in the order chordTableStarts gives a block's. */
        std::array<const double*, 5> chordRequestTables (const selkor::ChordGenParams& request) noexcept
        {
            // copyChordRequest pairs the two lists by index, so a different order here would copy
            // one table into another's place.
            return { request.roleWalk, request.substitution, request.density, request.voiceLeading, request.degreeWeights };
        }
    }

    OwnedChordRequest::OwnedChordRequest() noexcept
    {
        pointChordTablesAt (params, tables);
    }

    OwnedChordRequest::OwnedChordRequest (const OwnedChordRequest& other) noexcept
        : params (other.params), tables (other.tables)
    {
        // The copied params still point into the other object's tables and would dangle once that
        // object is gone.
        pointChordTablesAt (params, tables);
    }

    OwnedChordRequest& OwnedChordRequest::operator= (const OwnedChordRequest& other) noexcept
    {
        params = other.params;
        tables = other.tables;
        pointChordTablesAt (params, tables);
        return *this;
    }

    OwnedChordRequest copyChordRequest (const selkor::ChordGenParams& request) noexcept
    {
        using namespace selkor::chordGeneratorDefaults;
        static constexpr std::array<const double*, 5> defaults { defaultRoleWalk, defaultSubstitution, defaultDensity,
                                                                 defaultVoiceLeading, defaultDegreeWeights };
        static constexpr std::array<size_t, 5> lengths { std::size (defaultRoleWalk), std::size (defaultSubstitution),
                                                         std::size (defaultDensity), std::size (defaultVoiceLeading),
                                                         std::size (defaultDegreeWeights) };
        OwnedChordRequest copy;
        const auto sources = chordRequestTables (request);
        const auto targets = chordTableStarts (copy.tables);

        // Lengths come from the default tables, so a table named by the request must hold at least
        // as many values as its default.
        for (size_t t = 0; t < targets.size(); ++t)
            std::copy_n (sources[t] != nullptr ? sources[t] : defaults[t], lengths[t], targets[t]);

        // Assigning the request also brings its table pointers, so the pointers are aimed at the
        // private copy only afterwards.
        copy.params = request;
        pointChordTablesAt (copy.params, copy.tables);
        return copy;
    }

    int chordGenreCount() noexcept
    {
        return numBakedChordGenres;
    }

    juce::String chordGenreName (int genre)
    {
        if (genre < 0 || genre >= numBakedChordGenres)
            return {};

        return bakedChordGenreNames[(size_t) genre];
    }

    selkor::ChordGenParams chordRequestForGenre (int genre) noexcept
    {
        // An index out of range takes the nearest row, where chordGenreName gives an empty text.
        const auto& row = bakedChordGenreSettings (std::clamp (genre, 0, numBakedChordGenres - 1));
        selkor::ChordGenParams request;
        request.length = 16;
        request.key = 0;
        request.scale = row.scale;
        request.registerOffset = 0;
        request.seed = 1;
        request.richness = row.richness;
        request.sparseness = row.sparseness;
        request.suspension = row.suspension;
        request.flow = row.flow;
        request.smoothness = row.smoothness;
        request.surprise = row.surprise;
        request.natural = row.natural;
        // Points at the row itself and copies no table; copyChordRequest makes a request that owns
        // them.
        pointChordTablesAt (request, row);
        return request;
    }

    ChordFingerprint cookChordFingerprint (const ChordFingerprintRequest& request, const ChordGenerator& generate,
                                           const std::atomic<bool>* stop)
    {
        ChordFingerprint result;
        result.steps = fingerprintStepCount (request.steps);
        result.seeds = fingerprintTrialCount (request.seeds);
        result.scaleIndex = request.chordRequest.params.scale;
        result.keyRoot = request.chordRequest.params.key;
        result.perStep.assign ((size_t) result.steps, {});

        ChordCookSums sums (result.steps);
        std::array<selkor::GeneratedChord, fingerprintMostSteps> chords {};
        // This copy still points at the tables inside request, which stays alive for the whole
        // call. Its length is replaced, so the step count alone decides how much is played.
        auto params = request.chordRequest.params;
        params.length = result.steps;

        for (int trial = 0; trial < result.seeds; ++trial)
        {
            // A stopped cook returns undivided sums and no reference, so callers must check error
            // before they use the numbers.
            if (fingerprintStopRequested (stop))
            {
                result.error = fingerprintStoppedError;
                return result;
            }

            params.seed = request.baseSeed + (std::uint64_t) trial;
            const auto count = generate (params, selkor::scaleSnapTable, chords.data(), nullptr, nullptr);

            // A trial that wrote nothing is left out of goodTrials too, so it does not pull the
            // rates down.
            if (count <= 0)
                continue;

            ++sums.goodTrials;
            chordCookAddTrial (result, sums, chords.data(), count);
        }

        if (sums.goodTrials == 0)
        {
            result.error = "the chord engine wrote nothing";
            return result;
        }

        result.referenceSeed = request.referenceSeed > 0 ? request.referenceSeed : (std::int64_t) request.baseSeed;
        params.seed = (std::uint64_t) result.referenceSeed;
        result.reference.reserve ((size_t) result.steps);
        // The generator runs while the arguments are evaluated, so the buffer holds the reference
        // run before it is read. This run is not added to the sums.
        chordCookTakeReference (result, chords.data(), generate (params, selkor::scaleSnapTable, chords.data(), nullptr, nullptr));

        chordCookAverage (result, sums);
        return result;
    }
}
