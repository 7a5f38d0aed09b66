/*
 * Copies a combo box's popup rows into one of the program's own menus and hands the chosen row
 * back to the box; beside that it finds the toolbar or editor around a component and sizes an
 * item's button. The rows are copied recursively: the selected id travels down the levels, and
 * whether it was found travels back up. The choice arrives in a callback, which reaches the box
 * through a safe pointer.
 */
#include "Gui/Toolbar/ToolbarItemFunctions.h"

#include "SelkorEditor.h"

namespace
{
    /** The box's rows of one menu level as program rows; true when the selected id is among them
        or inside their sub-menus. */
    bool addHouseComboRows (juce::PopupMenu& target, const juce::PopupMenu& source, int selectedId)
    {
        bool holdsSelected = false;

        for (juce::PopupMenu::MenuItemIterator rows (source); rows.next();)
        {
            const auto& row = rows.getItem();

            if (row.isSeparator)
            {
                target.addSeparator();
            }
            else if (row.isSectionHeader)
            {
                target.addSectionHeader (row.text);
            }
            else if (row.subMenu != nullptr)
            {
                juce::PopupMenu subMenu;
                // A find deep inside ticks the parent row at each level above it, since the result
                // is passed on through holdsSelected.
                const auto ticked = addHouseComboRows (subMenu, *row.subMenu, selectedId);
                selkor::menu::addSubMenu (target, row.text, std::move (subMenu), 0, row.isEnabled, ticked);
                holdsSelected = holdsSelected || ticked;
            }
            else if (row.itemID != 0)
            {
                // A box with nothing selected answers 0, and rows with id 0 never get here, so
                // then no row is ticked.
                const auto selected = row.itemID == selectedId;
                selkor::menu::addRadioItem (target, row.itemID, row.text, row.isEnabled, selected,
                                            juce::Colours::transparentBlack, 0, 0);
                holdsSelected = holdsSelected || selected;
            }
        }

        return holdsSelected;
    }
}

juce::Toolbar* findEnclosingToolbar (juce::Component& component)
{
    return component.findParentComponentOfClass<juce::Toolbar>();
}

SelkorEditor* findEnclosingEditor (juce::Component& component)
{
    return component.findParentComponentOfClass<SelkorEditor>();
}

void showHouseComboMenu (juce::ComboBox& box, selkor::menu::Trigger trigger)
{
    auto* rows = box.getRootMenu();

    if (rows == nullptr)
        return;

    juce::PopupMenu menu;
    addHouseComboRows (menu, *rows, box.getSelectedId());

    if (menu.getNumItems() == 0)
        return;

    // JUCE answers 0 when the menu is dismissed without a choice, which must leave the box as it
    // is.
    selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (&box), trigger,
                        [safeBox = juce::Component::SafePointer<juce::ComboBox> (&box)] (int result)
                        {
                            // At once: a refresh of the box before a posted notification
                            // arrived would put its old row back and lose the choice.
                            if (safeBox != nullptr && result > 0)
                                safeBox->setSelectedId (result, juce::sendNotificationSync);
                        });
}

void placeItemButton (juce::Button& button, const juce::Rectangle<int>& area)
{
    // An area of 30 x 40 gives a button of 28 x 22, one of 30 x 16 gives 28 x 14; a side below 2
    // px gives 0, not a negative size.
    button.setBounds (area.withSizeKeepingCentre (juce::jmax (0, area.getWidth() - 2),
                                                  juce::jmax (0, juce::jmin (area.getHeight() - 2, 22))));
}
