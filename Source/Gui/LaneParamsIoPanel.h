#pragma once

#include "Gui/PageLeds.h"
#include "Gui/TutorialOverlay.h"
#include "Gui/VariantsPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class SelkorEngine;

namespace selkor
{
    class SliderLookAndFeel_V4;
}

/** The narrow column right of the step grid: per deviation lane row a threshold, pulses and
    rotation control level with the grid's row, the shown automation lane's three below, then
    the page LEDs and the pattern bank selector. Message thread. */
class LaneParamsIoPanel : public juce::Component
{
public:
    LaneParamsIoPanel (SelkorEngine& engine, selkor::SliderLookAndFeel_V4& sliderLookAndFeel);
    ~LaneParamsIoPanel() override;

    /** The step grid's row pitch, cell offset and unit height; lays the column out again when
        one of them moved by more than 1e-9. */
    void setRowGeometry (double rowPitch, double rowOffset, double rowUnit);

    /** Points the rhythm controls at the current rhythm voice and reloads their values. */
    void refreshRhythmTargets();

    std::vector<Gui::TutorialOverlay::Step> tutorialSteps();

    Gui::VariantsPanel& variantsPanel() noexcept { return variants; }
    Gui::PageLeds& pageLedsRow() noexcept        { return pageLeds; }

    double getRowPitch() const noexcept { return rowPitch; }

    void resized() override;

private:
    SelkorEngine& engine;
    selkor::SliderLookAndFeel_V4& sliderLookAndFeel;
    Gui::VariantsPanel variants;
    Gui::PageLeds pageLeds;
    double rowPitch = 0.0, rowOffset = 0.0, rowUnit = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneParamsIoPanel)
};
