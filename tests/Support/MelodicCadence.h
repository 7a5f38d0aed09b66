#pragma once

#include "Service/MelodicGrammar/MelodicGrammar.h"

/** A harmony and drum part for whole melodic runs, shared by tests and benchmarks (no test
    framework needed). */
namespace selkor::test::melodic
{
    /** C major with a chord every half bar: C, Am, F, G7. */
    inline Service::MelodicGrammar::Harmony cMajorCadence()
    {
        Service::MelodicGrammar::Harmony harmony;
        const int scale[] { 0, 2, 4, 5, 7, 9, 11 };
        const int roots[] { 0, 9, 5, 7 };
        harmony.scaleSize = 7;
        harmony.hasChords = true;

        for (int i = 0; i < 7; ++i)
            harmony.scale[(size_t) i] = (std::uint8_t) scale[i];

        for (int s = 0; s < 128; ++s)
        {
            const auto chord = (s / 8) % 4;
            harmony.chordRoot[(size_t) s] = roots[chord];
            auto& tones = harmony.chordTones[(size_t) s];
            tones.count = chord == 3 ? 3 : 2;
            tones.offsets[0] = (std::int8_t) (chord == 1 ? 3 : 4);
            tones.offsets[1] = 7;
            tones.offsets[2] = 10;
        }

        return harmony;
    }

    /** A kick on every beat of a 4/4 line of 128 steps. */
    inline Service::MelodicGrammar::Drums kickOnEveryBeat()
    {
        Service::MelodicGrammar::Drums drums;
        drums.present = true;
        auto& kick = drums.roleHits["kick"];
        kick.assign (128, false);

        for (int s = 0; s < 128; s += 4)
            kick[(size_t) s] = true;

        return drums;
    }
}
