/*
 * Declares the TourView implementation that works on a real editor window. The tour's step code
 * talks only to the TourView interface, and this class turns those calls into calls on the editor
 * and engine it was given. It keeps no view state, so values read here are the window's current
 * ones.
 */
#pragma once

#include "Gui/Tour/TourView.h"

/* Forward declarations are enough because the class holds references only; the full headers are
   needed just where the calls are made. */
class SelkorEditor;
class SelkorEngine;

namespace Gui::Tour
{
    /** The tour's view operations on an editor window and its engine. The window has no device
        controls panel: its sections read as collapsed and setting them changes nothing. */
    class EditorTourView final : public TourView
    {
    public:
        EditorTourView (SelkorEditor& editor, SelkorEngine& engine);

        void relayoutEditor() override;
        void setRhythmView (bool on) override;
        void setChordView (bool on) override;
        void setShowAutomation (bool show) override;
        void setShowDeviation (bool show) override;
        void setFocusLane (int lane) override;
        void setMonoLane (int lane) override;
        void relayoutStepsPanel() override;
        void assignFreeAutomationLane() override;
        void openSidePanel (const juce::Identifier& viewValue, const juce::String& panelId, bool noGrowing) override;
        void refreshGeneratorPanel() override;
        int macroPanelHeight() override;
        void setMacroPanelHeight (int height) override;
        int macroPreferredHeight() override;
        bool isDeviceSectionExpanded (int section) override;
        void setDeviceSectionExpanded (int section, bool expanded) override;
        juce::String saveDockLayout() override;
        void restoreDockLayout (const juce::String& layout) override;
        int chordSelection() override;
        void selectChordBlockAtStep (int step) override;
        void clearChordSelection() override;

    private:
        /* Both are borrowed, not owned, and must outlive this object. */
        SelkorEditor& editor;
        SelkorEngine& engine;
    };
}
