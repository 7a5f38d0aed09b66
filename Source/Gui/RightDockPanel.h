#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class SelkorEngine;

namespace Gui
{
    class StepsPanel;
    class VariantsPanel;
}

/** The editor's body: the main column (the editor panels column and the step grid) and, on the
    right, the side dock with its resizer bar. The editor's width layout tells it what to hide
    and how far to shrink the side panel. The dock holds a panel while any side panel is
    switched on in the engine; the panels themselves are empty areas today. Message thread. */
class RightDockPanel : public juce::Component
{
public:
    RightDockPanel (SelkorEngine& engine, juce::LookAndFeel& sliderLookAndFeel);
    ~RightDockPanel() override;

    /** Width of the editor panels column while it shows. */
    static constexpr int editorPanelsWidth = 355;
    /** The side panel's own width and the least it shrinks to; the bar beside it. */
    static constexpr int sidePanelWidth = 360;
    static constexpr int sidePanelMinimumWidth = 240;
    static constexpr int sideBarWidth = 5;

    /** The side panel's width steps for that body width: 32 slices of its width above the
        minimum, then the minimum plus the bar; none while the dock holds no panel. */
    std::vector<int> widthSteps (int bodyWidth) const;

    /** The side panel's width when the dock is laid out at that total width, also while it holds
        none (what opening one would take). */
    int sideWidthFor (int totalWidth) const;

    /** Some side panel is switched on. */
    bool hasSidePanel() const;

    /** What the editor's width layout decided; lays the body out again. */
    void setLayoutState (bool sideHidden, bool editorShed, int sideShrink);
    bool isSideHidden() const noexcept  { return sideHidden; }
    bool isEditorShed() const noexcept  { return editorShed; }
    int getSideShrink() const noexcept  { return sideShrink; }

    Gui::StepsPanel& stepsPanel() noexcept         { return *steps; }
    Gui::VariantsPanel& variantsPanel() noexcept   { return *variants; }
    juce::Component& editorPanels() noexcept       { return *editorColumn; }
    juce::Component& sidePanel() noexcept          { return *sideArea; }

    /** Closing a side panel by name, and the header menu (area, component, trigger). */
    std::function<void (const juce::String&)> onClosePanel;
    std::function<void (juce::Rectangle<int>, juce::Component*, int)> onHeaderMenu;

    void resized() override;

private:
    SelkorEngine& engine;
    std::unique_ptr<Gui::StepsPanel> steps;
    std::unique_ptr<Gui::VariantsPanel> variants;
    std::unique_ptr<juce::Component> editorColumn, sideArea;
    bool sideHidden = false, editorShed = false;
    int sideShrink = 0;
};
