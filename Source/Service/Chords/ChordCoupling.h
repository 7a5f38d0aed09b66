#pragma once

#include "Sequencer/StepArithmetic.h"

#include <array>
#include <cstdint>

/** How the melodic line follows the sounding chord step: whether a map applies, a root offset
    (-5..6 semitones, only for "Transpose Only (Root)") and the map that moves each melodic
    pitch class onto the chord, or onto the chord and a scale. */
struct ChordCoupling
{
    bool valid = false;
    std::int32_t rootOffset = 0;
    PitchMap map {};
};

/** One chord step as the coupling reads it: the sounding tones, the step that defines the
    sounding chord (-1 for none) and its "couple" choice. */
struct CouplingChordStep
{
    static constexpr int maxTones = 8;

    std::int32_t toneCount = 0;
    std::array<std::int32_t, maxTones> tones {};
    std::int32_t definingStep = -1;
    std::int32_t couple = 0;
};

/** What the coupling of a run of chord steps reads and carries from one chord step to the next.
    The result and the current map carry over: "Hold Previous" keeps the last result, and the
    "Custom / External Chords" scale reads the last coupled map. */
struct CouplingStepContext
{
    ChordCoupling result;
    PitchMap currentMap {};
    PitchMap baseMap {};                     // the pitch map playback uses, read once per run
    std::int32_t transpose = 0;              // semitones: 36 - the "NOTE:TRANSPOSE" index
    std::int32_t scaleSource = 0;            // "SCALE:SOURCE": 0 "Local", 1 "Chord", 2 "Chord Loose"
    std::int32_t scaleMode = 0;              // "SCALE:MODE"
    std::int32_t rootKey = 0;                // the chord pattern's "rootKey"
    std::int32_t genScale = -1;              // the chord pattern's "genScale", -1 without one
    const std::int32_t* stepKeys = nullptr;  // the chord steps' "key"
    std::int32_t stepKeyCount = 0;
    std::array<bool, 6> chordLanesUsed {};   // handed on to the chord step reader
};

/** The "couple" choices of a chord step. */
enum CoupleChoice
{
    followScaleSource = 0,
    strictChordTones = 1,
    looseChordAndScale = 2,
    holdPrevious = 3,
    localUncoupled = 4,
    transposeOnlyRoot = 5,
    autoProgressionScale = 6
};

/** Starts a context's run: result invalid with offset 0 and the base map, current map the base map. */
void beginCoupling (CouplingStepContext& context) noexcept;

/** result.valid false and the current map back to the base map; the result's map and offset stay. */
void resetCoupling (CouplingStepContext& context) noexcept;

/** Updates the context's result and current map for one chord step. Pure: any thread. */
void applyChordStepCoupling (CouplingStepContext& context, const CouplingChordStep& step) noexcept;

/** Entry p of scale row index (0..36), or of the context's current map for row 37 ("Custom /
    External Chords"). */
int scaleRowAt (const CouplingStepContext& context, int scaleIndex, int pitchClass) noexcept;

/** FNV-1a over the low byte of each entry, then OR 1 so that no map hashes to 0. */
std::uint32_t couplingMapHash (const PitchMap& map) noexcept;
