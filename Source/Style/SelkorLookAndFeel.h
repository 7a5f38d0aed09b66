#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace selkor
{
    /** The program's look: the framework's dark look-and-feel with the program's colours and
        widget drawing. Message thread. */
    class LookAndFeel_V4 : public juce::LookAndFeel_V4
    {
    public:
        /** Sets the program's colours over the framework's dark scheme. */
        LookAndFeel_V4();
        ~LookAndFeel_V4() override;

        /** The width a text button needs to show the text whole at the height (22 when not above
            0): the text in the text-button font plus the indents and right inset its text is
            drawn with. Connected edges have smaller indents. Measured beside the other shared
            sizes (Gui/TextFitting.cpp), so that chips and buttons are sized in one place. */
        static int buttonWidthForText (const juce::Button& button, const juce::String& text, int height);

        //==============================================================================
        // Log sink: where the look-and-feel reports what it could not draw (missing pictures).

        /** Receives one report line. */
        using LogSink = std::function<void (const juce::String& line)>;

        /** Stores the owner and its sink, then hands the sink every line reported before, in
            order, and forgets them. */
        void setLogSink (const void* owner, LogSink sink);

        /** Forgets owner and sink when the owner is the one stored; another owner changes nothing. */
        void clearLogSink (const void* owner);

        /** Sends the line to the sink, or keeps it for the next sink when none is set. */
        void reportToLog (const juce::String& line);

        //==============================================================================
        // What buttons and labels show of their texts. The draw functions below call these; each
        // applies the full-text rule (setFullText) to the control, as drawing it would.

        /** What a text button shows in a text box of the width: the whole text ("wholeValue"),
            or the head shortened with the tail kept whole ("wholeTail"), or the text after its
            last "/" (when too wide), shortened. */
        struct ButtonTextChoice
        {
            juce::String head;       // what is shown, up to the tail
            juce::String tail;       // the tail kept whole; empty without one
            bool whole = false;      // the whole text is drawn, never shortened
            int tailWidth = 0;       // above 0: the tail is drawn apart in the last tailWidth pixels
        };

        static ButtonTextChoice chooseButtonText (juce::TextButton& button, const juce::Font& font, int textWidth);

        /** A generated preset name as a combo box shows it: "Selkor - 2025-03-07 14.05 #2"
            becomes "03-07 14:05 #2" and "Selkor - 2025-03-07 14.05.33" "03-07 14:05"; any
            other text is returned as it is. */
        static juce::String shortGeneratedPresetName (const juce::String& text);

        /** The text a label shows in the text area in the font: a generated preset name shortened
            inside a combo box, then shortened to its lines when the label has "abbreviate". */
        static juce::String chooseLabelText (juce::Label& label, const juce::Font& font, juce::Rectangle<int> textArea);

        /** The logo alert boxes with an icon show: the maker's picture in amber. Made on first
            use and kept; an empty drawable when the picture is missing. */
        juce::Drawable& alertLogo();

        //==============================================================================
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;

        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

        void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                           juce::TextLayout&) override;

        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

        void drawLabel (juce::Graphics&, juce::Label&) override;

        // Sliders: bar sliders are flat filled bars, rotary sliders of the macro knobs are
        // segmented rings with a glossy cap; other sliders are the framework's.
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
        virtual void drawLinearSliderOutline (juce::Graphics&, int x, int y, int width, int height,
                                              juce::Slider::SliderStyle, juce::Slider&);
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
        juce::Label* createSliderTextBox (juce::Slider&) override;

        juce::Button* createToolbarMissingItemsButton (juce::Toolbar&) override;
        void paintToolbarButtonLabel (juce::Graphics&, int x, int y, int width, int height, const juce::String& text,
                                      juce::ToolbarItemComponent&) override;

        void drawStretchableLayoutResizerBar (juce::Graphics&, int width, int height, bool isVerticalBar,
                                              bool isMouseOver, bool isMouseDragging) override;

        // Popup menus

    private:
        const void* logSinkOwner = nullptr;
        LogSink logSink;
        juce::StringArray pendingLogLines;
        std::unique_ptr<juce::Drawable> madeAlertLogo;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel_V4)
    };
}
