#pragma once

#include "Gui/Dock/PanelDock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class SelkorEngine;
class MainPanel;
class DeviceControlsPanel;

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

/** The editor's body, split in three across its width: the main column (the device controls,
    the step grid with its lane chips and the lane parameters), a 5-pixel resizer bar and the
    panel dock with the side panels the engine's flags switch on. The dock's share of the width
    ("layout/privatePanelRatio", stored negated) and the docked panels' height shares
    ("layout/sidePanelsHeights") are kept in the user settings. Each side panel is built the first
    time it is docked or asked for (the clips panel, which stores its settings when built, with
    the body), then lives as long as the body and is only docked and undocked: a panel nobody
    opens costs the window's opening nothing. The editor's width ladder sets dockHidden,
    dockShrink and editorShed, then calls resized. Message thread. */
class RightDockPanel : public juce::Component
{
public:
    /** The split's bar: reports a move by the user, then lets the framework lay the body out. */
    class DockResizerBar : public juce::StretchableLayoutResizerBar
    {
    public:
        DockResizerBar (juce::StretchableLayoutManager* layout, int itemIndex, bool vertical);

        std::function<void()> onMoved;

        void hasBeenMoved() override;
    };

    RightDockPanel (SelkorEngine& engine, selkor::SliderLookAndFeel_V4& sliderLookAndFeel);
    ~RightDockPanel() override;

    /** The settings keys of the dock's height shares and of its width share. */
    static constexpr const char* sidePanelsHeightsKey = "layout/sidePanelsHeights";
    static constexpr const char* privatePanelRatioKey = "layout/privatePanelRatio";

    /** The dock's share of the width from a stored value: its magnitude, or 0.25 for a value
        that is not finite, not above 0 or above 0.75. */
    static double dockRatioFrom (double stored) noexcept;

    /** One dockable side panel: its dock id, title and menu icon. */
    struct SidePanelRow
    {
        const char* id;
        const char* title;
        int iconId;
    };

    /** The side panels in the order they are docked when several flags turn on at once. */
    static const std::array<SidePanelRow, 5>& sidePanelTable();

    /** The width the main column's two side columns take together while they show. */
    static constexpr int editorPanelsWidth = 355;
    /** The resizer bar between the main column and the dock. */
    static constexpr int resizerWidth = 5;

    /** The steps by which the editor's width ladder may take width from the dock at that body
        width: 32 slices of the dock's width above its minimum, then the minimum plus the bar;
        none while the dock holds no panel. */
    std::vector<int> heightSteps (int width) const;

    /** The dock's width if the body were that wide, also while it holds no panel (what opening
        one would take). */
    int dockWidthFor (int width) const;

    /** The dock's least width at that body width. */
    int dockMinimumWidth (int width) const;

    /** Set by the editor before it calls resized: the dock and the bar are shed entirely; the
        pixels the dock yields to the main column; the main column's side columns are shed. */
    bool dockHidden = false;
    int dockShrink = 0;
    bool editorShed = false;

    /** The step grid of the main column's chip strip. */
    Gui::StepsPanel& stepsPanel() noexcept;
    /** The pattern bank of the main column's lane parameters. */
    Gui::VariantsPanel& variantsPanel() noexcept;
    /** The main column's left side column, the device controls: the editor's width ladder
        reads whether it shows. */
    DeviceControlsPanel& editorPanels() noexcept;
    juce::Component& sidePanel() noexcept          { return *dock; }
    MainPanel& mainPanel() noexcept                { return *mainColumn; }
    PanelDock& panelDock() noexcept                { return *dock; }
    const PanelDock& panelDock() const noexcept    { return *dock; }
    DockResizerBar& resizerBar() noexcept          { return resizer; }
    /** The side panels, each built on the first call if it is not yet. */
    Gui::AlgorithmicGeneratorPanel& generatorPanel();
    Gui::ClipsPanel& clipsPanel();
    Gui::HistoryPanel& historyPanel();
    Gui::ManualPanel& manualPanel();
    Gui::OriginPanel& originPanel();
    /** The manual panel if it was built; null until it is docked or asked for. */
    Gui::ManualPanel* builtManualPanel() noexcept  { return manual.get(); }
    /** The content of a side panel id, built if it is not yet; null for an unknown id. */
    juce::Component* sidePanelContent (const juce::String& id);
    /** Whether the panel of that id was built; false for an unknown id. */
    bool isSidePanelBuilt (const juce::String& id) const noexcept;

    /** The heights text last stored or read ("layout/sidePanelsHeights"). */
    const juce::String& savedPanelHeights() const noexcept { return savedHeights; }

    /** Closing a side panel by id (its header's close button), and a dock header's menu request
        (button area, the panel's content, trigger); empty until the editor sets them. */
    std::function<void (const juce::String&)> onPanelClosed;
    std::function<void (juce::Rectangle<int>, juce::Component*, selkor::menu::Trigger)> onPanelMenu;

    void resized() override;

private:
    /** Docks the side panels whose flags are set and undocks the others. */
    void syncPanels();
    /** After a layout that changed the docked ids: the saved shares, then the new panels get
        the height. */
    void applySavedHeights();
    void storePanelHeights();
    /** The split laid out at that width in a copy, without components; false when an item has
        no layout. */
    bool layOutScratch (int width, juce::StretchableLayoutManager& scratch) const;
    /** What a request of the manual or the credits to be seen does: expands it while docked. */
    std::function<void()> expandWhenDocked (const juce::String& id);

    SelkorEngine& engine;
    std::unique_ptr<MainPanel> mainColumn;
    // The side panels, null until built.
    std::unique_ptr<Gui::AlgorithmicGeneratorPanel> generator;
    std::unique_ptr<Gui::ClipsPanel> clips;
    std::unique_ptr<Gui::HistoryPanel> history;
    std::unique_ptr<Gui::ManualPanel> manual;
    std::unique_ptr<Gui::OriginPanel> origin;
    // Declared after the panels it points to, so it goes first.
    std::unique_ptr<PanelDock> dock;
    // Items: 0 the main column, 1 the bar, 2 the dock.
    juce::StretchableLayoutManager splitLayout;
    DockResizerBar resizer;
    bool layoutMoved = false;
    bool inResized = false;
    juce::String savedHeights, lastPanelIds;
    bool syncing = false;
};
