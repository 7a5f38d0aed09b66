/*
 * Paints a rounded background and answers queries for a height and a lane colour.
 */
#include "Gui/MacroPanel.h"

#include "SelkorPalette.h"

MacroPanel::MacroPanel (SelkorEngine& engineToUse, juce::LookAndFeel& lookAndFeel) : engine (engineToUse)
{
    setLookAndFeel (&lookAndFeel);
}

int MacroPanel::preferredHeight (int) const
{
    return 130;
}

juce::Colour MacroPanel::colourForLane (int lane) const
{
    // An empty std::function would throw if called, so grey stands in until a provider is set.
    return laneColourProvider != nullptr ? laneColourProvider (lane) : selkor::palette::grey;
}

void MacroPanel::paint (juce::Graphics& g)
{
    g.setColour (selkor::palette::surfaceRaised);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
}
