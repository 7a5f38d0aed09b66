#pragma once

#include "Service/Fingerprint/RhythmFingerprint.h"

#include <array>

namespace Service
{
    /** The measured dimensions of a rhythm fingerprint, by index. */
    enum RhythmFingerprintDimension
    {
        rhythmDimensionNone = 0,
        rhythmDimensionSwingDepth,
        rhythmDimensionTempo,
        rhythmDimensionSpineShare,
        rhythmDimensionGhostShare,
        rhythmDimensionVelocitySpread,
        rhythmDimensionUncertainty,
        rhythmDimensionTimingSpread,
        rhythmDimensionTimingShape,
        rhythmDimensionDensity,
        rhythmDimensionInterlock,
        rhythmDimensionRoleCount,
        rhythmDimensionCount
    };

    /** Eleven numbers for the whole fingerprint (0..1, tempo -1..1; index 0 stays 0) and five per
        role, in the fingerprint's role order; an inactive role's row is all 0. */
    struct RhythmFingerprintDimensions
    {
        struct RoleRow
        {
            float lean = 0.0f;              // -1..1: swing and nudge pull the role late or early
            float uncertainty = 0.0f;       // 0..1: how undecided its hits are
            float density = 0.0f;           // hits per step
            float certainty = 0.0f;         // 0..1: share of its hits that nearly always play
            float spread = 0.0f;            // 0..1: its timing spread
        };

        std::array<float, rhythmDimensionCount> values {};
        std::vector<RoleRow> rows;
    };

    /** The dimensions of a cooked fingerprint. Pure; any thread. */
    RhythmFingerprintDimensions measureRhythmFingerprint (const RhythmFingerprint& fingerprint);

    /** The name of a dimension ("swing depth"); "?" for an index out of range. */
    juce::String rhythmDimensionName (int dimension);

    /** The one-line summary under the picture, or the fingerprint's error text. */
    juce::String describeRhythmFingerprint (const RhythmFingerprint& fingerprint);
}
