#pragma once

#include "Gui/Fingerprint/FingerprintShape.h"
#include "Service/Fingerprint/ChordFingerprint.h"

namespace Gui
{
    /** Which chord figures are drawn and how; the view keeps and stores it. */
    struct ChordPictureSettings
    {
        enum Figure : std::int32_t
        {
            wheelRings = 1, rootMoves = 2, rootDiscs = 4, extensionArcs = 8, ribbon = 16, topVoice = 32,
            substitutions = 64, surprise = 128
        };

        std::int32_t figures = 255;
        std::int32_t rootMovesColour = 0;   // 0: each move by its target root's brightness
        std::int32_t ribbonColour = 0;      // 0: each chord's own brightness
        std::int32_t wheelColour = 1;       // 0: colour position 0
        float wheelShare = 0.66f;           // held to 0.35..0.85
        float unusedShare = 0.5f;           // kept for the stored settings; the figures do not read it
        float discThreshold = 0.02f;        // a root at or below this share is a dot without arcs
        float travelThreshold = 3.0f;       // a top voice moving no more than this is a smooth curve
    };

    /** The chord picture of a cooked fingerprint for a view of width x height pixels: a wheel of
        the twelve roots on the circle of fifths above, the reference run along a band below;
        later shapes lie on top. Empty for a fingerprint with an error, no steps or no reference
        run, or a view of 1 pixel or less either way. Pure; any thread. */
    std::vector<FingerprintShape> chordFigures (const Service::ChordFingerprint& fingerprint,
                                                const ChordPictureSettings& settings, float width, float height);
}
