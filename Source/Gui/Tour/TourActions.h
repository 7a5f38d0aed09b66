#pragma once

#include "Gui/Tour/TourDemoState.h"
#include "Gui/Tour/TourView.h"
#include "Gui/Overlays/TutorialOverlay.h"

#include <functional>

class SelkorEngine;

namespace Service { class SettingsFile; }

namespace Gui::Tour
{
    /** The view the tour found when its plan was built, put back when the tour ends. */
    struct ViewSnapshot
    {
        int showEditor = 0, showDeviation = 0, showAutomation = 0, showRhythm = 0, showChord = 0;
        int focusLane = -1, monoLane = -1, showMacros = 0;
        int macroPanelHeight = 0;
        bool deviceSectionExpanded = false, ioSectionExpanded = false;
        int showKeyboard = 0, showAlgorithmicGenerator = 0, showHistory = 0, showClips = 0, showManual = 0;
        juce::String dockLayout;
        int shownAutomationLane = -1, currentRhythmVoice = 0;
        int chordSelection = -1;
        bool hadSettings = false;
        juce::StringPairArray settings;   // every key and value of the user settings
        juce::Array<juce::Identifier> unstoredViewProperties;   // the state stored none: its default applied
    };

    /** Every key and value of the settings, in an empty record when there are none. */
    juce::StringPairArray copySettings (juce::PropertySet* settings);

    /** Takes back what this instance changed in the shared settings since the snapshot, and
        nothing else: the keys whose value in its own file differs from the snapshot (added and
        removed ones too) are noted, the file is read again so that other instances' writes come
        in, those keys get their snapshot value back (one the snapshot lacked is removed) and the
        file is saved. Other keys keep what the file holds. */
    void restoreOwnSettings (Service::SettingsFile& file, const juce::StringPairArray& snapshot);

    /** The guided tour's step hooks: the view switches, the demonstrations that put something
        of their own on screen where the user's material is empty, their undo, and the restore
        of the view at the end. Demonstrations are ordinary named undo transactions; a leave hook
        takes back only its own step's, and only while it is still the newest. Message thread. */
    class TourActions
    {
    public:
        TourActions (SelkorEngine& engine, TourView& view);

        /** Sets a view value when it differs or is missing from the state, without undo. */
        void setViewValue (const juce::Identifier& property, int value);

        void ensureEditorShown();
        void ensureKeyboardShown();
        void ensureMacrosShown();
        void showPlainMelodicView();

        /** Step 1's view: the plain melodic view with both device sections expanded. */
        void showSoundSources();
        /** Opens a side panel for a step, without growing the window. */
        void showSidePanel (const juce::Identifier& viewValue, const juce::String& panelId);
        /** Step 13's view: the deviation lanes of the melodic view, the octave lane focused
            when none is. */
        void showDeviationLanes();

        void rollMelodicIfEmpty (DemoState&);
        void rollRhythmIfSilent (DemoState&);
        void writeChordsIfEmpty (DemoState&);
        void keepTakeInFreeSlot (DemoState&);
        void assignDemoAutomationLane (DemoState&);

        /** Takes the step's demonstration back when it ran and its transaction is still the
            newest: undone with nothing left to redo, the ledger and the preset's changed mark as
            they were before it. Forgets it either way. */
        void undoTourDemo (DemoState&);

        void openGeneratorForTour();
        /** 0 chord, 1 rhythm, 2 melodic; another number changes no view. */
        void showGeneratorViewForTour (int view);

        /** The view, side panels, sections, chord selection and settings now. Changes nothing. */
        ViewSnapshot takeSnapshot();
        void restoreViewState (const ViewSnapshot&);

        /** Step number 1..17's show and leave hooks, its demonstration state shared with its
            text and badge. */
        void attachHooks (TutorialOverlay::Step& step, int stepNumber, SharedDemoState demo);

        /** A fresh seed for a demonstration's roll: 1 to 2^30 - 1. */
        static int demoSeed();

    private:
        bool keepsOwnDemo (DemoState&);

        /** Notes, before a demonstration writes, what its taking back restores besides the
            state: the ledger and whether the preset counted as changed. */
        void rememberWhatTheDemoChanges (DemoState&);

        /** Runs a demonstration's writes as one undo step with that action id, whatever steps
            the commands it calls would open of their own. */
        void writeAsOneStep (const char* actionId, const std::function<void()>& write);

        /** Writes the demonstration when the user's material is empty; true when it put
            something on screen. A demonstration still on screen from an earlier showing is kept;
            one that put nothing on screen is taken back at once. */
        bool demonstrate (DemoState&, const std::function<bool()>& hasMaterial, const std::function<void()>& write,
                          const char* actionIdPrefix);

        SelkorEngine& engine;
        TourView& view;
    };
}
