/*
 * Plays a style through a generator once per seed and condenses the drum roles that come out into
 * averages. Each good trial adds its tracks to one accumulator per role name, and one further run
 * supplies a concrete pattern for the roles already found. Only then are the sums divided into
 * means, put in order of first appearance and, if the bar is shorter than the run, folded onto one
 * bar. That order matters: folding expects finished rates, and the arrays keep the full run length
 * until then.
 */
#include "Service/Fingerprint/RhythmFingerprint.h"

#include "Service/Fingerprint/FingerprintCook.h"
#include "Service/Styles/StyleJsonLookups.h"

#include <algorithm>
#include <cmath>

namespace Service
{
    namespace
    {
        /** One role's sums over the trials of one cook, beside the record they become. */
        struct RhythmCookAccumulator
        {
            // Its rate arrays hold plain sums during the trials; the last loop of the cook turns
            // them into rates.
            RhythmFingerprint::Role role;
            // Rank of first appearance, needed because the map that holds the accumulators sorts
            // by name.
            int order = 0;
            int played = 0;
            int swingSum = 0;
            double nudgeSum = 0.0, spreadSum = 0.0;
            int cycleCount = 0, cycleSum = 0;
            // weightSum is the divisor for the other two, so velocity and micro offset become
            // means over the chance of a hit, not over the trials.
            std::vector<double> velocitySum, weightSum, microSum;
        };

        // Gives every per-step array the full run length, zeroed, so the other helpers can index
        // up to steps without checking sizes.
        RhythmCookAccumulator rhythmCookNewAccumulator (const juce::String& name, int order, int steps)
        {
            RhythmCookAccumulator a;
            a.role.name = name;
            a.order = order;

            for (auto* rates : { &a.role.hitRate, &a.role.accentRate, &a.role.ratchetRate, &a.role.velocity,
                                 &a.role.skeletonVelocity })
                rates->assign ((size_t) steps, 0.0f);

            for (auto* bits : { &a.role.skeletonHits, &a.role.skeletonAccents, &a.role.skeletonRatchets })
                bits->assign ((size_t) steps, false);

            for (auto* sums : { &a.velocitySum, &a.weightSum, &a.microSum })
                sums->assign ((size_t) steps, 0.0);

            return a;
        }

        // A track can be reported without sounding; such a trial does not count as played.
        bool rhythmCookPlayed (const RhythmGrammar::RoleTrack& track) noexcept
        {
            return track.active && ! track.excluded;
        }

        // Adds one trial of a role to its sums. The skeleton flag and the timing group are taken
        // before the played check, so a silent track still contributes those two.
        void rhythmCookAddTrial (RhythmCookAccumulator& a, const RhythmGrammar::RoleTrack& track, int steps)
        {
            a.role.skeleton = a.role.skeleton || track.skeleton;

            if (track.timingGroup.isNotEmpty())
                a.role.timingGroup = track.timingGroup;

            if (! rhythmCookPlayed (track))
                return;

            ++a.played;
            a.swingSum += track.swing;
            a.nudgeSum += track.timingMean;
            a.spreadSum += track.timingSigma;

            // Counted apart from the played trials, so that trials without a cycle of their own do
            // not pull the mean length down.
            if (track.cycle > 0)
            {
                ++a.cycleCount;
                a.cycleSum += track.cycle;
            }

            for (size_t j = 0; j < (size_t) steps; ++j)
            {
                if (! track.hit[j])
                    continue;

                // A hit counts by its chance: 50 adds 0.5. Over four good trials with chances 100,
                // 50, 50 and no hit, the sum is 2.0 and the final rate 0.5.
                const auto weight = std::clamp (track.probability[j], 0, 100) / 100.0;
                a.role.hitRate[j] += (float) weight;

                // Uses the same weight and only steps that hit, so accent and ratchet rates cannot
                // exceed the hit rate.
                if (track.accent[j])
                    a.role.accentRate[j] += (float) weight;

                if (track.ratchet[j])
                    a.role.ratchetRate[j] += (float) weight;

                a.velocitySum[j] += track.velocity[j] * weight;
                a.weightSum[j] += weight;
                a.microSum[j] += weight * track.timingMs[j];
            }
        }

        // Takes the pattern over as it stands: a hit counts whole whatever its probability, and
        // nothing is averaged or added to the sums.
        void rhythmCookTakeSkeleton (RhythmCookAccumulator& a, const RhythmGrammar::RoleTrack& track, int steps)
        {
            a.role.hasSkeleton = true;

            for (size_t j = 0; j < (size_t) steps; ++j)
            {
                a.role.skeletonHits[j] = track.hit[j];
                a.role.skeletonVelocity[j] = (float) track.velocity[j];
                a.role.skeletonAccents[j] = track.accent[j];
                a.role.skeletonRatchets[j] = track.ratchet[j];
            }
        }

