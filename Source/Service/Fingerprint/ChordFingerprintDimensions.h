#pragma once

#include "Service/Fingerprint/ChordFingerprint.h"

#include <array>

namespace Service
{
    /** The measured dimensions of a chord fingerprint, by index. */
    enum ChordFingerprintDimension
    {
        chordDimensionNone = 0,
        chordDimensionBrightness,
        chordDimensionVamp,
        chordDimensionSubstitution,
        chordDimensionExtension,
        chordDimensionVoiceTravel,
        chordDimensionRootSpread,
        chordDimensionRegisterSpread,
        chordDimensionCadenceReach,
        chordDimensionCount
    };

    /** Eight numbers for the whole fingerprint: brightness -1..1, the others 0..1; index 0
        stays 0, and all are 0 when the fingerprint has no steps. Pure; any thread. */
    std::array<float, chordDimensionCount> chordFingerprintDimensions (const ChordFingerprint& fingerprint);

    /** Steps apart on the circle of fifths of two pitch classes, 0..6. */
    int chordFifthsDistance (int a, int b) noexcept;

    /** The name of a dimension ("voice travel"); "?" for an index out of range. */
    juce::String chordFingerprintDimensionName (int dimension);

    /** The one-line summary under the picture, or the fingerprint's error text. */
    juce::String chordFingerprintSummary (const ChordFingerprint& fingerprint);

}
