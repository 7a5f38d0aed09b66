#pragma once

#include "Gui/MainPanel/DeviceControlsPanel.h"
#include "Gui/Lanes/LaneChipStrip.h"
#include "Gui/MainPanel/LaneParamsIoPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;

namespace selkor
{
    class SliderLookAndFeel_V4;
}

/** The editor's main column, one row of three: the settings of the shown sequencer at the left,
    the step grid with its lane chips in the middle, and the per-lane threshold, pulses and
    rotation column at the right. The two side columns show while the editor view is on, and
    line their rows up with the grid's lane rows: every layout hands them the grid's row
    geometry. Keeps nothing but its three children. Message thread. */
class MainPanel : public juce::Component
{
public:
    MainPanel (SelkorEngine& engine, selkor::SliderLookAndFeel_V4& sliderLookAndFeel);
    /** The lane parameters go first, then the chip strip with the grid and its automation lane
        controls, then the device controls, whose hold on those controls is empty by then. */
    ~MainPanel() override;

    static constexpr int deviceControlsWidth = 175;
    static constexpr int laneParamsWidth = 180;

    /** Set by the right dock from the editor's width ladder: while set the side columns stay
        hidden even with the editor view on. Takes effect at the next layout. */
    void setSideColumnsShed (bool shed) noexcept { sideColumnsShed = shed; }

    /** The editor view is on and the width ladder has not shed the side columns. */
    bool areSideColumnsShown() const noexcept;

    DeviceControlsPanel& deviceControls() noexcept { return deviceControlsPanel; }
    LaneChipStrip& laneChipStrip() noexcept        { return chipStrip; }
    LaneParamsIoPanel& laneParams() noexcept       { return laneParamsPanel; }
    Gui::StepsPanel& stepsPanel() noexcept         { return chipStrip.stepsPanel(); }

    void resized() override;

private:
    SelkorEngine& engine;
    DeviceControlsPanel deviceControlsPanel;
    LaneChipStrip chipStrip;
    LaneParamsIoPanel laneParamsPanel;
    bool sideColumnsShed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPanel)
};
