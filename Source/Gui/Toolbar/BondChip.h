#pragma once

#include "Gui/Toolbar/BondMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;

namespace Gui
{
    /** The top toolbar's bond item: the bond's name and live member count, and a small coloured
        bar for each part this instance sends. A press anywhere opens the bond menu. Refreshes
        itself every 250 ms. Message thread only. */
    class BondChip : public juce::ToolbarItemComponent,
                     public juce::Timer
    {
    public:
        BondChip (int itemId, SelkorEngine&);
        ~BondChip() override;

        /** The bonded label that fits maxWidth: the trimmed name, or its shorter forms, then the
            shorter forms of "Bonded", always followed by " · " and the count. */
        static juce::String composeLabel (const juce::Font& font, const juce::String& bondName,
                                          const juce::String& memberCount, float maxWidth);

        /** Re-reads the bond: label, bars, width, tooltip and hold lines. */
        void refresh();

        BondMenu& getMenu() noexcept { return menu; }
        const juce::String& getShownLabel() const noexcept { return shownLabel; }
        const juce::Array<juce::Colour>& getShownBars() const noexcept { return shownBars; }

        void mouseDown (const juce::MouseEvent&) override;
        bool getToolbarItemSizes (int toolbarDepth, bool isVertical, int& preferredSize,
                                  int& minSize, int& maxSize) override;
        void paintButtonArea (juce::Graphics&, int width, int height, bool isMouseOver, bool isMouseDown) override;
        void contentAreaChanged (const juce::Rectangle<int>&) override {}
        void timerCallback() override;

        static constexpr int unbondedWidth = 96, minimumWidth = 76, widestWidth = 170;

    private:
        juce::Array<juce::Colour> barColours() const;
        juce::String labelText() const;
        juce::StringArray holdLines() const;

        SelkorEngine& engine;
        BondMenu menu;
        juce::String shownLabel;
        juce::Array<juce::Colour> shownBars;
        int preferredWidth = 0;
        juce::String tooltip;
        bool shownBonded = false;        // what the last refresh read, for paint
        juce::String shownName;
        juce::String shownCount;
    };

    /** The role bits as a phrase: "this track sends no notes", "this track sends the chord and
        melodic notes", "this track sends the chord, melodic and rhythm notes". */
    juce::String bondSendsLine (int roleBits);

    /** The hold lines of a bond: the trimmed name when not blank, then the member count line. */
    juce::StringArray bondNameAndCountLines (const juce::String& bondName, int members);
}
