#pragma once

#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"
#include "Style/SliderLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class SelkorEngine;

namespace Gui
{
    /** A toolbar item whose one control fills the content area: it works out its own sizes,
        widens them to its label and refuses a vertical toolbar. The shape every musical item of
        the bottom row shares. Message thread only. */
    class MusicalToolbarItem : public juce::ToolbarItemComponent
    {
    public:
        MusicalToolbarItem (int itemId, const juce::String& label);

        bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        /** The control gets (width - 2, min (height - 2, 22)), centred. */
        void contentAreaChanged (const juce::Rectangle<int>& newArea) override;

    protected:
        struct Sizes { int preferred, minimum, maximum; };

        /** The item's sizes at that toolbar depth before the label widens them. */
        virtual Sizes ownSizes (int depth) = 0;

        /** Makes the control the item's visible child; called once the control is built. */
        void showControl (juce::Component& newControl);

    private:
        juce::Component* control = nullptr;
    };

    //==============================================================================
    // Free functions of the musical items. Message thread.

    /** The current choice index of a choice parameter; -1 when the engine has no such parameter. */
    int parameterChoiceIndex (SelkorEngine& engine, const juce::String& parameterId);

    /** The choice names of a parameter from the engine's declarations; empty for an unknown id. */
    juce::StringArray parameterChoiceNames (SelkorEngine& engine, const juce::String& parameterId);

    /** The nearest integer to 0.08 x depth, at most cap: the inner margin of a bar control. */
    int toolbarControlInset (int depth, int cap);

    /** extra + the ceiling of the widest text's width in that font. */
    int maxTextWidth (const juce::Font& font, const juce::StringArray& texts, int extra);

    /** The slider's texts for its maximum, its minimum and the middle of its range. */
    juce::StringArray sliderRangeTexts (juce::Slider& slider);

    /** The texts of every row of the box, sub-menus included; its shown text when it has none. */
    juce::StringArray comboRowTexts (juce::ComboBox& box);

    /** The length the steps slider shows and the word for it ("automation", "rhythm", "chord"
        or "melodic"). */
    int shownSequencerLength (SelkorEngine& engine, juce::String& word);

    /** Whether the steps slider shows a focused automation lane that follows a rhythm voice or
        the chord sequencer, and so changes nothing. */
    bool automationLengthIsForeign (SelkorEngine& engine);

    /** "1/16: one step per sixteenth note", "8/1: one step per 8 whole notes"; any text that is
        not "a/b" with positive integers comes back unchanged. */
    juce::String describeSpeedChoice (const juce::String& text);

    /** The swing slider's hold lines: "no chord swing" in the chord view (melodic binding),
        else the amount ("66.7%", "50%") and, when the grid parameter exists, "grid 1/16" or
        "grid 1/8". */
    void updateSwingHolds (juce::Slider& slider, SelkorEngine& engine, bool rhythm);

    /** The scale list (and, unless isChord, the "Genre Presets" sub-menu) for the box. */
    void showScaleModePopup (SelkorEngine& engine, juce::ComboBox* box, bool isChord, selkor::menu::Trigger trigger);
    /** The key list (and, unless isChord, the "Genre Presets" sub-menu) for the box. */
    void showScaleKeyPopup (SelkorEngine& engine, juce::ComboBox* box, bool isChord, selkor::menu::Trigger trigger);

    /** Writes "SCALE:KEY" then "SCALE:MODE" as one "melodic-genre-preset" step; nothing unless
        both parameters exist. */
    void applyGenrePreset (SelkorEngine& engine, int keyIndex, int scaleIndex);

    /** One entry of the genre presets: its text, its "SCALE:KEY" index (B = 0 .. C = 11) and its
        scale index. */
    struct GenrePreset
    {
        const char* text;
        int keyIndex;
        int scaleIndex;
    };

    struct GenrePresetGroup
    {
        const char* name;
        std::vector<GenrePreset> presets;
    };

    /** The eight preset groups, in menu order; 43 presets in all. */
    const std::vector<GenrePresetGroup>& genrePresets();

    /** The long name of a melodic training choice 0..20 ("Alberti bass"); empty beyond. */
    juce::String melodicTrainingDescription (int index);

