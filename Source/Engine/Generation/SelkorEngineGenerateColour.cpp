/*
 * Derives the rhythm accent colour according to whether the rhythm source is trained.
 */
#include "SelkorEngine.h"

#include "Engine/Core/Labels.h"

juce::Colour SelkorEngine::rhythmGenerateColour() const
{
    return selkor::deriveAccentColour (selkor::palette::rhythm, rhythmSourceIsTrained());
}
