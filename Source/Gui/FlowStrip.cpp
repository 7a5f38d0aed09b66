/*
 * Fills the strip's bounds with one rounded rectangle in the palette's raised colour.
 */
#include "Gui/FlowStrip.h"

#include "SelkorPalette.h"

namespace Gui
{
    void FlowStrip::paint (juce::Graphics& g)
    {
        g.setColour (selkor::palette::surfaceRaised);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    }
}
