/*
 * Sizes the preset chooser for a horizontal row and steps through presets by way of the engine's
 * preset manager. The chooser answers size requests through the shared shedding helper, while its
 * own width range is fixed and ignores the depth. Stepping belongs to the factory and keeps no
 * position of its own, so the manager decides which preset comes next.
 */
#include "Gui/Toolbar/TopToolbarPresetItems.h"

#include "SelkorEngine.h"
#include "Service/Presets/PresetManager.h"

namespace Gui
{
TopToolbarItemFactory::PresetListToolbarComboBox::PresetListToolbarComboBox (int itemId, SelkorEngine& engineToUse,
                                                                             TopToolbarItemFactory& owner)
    : juce::ToolbarItemComponent (itemId, "preset", false), engine (engineToUse), factory (owner)
{
    setTitle ("Preset");
    juce::ignoreUnused (engine, factory);
}

bool TopToolbarItemFactory::PresetListToolbarComboBox::getToolbarItemSizes (int depth, bool vertical, int& preferred,
                                                                            int& minimum, int& maximum)
{
    // The object goes in twice because it is both the toolbar item and the Sheddable.
    return selkor::toolbar::shedAwareItemSizes (*this, *this, depth, vertical, preferred, minimum, maximum);
}

bool TopToolbarItemFactory::PresetListToolbarComboBox::getSheddableSizes (int, bool vertical, int& preferred,
                                                                          int& minimum, int& maximum)
{
    if (vertical)
        return false;

    // With preferred equal to maximum, the chooser can give up 130 pixels but never stretches past
    // 250.
    preferred = maximum = 250;
    minimum = 120;
    return true;
}

//==============================================================================
void TopToolbarItemFactory::stepPreset (bool forward)
{
    if (engine.presetManager == nullptr)
        return;

    if (forward)
        engine.presetManager->loadNextPreset();
    else
        engine.presetManager->loadPreviousPreset();
}

// Saving and deleting go through the editor's preset commands, which this row does not reach.
void TopToolbarItemFactory::savePreset() {}
void TopToolbarItemFactory::deletePreset() {}

// The menu button opens no menu: the main menu has no rows.
void TopToolbarItemFactory::showMainMenu() {}
}
