#pragma once

#include "Gui/MainPanel.h"
#include "Gui/PanelDock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class SelkorEngine;

namespace selkor
{
    class SliderLookAndFeel_V4;
}

namespace Gui
{
    class StepsPanel;
    class VariantsPanel;
    class AlgorithmicGeneratorPanel;
    class ClipsPanel;
    class HistoryPanel;
    class ManualPanel;
    class OriginPanel;
}

/** The editor's body: the main column (the editor panels column and the step grid) and, on the
    right, the panel dock with the side panels the engine's flags switch on, beside a resizer
    bar. The side panels live as long as the body and are only docked and undocked; the dock's
    height shares are kept in the user settings ("layout/sidePanelsHeights"). The editor's width
    layout tells it what to hide and how far to shrink the side panel. Message thread. */
class RightDockPanel : public juce::Component
{
public:
    RightDockPanel (SelkorEngine& engine, selkor::SliderLookAndFeel_V4& sliderLookAndFeel);
    ~RightDockPanel() override;

    /** The settings key of the dock's height shares. */
    static constexpr const char* sidePanelsHeightsKey = "layout/sidePanelsHeights";

    /** One dockable side panel: its dock id, title and menu icon. */
    struct SidePanelRow
    {
        const char* id;
        const char* title;
        int iconId;
    };

    /** The side panels in the order they are docked when several flags turn on at once. */
    static const std::array<SidePanelRow, 5>& sidePanelTable();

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
    juce::Component& editorPanels() noexcept       { return *mainColumn; }
    juce::Component& sidePanel() noexcept          { return *dock; }
    MainPanel& mainPanel() noexcept                { return *mainColumn; }
    PanelDock& panelDock() noexcept                { return *dock; }
    Gui::AlgorithmicGeneratorPanel& generatorPanel() noexcept { return *generator; }
    Gui::HistoryPanel& historyPanel() noexcept     { return *history; }
    /** The content of a side panel id; null for an unknown id. */
    juce::Component* sidePanelContent (const juce::String& id) noexcept;

    /** The heights text last stored or read ("layout/sidePanelsHeights"). */
    const juce::String& savedPanelHeights() const noexcept { return savedHeights; }

    /** Closing a side panel by id (its header's close button), and the header menu (area, the
        panel's content, trigger as a selkor::menu::Trigger number). */
    std::function<void (const juce::String&)> onClosePanel;
    std::function<void (juce::Rectangle<int>, juce::Component*, int)> onHeaderMenu;

    void resized() override;

private:
    /** Docks the side panels whose flags are set and undocks the others. */
    void syncPanels();
    /** After a layout that changed the docked ids: the saved shares, then the new panels get
        the height. */
    void applySavedHeights();
    void storePanelHeights();

    SelkorEngine& engine;
    std::unique_ptr<Gui::StepsPanel> steps;
    std::unique_ptr<Gui::VariantsPanel> variants;
    std::unique_ptr<MainPanel> mainColumn;
    std::unique_ptr<Gui::AlgorithmicGeneratorPanel> generator;
    std::unique_ptr<Gui::ClipsPanel> clips;
    std::unique_ptr<Gui::HistoryPanel> history;
    std::unique_ptr<Gui::ManualPanel> manual;
    std::unique_ptr<Gui::OriginPanel> origin;
    // Declared after the panels it points to, so it goes first.
    std::unique_ptr<PanelDock> dock;
    bool sideHidden = false, editorShed = false;
    int sideShrink = 0;
    bool inResized = false, syncing = false;
    juce::String savedHeights, lastPanelIds;
};
