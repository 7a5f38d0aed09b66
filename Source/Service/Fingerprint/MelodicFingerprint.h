#pragma once

#include "Service/MelodicGrammar/MelodicGrammar.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace Service
{
    /** What a melodic fingerprint cook plays: how many steps and trials, from which seeds, and
        the grammar inputs handed on unchanged. A plain record of values. */
    struct MelodicFingerprintRequest
    {
        std::int32_t steps = 16;            // held to 1..128
        std::int32_t seeds = 32;            // held to 1..4096
        std::uint64_t baseSeed = 1;         // trial i plays baseSeed + i (wrapping)
        std::int64_t referenceSeed = 0;     // the reference run's seed when above 0, else baseSeed
        juce::String role { "bass" };       // played when the style has a pipeline for it
        juce::String flavour;
        std::map<juce::String, int> macros;
    };

    /** The harmony and drums a melodic style plays against; the cook's job owns it. */
    struct MelodicCookContext
    {
        MelodicGrammar::Harmony harmony;
        MelodicGrammar::Drums drums;
    };

    /** What a melodic style does over many seeds: per-step rates and a pitch grid folded onto
        one bar, the reference line and its B phrase with the tension of each note, and the kick
        steps. A plain record of values. */
    struct MelodicFingerprint
    {
        /** One step's counts over the kept lines; the shares are of the onsets there. */
        struct Step
        {
            float attackRate = 0.0f;
            float tieRate = 0.0f;
            float accentShare = 0.0f;
            float slideShare = 0.0f;
            float outsideShare = 0.0f;
            float drumShare = 0.0f;
            float velocity = 0.0f;
            float timing = 0.0f;            // mean drawn micro-timing offset, milliseconds
        };

        std::int32_t steps = 16;            // length of every per-step array
        std::int32_t barSteps = 16;
        std::int32_t bars = 1;
        std::int32_t seeds = 0;
        std::int32_t low = 48, high = 72;   // the register the grid covers
        std::int32_t declaredLow = 0, declaredHigh = 0;
        std::int32_t keyRoot = 0;
        std::int32_t scaleSize = 0;
        std::array<std::uint8_t, 12> scale {};
        juce::String id, name;
        juce::String role;
        std::int64_t referenceSeed = 0;
        double coincidence = 0.0;
        double thirdShare = 0.0;
        std::vector<Step> perStep;
        std::vector<float> pitchGrid;       // steps rows of (high - low + 1) notes
        std::vector<float> tension;
        std::vector<MelodicGrammar::NoteStep> referenceLine, phraseB;
        std::vector<bool> kickSteps;
        juce::String error;                 // empty on success

        /** The grid's share for a step and a note; 0 outside the grid. */
        float gridAt (int step, int note) const noexcept;
    };

    /** The melodic grammar's signature, so that a cook can run another generator. */
    using MelodicGenerator = std::function<bool (const juce::var& style, const MelodicGrammar::Params&,
                                                 const MelodicGrammar::Harmony&, const MelodicGrammar::Drums&,
                                                 MelodicGrammar::Out&, MelodicGrammar::Report&)>;

    /** Plays the style once per seed over the context and condenses the kept lines; never
        throws, every failure is the result's error. A set stop flag ends the cook between
        trials with the error "stopped". Reads only its arguments; any thread but the audio
        thread (the fingerprint's worker). */
    MelodicFingerprint cookMelodicFingerprint (const juce::var& style, const MelodicFingerprintRequest& request,
                                               const MelodicCookContext& context,
                                               const MelodicGenerator& generate = &MelodicGrammar::generate,
                                               const std::atomic<bool>* stop = nullptr);

    /** The fingerprint of lines written by any means: fingerprint brings steps, barSteps,
        referenceLine and phraseB; lowest and highest are the notes seen (highest below lowest:
        none). Fills the register, the per-step rates, the grid, the tension and the kick steps,
        folding onto one bar when barSteps is shorter than steps. */
    MelodicFingerprint condenseMelodicLines (MelodicFingerprint fingerprint,
                                             const std::vector<std::vector<MelodicGrammar::NoteStep>>& lines,
                                             int lowest, int highest, const MelodicCookContext& context);

    /** How much a note strains against the harmony at a step: 1 outside the scale (flagged, or
        not among the scale's pitch classes), 0 on the chord's root or tones, else 0.55. */
    float melodicNoteTension (int note, bool outside, const MelodicCookContext& context, int step) noexcept;
}
