#pragma once

#include <array>
#include <cstdint>

#include "Selkor.h"
#include "Service/Chords/ChordShape.h"

/** The algorithmic chord progression generator: walks scale degrees by harmonic role, builds
    triads on them, substitutes, extends, suspends and thins them, and voices each chord close
    to the one before. Steps the caller keeps are passed in as fixed chords and steer the walk.

    Every random decision is a keyed draw from the one seed, so the same inputs always give the
    same progression, whatever the order of evaluation. Pure functions: no state, no
    allocation, no lock; any thread, the audio thread included. */
namespace selkor
{
    /** The generator's inputs. Out-of-range values are clamped on entry. */
    struct ChordGenParams
    {
        /** Steps to write, 1..128. */
        std::int32_t length = 16;
        /** Tonic pitch class; wrapped into 0..11. */
        std::int32_t key = 0;
        /** Row of the scale table, 0..37; anything else reads as 0. */
        std::int32_t scale = 1;
        /** Octave offset -3..3: chord roots lie at 48 + 12 x registerOffset + root pitch class. */
        std::int32_t registerOffset = 0;
        std::uint64_t seed = 1;

        /** The chord knobs, 0..1. */
        double richness = 0.3, sparseness = 0.1, suspension = 0.1, flow = 0.5, smoothness = 0.6,
               surprise = 0.1, natural = 0.7;

        /** The style's tables; null selects the built-in default of each. They are laid out as
            the chord genre settings block holds them, so they may point straight into one. */
        const double* roleWalk = nullptr;      // 3 x 3: row = previous role, column = next role
        const double* substitution = nullptr;  // gate, then three cumulative shares
        const double* density = nullptr;       // 8 (base, span) pairs with sus2Preference after the 4th
        const double* voiceLeading = nullptr;  // topTravel, inversionPull, octavePull, naturalFloor
        const double* degreeWeights = nullptr; // 12, by interval above the tonic
    };

    /** The tables the generator reads where a request names none, and the length of each. */
    namespace chordGeneratorDefaults
    {
        inline constexpr double defaultRoleWalk[9] { 0.25, 0.45, 0.3,
                                                     0.3, 0.15, 0.55,
                                                     0.6, 0.15, 0.25 };
        inline constexpr double defaultSubstitution[4] { 0.5, 0.4, 0.7, 1.0 };
        inline constexpr double defaultDensity[17] { -0.1, 1.6, -0.7, 1.6, -1.0, 1.4, 0.0, 0.8, 0.6,
                                                     0.0, 0.8, 0.0, 0.5, 0.0, 0.6, 0.0, 0.0 };
        inline constexpr double defaultVoiceLeading[4] { 2.0, 3.0, 8.0, 0.7 };
        inline constexpr double defaultDegreeWeights[12] { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 };
    }

    /** One step of a progression; a fixed chord passed in has the same form. */
    struct GeneratedChord
    {
        /** MIDI note of the root before the octave shift. */
        std::int32_t root = 60;
        /** Scale degree of the root; -1 for a substituted chord; -2 in a fixed chord marks a
            step without a chord. */
        std::int32_t degree = 0;
        ChordShape shape;
        std::int32_t inversion = 0;
        /** The voiced root is root + 12 x octave. */
        std::int32_t octave = 0;
        /** The step repeats the previous chord. */
        bool hold = false;

        /** The highest and the lowest of the root and the notes ChordShape::voice gives for
            this step's root, shape, inversion and octave. */
        int topNote() const noexcept;
        int bottomNote() const noexcept;
    };

    /** An inversion and an octave shift picked by chooseVoicing. */
    struct ChordVoicing
    {
        int inversion = 0;
        int octave = 0;
    };

    using ScaleTable = std::array<ScaleRow, numScales>;

    /** Writes max (1, min (length, 128)) records into output and returns that count; 0 and
        nothing written when output is null. fixedMask (one byte per step, non-zero: keep the
        step) and fixedChords steer the walk only when both are given; each must then cover the
        clamped length. */
    int generateChordProgression (const ChordGenParams& params, const ScaleTable& scaleTable,
                                  GeneratedChord* output, const std::uint8_t* fixedMask = nullptr,
                                  const GeneratedChord* fixedChords = nullptr) noexcept;

    /** The scale's pitch classes: the distinct entries of the row, each wrapped into 0..11,
        ascending. */
    ScaleNotes makeScaleNotes (const ScaleRow& row) noexcept;

    /** The harmonic role of an interval above the tonic (wrapped into 0..11): 0 tonic for
        0, 3, 4, 9; 1 predominant for 1, 2, 5, 8; 2 dominant for 6, 7, 10, 11. */
    int chordRoleOfInterval (int semitones) noexcept;

    /** The scale degree of a fixed chord's root over the key: -1 for a chord marked -2, an
        empty scale, or a root outside the scale. */
    int fixedChordDegree (const GeneratedChord& chord, const ScaleNotes& scale, int key) noexcept;

    /** Picks the inversion and the octave (within one of baseOctave) whose voicing of the chord
        moves least from the previous notes, weighing the travel of the top voice and the
        note-to-note distance by smoothness against the cost of leaving the base octave and of
        inverting. Ties go to the octave nearer the base, then to the smaller inversion. With no
        previous notes: inversion 0 and baseOctave. previousNotes are ascending. */
    ChordVoicing chooseVoicing (const int* previousNotes, int previousCount, int root, const ChordShape& shape,
                                int baseOctave, double smoothness, double topTravel, double inversionPull,
                                double octavePull) noexcept;

    /** The keys of the generator's draws, one per decision. */
    namespace chordDrawSalts
    {
        inline constexpr std::uint32_t hold = 0x4E67C6A8u;
        inline constexpr std::uint32_t nextRole = 0x9CCF8D4Fu;
        inline constexpr std::uint32_t nextDegree = 0xEB3753F6u;
        inline constexpr std::uint32_t substitutionGate = 0x399F1A9Du;
        inline constexpr std::uint32_t substitutionKind = 0x8806E144u;
        inline constexpr std::uint32_t borrowedRoot = 0x9814A3CAu;
        inline constexpr std::uint32_t seventh = 0xD66EA7EBu;
        inline constexpr std::uint32_t ninth = 0x24D66E92u;
        inline constexpr std::uint32_t eleventh = 0x733E3539u;
        inline constexpr std::uint32_t suspension = 0x5E75892Eu;
        inline constexpr std::uint32_t sus2OrSus4 = 0xACDD4FD5u;
        inline constexpr std::uint32_t dropThird = 0xE67C6A71u;
        inline constexpr std::uint32_t dropFifth = 0xC1A5FBE0u;
        inline constexpr std::uint32_t thinTop = 0x100DC287u;
        inline constexpr std::uint32_t openThird = 0x49ACDD23u;
    }

    /** The generator's draw for one decision at one step: a value in [0, 1), a multiple of
        2^-53, from one SplitMix64 round of seed + (step + salt, as 32-bit unsigned) x the
        golden-ratio increment. Not seededUnitNoise: the progressions depend on this exact form. */
    double chordProgressionDraw (std::uint64_t seed, std::uint32_t salt, int step) noexcept;
}
