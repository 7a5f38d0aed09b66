#pragma once

#include "Engine/Generation/GenerationTarget.h"
#include "Gui/Controls/FittedText.h"
#include "Gui/MainPanel/ImpactCanvas.h"
#include "Gui/MainPanel/MacroTarget.h"
#include "Gui/Dock/StyleFingerprintView.h"
#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/Overlays/TutorialOverlay.h"
#include "Style/SliderLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SelkorEngine;

namespace Gui
{

    /** Words for a 4-bit mask of phrase quarters (bit i set: quarter i + 1 evolves), such as
        "evolves in quarters 1 and 3, pinned to the first pass elsewhere". */
    juce::String describeEvolveQuarters (int mask);

    /** "each pass plays once" for n up to 1, else "each pass plays " + n + " times". */
    juce::String describePassRepeats (int n);

    /** The generator side panel: the die that rolls the sequencer the editor shows, and under it,
        by what the die is aimed at, the source switch with the algorithmic generator's style,
        flavour, section, knobs, story and Abstract Impression, or the trained engine's training
        and temperature, or the automation line, or one deviation lane's controls. It follows
        the engine on a 20 Hz timer, comparing keys before it touches a child, and lays itself
        out only when a mode or a row's visibility changed. Message thread only. */
    class AlgorithmicGeneratorPanel : public juce::Component,
                                      public juce::Timer
    {
    public:
        /** The sequencer the panel follows. Numbered unlike GenerationTarget's views: convert
            with viewOfTarget and targetViewOf only. */
        enum class View { Chord = 0, Rhythm = 1, Melodic = 2 };

        /** GenerationTarget's view number (0 melodic, 1 rhythm, 2 chord) as a View; anything
            else reads as melodic. */
        static View viewOfTarget (int targetView) noexcept;
        static int targetViewOf (View view) noexcept;

        /** A die: an image-fitted drawable button whose right-button press runs the context-menu
            action (when set) in place of a click. */
        class DieButton : public juce::DrawableButton
        {
        public:
            explicit DieButton (const juce::String& name);
            ~DieButton() override;

            std::function<void()> onContextMenu;

            void mouseDown (const juce::MouseEvent&) override;
        };

        /** The eight knobs of one sequencer's generator, with the names column painted at their
            left in amber, dimmed for knobs that cannot act. */
        class KnobsContent : public juce::Component
        {
        public:
            KnobsContent (AlgorithmicGeneratorPanel& owner, View view);
            ~KnobsContent() override;

            View getView() const noexcept { return view; }
            std::array<std::unique_ptr<MacroTarget>, 8>& getKnobs() noexcept { return knobs; }
            MacroTarget& getKnob (size_t index) noexcept { return *knobs[index]; }

            /** Places the knobs in a content of its current width: knob column k = min(c,
                max(0.4 c, 38)), rows of 26 px. */
            void layoutKnobRows();
            /** The names column's width: w - max(0.4 w, 38) - 3 (nothing is drawn below 1). */
            int namesWidth() const noexcept;
            /** The short name of row i as drawn in the names column, shortened to fit. */
            juce::String drawnName (size_t row);
            /** The bubble over a point: a knob's tooltip over the knob column, the full name of
                a shortened row over the names column, else none. */
            HoverBubbleManager::Info bubbleAt (juce::Point<int> point);

            void paint (juce::Graphics&) override;
            void resized() override { layoutKnobRows(); }

        private:
            AlgorithmicGeneratorPanel& owner;
            View view;
            std::array<std::unique_ptr<MacroTarget>, 8> knobs;
        };

        /** One row of the generator knob tables. */
        struct KnobRow
        {
            const char* parameterId;
            const char* shortName;
            const char* tooltip;
        };

        /** The eight knobs of a sequencer's generator, in display order. */
        static const std::array<KnobRow, 8>& generatorKnobTable (View view);

        /** How often the refresh cycle did each kind of work since construction. */
        struct CycleCounts
        {
            int layouts = 0;
            int bodyRebuilds = 0;
            int knobRereads = 0;
        };

        explicit AlgorithmicGeneratorPanel (SelkorEngine& engine);
        ~AlgorithmicGeneratorPanel() override;

        /** Re-reads everything: views, source switch, die, the shown body; lays out and repaints. */
        void refresh();

        /** The panel's sixteen stops of the guided tour; each first asks showView (when set)
            for its sequencer and refreshes the panel. */
        std::vector<TutorialOverlay::Step> tutorialSteps (std::function<void (View)> showView);

        /** The sequencer the editor shows: chord, else rhythm, else melodic. */
        View currentView() const;
        bool isMelodicView() const;

        /** Registers the knob contents' bubbles and the value lines of the knobs, the
            temperature slider and the flavour, section and training buttons. */
        void registerHoverBubbles (HoverBubbleManager& manager);

        //==============================================================================
        // Layout arithmetic, shared by resized and the tests.

        /** The die's side for a working area f wide and t high: min(f·3/5, t/3), at most 140,
            scaled to 65 %, then to 72 % when the gate die stands beside it. */
        static int dieSize (int workingWidth, int workingHeight, bool twoDice) noexcept;
        /** The story's height: clamp(text + 6, line, 8 line), then at most b and max(line, b/2). */
        static int storyHeight (int textHeight, int lineHeight, int freeHeight) noexcept;
        /** The Abstract Impression's height in the free height b; 0 when b is 123 or less. */
        static int impressionHeight (int freeHeight) noexcept;
        /** A deviation control's drag length: n x 30 px below a range of 16, else n x 15, with
            n = max(1, the range to the nearest integer). */
        static int deviationDragSensitivity (double minimum, double maximum) noexcept;

        //==============================================================================
        // The dice.

        /** Follows the generation target: the deviation, trained and automation modes, the die
            target line, the gate die's use, colour and face and the value die's colour and
            face; lays out when a mode or a row changed. */
        void refreshDie();
        /** Rolls what the bottom toolbar's Generate rolls (through the editor's toolbar), then
            refreshes the dice; without an editor it only refreshes. */
        void rollValueDie();
        /** Re-rolls the gate of every active automation lane, or of the targeted lane. */
        void rollGateDie();
        /** The toolbar's Generate menu on the value die; nothing without an editor. */
        void showValueDieMenu();
        /** The automation line's text for n active automation lanes. */
        static juce::String automationLineText (int activeLanes);
        /** "the die is aimed at " + the target's words off the main line, else the Trained reason. */
        juce::String inertReason();

        //==============================================================================
        // The source switch and the trained controls.

        /** Writes the shown sequencer's SOURCE parameter (0 Algorithmic, 1 Trained), raises the
            engine's dirty flag and refreshes. */
        void setSource (int value);
        /** Keeps the Trained / Algorithmic switch in step with the shown source; acts only when
            its key (view x 20 + choice x 2 + main line) changed. */
        void refreshSourceSwitch();
        /** In trained mode, mirrors the bottom toolbar's training text and temperature. */
        void refreshTrainedControls();
        int getSourceKey() const noexcept { return sourceKey; }

        //==============================================================================
        // The knobs.

        /** Re-reads the 24 knob values and the two change counters and clears every settle
            state, so that values set by a preset, undo or style regeneration are not taken for a
            knob turn. */
        void rereadKnobValues();
        /** Enables the chord knobs for an algorithmic source aimed at the main line; acts only
            when the chord key changed, then rebuilds the chord body. */
        void refreshChordKnobs();
        /** Greys the rhythm or melodic knobs that the style does not read, or all of them when
            they cannot act; then runs the settle rule for that sequencer. */
        void refreshKnobUse (View view);
        /** One tick of the settle rule: a knob turn, then seven quiet ticks, re-rolls the
            sequencer from its stored seed. */
        void settleKnobs (View view);
        bool knobsLive (View view) const noexcept;
        /** Whether the style reads the knob of that row (always for chords). */
        bool knobUsed (View view, size_t row) const noexcept;

        //==============================================================================
        // The bodies.

        /** Rebuild the style rows and the story of one sequencer when the body's key changed;
            the chord body passes to the rhythm or melodic one when that view is shown. */
        void refreshChordBody();
        void refreshRhythmBody();
        void refreshMelodicBody();
        /** Enables the style, flavour and section rows and the Abstract Impression; the
            Impression is drawn at alpha 0.4 while disabled. */
        void setStyleRowsEnabled (bool enabled);
        /** "User Patch" for 1, "User Style" for 2, else empty. */
        static juce::String userChangeKindName (int kind);
        /** The display words of a style's name, of its id when it has no name. */
        juce::String styleDisplayWords (const juce::String& styleId) const;
        /** The style's description (else the fallback), its provenance line, "Asked for: " the
            origin's brief and "Why it reads as it does: " its reasoning, in paragraphs. */
        juce::String styleTooltipText (const juce::String& styleId, const juce::String& fallback = {}) const;
        /** The style button's tooltip and hold lines (the lines of text), and the story's long form. */
        void setStyleButtonTooltip (juce::Label& story, const juce::String& text, const juce::String& storyText);
        const juce::String& getBodyKey() const noexcept { return bodyKey; }

        //==============================================================================
        // The style, flavour and section menus (for the shown sequencer).

        void showStyleMenu();
        void showFlavourMenu();
        void showRhythmStyleMenu();
        void showRhythmFlavourMenu();
        void showMelodicStyleMenu();
        void showMelodicFlavourMenu();
        void showSectionMenu();

        //==============================================================================
        // The style actions: save, delete, reset to factory, reload.

        /** The save icon's tooltip, enabling and hold line for the style in effect. */
        void refreshSaveButton();
        /** The reset, delete and reload icons' enabling, hold lines and tooltips. */
        void refreshStyleActions (bool live, bool hasPatch, bool isUser);
        /** The four icons in the row box, from the right: Reload, Reset, Delete, Save; each
            e = (w - 12) / 4 square (at most h, 1 below 2), 4 px apart, centred vertically. */
        void layoutStyleActions (juce::Rectangle<int> box);
        /** The name the save dialog offers: the style's name, its flavour's, then " (mine)". */
        juce::String proposedSaveName();
        void showSaveDialog();
        void showDeleteDialog();
        /** Removes the style's user patch file and rebuilds the body. */
        void resetToFactory();
        /** Reads the style files again and rebuilds the body; rolls nothing. */
        void reloadStyles();
        /** True (storing the key) when the body's inputs changed or on the 20th tick since the
            last rebuild. */
        bool bodyInputsChanged();

        /** Follows a deviation lane target: the title and one control per parameter of the lane;
            the controls are rebuilt only when the lane's parameter list changed. */
        void refreshDeviationBody();

        //==============================================================================
        const CycleCounts& getCycleCounts() const noexcept { return counts; }
        bool isTrainedMode() const noexcept    { return trainedMode; }
        bool isAutomationMode() const noexcept { return automationMode; }
        bool isDeviationMode() const noexcept  { return deviationMode; }
        bool usesGateDie() const noexcept      { return twoDice; }
        bool rollsAllLanes() const noexcept    { return allLanes; }
        int getTargetedLane() const noexcept   { return targetedLane; }
        juce::Colour getValueDieColour() const noexcept { return valueDieColour.value_or (juce::Colour()); }
        juce::Colour getGateDieColour() const noexcept  { return gateDieColour.value_or (juce::Colour()); }
        const char* getValueDieFace() const noexcept    { return valueDieFace; }

        DieButton& getValueDie() noexcept                  { return valueDie; }
        DieButton& getGateDie() noexcept                   { return gateDie; }
        juce::Label& getDieTargetLine() noexcept           { return dieTargetLine; }
        juce::Label& getStoryLabel() noexcept              { return storyLabel; }
        juce::Label& getImpressionLabel() noexcept         { return impressionLabel; }
        StyleFingerprintView& getFingerprintView() noexcept { return fingerprint; }
        juce::Viewport& getKnobsViewport() noexcept        { return knobsViewport; }
        KnobsContent& getKnobsContent (View view) noexcept;
        juce::Label& getSourceLabel() noexcept             { return sourceLabel; }
        juce::TextButton& getTrainedButton() noexcept      { return trainedButton; }
        juce::TextButton& getAlgorithmicButton() noexcept  { return algorithmicButton; }
        juce::TextButton& getStyleButton() noexcept        { return styleButton; }
        juce::TextButton& getFlavourButton() noexcept      { return flavourButton; }
        juce::TextButton& getSectionButton() noexcept      { return sectionButton; }
        juce::TextButton& getTrainingButton() noexcept     { return trainingButton; }
        juce::Slider& getTemperatureSlider() noexcept      { return temperatureSlider; }
        juce::Label& getScaleLine() noexcept               { return scaleLine; }
        juce::Label& getFlavourLabel() noexcept            { return flavourLabel; }
        juce::Label& getSectionLabel() noexcept            { return sectionLabel; }
        juce::Label& getStyleLabel() noexcept              { return styleLabel; }
        juce::DrawableButton& getSaveIcon() noexcept       { return saveIcon; }
        juce::DrawableButton& getDeleteIcon() noexcept     { return deleteIcon; }
        juce::DrawableButton& getResetIcon() noexcept      { return resetIcon; }
        juce::DrawableButton& getReloadIcon() noexcept     { return reloadIcon; }
        juce::Label& getAutomationLine() noexcept          { return automationLine; }
        juce::Label& getDeviationTitle() noexcept          { return deviationTitle; }
        juce::Label& getDeviationLabel (size_t slot) noexcept { return deviationLabels[slot]; }
        MacroTarget* getDeviationControl (size_t slot) noexcept { return deviationControls[slot].get(); }
        ImpactCanvas* getDeviationCanvas (size_t slot) noexcept { return deviationAlternatives[slot].get(); }
        std::array<juce::DrawableButton*, 4> getStyleIcons() noexcept
        {
            return { &resetIcon, &reloadIcon, &saveIcon, &deleteIcon };
        }

        void parentHierarchyChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;
        void timerCallback() override;

    private:
        void layOutAndRepaint();
        void applyModeVisibility();
        void layoutKnobs (juce::Rectangle<int> area);
        void placeLabelledRow (juce::Label& label, juce::Component& control, juce::Rectangle<int> row, int labelWidth);
        int storyTextHeight() const;
        void attachKnobs();
        void showTrainingMenu();
        void applyPanelTemperature();
        void refreshAutomationLine (const GenerationTarget& target);
        void refreshGateDie (const GenerationTarget& target);
        void refreshValueDieLook();
        void clearDeviationSlot (size_t slot);
        void buildDeviationSlot (size_t slot, const juce::String& parameterId, const juce::String& targetWords);
        bool deviationSlotExists (size_t slot) const noexcept;
        std::array<int, 8> readKnobValues (View view, const std::array<int, 8>& fallback) const;
        juce::Colour sequencerColour (View view) const;
        bool shownSourceIsTrained (View view) const;
        static void setDieImages (DieButton& die, const char* face, juce::Colour colour);

        /** The style the shown view draws from: the rhythm or melodic style, or the chord row's. */
        struct StyleInEffect
        {
            juce::String id;
            juce::String displayName;
            juce::String flavour;
            int changeKind = 0;
            bool isUser = false;
        };
        StyleInEffect styleInEffect (View view) const;
        bool knobsDifferFromStyle (View view, const juce::String& styleId) const;
        void setUpStyleActionButton (juce::DrawableButton& button, const juce::String& iconName);
        juce::String flavourText (const juce::String& styleId, const juce::String& flavour) const;
        juce::String sectionText (const juce::var& style, const juce::String& section, int& stateCount) const;
        void applyBody (const juce::String& key, const juce::String& styleName, const juce::String& story,
                        const juce::String& tooltip, const juce::String& flavour, bool flavourRow,
                        const juce::String& section, bool sectionRow, bool live);
        void showFlavourMenuFor (View view);
        void showStyleMenuFor (View view);
        void afterStyleChoice (View view);
        void refreshBodyOf (View view);
        void refreshStyleBody (View view);
        juce::String styleStory (View view, const juce::String& styleId) const;

        SelkorEngine& engine;
        selkor::SliderLookAndFeel_V4 sliderLookAndFeel;
        selkor::AbbreviationCache abbreviations;

        DieButton valueDie { "Generate" };
        DieButton gateDie { "Roll the gate" };
        juce::Label valuesCaption { "values", "values" };
        juce::Label gateCaption { "gate", "gate" };
        juce::Label dieTargetLine;

        juce::Label trainingLabel { "training", "training" };
        juce::TextButton trainingButton;
        juce::Label temperatureLabel { "temperature", "temperature" };
        juce::Slider temperatureSlider { "panel temperature" };

        juce::Label automationLine;

        juce::Label deviationTitle;
        std::array<std::unique_ptr<MacroTarget>, 8> deviationControls;
        std::array<std::unique_ptr<ImpactCanvas>, 8> deviationAlternatives;
        std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 8> deviationAttachments;
        std::array<juce::Label, 8> deviationLabels;

        juce::Label sourceLabel { "source", "source" };
        juce::TextButton trainedButton { "Trained" };
        juce::TextButton algorithmicButton { "Algorithmic" };

        juce::Label styleLabel { "style", "style" };
        juce::TextButton styleButton;
        juce::Label scaleLine;
        juce::Label storyLabel;
        juce::DrawableButton resetIcon { "Reset to factory", juce::DrawableButton::ImageFitted };
        juce::DrawableButton reloadIcon { "Reload", juce::DrawableButton::ImageFitted };
        juce::DrawableButton saveIcon { "Save as user style", juce::DrawableButton::ImageFitted };
        juce::DrawableButton deleteIcon { "Delete user style", juce::DrawableButton::ImageFitted };
        juce::Label flavourLabel { "flavour", "flavour" };
        juce::TextButton flavourButton;
        juce::Label sectionLabel { "section", "section" };
        juce::TextButton sectionButton;

        StyleFingerprintView fingerprint;
        juce::Label impressionLabel { "Abstract Impression", "Abstract Impression" };

        juce::Viewport knobsViewport;
        KnobsContent chordKnobs { *this, View::Chord };
        KnobsContent rhythmKnobs { *this, View::Rhythm };
        KnobsContent melodicKnobs { *this, View::Melodic };
        // After the knobs, so that they go first.
        std::array<std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 8>, 3> knobAttachments;

        // What the refresh cycle compares against.
        bool shownChord = false, shownRhythm = false, shownMelodic = false;
        bool trainedMode = false, automationMode = false, deviationMode = false;
        bool twoDice = false, allLanes = false;
        int targetedLane = -1;
        int sourceKey = -1;
        std::array<bool, 3> knobsLiveFlags { true, true, true };   // by View
        int chordKey = -1;
        juce::String bodyKey;
        juce::String refreshKey;
        int ticksSinceRebuild = 0;
        std::array<std::array<int, 8>, 3> knobCaches {};
        std::array<bool, 3> knobsInitialised {};
        std::array<bool, 3> settlePending {};
        std::array<int, 3> settleCounts {};
        std::array<std::array<bool, 8>, 3> knobUsedFlags {};
        juce::String rhythmKnobKey, melodicKnobKey;
        std::int32_t cachedStyleRegenerations = 0;
        std::int32_t cachedUserVisibleChanges = 0;
        juce::String deviationKey;

        const char* valueDieFace = nullptr;
        std::optional<juce::Colour> valueDieColour;
        int gateFaceCursor = -1;
        const char* gateDieFace = nullptr;
        std::optional<juce::Colour> gateDieColour;

        CycleCounts counts;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlgorithmicGeneratorPanel)
    };
}
