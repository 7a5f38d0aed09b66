#pragma once

#include "Gui/Toolbar/BondBand.h"
#include "Gui/Toolbar/BondTrackBand.h"
#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"
#include "Gui/Clipboard/CopyPasteManager.h"
#include "Gui/Toolbar/FlowStrip.h"
#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/Overlays/KeyboardPanel.h"
#include "Gui/Controls/LayoutLadder.h"
#include "Gui/MainPanel/MacroPanel.h"
#include "Gui/Overlays/ReceivingVeil.h"
#include "Gui/Dock/RightDockPanel.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Steps/StepsPanel.h"
#include "Gui/Overlays/ToastLayer.h"
#include "Gui/Toolbar/Top/TopToolbarItemFactory.h"
#include "Gui/Toolbar/ToolbarFitting.h"
#include "Gui/Overlays/TutorialItem.h"
#include "Gui/Overlays/TutorialOverlay.h"
#include "Style/SelkorLookAndFeel.h"
#include "Style/SliderLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class SelkorEngine;

/** The editor window of one instance, built by the engine's editor factory when the host or the
    standalone window asks for it, and reached by the engine through the processor's active
    editor. Owns every panel, toolbar and overlay of the window and lays them out in one column;
    two layout ladders decide which optional parts give way to the step grid when the window is
    too small. All editors of a process share one look-and-feel. Message thread only. */
