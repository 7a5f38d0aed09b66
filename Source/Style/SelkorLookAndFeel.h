#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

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
            sizes (Gui/Controls/TextFitting.cpp), so that chips and buttons are sized in one place. */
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

        /** The framework's layout; the file name box also gives Escape to the dialog around the
            browser, as its Cancel (the box would keep the key from the dialog's own shortcut). */
        void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                         juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                         juce::TextEditor* filenameBox, juce::Button* goUpButton) override;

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

        /** The framework's shading, drawn a row at a time in the colour its shading gives that row
            where the toolbar's place in the window painted is known (the same pixels for a
            fraction of the work); elsewhere the framework's own drawing. */
        void paintToolbarBackground (juce::Graphics&, int width, int height, juce::Toolbar&) override;
        void paintToolbarButtonLabel (juce::Graphics&, int x, int y, int width, int height, const juce::String& text,
                                      juce::ToolbarItemComponent&) override;

        void drawStretchableLayoutResizerBar (juce::Graphics&, int width, int height, bool isVerticalBar,
                                              bool isMouseOver, bool isMouseDragging) override;

        // Popup menus
        /** Dark rounded panel: FF222222 with a 2 px brown outline, corner 5. */
        void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                                 const juce::PopupMenu::Options&) override;

        /** One row in up to four columns (tick, icon, text, sub-menu arrow), laid out from the
            row's prepared mark, else from the fixed sets of menuColumnsForRow. */
        void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                           const juce::PopupMenu::Item& item,
                                           const juce::PopupMenu::Options&) override;

        /** The header's icon, its title up to ": " in upper case, the rest and a rule. */
        void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&, const juce::Rectangle<int>& area,
                                                    const juce::String& sectionName,
                                                    const juce::PopupMenu::Options&) override;

        /** Height 17. */
        juce::Font getPopupMenuFont() override;

        /** The menu font at 0.8 of its height, spaced out by 0.1. */
        juce::Font getPopupMenuHeaderFont();

        void drawPopupMenuUpDownArrowWithOptions (juce::Graphics&, int width, int height, bool isScrollUpArrow,
                                                  const juce::PopupMenu::Options&) override;

        /** Separators 50 x 7; rows at least 22 high and as wide as their text and columns. The
            framework measures section headers through here with a standard height of -1 and
            then enlarges the answer by half its height and a quarter of its width: that call is
            answered with the header size reduced so that the enlargement gives it back. */
        void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth, int& idealHeight,
                                                   const juce::PopupMenu::Options&) override;

        /** 22 high, wide enough for the name in either font plus the columns. The framework
            (7.0.5) does not call this itself; see getIdealPopupMenuItemSizeWithOptions. */
        virtual void getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text, int standardMenuItemHeight,
                                                                    int& idealWidth, int& idealHeight,
                                                                    const juce::PopupMenu::Options&);

        /** Makes the window fully transparent while menus are to stay invisible. */
        void preparePopupMenuWindow (juce::Component& newWindow) override;

        int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;

        /** A ">" of at most 8 px, rotated by the angle and centred on the area, stroked 1.5 px. */
        static void drawChevron (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour, float angle);

        /** A small glossy box: the colour, three highlights and a soft black rim. */
        static void drawGemBox (juce::Graphics&, float x, float y, float w, float h, juce::Colour colour, float corner);

        /** A tick box (or, with radio, a dot) of at most 8 px centred in the area, lit on a
            highlighted row; usesDefaultColour says the colour is the menu's own, not the row's. */
        static void drawCheckIndicator (juce::Graphics&, juce::Rectangle<float> area, bool radio, bool ticked,
                                        bool lit, juce::Colour colour, bool usesDefaultColour);

        /** The menu icon in the colour (same colour: its secondary parts too, else at half alpha),
            owned by this look-and-feel; null for icon 0 or a missing picture, which is reported
            once through the log sink. */
        juce::Drawable* menuIcon (int iconId, juce::Colour colour, bool sameColour);

    private:
        const void* logSinkOwner = nullptr;
        LogSink logSink;
        juce::StringArray pendingLogLines;
        std::unique_ptr<juce::Drawable> madeAlertLogo;

        // Popup menu state: drawn icons by (id x 2 + same colour, ARGB), a missing one as null.
        std::map<std::pair<int, juce::uint32>, std::unique_ptr<juce::Drawable>> menuIconCache;
        std::set<int> loggedMissingIconIds;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel_V4)
    };
}