    //==============================================================================
    /** The training or style chooser: names what the shown sequencer's generator uses (the
        chord genre, the rhythm training set or style, the melodic training or style) and opens
        a menu to change it. A 10 Hz timer follows the engine. */
    class BottomToolbarItemFactory::TrainingToolbarButton : public MusicalToolbarItem,
                                                            public juce::Timer
    {
    public:
        TrainingToolbarButton (int itemId, SelkorEngine& engine, BottomToolbarItemFactory& factory);
        ~TrainingToolbarButton() override;

        /** Rereads the view and sources: selection, text, title, tooltip, label and holds. */
        void refresh();
        /** Stores max (index, 0) and shows the matching text and hold lines. */
        void setSelection (int index);
        int getSelection() const noexcept { return selection; }
        /** The long form of the current entry. */
        juce::String describeSelection() const;
        /** The training or style menu; a null target means the inner button. */
        void showMenu (juce::Component* target, selkor::menu::Trigger trigger);
        /** Applies a menu choice (the row id less 1). */
        void selectEntry (int index);
        /** A menu answer: 1000 toggles the generator panel, 1.. selects, the rest nothing. */
        void performMenuChoice (int itemId);

        /** The training index a roll uses: the engine's. */
        int selectedIndex() const;
        /** The inner button's text. */
        juce::String buttonText() const { return button.getButtonText(); }

        /** Calls refresh when anything shown could have changed; a changed source also
            refreshes the die. */
        void timerCallback() override;

        juce::TextButton button { "training" };

    protected:
        Sizes ownSizes (int depth) override;

    private:
        juce::String shownText (int index) const;

        SelkorEngine& engine;
        BottomToolbarItemFactory& factory;
        int selection = 0;
        bool rhythmView = false, chordView = false, chordTrained = false;
        bool rhythmAlgorithmic = false, melodicAlgorithmic = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE (TrainingToolbarButton)
    };

    /** The length of the shown sequencer (or of the next melodic roll), 1 to 128; one drag is
        one undo step. */
    class BottomToolbarItemFactory::StepsToolbarSlider : public MusicalToolbarItem
    {
    public:
        StepsToolbarSlider (int itemId, SelkorEngine& engine);

        void parentHierarchyChanged() override;

        void dragStarted();
        void dragEnded();
        void valueChanged();

        juce::Slider slider { "steps slider" };

    protected:
        Sizes ownSizes (int depth) override;

    private:
        SelkorEngine& engine;
        bool dragging = false;
    };

    /** The temperature of the next trained roll, 1 to 5, kept in the user settings. */
    class BottomToolbarItemFactory::TemperatureToolbarSlider : public MusicalToolbarItem
    {
    public:
        TemperatureToolbarSlider (int itemId, SelkorEngine& engine);

        /** "not used by the rhythm generator" or "... chord generator" in those views, else the
            value with one decimal. */
        void updateTemperatureHolds (SelkorEngine& engine);

        juce::Slider slider { "temperature slider" };

    protected:
        Sizes ownSizes (int depth) override;

    private:
        SelkorEngine& engine;
    };

    //==============================================================================
    /** The drop-down of the musical items: a press or a keyboard opening calls the owner's
        popup function (trigger 1 for the right button) and never the framework's own list. */
    class BottomToolbarItemFactory::ScaleComboBox : public juce::ComboBox
    {
    public:
        std::function<void (selkor::menu::Trigger)> popup;

        void mouseDown (const juce::MouseEvent&) override;
        void showPopup() override;
    };

    /** A musical item around one ScaleComboBox bound to a choice parameter of the engine. */
    class ParameterComboToolbarItem : public MusicalToolbarItem
    {
    public:
        ParameterComboToolbarItem (int itemId, const juce::String& label, SelkorEngine& engine);
        ~ParameterComboToolbarItem() override;

        BottomToolbarItemFactory::ScaleComboBox box;

    protected:
        /** Drops the attachment, the rows and the own text colour, then adds the choice names of
            the parameter as rows 1..n. */
        void fillRows (const juce::String& parameterId);
        /** Attaches the box to the parameter when the engine has it. */
        void attach (const juce::String& parameterId);
        void detach() { attachment.reset(); }

        /** 14 + 2i + widest row text at height 16, i capped at insetCap. */
        int comboMinimum (int depth, int insetCap);

        SelkorEngine& engine;

    private:
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
    };

    class BottomToolbarItemFactory::ScaleModeToolbarComboBox : public ParameterComboToolbarItem
    {
    public:
        ScaleModeToolbarComboBox (int itemId, SelkorEngine& engine);