class SelkorEditor : public juce::AudioProcessorEditor,
                     public juce::Timer,
                     public juce::ChangeListener,
                     public juce::ValueTree::Listener,
                     public juce::DragAndDropContainer,
                     public juce::ApplicationCommandTarget,
                     public juce::FileDragAndDropTarget,
                     public Gui::TutorialHost
{
public:
    explicit SelkorEditor (SelkorEngine&);
    ~SelkorEditor() override;

    /** The timer's rate; its interval is 1000 / timerHz ms, whole milliseconds. */
    static constexpr int timerHz = 60;

    /** The size taken when the engine's stored one is not a usable size. */
    static constexpr int defaultWidth = 1140;
    static constexpr int defaultHeight = 520;

    //==============================================================================
    /** Keeps the program's look-and-feel as the framework's default while it exists; the last
        editor's release resets the default to none before the look-and-feel goes. */
    class DefaultLookAndFeelInstaller
    {
    public:
        explicit DefaultLookAndFeelInstaller (std::shared_ptr<selkor::LookAndFeel_V4> lookAndFeelToInstall);
        ~DefaultLookAndFeelInstaller();

    private:
        std::shared_ptr<selkor::LookAndFeel_V4> installed;
    };

    /** The look-and-feel instances every editor of the process shares: made by the first that
        asks, released with the last owner. */
    static std::shared_ptr<selkor::LookAndFeel_V4> sharedLookAndFeel();
    static std::shared_ptr<selkor::SliderLookAndFeel_V4> sharedSliderLookAndFeel();
    static std::shared_ptr<DefaultLookAndFeelInstaller> sharedDefaultLookAndFeel();

    /** Lies over the whole window, above every other child, and takes the right presses (only
        those, and none while a modal is up) so that each right click is routed: passed to the
        component under it (route 0), answered with the editor's context menu (route 1) or
        swallowed (route 2), as "selkorContextRoute" on the component or an ancestor says. */
    class ContextClickCatcher : public juce::Component
    {
    public:
        explicit ContextClickCatcher (SelkorEditor& owner);

        bool hitTest (int x, int y) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        /** The route of a right click on the component: the first "selkorContextRoute" up the
            parent chain (clamped to 0..2) below the stop component, 1 for a slider, scroll bar or
            keyboard without one, else 0. */
        static int routeFor (juce::Component& target, const juce::Component* stop);

    private:
        SelkorEditor& editor;
        bool askingEditor = false;
        juce::Component::SafePointer<juce::Component> target;
        int route = 0;
    };

    /** The guided tour's mouse listener on the editor and every component inside it: it hears
        the right clicks (those the catcher passes on, route 0, and those that reach a component
        while a modal is up) and answers them with the button's own context opener or the
        editor's context menu. A right press on a button that will open a menu is claimed, so
        that its release does not click the button. */
    class TutorialContextClicks : public juce::MouseListener
    {
    public:
        explicit TutorialContextClicks (SelkorEditor& owner) : editor (&owner) {}

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

    private:
        /** The component of a right-button event; none for the catcher's own events, an event
            without a component, or while the tour shows a step. */
        juce::Component* heardComponent (const juce::MouseEvent&) const;

        SelkorEditor* editor;
        juce::Component::SafePointer<juce::Button> claimedButton;
    };

    /** Raises the editor's hold count while it lives; its end restores the core extent on its
        side (0 top, 1 bottom, 2 left, 3 right) and lowers the count. */
    class LayoutHold
    {
    public:
        LayoutHold (SelkorEditor& editorToHold, int sideToRestore);
        ~LayoutHold();

        /** Lowers the count now, without restoring; the destructor then does nothing. */
        void releaseLayoutHold();

    private:
        juce::Component::SafePointer<SelkorEditor> editor;
        int side;
        bool held = true;

        JUCE_DECLARE_NON_COPYABLE (LayoutHold)
    };

    //==============================================================================
    /** Sets the engine's preset-modified mark, once until the engine clears it and never while
        the engine loads, and the preset box shows " *" after the name; the reason is not used. */
    void markPresetModified (const juce::String& reason);

    /** The preset box shows the engine's preset-modified mark: " *" after the name while it is
        set. Every tick, since the engine clears the mark itself on loads, saves and new presets. */
    void refreshPresetModifiedMark();

    /** Ticks of the editor's 60 Hz timer since it opened. Callers report a modification only above
        120 (about two seconds), so that what an opening editor writes is not taken for an edit. */
    std::uint32_t tickCounter() const noexcept { return (std::uint32_t) timerTicks; }

    /** Re-reads the engine into the panels and asks the next tick for a whole repaint. */
    void refreshPanels();

    /** The editor's clipboard service, which the paste menus of its panels find. */
    CopyPasteManager& copyPasteManager() noexcept { return clipboard; }

    /** Refreshes the panels and the top toolbar's view items, lays the window out again and asks
        the next tick for a whole repaint. */
    void relayout();

    //==============================================================================
    // Layout.

    /** The item factory of the window's bottom toolbar, through which the engine refreshes the
        phrase list: the window's own, unless another was set in its place (cleared by whoever set
        it, before that factory goes). */
    Gui::BottomToolbarItemFactory* bottomToolbarFactory() noexcept { return bottomToolbarItems != nullptr ? bottomToolbarItems : &bottomItems; }
    void setBottomToolbarFactory (Gui::BottomToolbarItemFactory* factory) noexcept { bottomToolbarItems = factory; }

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void childrenChanged() override;

    /** Asks for a part that may have given way: the height ladder for sides 0 and 1, else the
        width ladder. The window grows on that side by what the part needs. */
    void revealRung (const juce::String& name, int side);

    /** Grows the window by delta on the side; the standalone window stays inside its display. */
    void growWindow (int delta, int side);

    /** Resizes the window until the step grid has the extent it had before parts came or went;
        returns 0, or the minimum when there is nothing to restore. */
    int restoreCoreExtent (int side);

    /** Grows the window for the panels the guided tour shows; returns the bounds from before. */
    juce::Rectangle<int> growForTour();

    /** The bounds grown by delta on the side, kept inside the display area when it is not empty. */
    static juce::Rectangle<int> growRectWithinDisplay (juce::Rectangle<int> bounds, int side, int delta,
                                                       juce::Rectangle<int> displayArea);

    void setKeyboardShown (bool show, bool deferLayout);
    void toggleKeyboard (bool deferLayout);
    bool isKeyboardParked() const;

    void saveWindowSize();
    int minimumEditorWidth();
    static int minimumEditorHeight() noexcept;

    /** Places the top toolbar in the top row, after the logo inset. */
    void layOutTopRow (juce::Rectangle<int> area, int rowHeight);

    /** The steps panel's bounds without its lane-name column, in editor coordinates; empty when
        the steps panel is not showing. */
    juce::Rectangle<int> stepGridArea();

    /** How many layout passes have run. */
    int getResizeCount() const noexcept { return resizeCount; }

    //==============================================================================
    // Reached by other units and by tests.

    RightDockPanel& getBody() noexcept                        { return body; }
    Gui::StepsPanel& getStepsPanel() noexcept                 { return body.stepsPanel(); }
    MacroPanel& getMacroPanel() noexcept                      { return macroPanel; }
    juce::StretchableLayoutResizerBar& getMacroBar() noexcept { return macroBar; }
    KeyboardPanel& getKeyboard() noexcept                     { return keyboard; }
    Gui::FlowStrip& getFlowStrip() noexcept                   { return flowStrip; }
    Gui::BondTrackBand& getBondTrackBand() noexcept           { return bondTrackBand; }
    Gui::ToastLayer& getToasts() noexcept                     { return toasts; }
    Gui::ReceivingVeil& getVeil() noexcept                    { return veil; }
    Gui::TutorialOverlay& getTutorial() noexcept              { return tutorial; }
    ContextClickCatcher& getContextCatcher() noexcept         { return contextCatcher; }
    juce::Toolbar& getTopToolbar() noexcept                   { return topToolbar; }
    juce::Toolbar& getBottomToolbar() noexcept                { return bottomToolbar; }
    Gui::TopToolbarItemFactory& getTopItems() noexcept        { return topItems; }
    Gui::BottomToolbarItemFactory& getBottomItems() noexcept  { return bottomItems; }
    Gui::LayoutLadder& getHeightLadder() noexcept             { return heightLadder; }
    Gui::LayoutLadder& getWidthLadder() noexcept              { return widthLadder; }
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }
    selkor::LookAndFeel_V4& getSharedLookAndFeel() noexcept   { return *lookAndFeel; }
    selkor::SliderLookAndFeel_V4& getSharedSliderLookAndFeel() noexcept { return *sliderLookAndFeel; }

    /** The layout state the ladders left. */
    struct LayoutState
    {
        bool keyboardParked = false, macrosShed = false;
        int flowLevel = 0;
        bool sideHidden = false, editorShed = false;
        int sideShrink = 0;
        int savedCoreWidth = 0, savedCoreHeight = 0;
        int holdCount = 0, restoreCount = 0;
        juce::Point<int> lastSize, lastMinimum;
        int toastInset = 62;
    };
    const LayoutState& layoutState() const noexcept { return layout; }
    int getMacroPanelHeight() const noexcept { return macroPanelHeight; }
    // Guided tour: the tour raises the macro panel and puts its height back when it ends.
    void setMacroPanelHeight (int height) noexcept { macroPanelHeight = height; }

    /** The core: the steps panel's width, and its height with the aspect rows the height layout
        took away counted at their preferred height. */
    int coreWidth();
    int coreHeight();

    /** In the standalone program: logs "Args: " + each parameter that begins with the path
        separator. Loads nothing: the program opens the first ".slk" file itself. */
    void logCommandLinePaths (const juce::StringArray& parameters);

    /** In the standalone program: hands each file of commandLineFilesToDrop to filesDropped as a
        one-file list at (0, 0). */
    void dropCommandLineFiles (const juce::StringArray& parameters);

    /** The files the command line hands to the file drop handler: every existing file it names,
        once, except ".slk" files, which the program itself opens. */
    static juce::StringArray commandLineFilesToDrop (const juce::StringArray& parameters);

    /** The Generate pulse's intensity for a phase: (1 - pulse)^2 x 0.9, or 0 when it would be
        drawn too faintly to see (0.02 or less) or there is no pulse (below 0). */
    static float generatePulseIntensity (float pulse) noexcept;

    void setPulse (float phase) noexcept { pulse = phase; }

    /** The area the last tick repainted for the Generate glow: around the button, and around
        where it stood at the tick before when the bar was laid out again meanwhile. */
    juce::Rectangle<int> generateGlowRepaintArea() const noexcept { return generateGlowLastRepaint; }

    //==============================================================================
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo&) override;

    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override;

    //==============================================================================
    // Guided tour: its plan, how it starts and ends, and "Explain this".

    /** The tour as a value: the top-level steps in tour order (each with its sub-steps) and the
        two hooks the launch runs. Built afresh each time it is needed; consumed by the launch. */
    struct TutorialPlan
    {
        std::vector<Gui::TutorialOverlay::Step> steps;
        std::function<void()> onStart;    // before the overlay starts
        std::function<void()> onFinish;   // when the overlay reports the end

        /** The step or sub-step that best explains the component at the screen point: the
            overlay's smallest-area choice, else the first top-level step whose own target is
            the component or an ancestor, else the first step; {-1, -1} for an empty plan. */
        Gui::TutorialOverlay::Anchor anchorFor (juce::Component& component, juce::Point<int> screenPoint) const;
    };

    /** The tour's 17 steps from the window as it is now, with the panels' and toolbars' sub-steps
        and a snapshot of the view for the end. Changes nothing: its hooks act only when the
        overlay calls them. */
    TutorialPlan buildTutorialPlan();

    /** Starts the plan in the overlay: from the beginning for a negative step, else paused at
        the anchor. The window grows for the tour; the end puts the view back, then the window's
        bounds. A plan without steps is discarded. */
    void launchTutorial (TutorialPlan plan, Gui::TutorialOverlay::Anchor anchor);

    /** Shown, inside an unminimised window, and more than 2 pixels in both directions. */
    static bool isUsableTourTarget (const juce::Component* component);

    /** The toolbar's item component with that id when it is a usable target; none otherwise. */
    static juce::Component* usableToolbarItem (juce::Toolbar& toolbar, int itemId);

    /** The address of the manual the tour links into when the Manual panel cannot show it: the
        user setting "tutorial/manualAddress", else the installed MANUAL.html as a file address
        (the online manual only when it is not installed). */
    juce::String tourManualAddress();

    /** The overlay is up with steps. */
    bool isTourRunning() const noexcept { return tutorial.isRunning(); }

    bool canExplain (juce::Component&, juce::Point<int>) override;
    void explain (juce::Component&, juce::Point<int>) override;

    /** Opens the plan paused at the step that explains the component at the screen point; a
        plan without steps logs "Explain this: the tour has no steps" and shows nothing. */
    void explainWith (TutorialPlan plan, juce::Component& component, juce::Point<int> screenPoint);

    /** Follows a macro's target lane on screen (kind 1 with the flag set); nothing while the
        constructor runs. */
    void followMacroTarget (int macroIndex, bool active, int kind);

    /** Refreshes the standalone's transport controls; nothing in the plug-ins. */
    void refreshTransportControls();

    //==============================================================================
    // Context menus, the bond surface and file drops.

    /** The editor's context menu for the component, shown at the screen point with the
        context-click trigger; nothing when it would be empty. */
    void openContextMenu (juce::Component& component, juce::Point<int> screenPoint);

    /** The component's registered rows (or a press or open row for a button or combo box), then
        "Explain this" when the help can explain it there; empty when there is nothing to offer. */
    juce::PopupMenu composeContextMenu (juce::Component& component, juce::Point<int> screenPoint);

    /** The row that does what a click on that stage of the flow strip does, then a separator. */
    void addFlowFocusItem (juce::PopupMenu& menu, Gui::FlowStrip::Row row, Gui::FlowStrip::Stage stage);

    /** The text of that row: empty for a stage above 7. */
    static juce::String flowFocusItemText (int row, int stage);

    /** Shows the bond surface while the instance follows a bond (bonded, neither the Lead nor a
        passive member) and brings the full editor back when it no longer does; every tick. */
    void updateBondSurface();

    /** Sizes the editor to the bond band and fixes that size while the surface shows. */
    void fitToBondBand();

    /** The bond channel menu of a part row (0 melodic, 1 rhythm, 2 chord); nothing to list: none. */
    void showBondChannelMenu (int partRow, int trigger);

    /** The top toolbar's items on the bond surface: logo, flexible spacer, the demo sound switch
        when the demo sound can play, the Director switch, the bond chip, a spacer. */
    static juce::Array<int> bondSurfaceItemIds (bool demoSoundPlayable);

    /** The bond band of the surface, made on the first entry; none before. */
    Gui::BondBand* getBondBand() noexcept { return bondBand.get(); }
    bool isBondSurfaceActive() const noexcept { return bondSurfaceActive; }

    //==============================================================================
    // The flow strip's callbacks: hover text, context menu, receive menu and stage clicks.

    /** The strip's context menu at a screen point: the flow focus row, then "Compact row". */
    void showFlowStripMenu (juce::Point<int> screenPosition, Gui::FlowStrip::Row row, Gui::FlowStrip::Stage stage);

    /** The receive menu: "Show the keyboard", then the listening choice and the explanation;
        false (nothing shown) when not asked for. */
    bool showReceiveMenu (bool request);

    /** "Listen on": Omni (1), Channel 1..16 (2..17), None (18), the current one selected; for a
        bonded member that is not the Lead, notes that name the kept choice instead. */
    void addListeningChoice (juce::PopupMenu& menu);

    /** Stores the chosen channel in the settings and "channelInputNotes"; other results change nothing. */
    void applyReceiveChoice (int result);

    /** The receive menu row of a channel (-1 none, 0 Omni, 1..16) and back (18 -1, 2..17 r - 1, 1 0). */
    static int receiveChoiceFor (int channel) noexcept;
    static std::optional<int> channelForReceiveChoice (int result) noexcept;

    /** A click on a stage of the strip: the row's view first, then what the stage opens. */
    void flowStageClicked (Gui::FlowStrip::Row row, Gui::FlowStrip::Stage stage);

    /** The veil's fix for the part on screen: unmutes it as one undo step, opens the bond
        channel menu, shows the deviation lanes, or brings the editor panels back. */
    void fixVeil (const Gui::SoundSituation& situation);

    /** Shows the editor panels (no undo step) and grows the window for them when they were hidden. */
    void showEditorPanels();

    //==============================================================================
    // Preferences, each part's sound situation and the device sections the veil opens.

    /** The per-instance dialog of the incoming note channel, modal and answered through its
        callback; nothing while a modal is up or without a user settings file. */
    void showInstancePreferences();

    /** "ui/hoverBubbles" (default true); true without a user settings file. */
    bool hoverBubblesEnabled();

    /** Writes "ui/hoverBubbles" when there is a settings file, then the process-wide switch. */
    void setHoverBubblesEnabled (bool on);

    /** The open preferences or prompt window; none when nothing is open. */
    juce::AlertWindow* getOpenAlert() const noexcept { return prompt.get(); }

    /** The sound situation of a part row (0 melodic, 1 rhythm, 2 chord) with the editor's hints:
        not started until the transport has run once in this editor, then muted, empty, or
        silent once the part's sent-note count stood still for more than silenceThreshold checks
        of a running transport. Each call is one check. */
    Gui::SoundSituation partSoundSituation (int row);

    /** Checks of a still sent-note count before a part counts as silent: ceil (4800 / max (bpm, 20)). */
    static int silenceThreshold (double bpm) noexcept;

    /** A part (0 melodic, 1 rhythm, 2 chord) with nothing that could sound: no melodic step that
        is not muted; no trig on steps 0..127 of a shown rhythm voice 0..20; no chord step. */
    static bool isPartEmpty (const juce::ValueTree& state, int part);

    /** Expands a section of the device controls by its id ("io", "device") when it is collapsed
        and lays that panel out again, leaving the section's stored expanded key alone. Set by
        whoever holds the device controls; none: there is nothing to expand. */
    std::function<void (const juce::String& sectionId)> onExpandDeviceSection;

    /** The veil's device sections: "io", then "device". */
    void expandDeviceSections();

