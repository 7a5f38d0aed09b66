#include "SelkorEngine.h"

juce::ValueTree SelkorEngine::rhythmTree() const
{
    return parameters.state.getChildWithName (selkor::ids::rhythm);
}