        // Measures how far the steps' mean micro offsets differ from each other, not how they vary
        // between trials. Two steps of equal weight with means of +4 and -4 ms have an overall
        // mean of 0, a variance of 16 and so a spread of 4 ms.
        double rhythmCookMicroSpread (const RhythmCookAccumulator& a)
        {
            double totalWeight = 0.0, totalMicro = 0.0;

            for (size_t j = 0; j < a.weightSum.size(); ++j)
                if (a.weightSum[j] > 0.0)
                {
                    totalWeight += a.weightSum[j];
                    totalMicro += a.microSum[j];
                }

            // A role that never hit has no offsets to compare, and the division below needs a
            // positive weight.
            if (totalWeight <= 0.0)
                return 0.0;

            const auto mean = totalMicro / totalWeight;
            double variance = 0.0;

            for (size_t j = 0; j < a.weightSum.size(); ++j)
                if (const auto w = a.weightSum[j]; w > 0.0)
                {
                    const auto offset = a.microSum[j] / w - mean;
                    variance += w * offset * offset;
                }

            return std::sqrt (variance / totalWeight);
        }

        /** The role's per-step arrays laid over one bar of length bar: rates averaged over the
            bars, velocities weighted by the hit rate, skeleton arrays from the first bar. */
        RhythmFingerprint::Role rhythmCookFold (const RhythmFingerprint::Role& role, int bar, int bars)
        {
            // The copy carries the fields that are not per step. The sums below read from the
            // untouched role, because the copy's arrays are cut to one bar first.
            auto folded = role;

            for (auto* rates : { &folded.hitRate, &folded.accentRate, &folded.ratchetRate, &folded.velocity,
                                 &folded.skeletonVelocity })
                rates->resize ((size_t) bar);

            for (auto* bits : { &folded.skeletonHits, &folded.skeletonAccents, &folded.skeletonRatchets })
                bits->resize ((size_t) bar);

            for (size_t k = 0; k < (size_t) bar; ++k)
            {
                double hits = 0.0, accents = 0.0, ratchets = 0.0, loudness = 0.0, loudWeight = 0.0;

                for (size_t b = 0; b < (size_t) bars; ++b)
                {
                    // The same position in bar b. The role's arrays must hold at least bar * bars
                    // entries.
                    const auto p = k + (size_t) bar * b;
                    hits += role.hitRate[p];
                    accents += role.accentRate[p];
                    ratchets += role.ratchetRate[p];

                    if (role.velocity[p] > 0.0f)
                    {
                        loudness += (double) role.velocity[p] * role.hitRate[p];
                        loudWeight += role.hitRate[p];
                    }
                }

                // With two bars, rates of 1.0 and 0.5 fold to 0.75. Velocities of 120 and 90 at
                // those rates fold to (120 + 45) / 1.5 = 110, so the surer hit weighs more.
                folded.hitRate[k] = (float) (hits / bars);
                folded.accentRate[k] = (float) (accents / bars);
                folded.ratchetRate[k] = (float) (ratchets / bars);
                folded.velocity[k] = loudWeight > 0.0 ? (float) (loudness / loudWeight) : 0.0f;
            }

            return folded;
        }
    }

