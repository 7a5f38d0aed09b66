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
        /** The width a text button needs to show the text whole at the height (22 when not above
            0): the text in the text-button font plus the indents and right inset its text is
            drawn with. Connected edges have smaller indents. Measured beside the other shared
            sizes (Gui/TextFitting.cpp), so that chips and buttons are sized in one place. */
        static int buttonWidthForText (const juce::Button& button, const juce::String& text, int height);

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

        /** Where this look-and-feel's report lines go; lines reported before a sink is set are kept
            and handed to it, in order, when it is set. */
        using LogSink = std::function<void (const juce::String& line)>;
        void setLogSink (const void* owner, LogSink sink);

        /** Forgets the sink when it was set by that owner. */
        void clearLogSink (const void* owner);

    private:
        void reportLogLine (const juce::String& line);

        // Popup menu state: drawn icons by (id x 2 + same colour, ARGB), a missing one as null.
        std::map<std::pair<int, juce::uint32>, std::unique_ptr<juce::Drawable>> menuIconCache;
        std::set<int> loggedMissingIconIds;
        juce::StringArray pendingLogLines;
        const void* logSinkOwner = nullptr;
        LogSink logSink;
    };
}
