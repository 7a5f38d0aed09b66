#pragma once

#include "Engine/Generation/GenerationTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>

namespace juce { class AudioProcessorEditor; }

class SelkorEngine;
class SelkorEditor;
class HideableToolbarButton;
class BarIconButton;

namespace Gui
{
    /** Builds and wires the items of the editor's bottom toolbar row: what the next roll is made
        of, the Generate button and its die, the phrase group, the musical items, the shifts and
        the openers of the clips, keyboard and side panels. It refreshes them from the engine,
        hands the editor's own commands over as a command word plus a change message, and keeps
        the first-roll hint. The toolbar owns the items; the factory holds safe pointers to them,
        so refreshes after the toolbar deleted an item touch nothing. Message thread only. */
    class BottomToolbarItemFactory : public juce::ToolbarItemFactory,
                                     public juce::ChangeBroadcaster
    {
    public:
        class ScaleComboBox;
        class TrainingToolbarButton;
        class StepsToolbarSlider;
        class TemperatureToolbarSlider;
        class ScaleModeToolbarComboBox;
        class ScaleKeyToolbarComboBox;
        class TransposeToolbarComboBox;
        class RootKeyToolbarComboBox;
        class SpeedToolbarComboBox;
        class VariantToolbarComboBox;
        class SwingToolbarSlider;
        class PatternTargetToolbarToggle;
        class PatternListToolbarComboBox;

        enum ItemId
        {
            trainingId = 1, stepsId = 2, temperatureId = 3, generateId = 4, keyId = 7, scaleId = 6,
            transposeId = 8, rootKeyId = 9, speedId = 10, patternSlotId = 11, shiftLeftId = 14,
            shiftRightId = 15, clipsId = 16, keyboardId = 21, phraseTargetId = 22, phraseListId = 23,
            previousPhraseId = 24, nextPhraseId = 25, favouriteId = 26, unfavouriteId = 27, swingId = 29,
            sidePanelId = 30, shedSeparatorId = 31
        };

        /** A null editor turns the editor's operations into nothing. */
        BottomToolbarItemFactory (SelkorEngine& engine, SelkorEditor* editor);
        ~BottomToolbarItemFactory() override;

        void getAllToolbarItemIds (juce::Array<int>& ids) override;
        void getDefaultItemSet (juce::Array<int>& ids) override;
        /** The item of that id, wired and remembered; null for an id the row does not have. */
        juce::ToolbarItemComponent* createItem (int itemId) override;

        //==============================================================================
        // What the editor does for the row. Each does nothing while unset.

        /** Chooses the phrase target for the whole editor; unset, the phrase target item (or,
            without it, the engine) takes the target directly. */
        std::function<void (int target)> onSetPatternTarget;
        /** Opens the generator side panel. */
        std::function<void()> onOpenGeneratorPanel;
        /** Shows or hides the generator side panel (the training menu's "Generator panel"). */
        std::function<void()> onToggleGeneratorPanel;
        /** The side panel button's tooltip; unset, "Choose a panel to open". */
        std::function<juce::String()> sidepanelTooltip;
        /** Lets the automation lane controls mirror the die's pose. */
        std::function<void (int pose)> onDiePoseChanged;

        /** The generation calls a roll ends in; bound to the engine's at construction. */
        struct Generators
        {
            std::function<void (int genre, std::int64_t seed, int steps, int rootKey, int source)> chords;
            std::function<void (int steps, float temperature)> rhythmTrained;
            std::function<void (std::uint64_t seed, int steps)> rhythmGrammar;
            std::function<void (int training, int steps, float temperature, const juce::String& side)> melodic;
            std::function<void()> automationLanes;
        } generators;

        /** The command word the last opener handed to the editor: "clips", "keyboard",
            "sidepanel" or "sidepanel-menu"; read by the editor's change listener, never cleared. */
        juce::String pendingCommand;

        //==============================================================================
        /** Acts only when the rhythm view, automation or chord view flag changed: enables each
            item in the views it belongs to, rebinds the scale, key, speed and swing items to the
            shown sequencer, sets the steps slider to the shown sequencer's length unless a mouse
            button is held on it, and refreshes the die. */
        void refreshForView();
        /** Shows the chord row's rule over the scale, key and transposition (violet, with hold
            lines) or the user's own values; acts only when that state or the view changed, and
            never writes a parameter. */
        void refreshScaleItems();
        /** Re-reads the pattern slot item's slots, selection and holds. */
        void refreshVariantBox();
        /** Sets the steps slider to the shown sequencer's length unless a mouse button is down
            on it. */
        void refreshStepsSlider();

        //==============================================================================
        // The Generate button.

        /** Rolls what the engine targets; fromClick reads Shift, Ctrl and Alt at that moment
            (any of them keeps the chord pattern's seed). */
        void generate (bool fromClick);

        struct ButtonColours { juce::Colour fill, contrast; };
        ButtonColours generateButtonColours() const;

        /** Advances the die's pose (24 in a cycle), re-tints the button and renews its texts. */
        void rollDieFace();
        /** Re-tints the button in its pose, renews its texts and raises the engine's dirty flag. */
        void refreshDieFace();

        struct GenerateTexts { juce::String title; juce::StringArray holds; juce::String body; };
        GenerateTexts describeGenerate() const;
        void updateGenerateTooltip (HideableToolbarButton& button) const;
        /** Copies the Generate tooltip (title, a line break, body) onto the client and its hold
            lines onto the component: how another die that rolls the same throw describes it. */
        void describeGenerateButton (juce::SettableTooltipClient& client, juce::Component& holdsOwner) const;

        /** The button's bounds in relativeTo's coordinates; empty without a showing button. */
        juce::Rectangle<int> generateButtonArea (juce::Component* relativeTo) const;

        /** Phrase, steps, temperature and source rows; "Explain this" when a target is given. */
        void showGenerateContextMenu (juce::Component* target);
        /** What a chosen row of that menu does; 0 and unknown ids do nothing. */
        void performGenerateMenuChoice (int itemId);

        int diePose() const noexcept { return pose; }

        //==============================================================================
        // The first-roll hint.

        /** -1 once the die was thrown; else the phase of a 90-tick cycle: rising over its first
            55 %, then 1 (no halo). Reads "show/dieThrown" on its first call. */
        double firstRollPulse (int tick);
        static double firstRollHaloAlpha (double phase);
        static bool firstRollHaloChanged (double previous, double current, bool visible);
        /** A rise of the generated-material counts or a preset load since the first call marks
            the die thrown. */
        void checkDieThrown();
        void markDieThrown();
        bool isDieThrown() const noexcept { return dieThrown; }

        //==============================================================================
        /** The item of that id the toolbar still holds, as its class; null when it holds none. */
        template <typename Item>
        Item* itemAs (int itemId) const
        {
            const auto found = items.find (itemId);
            return found != items.end() ? dynamic_cast<Item*> (found->second.getComponent()) : nullptr;
        }

        juce::ToolbarItemComponent* item (int itemId) const { return itemAs<juce::ToolbarItemComponent> (itemId); }

        SelkorEngine& getEngine() const noexcept { return engine; }
        SelkorEditor* getEditor() const noexcept { return editor; }

        /** Chooses the phrase target through the editor hook, the toggle or the engine. */
        void choosePatternTarget (int target);

        /** " Undo or the History panel takes it back.": the end of every Generate tooltip body. */
        static const juce::String& undoSuffix();

    private:
        juce::ToolbarItemComponent* buildItem (int itemId);

        /** A musical item with its drop-down's title and (when not empty) tooltip set. */
        template <typename Item>
        Item* createComboItem (int itemId, const juce::String& title, const juce::String& tooltip)
        {
            auto* created = new Item (itemId, engine);
            created->box.setTitle (title);

            if (tooltip.isNotEmpty())
                created->box.setTooltip (tooltip);

            return created;
        }

        juce::ToolbarItemComponent* createGenerateButton();
        BarIconButton* createBarButton (int itemId, const juce::String& label, const juce::String& iconName);
        void stepPhrase (bool forward);
        void applyDieFace();
        int currentSteps() const;
        float currentTemperature() const;
        int currentTraining() const;

        SelkorEngine& engine;
        SelkorEditor* editor = nullptr;

        int pose = -1;
        int rhythmViewShown = -1, automationShown = -1, chordViewShown = -1;
        int scaleItemsStamp = -1;   // the chord rule and view the scale, key and transpose items show
        bool dieThrown = true;
        bool dieThrownLoaded = false;
        int ledgerBaseline = -1;
        std::int64_t changeBaseline = 0;

        std::map<int, juce::Component::SafePointer<juce::ToolbarItemComponent>> items;

        JUCE_DECLARE_WEAK_REFERENCEABLE (BottomToolbarItemFactory)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomToolbarItemFactory)
    };

    /** Re-reads the phrase list of the editor's bottom toolbar after the phrases changed; false,
        doing nothing, when the editor is not this program's or shows no phrase list. */
    bool refreshPhraseListOf (juce::AudioProcessorEditor* editor);
}