    RhythmFingerprint cookRhythmFingerprint (const juce::var& style, const RhythmFingerprintRequest& request,
                                             const RhythmGenerator& generate, const std::atomic<bool>* stop)
    {
        RhythmFingerprint result;
        // Also held to the capacity of a track, because the helpers index the track's arrays up to
        // this count.
        result.steps = std::min (fingerprintStepCount (request.steps), RhythmGrammar::RoleTrack::maximumSteps);
        result.barSteps = result.steps;
        result.seeds = fingerprintTrialCount (request.seeds);
        result.tempo = selkor::styleDefaultTempo (style);

        if (! readFingerprintStyleNames (style, result.id, result.name))
        {
            result.error = "not a style document";
            return result;
        }

        RhythmGrammar::Params params;
        params.steps = result.steps;
        params.flavour = request.flavour;
        params.fillCondition = request.grammarFlag != 0;
        params.macros = request.macros;

        const auto steps = result.steps;
        std::map<juce::String, RhythmCookAccumulator> roles;
        std::vector<RhythmGrammar::RoleTrack> tracks;
        FingerprintFirstFailure firstFailure;

        for (int trial = 0; trial < result.seeds; ++trial)
        {
            // Looked at once before each trial; a running trial and the later skeleton run are not
            // interrupted.
            if (fingerprintStopRequested (stop))
            {
                result.error = fingerprintStoppedError;
                result.roles.clear();
                return result;
            }

            params.seed = request.baseSeed + (std::uint64_t) trial;
            tracks.clear();
            RhythmGrammar::Report report;

            if (! generate (style, params, tracks, report))
            {
                // A failed seed adds nothing to the sums and is later taken out of the divisor, so
                // it does not lower the rates.
                ++result.failedSeeds;
                firstFailure.note (report.error);
                continue;
            }

            // The bar layout comes from the last good trial, while repairs add up over all good
            // ones.
            result.barSteps = report.barSteps;
            result.bars = report.bars;
            result.repairs += report.repairs;

            for (const auto& track : tracks)
            {
                if (track.name.isEmpty())
                    continue;

                auto found = roles.find (track.name);

                // The map's size before the insertion is the new role's rank, so the first role
                // gets 0.
                if (found == roles.end())
                    found = roles.emplace (track.name, rhythmCookNewAccumulator (track.name, (int) roles.size(), steps)).first;

                rhythmCookAddTrial (found->second, track, steps);
            }
        }

        // With no good trial there is nothing to average, so the skeleton run is skipped too.
        if (result.failedSeeds >= result.seeds)
        {
            result.error = firstFailure.reason;
            return result;
        }

        // The skeleton run: one more trial whose hits are taken over as they are; its failure is silent.
        result.skeletonSeed = request.skeletonSeed > 0 ? (std::uint64_t) request.skeletonSeed : request.baseSeed;
        {
            auto skeletonParams = params;
            skeletonParams.seed = result.skeletonSeed;
            tracks.clear();
            RhythmGrammar::Report report;

            if (generate (style, skeletonParams, tracks, report))
                for (const auto& track : tracks)
                    if (auto found = roles.find (track.name); found != roles.end() && rhythmCookPlayed (track))
                        rhythmCookTakeSkeleton (found->second, track, steps);
        }

        const auto goodTrials = std::max (1, result.seeds - result.failedSeeds);

        std::vector<RhythmCookAccumulator*> ordered;

        for (auto& entry : roles)
            ordered.push_back (&entry.second);

        std::sort (ordered.begin(), ordered.end(), [] (auto* a, auto* b) { return a->order < b->order; });

        // A run of 32 steps with bars of 16 gives two bars to fold. With 40 steps it is still two,
        // and the last 8 steps stay out of the fold. A reported bar below 1 means no folding.
        const auto bar = result.barSteps < 1 ? steps : std::min (steps, result.barSteps);
        const auto bars = std::max (1, steps / std::max (1, bar));

        for (auto* a : ordered)
        {
            auto& role = a->role;
            // Swing, nudge and spread are means over the trials the role played in. The minimum of
            // 1 covers a role that was reported but never played.
            const auto played = std::max (1, a->played);
            role.presence = (float) a->played / (float) goodTrials;
            role.swing = (std::int32_t) std::lround ((double) a->swingSum / played);
            role.nudgeMs = a->nudgeSum / played;
            role.spreadMs = a->spreadSum / played;
            role.oddCycleShare = (float) a->cycleCount / (float) played;
            role.oddCycle = a->cycleCount > 0 ? (std::int32_t) std::lround ((double) a->cycleSum / a->cycleCount) : 0;
            role.microSpread = rhythmCookMicroSpread (*a);

            for (size_t j = 0; j < (size_t) steps; ++j)
            {
                // Divided by all good trials, not just the played ones, so a role that plays in
                // half of them reaches a hit rate of at most 0.5.
                role.hitRate[j] /= (float) goodTrials;
                role.accentRate[j] /= (float) goodTrials;
                role.ratchetRate[j] /= (float) goodTrials;
                role.velocity[j] = a->weightSum[j] > 0.0 ? (float) (a->velocitySum[j] / a->weightSum[j]) : 0.0f;
            }

            // The role may be moved out because its accumulator is not read again. The micro
            // spread was taken above from the whole run, before any fold.
            result.roles.push_back (bar < steps ? rhythmCookFold (role, bar, bars) : std::move (role));
        }

        // Set last, to match the length the arrays now have; the loops above work with the
        // unfolded count.
        result.steps = bar;
        return result;
    }
}
