#pragma once

#include "Support/JsonText.h"
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include <initializer_list>
#include <memory>

namespace selkor::test
{
    /** One bar of a rhythm run set up by hand, for the steps that work inside the run: a track
        for every role object of the style, in document order, indexed in roleIndex; 4/4 by
        default. The stage steps are then called directly on the context. */
    struct RhythmStageRun
    {
        explicit RhythmStageRun (const char* styleJson, int barSteps = 16, std::uint64_t seed = 1, int beatsPerBar = 4)
            : style (parseValid (styleJson))
        {
            params.seed = seed;
            params.steps = barSteps;
            context = std::make_unique<Service::RhythmGrammar::Context> (style, params, tracks, report);
            context->params.steps = barSteps;
            context->beatsPerBar = beatsPerBar;

            if (auto* roles = style.getProperty ("roles", {}).getDynamicObject())
            {
                for (const auto& property : roles->getProperties())
                {
                    if (property.value.getDynamicObject() == nullptr)
                        continue;

                    Service::RhythmGrammar::RoleTrack track;
                    track.name = property.name.toString();
                    context->roleIndex[track.name] = (int) tracks.size();
                    tracks.push_back (track);
                }
            }
        }

        Service::RhythmGrammar::Context& operator*() { return *context; }
        Service::RhythmGrammar::Context* operator->() { return context.get(); }

        Service::RhythmGrammar::RoleTrack& track (const juce::String& name)
        {
            return tracks.at ((size_t) context->roleIndex.at (name));
        }

        /** The role's specification in the run's roles copy. */
        juce::var role (const juce::String& name) const
        {
            return context->roles.getProperty (name, {});
        }

        /** Hits on the given steps, all with one velocity. */
        void setHits (const juce::String& name, std::initializer_list<int> steps, int velocity = 100)
        {
            auto& target = track (name);

            for (const auto step : steps)
            {
                target.hit[(size_t) step] = true;
                target.velocity[(size_t) step] = velocity;
                target.probability[(size_t) step] = 100;
            }

            target.active = true;
        }

        /** The steps of the bar on which a role has a hit, ascending. */
        std::vector<int> hitSteps (const juce::String& name)
        {
            std::vector<int> steps;
            const auto& source = track (name);

            for (int i = 0; i < context->barSteps(); ++i)
                if (source.hit[(size_t) i])
                    steps.push_back (i);

            return steps;
        }

        juce::var style;
        Service::RhythmGrammar::Params params;
        std::vector<Service::RhythmGrammar::RoleTrack> tracks;
        Service::RhythmGrammar::Report report;
        std::unique_ptr<Service::RhythmGrammar::Context> context;
    };

    /** The steps set in a step set, ascending. */
    inline std::vector<int> stepsOf (const Service::RhythmGrammar::StepSet& set)
    {
        std::vector<int> steps;

        for (size_t i = 0; i < set.size(); ++i)
            if (set[i])
                steps.push_back ((int) i);

        return steps;
    }
}
