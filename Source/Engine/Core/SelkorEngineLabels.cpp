/*
 * Reads display text from the lane list and the state tree: a lane number outside the list, such
 * as -1, gives "lane -1", and an unset section reads as empty text.
 */
#include "SelkorEngine.h"

juce::String SelkorEngine::laneDisplayName (int lane) const
{
    const auto& names = lanes.getDisplayNames();

    if (lane < 0 || lane >= names.size())
        return "lane " + juce::String (lane);

    return names[lane];
}

juce::String SelkorEngine::getChordSection() const
{
    return parameters.state[selkor::ids::chordSection].toString();
}

juce::String SelkorEngine::getMelodicSection() const
{
    return parameters.state[selkor::ids::melodicSection].toString();
}

juce::String SelkorEngine::getRhythmSection() const
{
    return parameters.state[selkor::ids::rhythmSection].toString();
}
