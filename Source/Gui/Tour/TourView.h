#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEditor;

namespace Gui::Tour
{
    /** What the guided tour's demonstrations and its restore ask of the window they run in: the
        steps panel's view switches (never persisted), side panels, the macro panel height, the
        device controls' two sections, the side dock's layout and the chord selection. The
        editor's own implementation is EditorTourView; tests give their own. Message thread. */
    class TourView
    {
    public:
        virtual ~TourView() = default;

        /** Refreshes the panels and the toolbar's view items, lays the window out again and
            raises the engine's refreshed flag. */
        virtual void relayoutEditor() = 0;

        virtual void setRhythmView (bool on) = 0;
        virtual void setChordView (bool on) = 0;
        virtual void setShowAutomation (bool show) = 0;
        virtual void setShowDeviation (bool show) = 0;
        virtual void setFocusLane (int lane) = 0;
        virtual void setMonoLane (int lane) = 0;
        virtual void relayoutStepsPanel() = 0;

        /** Gives the shown sequencer the lowest free automation lane and shows it. */
        virtual void assignFreeAutomationLane() = 0;

        /** Shows the side panel through its view value, without undo; may grow the window unless
            told not to. */
        virtual void openSidePanel (const juce::Identifier& viewValue, const juce::String& panelId, bool noGrowing) = 0;
        virtual void refreshGeneratorPanel() = 0;

        virtual int macroPanelHeight() = 0;
        virtual void setMacroPanelHeight (int height) = 0;
        /** The macro panel's preferred height for its width (1 when narrower than 2). */
        virtual int macroPreferredHeight() = 0;

        /** The device controls' sections: 0 the device section, 1 the I/O section. Setting one
            re-lays the panel when it changes; nothing is persisted. */
        virtual bool isDeviceSectionExpanded (int section) = 0;
        virtual void setDeviceSectionExpanded (int section, bool expanded) = 0;

        virtual juce::String saveDockLayout() = 0;
        virtual void restoreDockLayout (const juce::String& layout) = 0;

        /** The chord panel's selected block as its start step, -1 for none. */
        virtual int chordSelection() = 0;
        virtual void selectChordBlockAtStep (int step) = 0;
        virtual void clearChordSelection() = 0;
    };
}
