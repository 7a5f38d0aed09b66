/*
 * Fills a rounded background and wears a look-and-feel it does not own.
 */
#include "Gui/MainPanel.h"

#include "SelkorPalette.h"
#include "Style/SliderLookAndFeel.h"

MainPanel::MainPanel (SelkorEngine& engineToUse, selkor::SliderLookAndFeel_V4& sliderLookAndFeel)
    : engine (engineToUse)
{
    setLookAndFeel (&sliderLookAndFeel);
}

MainPanel::~MainPanel()
{
    // JUCE requires a look-and-feel to be released before it is destroyed, hence the reset here.
    setLookAndFeel (nullptr);
}

void MainPanel::paint (juce::Graphics& g)
{
    g.setColour (selkor::palette::surfaceRaised);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
}

void MainPanel::resized()
{
}
