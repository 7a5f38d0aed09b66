#include "Gui/MainPanel/MainPanel.h"

#include "Gui/Steps/StepsPanel.h"
#include "SelkorEngine.h"

MainPanel::MainPanel (SelkorEngine& engineToUse, selkor::SliderLookAndFeel_V4& sliderLookAndFeel)
    : engine (engineToUse),
      deviceControlsPanel (engineToUse, sliderLookAndFeel),
      chipStrip (engineToUse),
      laneParamsPanel (engineToUse, sliderLookAndFeel)
{
    addAndMakeVisible (deviceControlsPanel);
    addAndMakeVisible (chipStrip);
    addAndMakeVisible (laneParamsPanel);

    deviceControlsPanel.setAutomationConfig (&chipStrip.stepsPanel().automationControls());
}

// The members go in reverse order; the default destructor says it as well as any.
MainPanel::~MainPanel() = default;

bool MainPanel::areSideColumnsShown() const noexcept
{
    return loadCached (engine.cachedValues().showEditor) != 0 && ! sideColumnsShed;
}

void MainPanel::resized()
{
    const auto sideColumns = areSideColumnsShown();
    deviceControlsPanel.setVisible (sideColumns);
    laneParamsPanel.setVisible (sideColumns);

    juce::FlexBox row;

    if (sideColumns)
        row.items.add (juce::FlexItem (deviceControlsPanel).withWidth ((float) deviceControlsWidth));

    row.items.add (juce::FlexItem (chipStrip).withFlex (1.0f));

    if (sideColumns)
        row.items.add (juce::FlexItem (laneParamsPanel).withWidth ((float) laneParamsWidth));

    row.performLayout (getLocalBounds());

    // The grid takes its final size first, so that the geometry read next is the one it shows.
    chipStrip.resized();

    // No phrase leaves the outputs alone: they stay 0.
    float horizontalInset = 0.0f, verticalOffset = 0.0f, laneColumn = 0.0f, unit = 0.0f;
    const auto pitch = (double) chipStrip.stepsPanel().cellFit (horizontalInset, verticalOffset, laneColumn, unit);

    deviceControlsPanel.setRowGeometry (pitch, verticalOffset, unit);
    deviceControlsPanel.resized();
    laneParamsPanel.setRowGeometry (pitch, verticalOffset, unit);
    laneParamsPanel.resized();
}
