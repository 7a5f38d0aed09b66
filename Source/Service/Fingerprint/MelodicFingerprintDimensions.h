#pragma once

#include "Service/Fingerprint/MelodicFingerprint.h"

#include <array>

namespace Service
{
    /** The measured dimensions of a melodic fingerprint, by index. */
    enum MelodicFingerprintDimension
    {
        melodicDimensionNone = 0,
        melodicDimensionDensity,
        melodicDimensionMotion,
        melodicDimensionRange,
        melodicDimensionVariation,
        melodicDimensionTension,
        melodicDimensionGlide,
        melodicDimensionCoupling,
        melodicDimensionSyncopation,
        melodicDimensionIndecision,
        melodicDimensionAccentShape,
        melodicDimensionFeel,
        melodicDimensionCount
    };

    /** Eleven numbers for the whole fingerprint, each 0..1 (coupling of a line without onsets is
        the grammar's drum coincidence as it stands); index 0 stays 0, and all are 0 when the
        fingerprint has no steps. Pure; any thread. */
    std::array<float, melodicDimensionCount> melodicFingerprintDimensions (const MelodicFingerprint& fingerprint);

    /** The name of a dimension ("accent shape"); "?" for an index out of range. */
    juce::String melodicFingerprintDimensionName (int dimension);

    /** The one-line summary under the picture, or the fingerprint's error text. */
    juce::String melodicFingerprintSummary (const MelodicFingerprint& fingerprint);
}
