#pragma once

#include "Gui/Controls/SelkorMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEditor;

/** Small functions the toolbar items share: finding the bar and the editor they sit in, placing
    an item's button and opening a combo box's list as one of the program's menus. Message thread
    only. */

/** The nearest ancestor of the component that is a toolbar; null when there is none. */
juce::Toolbar* findEnclosingToolbar (juce::Component& component);

/** The nearest ancestor of the component that is the editor; null when there is none. */
SelkorEditor* findEnclosingEditor (juce::Component& component);

/** Gives an item's button its content area less 1 px each side, at most 22 high, centred. */
void placeItemButton (juce::Button& button, const juce::Rectangle<int>& area);

/** Opens the box's own rows as a program menu: separators and section headers as they are,
    sub-menus as sub-menu rows (ticked when they hold the selected row), every row with an id as
    a radio row selected when it is the box's; rows with id 0 are left out. Nothing when no row
    is left. A chosen row is selected on the box with a notification (none when it was selected
    already); nothing happens once the box is gone. */
void showHouseComboMenu (juce::ComboBox& box, selkor::menu::Trigger trigger);