private:
    /** Shows the window as the open alert; on OK onOk reads it, then in every case the window
        goes, the focus comes back and afterClose runs. */
    void openPreferences (std::unique_ptr<juce::AlertWindow> window, std::function<void (SelkorEditor&, juce::AlertWindow&)> onOk,
                          std::function<void (SelkorEditor&)> afterClose);

    bool transportHasRun = false;
    std::array<int, 3> lastSentCounts {};
    std::array<int, 3> silenceCounts {};

public:

    /** What a dropped file is taken for. */
    enum class DroppedFileKind { none, midi, pattern, preset };

    /** The kind of the file, read within the size and nesting caps of library files: a MIDI file
        by its extension; a state file ("<?xml" first, type "Selkor") with a melodic pattern and
        one child is a pattern, one with more children a preset; anything else none. */
    static DroppedFileKind classifyDroppedFile (const juce::File& file);

    /** Copies the file into the folder as its plain name + ".slk", with " #01".." #9999" before
        the extension while the name is taken, never replacing a file; the copy, or the empty file
        when nothing was written. */
    static juce::File copyIntoFolderUnderFreeName (const juce::File& source, const juce::File& folder);

    /** The line drawn while a macro's handle is dragged: from start + startOffset (the handle's
        centre) to end, in editor coordinates; the handle starts it, the targets it hovers raise
        endAlpha and name themselves in targetId, and the end of the drag deactivates it. */
    struct MacroDragOverlay
    {
        bool active = false;
        juce::Colour colour;
        juce::Point<float> start, startOffset, end;
        float endAlpha = 0.4f;
        juce::String targetId;
    };
    MacroDragOverlay& macroWire() noexcept { return macroDrag; }

    /** The colour the wire is drawn in: the wire's own, or the colour of the lane its hovered
        target names (grey for an automation lane that sends nothing), brightened by 0.4 for a
        "baseline" setting. */
    static juce::Colour macroWireColour (const MacroDragOverlay& wire, SelkorEngine& engine, const MacroPanel& panel);

    /** The hover help of this window, for panels that register their bubbles with it. */
    Gui::HoverBubbleManager& hoverBubbleManager() noexcept { return hoverBubbles; }

    //==============================================================================
    // The timer's helpers and the operations the engine, the toolbars and the commands call.

    /** True while a modal component inside this editor is active, or a visible direct child
        is an in-screen modal. */
    bool isModalShown() const;

    /** Asks whether to start a new preset, naming the patterns it empties; OK starts it.
        Nothing while a modal is shown. */
    void promptNewPreset();

    /** The New Preset prompt's message for the filled pattern names and the preset's name. */
    static juce::String newPresetMessage (const juce::StringArray& patternNames, const juce::String& presetName);

    /** Asks whether to delete the current preset; OK deletes the one current then and refreshes
        the preset list. Without a current preset it asks only when told to (the toolbar's button
        does; deleting no name then does nothing). */
    void promptDeletePreset (bool evenWithoutCurrentPreset = false);

    /** A short-lived bubble with the text over the component, for the duration. */
    void showTransientBubble (juce::Component& component, const juce::String& text, int milliseconds);

    /** Writes the pager's caption and, when asked, shows it for 800 ms by the pager. */
    void showCurrentPass (bool showBubble);

    /** Starts the guided tour from its first step. */
    void startTutorial();

    /** Runs the bottom toolbar's Generate under the wait cursor. */
    void generateWithWaitCursor();

    /** Opens the About window inside the editor; nothing while a modal is shown. */
    void showAboutWindow();

    /** Closes a side panel by its name ("plugins", "clips", ...) as one undo step; another name
        changes no panel. */
    void closeSidePanel (const juce::String& name);

    /** The undo action id and the engine value of a side panel's name; empty for another name. */
    struct SidePanelSwitch { juce::String actionId; juce::Identifier property; };
    static SidePanelSwitch sidePanelSwitchFor (const juce::String& name);

    //==============================================================================
    // Commands, side panels and the reactions to change broadcasts.

    /** The phrase target (0 A, 1 B, 2 both) for the whole editor, written to "pattern/target";
        nothing for a target out of 0..2 or the current one. */
    void setPatternTarget (int target);

    /** The global preferences dialog (macros and settings global or per preset, hover bubbles),
        modal and answered through its callback; nothing while a modal is up or without a user
        settings file. */
    void showGlobalPreferences();

    /** Switches a side panel on (through the undo manager; none: not undoable), expands it in
        the dock, and unless told not to grows the window to the right when the side panel could
        not be seen. True when it could be seen before. */
    bool openSidePanel (const juce::Identifier& value, const juce::String& panelId, juce::UndoManager* undoManager, bool noGrowing);
    void openGeneratorPanel();

    /** One undoable view step that opens or closes the panel; an open panel nobody can see is
        shown instead of closed. */
    void toggleSidePanel (const juce::Identifier& value, const juce::String& panelId, const juce::String& actionId);

    /** Closes every side panel as one undo step "view-close-sidepanel"; nothing without panels. */
    void closeSidePanel();

    /** The chooser rows: Generator, Clips, History, Manual, Credits, ticked when open. */
    void addSidePanelItems (juce::PopupMenu& menu);
    /** The "Panels" menu; from a dock header, that panel's own header items come first. */
    void showSidepanelMenu (juce::Rectangle<int> screenArea, selkor::menu::Trigger trigger,
                            const juce::Component* headerPanel = nullptr);
    juce::String sidepanelButtonTooltip();
    void onSidePanelButton();

    bool dockHasPanels();
    bool isSidePanelVisible();

    /** The Undo or Redo button's look for the manager: enabled, tooltip and its one hold line. */
    struct HistoryButtonState { bool enabled = false; juce::String tooltip; juce::StringArray holds; };
    static HistoryButtonState historyButtonState (juce::UndoManager& undoManager, bool redoSide);
    /** Gives the top row's undo and redo buttons the states shown now. */
    void showHistoryButtonStates();
    const HistoryButtonState& undoButtonState() const noexcept { return shownUndoButton; }
    const HistoryButtonState& redoButtonState() const noexcept { return shownRedoButton; }

    /** The marks the "lanes-changed" reaction clears: the lanes-dirty flag and, by lane name, the
        lanes waiting to be redrawn. */
    struct LaneRefreshMarks { int lanesDirty = 0; std::map<juce::String, bool> dirtyLanes; };
    LaneRefreshMarks& laneRefreshMarks() noexcept { return laneMarks; }

    /** The refresh the next tick carries out. */
    bool isRefreshRequested() const noexcept { return refreshRequested; }

    /** What a change broadcast of the source leads to; the change listener posts it. */
    void reactToBroadcast (juce::ChangeBroadcaster* source);

