#pragma once

#include "Service/RhythmGrammar/RhythmGrammar.h"

#include <vector>

namespace Service
{
    class StyleLoader;
}

/** The story and the JSON report a rhythm grammar run leaves on the "rhythm" node. Pure; message
    thread and workers. */
namespace selkor
{
    /** Where the write-back put one role track: whether it got a voice, and that voice's
        instrument. */
    struct RhythmRolePlacement
    {
        bool placed = false;
        juce::String lane;
    };

    /** What a rhythm run produced and where it went, as the story and the report read it. */
    struct RhythmRunRecord
    {
        juce::String styleId;
        std::uint64_t seed = 0;
        /** The run's step count, 1..128. */
        int steps = 16;
        juce::String flavour;
        const Service::RhythmGrammar::Report* report = nullptr;
        const std::vector<Service::RhythmGrammar::RoleTrack>* tracks = nullptr;
        /** One entry per track, in the tracks' order. */
        std::vector<RhythmRolePlacement> placements;
        /** "role>instrument" for each placed role, in placement order. */
        juce::StringArray placedLanes;
        /** The active roles that found no voice. */
        juce::StringArray unplacedRoles;
    };

    /** One paragraph: the section, the bars, the flavour (its display name through the library,
        when given), the seed, the lanes, the roles without a lane, the draws, the repairs and
        what the run did not carry. */
    juce::String rhythmGrammarStory (const RhythmRunRecord& run, const Service::StyleLoader* library);

    /** The report object, its keys in a fixed order: built as objects so that style ids and draw
        texts from user files can never break the JSON text. */
    juce::var rhythmGrammarReport (const RhythmRunRecord& run);

    /** One role's statistics over its own loop (its cycle when 1 or more, at most steps, else
        steps): onsets, density, beat positions, syncopation, accents, ghosts, ratchets, swing,
        timing and the spread of the drawn micro-timing. */
    juce::var rhythmRoleReport (const Service::RhythmGrammar::RoleTrack& track, const RhythmRolePlacement& placement,
                                int steps);

    /** The report as one line of JSON text, numbers with at most 15 decimal places. */
    juce::String rhythmGrammarReportText (const RhythmRunRecord& run);
}
