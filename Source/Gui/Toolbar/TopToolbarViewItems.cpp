/*
 * Works out the room that the sequencer chooser and the lane toggles take in a horizontal row.
 * Both widths start from one padding that grows with the bar's depth, so the two items scale
 * alike. The chooser reports a flexible range directly, while the lane toggles go through the
 * shared shedding helper and start from a single width.
 */
#include "Gui/Toolbar/TopToolbarViewItems.h"

namespace Gui
{
namespace
{
    // Rounds one side before doubling, so the result is always even: depth 32 gives 2.56, rounded
    // to 3, hence 6. A negative depth counts as 0.
    int topViewItemsPad (int depth)
    {
        return 2 * juce::roundToInt (std::max (depth, 0) * 0.08);
    }
}

TopToolbarItemFactory::ViewModeToolbarItem::ViewModeToolbarItem (int itemId, SelkorEngine& engineToUse,
                                                                 TopToolbarItemFactory& owner)
    : juce::ToolbarItemComponent (itemId, "sequencer", false), engine (engineToUse), factory (owner)
{
    setTitle ("Sequencer");
}

// The chooser shows no segments, so there is nothing to re-read.
void TopToolbarItemFactory::ViewModeToolbarItem::refresh()
{
    juce::ignoreUnused (engine, factory);
}

bool TopToolbarItemFactory::ViewModeToolbarItem::getToolbarItemSizes (int depth, bool vertical, int& preferred,
                                                                      int& minimum, int& maximum)
{
    // False tells the toolbar that the item has no place in a vertical bar; the three sizes stay
    // unwritten.
    if (vertical)
        return false;

    // At depth 32 the padding is 6, which gives 190 preferred, 106 minimum and 210 maximum.
    const auto pad = topViewItemsPad (depth);
    preferred = pad + 184;
    minimum = pad + 100;
    maximum = preferred + 20;
    return true;
}

//==============================================================================
TopToolbarItemFactory::ViewLanesToolbarItem::ViewLanesToolbarItem (int itemId, SelkorEngine& engineToUse,
                                                                   TopToolbarItemFactory& owner)
    : juce::ToolbarItemComponent (itemId, "view", false), engine (engineToUse), factory (owner)
{
    setTitle ("View");
}

// The toggles hold no buttons, so there is nothing to re-read.
void TopToolbarItemFactory::ViewLanesToolbarItem::refresh()
{
    juce::ignoreUnused (engine, factory);
}

bool TopToolbarItemFactory::ViewLanesToolbarItem::getToolbarItemSizes (int depth, bool vertical, int& preferred,
                                                                       int& minimum, int& maximum)
{
    return selkor::toolbar::shedAwareItemSizes (*this, *this, depth, vertical, preferred, minimum, maximum);
}

bool TopToolbarItemFactory::ViewLanesToolbarItem::getSheddableSizes (int depth, bool vertical, int& preferred,
                                                                     int& minimum, int& maximum)
{
    if (vertical)
        return false;

    // Equal sizes leave no room to stretch or squeeze; depth 32 gives 88 before the label is
    // fitted.
    preferred = minimum = maximum = topViewItemsPad (depth) + 82;
    selkor::toolbar::fitToolbarItemSizes (*this, depth, vertical, preferred, maximum, minimum);
    return true;
}
}