private:
    HistoryButtonState shownUndoButton, shownRedoButton;
    LaneRefreshMarks laneMarks;

    bool isStandaloneWindow() const noexcept;
    int viewValue (const juce::Identifier& property) const;
    void setViewValue (const juce::Identifier& property, int value, const char* settingsKey);
    void toggleShownPart (const juce::Identifier& property, const char* actionId, const char* settingsKey,
                          Gui::LayoutLadder& ladder, const char* rungName, int side);
    void cycleAspects();
    void showSequencerView (juce::CommandID command);
    /** Clicks a toolbar button the way the mouse does; nothing for an item the row does not hold. */
    static void clickToolbarButton (juce::ToolbarItemComponent* item);
    void wireToolbarHooks();
    // Main column: the page LEDs' presses and the veil's section hook reach its units; every
    // tick hands the LEDs the grid's pages.
    void wireMainColumn();
    void refreshPageLeds();
    juce::Rectangle<int> sidePanelButtonScreenArea();
    void reactToEngineReason (const juce::String& reason);
    void reactToBottomRequest (const juce::String& request);

public:
    /** What the bond channel menu rows are built from. */
    struct BondChannelFacts
    {
        juce::Array<int> channelsInUse;                  // of the menu's kind, ascending
        int outputAChannel = 0, outputBChannel = 0;      // the melodic outputs' channels
        juce::String outputAName { "A" }, outputBName { "B" };
        juce::Colour outputAColour, outputBColour;
        struct Member { juce::String trackName, instanceName; std::uint64_t emitMask = 0; };
        std::vector<Member> otherMembers;
        std::uint64_t ownEmitMask = 0;
    };

    /** The channel rows of the bond channel menu for kind k (0 chord, 1 melodic, 2 rhythm): for a
        passive member one disabled information row per channel in use, else a tick row per
        channel. Row ids are 499 + 16 k + channel. True when a channel of that kind is in use. */
    static bool addBondChannelRows (juce::PopupMenu& menu, int kind, bool passiveMember, const BondChannelFacts& facts);

    /** The facts of this instance for kind k. */
    BondChannelFacts bondChannelFacts (int kind) const;

    /** Which transport controls the standalone shows. */
    struct TransportControls { bool available = false, playing = false, syncChipClickable = true; };
    static TransportControls transportControlsFor (int syncType, bool passiveMember, bool enginePlaying,
                                                   bool hostPlaying, bool bondPlaying) noexcept;
    const TransportControls& shownTransportControls() const noexcept { return transportControls; }

    /** The keyboard colour of channel 14 for the chord source. */
    static juce::Colour chordKeyboardColour (bool trainedSource);

    /** The keyboard button's tooltip and its one hold word, for parked and shown. */
    struct KeyboardButtonTexts { juce::String tooltip, hold; };
    static KeyboardButtonTexts keyboardButtonTexts (bool parked, bool shown);

    /** The least LED count of the page LEDs for a page-size setting. */
    static int leastPageLedCount (int pageSizeSetting) noexcept;

    /** True when a property change of the tree marks the preset modified. */
    static bool marksPresetModified (const juce::ValueTree& tree, const juce::Identifier& property, bool globalMacros);

    /** True when a queued switch goes now: stopped, at once, or 140..450 ms before the pass ends. */
    static bool switchGoesNow (bool running, bool atOnce, double msUntilPatternEnd) noexcept;

    /** Sets the slider to the tempo, without notification, when it is not held and differs by
        more than 0.05; true when it moved. */
    static bool followTempo (juce::Slider& slider, double bpm);