        /** Rebinds to "SCALE:MODE" or "CHORD:SCALE"; nothing for the bound id. */
        void setParameter (const juce::String& parameterId);
        const juce::String& boundParameter() const noexcept { return parameterId; }

    protected:
        Sizes ownSizes (int depth) override;

    private:
        juce::String parameterId;
    };

    class BottomToolbarItemFactory::ScaleKeyToolbarComboBox : public ParameterComboToolbarItem
    {
    public:
        ScaleKeyToolbarComboBox (int itemId, SelkorEngine& engine);

        /** Rebinds to "SCALE:KEY" or "CHORD:KEY"; nothing for the bound id. */
        void setParameter (const juce::String& parameterId);
        const juce::String& boundParameter() const noexcept { return parameterId; }

        /** Shows no key (the chord row rules the scale) or the parameter again. */
        void setKeyless (bool keyless);
        bool isKeyless() const noexcept { return keyless; }

    protected:
        Sizes ownSizes (int depth) override;

    private:
        juce::String parameterId;
        bool keyless = false;
    };

    class BottomToolbarItemFactory::TransposeToolbarComboBox : public ParameterComboToolbarItem
    {
    public:
        TransposeToolbarComboBox (int itemId, SelkorEngine& engine);

        /** The hold line of the shown text: its semitones, none for an empty text. */
        void updateHolds();

    protected:
        Sizes ownSizes (int depth) override;
    };

    class BottomToolbarItemFactory::RootKeyToolbarComboBox : public ParameterComboToolbarItem
    {
    public:
        RootKeyToolbarComboBox (int itemId, SelkorEngine& engine);

    protected:
        Sizes ownSizes (int depth) override;
    };

    /** The step length of the shown sequencer: "SPEED", "RHYTHM:SPEED" or "CHORD:SPEED". */
    class BottomToolbarItemFactory::SpeedToolbarComboBox : public ParameterComboToolbarItem
    {
    public:
        SpeedToolbarComboBox (int itemId, SelkorEngine& engine);

        /** 0 melodic, 1 rhythm, 2 chord; nothing for the bound one. */
        void setSequencer (int sequencer);
        int getSequencer() const noexcept { return sequencer; }

    protected:
        Sizes ownSizes (int depth) override;

    private:
        int sequencer = 0;
    };

    /** The swing amount of the melodic or rhythm part, 25 to 75 %, with a right-click menu for
        the swing grid. */
    class BottomToolbarItemFactory::SwingToolbarSlider : public MusicalToolbarItem
    {
    public:
        /** A slider whose right-button press calls rightClick (when set) and nothing else. */
        class RightClickSlider : public juce::Slider
        {
        public:
            std::function<void()> rightClick;

            void mouseDown (const juce::MouseEvent&) override;
        };

        SwingToolbarSlider (int itemId, SelkorEngine& engine);
        ~SwingToolbarSlider() override;

        void mouseDown (const juce::MouseEvent&) override;

        /** Rebinds to "RHYTHM:SWING" or "SWING"; nothing for the bound one. */
        void setRhythm (bool rhythm);
        bool isRhythm() const noexcept { return rhythm; }

        /** "Rhythm Swing Grid" or "Melodic Swing Grid": "1/16" (1) or "1/8" (0), one undo step. */
        void showSwingGridMenu();

    protected:
        Sizes ownSizes (int depth) override;

    private:
        /** A new attachment to the amount parameter, with the slider's own one-decimal text. */
        void attachAmount (const juce::String& parameterId);

        SelkorEngine& engine;
        selkor::SliderLookAndFeel_V4 sliderLook;
        bool rhythm = false;

    public:
        RightClickSlider slider;

    private:
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SwingToolbarSlider)
    };

    /** The 128 pattern slots A01..H16 in eight bank sub-menus: the current slot selected, empty
        slots greyed, a queued slot in the hold lines. Choosing asks the engine to switch. */
    class BottomToolbarItemFactory::VariantToolbarComboBox : public MusicalToolbarItem,
                                                            public juce::ComboBox::Listener
    {
    public:
        VariantToolbarComboBox (int itemId, SelkorEngine& engine);
        ~VariantToolbarComboBox() override;

        /** Re-reads the "variants" node into the enabled rows, the selection and the holds. */
        void refresh();

        void comboBoxChanged (juce::ComboBox*) override;

        BottomToolbarItemFactory::ScaleComboBox box;

    protected:
        Sizes ownSizes (int depth) override;

    private:
        SelkorEngine& engine;
    };
}
