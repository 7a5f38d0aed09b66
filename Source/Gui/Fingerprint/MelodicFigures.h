#pragma once

#include "Gui/Fingerprint/FingerprintShape.h"
#include "Service/Fingerprint/MelodicFingerprint.h"

namespace Gui
{
    /** Which melodic figures are drawn and how; the view keeps and stores it. */
    struct MelodicPictureSettings
    {
        enum Figure : std::int32_t
        {
            fieldRails = 1, cloud = 2, phraseB = 4, thread = 8, attacks = 16, drumTether = 32, surprise = 64
        };

        std::int32_t figures = 127;
        std::int32_t railColour = 0;        // 0: grey
        float fieldShare = 0.82f;           // held to 0.4..0.95
        float cloudThreshold = 0.03f;       // a pitch share at or below this draws no dash
        float attackScale = 1.0f;
    };

    /** The melodic picture of a cooked fingerprint for a view of width x height pixels: a pitch
        field over the register the line uses, one column a step, and a drum rail below; later
        shapes lie on top. Empty for a fingerprint with an error, no steps or no reference line,
        or a view of 1 pixel or less either way. Pure; any thread. */
    std::vector<FingerprintShape> melodicFigures (const Service::MelodicFingerprint& fingerprint,
                                                  const MelodicPictureSettings& settings, float width, float height);
}
