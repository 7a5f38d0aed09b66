#pragma once

#include "Gui/Fingerprint/FingerprintShape.h"
#include "Service/Fingerprint/RhythmFingerprintDimensions.h"

namespace Gui
{
    /** Which rhythm figures are drawn and how; the view keeps and stores it. */
    struct RhythmPictureSettings
    {
        enum Figure : std::int32_t
        {
            beatBlocks = 1, horizon = 2, triangles = 4, gapArcs = 8, waves = 16, discs = 32,
            looseImpulses = 64, polymeterRings = 128, surprise = 256
        };

        std::int32_t figures = 511;
        std::int32_t triangleColourDimension = 1;   // 0: colour position 0
        std::int32_t blockColourDimension = 2;      // 0: colour position 0
        std::int32_t waveColourDimension = 0;       // 0: each role's own lean
        bool triangleColourPositive = true;         // the spine colour position is held to 0..1, else -1..1
        float horizonFraction = 0.74f;              // held to 0.2..0.95
        float hitThreshold = 0.3f;
        float impulseThreshold = 0.06f;
        float curveThreshold = 0.45f;
        float maxTriangleHalfWidth = 16.0f;
        std::int32_t discCount = 2;
        float surpriseThreshold = 0.12f;
    };

    /** The rhythm picture of a cooked fingerprint for a view of width x height pixels: beat
        blocks behind, the horizon, the spine roles' arcs and triangles, a lane per other role and
        the most undecided hit; later shapes lie on top. Empty for a view of 1 pixel or less, or
        a fingerprint without steps or active roles. Pure; any thread. */
    std::vector<FingerprintShape> buildRhythmFigures (const Service::RhythmFingerprint& fingerprint,
                                                      const RhythmPictureSettings& settings, float width, float height);
}
