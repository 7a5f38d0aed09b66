#pragma once

#include "Service/Chords/ChordGenreTable.h"
#include "Service/Chords/ChordProgressionGenerator.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace Service
{
    /** A chord generator request that owns its five tables: the request's table pointers point
        into its own block, and a copy or an assignment points the new request at the new
        block. Made by copyChordRequest; safe to hand to another thread. */
    struct OwnedChordRequest
    {
        OwnedChordRequest() noexcept;
        OwnedChordRequest (const OwnedChordRequest& other) noexcept;
        OwnedChordRequest& operator= (const OwnedChordRequest& other) noexcept;

        selkor::ChordGenParams params;
        ChordGenreSettings tables;
    };

    /** A self-contained copy of the request: its fixed fields, and a private copy of each of
        its five tables, the generator's default where the request names none. */
    OwnedChordRequest copyChordRequest (const selkor::ChordGenParams& request) noexcept;

    /** The built-in chord genres: 12. */
    int chordGenreCount() noexcept;

    /** The built-in genre's name for 0..11 ("Psy" .. "Cinematic"), else an empty text. */
    juce::String chordGenreName (int genre);

    /** A request for the built-in genre (index held to 0..11): 16 steps, key root 0, the row's
        scale, octave 0, seed 1, the row's seven knobs and its five tables, which live as long
        as the program. */
    selkor::ChordGenParams chordRequestForGenre (int genre) noexcept;

    /** What a chord fingerprint cook plays. A plain record of values. */
    struct ChordFingerprintRequest
    {
        OwnedChordRequest chordRequest;
        std::int32_t steps = 16;            // held to 1..128
        std::int32_t seeds = 32;            // held to 1..4096
        std::uint64_t baseSeed = 1;         // trial i plays baseSeed + i (wrapping)
        std::int64_t referenceSeed = 0;     // the reference run's seed when above 0, else baseSeed
    };

    /** What the chord generator's settings do over many seeds. A root pitch class is
        (root note - keyRoot) mod 12, in 0..11. A plain record of values. */
    struct ChordFingerprint
    {
        /** One step's counts over the trials that reached it. */
        struct Step
        {
            float onsetRate = 0.0f;             // chords starting here / good trials
            std::array<float, 12> rootRate {};  // per root pitch class / good trials
            float brightness = 0.0f;            // mean over the samples here
            float extension = 0.0f;
            float notes = 0.0f;                 // mean tone count + 1
            float travel = 0.0f;                // mean top-note move from the step before
            float substitutionRate = 0.0f;      // negative degrees / good trials
            float registerHeight = 0.0f;        // mean top note - 48
            float voicingSpread = 0.0f;         // mean top note - bottom note
        };

        /** One chord of the reference run. */
        struct ReferenceChord
        {
            std::int32_t root = 0;              // root pitch class
            float brightness = 0.0f;
            float extension = 0.0f;
            std::int32_t notes = 0;
            std::int32_t top = 0, bottom = 0;
            bool held = false;
            bool substituted = false;
        };

        std::int32_t steps = 16;
        std::int32_t seeds = 0;
        juce::String name;                      // empty after cooking; the caller names it
        std::int32_t scaleIndex = 0;
        std::int32_t keyRoot = 0;
        std::vector<Step> perStep;
        std::vector<ReferenceChord> reference;
        std::int64_t referenceSeed = 0;
        std::array<float, 12> rootShare {};
        std::array<float, 12> rootBrightness {};
        std::array<float, 12> rootExtension {};
        std::array<std::array<float, 12>, 12> rootMoves {};   // [from][to], summing to 1
        juce::String error;                     // empty on success
    };

    /** The chord generator's signature, so that a cook can run another generator. */
    using ChordGenerator = std::function<int (const selkor::ChordGenParams&, const selkor::ScaleTable&,
                                              selkor::GeneratedChord*, const std::uint8_t*, const selkor::GeneratedChord*)>;

    /** Writes one progression per seed and counts what the generator wrote, then keeps one
        reference run chord by chord; never throws, every failure is the result's error. Hands
        the generator the constant scale table, so the engine's learned row plays no part. A set
        stop flag ends the cook between trials with the error "stopped". Reads only its
        arguments; any thread but the audio thread (the fingerprint's worker). */
    ChordFingerprint cookChordFingerprint (const ChordFingerprintRequest& request,
                                           const ChordGenerator& generate = &selkor::generateChordProgression,
                                           const std::atomic<bool>* stop = nullptr);
}
