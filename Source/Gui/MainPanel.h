#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;

namespace selkor
{
    class SliderLookAndFeel_V4;
}

/** The editor's main column beside the step grid, where the settings of the shown sequencer and
    its per-lane column stand. Holds no controls today: it paints its panel background, and its
    children take the slider look-and-feel it is given. Message thread. */
class MainPanel : public juce::Component
{
public:
    MainPanel (SelkorEngine& engine, selkor::SliderLookAndFeel_V4& sliderLookAndFeel);
    ~MainPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    SelkorEngine& engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPanel)
};