private:
    juce::ApplicationCommandManager commandManager;
    int timerTicks = 0;
    bool wasPlaying = false;
    int chordColourKey = -1;
    SelkorEngine& engine;

    /** True from the end of the members' construction to the start of the teardown. Members add
        children while they are built (the hover bubbles add theirs) and leave while they are
        taken apart, and each change calls childrenChanged, which must not reach a member outside
        its lifetime. Declared before every member that adds a child. */
    bool membersLive = false;

    std::shared_ptr<selkor::LookAndFeel_V4> lookAndFeel;
    std::shared_ptr<selkor::SliderLookAndFeel_V4> sliderLookAndFeel;
    std::shared_ptr<DefaultLookAndFeelInstaller> defaultLookAndFeel;
    Gui::HoverBubbleManager hoverBubbles;
    RightDockPanel body;
    MacroPanel macroPanel;
    juce::StretchableLayoutManager macroLayout;
    juce::StretchableLayoutResizerBar macroBar;
    int macroPanelHeight = 130;
    KeyboardPanel keyboard;
    int resizeCount = 0;
    int constructionDepth = 0;
    bool refreshRequested = false;
    CopyPasteManager clipboard;
    Gui::TutorialOverlay tutorial;
    TutorialContextClicks tutorialClicks;
    ContextClickCatcher contextCatcher;
    float pulse = -1.0f;
    juce::Rectangle<int> generateGlowRepainted;   // where the last tick asked the glow to be drawn
    juce::Rectangle<int> generateGlowLastRepaint;   // what that tick repainted for it
    Gui::ToastLayer toasts;
    selkor::toolbar::SheddingToolbar topToolbar;
    Gui::FlowStrip flowStrip;
    Gui::BondTrackBand bondTrackBand;

    // The bond surface: the band is made on the first entry and kept hidden after promotion.
    std::unique_ptr<Gui::BondBand> bondBand;
    bool bondSurfaceActive = false;
    bool bondSized = false;
    juce::Array<juce::Component::SafePointer<juce::Component>> hiddenForBondSurface;
    bool bondSizingGuard = false;
    std::unique_ptr<juce::Component> bandAboutWindow;

    Gui::ReceivingVeil veil;

    Gui::LayoutLadder heightLadder, widthLadder;
    LayoutState layout;
    bool widthLadderGuard = false, heightLadderGuard = false, sizeLimitsGuard = false;

    Gui::TopToolbarItemFactory topItems;
    selkor::toolbar::SheddingToolbar bottomToolbar;
    Gui::BottomToolbarItemFactory bottomItems;
    Gui::BottomToolbarItemFactory* bottomToolbarItems = nullptr;   // set in bottomItems' place; none: bottomItems

    MacroDragOverlay macroDrag;

    std::unique_ptr<juce::Component> dialog;
    juce::WeakReference<juce::Component> keyWindow;
    std::int64_t lastMacroViewChangeMs = 0;
    TransportControls transportControls;
    std::unique_ptr<juce::AlertWindow> prompt;

    void runTickStep (int step);
    void refreshKeyboardColour();
    void refreshKeyboardButton();
    void refreshGeneratePulse();
    /** The flow strip shows this instance's bond role and the parts it sends; alone, none and all. */
    void refreshFlowStripBondMarks();
    /** The sync chip's tempo slider follows the measured tempo while a MIDI clock drives it. */
    void followSyncTempo();
    /** The top row's tempo slider; none while the row holds no sync chip. */
    juce::Slider* syncTempoSlider() const;
    /** The top row's preset box; none while the row holds none. */
    Gui::TopToolbarItemFactory::PresetListToolbarComboBox* presetListBox() const;
    /** The bottom row's phrase box; none while the row holds none. */
    Gui::BottomToolbarItemFactory::PatternListToolbarComboBox* patternListBox();
    bool presetMarkShown = false;
    void carryOutPendingLabel();
    void carryOutPendingSwitch();
    void runDelayedFirstLayout();
    bool wantsBondSurface() const;
    void enterBondSurface();
    void leaveBondSurface (juce::Point<int> rememberedSize);
    void layOutBondSurface();
    void takeDroppedStateFile (const juce::File& file, DroppedFileKind kind);
    void wireFlowStrip();
    void repaintEditedStep (const juce::ValueTree& step);
    void showPrompt (std::unique_ptr<juce::AlertWindow> window, std::function<void (SelkorEditor&)> onOk);

    void setUpHeightLadder();
    void setUpWidthLadder();
    void layOutBody (juce::Rectangle<int> area);
    bool solveWidthLadder();
    bool solveHeightLadder();
    void updateSizeLimits();
    int macroShownHeight (int availableHeight) const;
    juce::Component& windowToGrow();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelkorEditor)
};
