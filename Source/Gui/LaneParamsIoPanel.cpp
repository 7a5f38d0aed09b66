/*
 * Stacks the pattern bank at the foot of the narrow column and puts the page LEDs directly above
 * it. A row geometry that really changed is stored and followed by a new layout.
 */
#include "Gui/LaneParamsIoPanel.h"

#include "SelkorEngine.h"

#include <cmath>

LaneParamsIoPanel::LaneParamsIoPanel (SelkorEngine& engineToUse, selkor::SliderLookAndFeel_V4& lookAndFeel)
    : engine (engineToUse), sliderLookAndFeel (lookAndFeel), variants (engineToUse)
{
    addAndMakeVisible (variants);
    addAndMakeVisible (pageLeds);
}

LaneParamsIoPanel::~LaneParamsIoPanel() = default;

void LaneParamsIoPanel::setRowGeometry (double pitch, double offset, double unit)
{
    if (std::abs (pitch - rowPitch) <= 1e-9 && std::abs (offset - rowOffset) <= 1e-9 && std::abs (unit - rowUnit) <= 1e-9)
        return;

    rowPitch = pitch;
    rowOffset = offset;
    rowUnit = unit;
    resized();
}

void LaneParamsIoPanel::refreshRhythmTargets() {}

std::vector<Gui::TutorialOverlay::Step> LaneParamsIoPanel::tutorialSteps() { return {}; }

void LaneParamsIoPanel::resized()
{
    // The pattern bank fills the column's lower part, the page LEDs sit above it.
    auto area = getLocalBounds();
    // The bank is one and a half times as high as the column is wide, capped at what is left: 40
    // wide gives 60.
    variants.setBounds (area.removeFromBottom (std::min (area.getHeight(), area.getWidth() * 3 / 2)));
    pageLeds.setBounds (area.removeFromBottom (std::min (area.getHeight(), 20)));
}
