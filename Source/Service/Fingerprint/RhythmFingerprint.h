#pragma once

#include "Service/RhythmGrammar/RhythmGrammar.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace Service
{
    /** What a rhythm fingerprint cook plays: how many steps and trials, from which seeds, and
        the grammar inputs handed on unchanged. A plain record of values. */
    struct RhythmFingerprintRequest
    {
        std::int32_t steps = 16;            // held to 1..128
        std::int32_t seeds = 32;            // held to 1..4096
        std::uint64_t baseSeed = 1;         // trial i plays baseSeed + i (wrapping)
        std::int64_t skeletonSeed = 0;      // the skeleton run's seed when above 0, else baseSeed
        juce::String flavour;
        std::uint8_t grammarFlag = 0;       // the grammar's fill-condition option
        std::map<juce::String, int> macros;
    };

    /** What a rhythm style does over many seeds: per drum role, per-step rates folded onto one
        bar, per-role averages and the hits of one skeleton run. A plain record of values. */
    struct RhythmFingerprint
    {
        struct Role
        {
            juce::String name;
            juce::String timingGroup;       // the last non-empty timing group reported
            bool skeleton = false;          // any trial reported it as a skeleton role
            float presence = 0.0f;          // played trials / good trials
            float oddCycleShare = 0.0f;     // played trials with a cycle of its own / played trials
            std::int32_t swing = 50;
            std::int32_t oddCycle = 0;      // mean own-cycle length, 0 when none
            double nudgeMs = 0.0;
            double spreadMs = 0.0;
            double microSpread = 0.0;       // chance-weighted spread of the per-step mean micro offset
            std::vector<float> hitRate, accentRate, ratchetRate, velocity;
            std::vector<bool> skeletonHits;
            std::vector<float> skeletonVelocity;
            std::vector<bool> skeletonAccents, skeletonRatchets;
            bool hasSkeleton = false;       // the skeleton run played this role with hits
        };

        std::int32_t steps = 16;            // length of every per-step array
        std::int32_t barSteps = 16;
        std::int32_t bars = 1;
        std::int32_t seeds = 0;
        std::int32_t failedSeeds = 0;
        std::int32_t repairs = 0;
        double tempo = 0.0;                 // 0: the style names none
        juce::String id, name;
        std::uint64_t skeletonSeed = 0;
        std::vector<Role> roles;            // in order of first appearance
        juce::String error;                 // empty on success
    };

    /** The rhythm grammar's signature, so that a cook can run another generator. */
    using RhythmGenerator = std::function<bool (const juce::var& style, const RhythmGrammar::Params&,
                                                std::vector<RhythmGrammar::RoleTrack>&, RhythmGrammar::Report&)>;

    /** Plays the style once per seed and condenses the roles the trials produce; never throws,
        every failure is the result's error. A set stop flag ends the cook between trials with the
        error "stopped". Reads only its arguments; any thread but the audio thread (the
        fingerprint's worker). */
    RhythmFingerprint cookRhythmFingerprint (const juce::var& style, const RhythmFingerprintRequest& request,
                                             const RhythmGenerator& generate = &RhythmGrammar::generate,
                                             const std::atomic<bool>* stop = nullptr);
}
