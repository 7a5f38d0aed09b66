#pragma once

#include "Gui/Controls/SelkorMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** How popup menu rows are divided into columns, so that drawing and measuring agree and the
    columns line up within one menu level. Message thread. */
namespace selkor
{
    /** The areas of one menu row. Every column spans the row's full height; an absent column has
        width 0. */
    struct MenuRowAreas
    {
        juce::Rectangle<int> inner;    // the row less 7 px on each side
        juce::Rectangle<int> tick;
        juce::Rectangle<int> icon;
        juce::Rectangle<int> text;
        juce::Rectangle<int> arrow;
    };

    /** Ticks take 14 px and icons 24 from the inner row's left; the text follows the icon, or a
        gap of 4 after the tick column, or of 6 when there is neither; a sub-menu arrow takes the
        inner row's last 12 px. Each width is clamped to what is left. */
    MenuRowAreas menuRowLayout (juce::Rectangle<int> row, menu::Columns columns);

    /** The width the tick and icon columns (and the gap before the text) add to a row. */
    int menuColumnsExtraWidth (menu::Columns columns);

    /** Whether the menu is a combo box's own list. */
    bool isComboBoxMenu (const juce::PopupMenu::Options& options);

    /** The columns a row is drawn with: those its prepared mark records for its level; else a
        combo box's list has ticks only, and any other menu has every column. */
    menu::Columns menuColumnsForRow (const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& options);

    /** The columns of a row known only by its text (section headers, measuring): ticks only in a
        combo box's list, else those recorded for the text by the menu on screen. */
    menu::Columns menuColumnsForText (const juce::String& text, const juce::PopupMenu::Options& options);
}
