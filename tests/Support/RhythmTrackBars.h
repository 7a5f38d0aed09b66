#pragma once

#include "Service/RhythmGrammar.h"

#include <vector>

namespace selkor::test
{
    /** The steps (within the bar, ascending) on which a track has a hit in one bar. */
    inline std::vector<int> trackHitsInBar (const Service::RhythmGrammar::RoleTrack& track, int bar, int barSteps)
    {
        std::vector<int> steps;

        for (int i = bar * barSteps; i < (bar + 1) * barSteps && i < Service::RhythmGrammar::RoleTrack::maximumSteps; ++i)
            if (track.hit[(size_t) i])
                steps.push_back (i - bar * barSteps);

        return steps;
    }
}
