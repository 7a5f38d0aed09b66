#pragma once

#include "Support/RhythmStageRun.h"

#include <initializer_list>
#include <vector>

namespace selkor::test
{
    /** A rhythm run of several bars set up by hand, for the steps that work on the whole
        pattern after the first bar was drawn: a RhythmStageRun of one bar and the pattern's
        shape. */
    struct RhythmBarsRun
    {
        RhythmBarsRun (const juce::String& styleJson, int bars, std::uint64_t seed = 1, int barSteps = 16)
            : text (styleJson), run (text.toRawUTF8(), barSteps, seed), shape { barSteps, bars, barSteps * bars }
        {
        }

        /** Hits on the given steps of the first bar, tiled over the pattern. */
        void setBarHits (const juce::String& name, std::initializer_list<int> steps, int velocity = 100)
        {
            run.setHits (name, steps, velocity);
            Service::RhythmGrammar::copyFirstBar (run.tracks, shape);
        }

        /** The steps of one bar (counted within the bar) on which a role has a hit. */
        std::vector<int> hitsInBar (const juce::String& name, int bar)
        {
            std::vector<int> steps;
            const auto& track = run.track (name);

            for (int j = 0; j < shape.barSteps; ++j)
                if (track.hit[(size_t) (bar * shape.barSteps + j)])
                    steps.push_back (j);

            return steps;
        }

        /** Whether a bar of a role holds what its first bar holds: hit, velocity, probability,
            accent and ratchet. */
        bool barIsCopy (const juce::String& name, int bar)
        {
            const auto& t = run.track (name);

            for (int j = 0; j < shape.barSteps; ++j)
            {
                const auto a = (size_t) j, b = (size_t) (bar * shape.barSteps + j);

                if (t.hit[a] != t.hit[b] || t.velocity[a] != t.velocity[b] || t.probability[a] != t.probability[b]
                    || t.accent[a] != t.accent[b] || t.ratchet[a] != t.ratchet[b])
                    return false;
            }

            return true;
        }

        juce::String text;
        RhythmStageRun run;
        Service::RhythmGrammar::BarShape shape;
    };
}
