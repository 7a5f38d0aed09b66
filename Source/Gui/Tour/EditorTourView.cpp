/*
 * Carries the tour's view requests to the widgets that answer them. Lane and view switches go to
 * the steps panel, chord selection to its timeline, and the generator, device sections and dock
 * layout to the editor's body. Window layout, side panels and the macro panel's height go to the
 * editor itself. The class stores nothing between calls: each one looks its panel up through the
 * editor again, so the editor must be alive whenever the tour calls in.
 */
#include "Gui/Tour/EditorTourView.h"

#include "Gui/Dock/AlgorithmicGeneratorPanel.h"
#include "Gui/Steps/ChordPanel.h"
#include "Gui/MainPanel/DeviceControlsPanel.h"
#include "Gui/MainPanel/MainPanel.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"

namespace Gui::Tour
{
    namespace
    {
        /** A step past every pattern: selecting the block there selects none. */
        constexpr int editorTourNoBlockStep = 1 << 20;
    }

    EditorTourView::EditorTourView (SelkorEditor& window, SelkorEngine& owner) : editor (window), engine (owner) {}

    void EditorTourView::relayoutEditor()
    {
        editor.relayout();
        engine.refreshed.store (1);
    }

    void EditorTourView::setRhythmView (bool on)          { editor.getStepsPanel().setRhythmView (on, false); }
    void EditorTourView::setChordView (bool on)           { editor.getStepsPanel().setChordView (on, false); }
    void EditorTourView::setShowAutomation (bool show)    { editor.getStepsPanel().setShowAutomation (show, false); }
    void EditorTourView::setShowDeviation (bool show)     { editor.getStepsPanel().setShowDeviation (show, false); }
    void EditorTourView::setFocusLane (int lane)          { editor.getStepsPanel().setFocusLane (lane, false); }
    void EditorTourView::setMonoLane (int lane)           { editor.getStepsPanel().setMonoLane (lane, false); }
    void EditorTourView::relayoutStepsPanel()             { editor.getStepsPanel().resized(); }
    void EditorTourView::assignFreeAutomationLane()       { editor.getStepsPanel().assignFreeAutomationLane(); }

    void EditorTourView::openSidePanel (const juce::Identifier& viewValue, const juce::String& panelId, bool noGrowing)
    {
        editor.openSidePanel (viewValue, panelId, nullptr, noGrowing);
    }

    void EditorTourView::refreshGeneratorPanel()          { editor.getBody().generatorPanel().refresh(); }
    int EditorTourView::macroPanelHeight()                { return editor.getMacroPanelHeight(); }
    void EditorTourView::setMacroPanelHeight (int height) { editor.setMacroPanelHeight (height); }

    int EditorTourView::macroPreferredHeight()
    {
        // The preferred height depends on the width, so the current width is read first. Widths
        // below 2, such as 0 before the first layout, are passed as 1, so the panel is never asked
        // about a zero or negative width.
        const auto width = editor.getMacroPanel().getWidth();
        return editor.getMacroPanel().preferredHeight (width < 2 ? 1 : width);
    }

    namespace
    {
        /** The tour's section 0 is the device section, 1 the input and output section. */
        DeviceControlsPanel::Section editorTourSection (int section)
        {
            // No range check: 0 gives the device section and every other number, negative ones
            // included, the input and output section.
            return section == 0 ? DeviceControlsPanel::Section::device : DeviceControlsPanel::Section::io;
        }
    }

    bool EditorTourView::isDeviceSectionExpanded (int section)
    {
        return editor.getBody().mainPanel().deviceControls().isSectionExpanded (editorTourSection (section));
    }

    void EditorTourView::setDeviceSectionExpanded (int section, bool expanded)
    {
        editor.getBody().mainPanel().deviceControls().setSectionExpanded (editorTourSection (section), expanded);
    }

    juce::String EditorTourView::saveDockLayout()                      { return editor.getBody().panelDock().saveLayout(); }
    // Expects a string that saveDockLayout returned earlier; the tour passes it back unchanged.
    void EditorTourView::restoreDockLayout (const juce::String& layout) { editor.getBody().panelDock().restoreLayout (layout); }

    int EditorTourView::chordSelection()                  { return editor.getStepsPanel().chordTimeline().selectedBlock(); }
    void EditorTourView::selectChordBlockAtStep (int step) { editor.getStepsPanel().chordTimeline().selectBlockAtStep (step); }
    // Deselects by selecting at step 1048576 (1 << 20), where no block lies. This differs from
    // passing -1, which the chord demonstration uses after writing its blocks.
    void EditorTourView::clearChordSelection()            { editor.getStepsPanel().chordTimeline().selectBlockAtStep (editorTourNoBlockStep); }
}
