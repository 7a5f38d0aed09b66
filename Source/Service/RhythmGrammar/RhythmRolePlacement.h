#pragma once

#include "Service/RhythmGrammar/RhythmGrammar.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** Where the drum roles of a rhythm grammar run land among the rhythm voices. One rule for every
    consumer of a run: the engine writing the run into the pattern and the model trainer reading
    runs as training material. Message thread or any thread that owns the node. */
namespace selkor
{
    /** The voice of each track (-1 for none), one entry per track: roles in output order take the
        first free shown voice whose "instrument" equals one of their candidates exactly, tried
        in order. Inactive, excluded and candidate-less roles get none. */
    std::vector<int> placeRhythmRoles (const std::vector<Service::RhythmGrammar::RoleTrack>& tracks,
                                       const juce::ValueTree& rhythm);
}
