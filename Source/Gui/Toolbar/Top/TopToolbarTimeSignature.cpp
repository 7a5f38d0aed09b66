/*
 * Runs the toolbar button that shows the transport's time signature and lets the user pick
 * another. A plain click and a context click open the same menu, told apart by the shared flag
 * fromContext, which the context opener sets before it calls the click handler. The chosen row's
 * id goes to chooseSignature, which writes to the engine and updates the text. A timer repeats the
 * same refresh, so a signature changed elsewhere shows up too.
 */
#include "Gui/Toolbar/Top/TopToolbarTimeSignature.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Toolbar/ToolbarItemFunctions.h"
#include "Gui/Toolbar/ToolbarFitting.h"
#include "SelkorEngine.h"

namespace Gui
{
namespace
{
    constexpr int timeSignatureMetronomeIcon = 45;
}

TopToolbarItemFactory::TimeSignatureToolbarItem::TimeSignatureToolbarItem (int itemId, SelkorEngine& engineToUse)
    : juce::ToolbarItemComponent (itemId, "time signature", false), engine (engineToUse)
{
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.setTooltip ("Time Signature\nAffects the beat and bar markers.\n"
                       "Does not change step count or playback speed.");
    refresh();
    startTimerHz (4);

    // The flag must be set before onClick runs, because showSignatureMenu reads it there. onClick
    // is looked up when the click comes, so it may be assigned after this call.
    selkor::setContextOpener (button, [this, token = fromContext]
    {
        *token = true;

        if (button.onClick != nullptr)
            button.onClick();
    });
    button.onClick = [this] { showSignatureMenu(); };
    addAndMakeVisible (button);
}

TopToolbarItemFactory::TimeSignatureToolbarItem::~TimeSignatureToolbarItem()
{
    stopTimer();
}

const std::array<TopToolbarItemFactory::TimeSignatureToolbarItem::Signature, 13>&
TopToolbarItemFactory::TimeSignatureToolbarItem::signatures()
{
    static const std::array<Signature, 13> table { { { 2, 2 }, { 2, 4 }, { 3, 4 }, { 4, 4 }, { 5, 4 }, { 6, 4 }, { 3, 8 },
                                                     { 5, 8 }, { 6, 8 }, { 7, 8 }, { 9, 8 }, { 11, 8 }, { 12, 8 } } };
    return table;
}

void TopToolbarItemFactory::TimeSignatureToolbarItem::refresh()
{
    const auto signature = engine.hostTransport.timeSignature();
    const auto text = juce::String (signature.numerator) + "/" + juce::String (signature.denominator);

    if (button.getButtonText() != text)
        button.setButtonText (text);

    juce::StringArray holds { text };

    if (! engine.isStandalone())
        holds.add ("from the host");

    selkor::setHolds (button, holds, {});
}

void TopToolbarItemFactory::TimeSignatureToolbarItem::showSignatureMenu()
{
    // Reading the flag also clears it, otherwise the next plain click would still count as a
    // context click.
    const auto context = std::exchange (*fromContext, false);
    const auto current = engine.hostTransport.timeSignature();
    juce::PopupMenu menu;

    for (size_t i = 0; i < signatures().size(); ++i)
    {
        const auto [numerator, denominator] = signatures()[i];
        // Row ids are the table index plus 1, since JUCE keeps id 0 for a menu closed without a
        // choice.
        selkor::menu::addRadioItem (menu, (int) i + 1, juce::String (numerator) + "/" + juce::String (denominator), true,
                                    numerator == current.numerator && denominator == current.denominator,
                                    juce::Colour (0x00000000), timeSignatureMetronomeIcon, 0);
    }

    selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (this),
                        context ? selkor::menu::Trigger::contextClick : selkor::menu::Trigger::anchored,
                        [item = juce::Component::SafePointer<TimeSignatureToolbarItem> (this)] (int chosen)
                        {
                            if (auto* live = item.getComponent())
                                live->chooseSignature (chosen);
                        });
}

void TopToolbarItemFactory::TimeSignatureToolbarItem::chooseSignature (int menuId)
{
    // This range check must come before the cast below, where an id of 0 would wrap to a huge
    // index. Id 7, for example, reads index 6, which is 3/8.
    if (menuId < 1 || menuId > (int) signatures().size())
        return;

    const auto chosen = signatures()[(size_t) menuId - 1];
    engine.setStandaloneTimeSignature (chosen.numerator, chosen.denominator);
    refresh();
}

bool TopToolbarItemFactory::TimeSignatureToolbarItem::getToolbarItemSizes (int depth, bool vertical, int& preferred,
                                                                           int& minimum, int& maximum)
{
    // A zero size takes the item's room away. The flag takes effect when the bar next asks for
    // sizes, so whoever changes it must have the bar laid out again.
    if (externallyClocked)
    {
        preferred = minimum = maximum = 0;
        return true;
    }

    preferred = 46;
    minimum = 40;
    maximum = 54;
    selkor::toolbar::fitToolbarItemSizes (*this, depth, vertical, preferred, maximum, minimum);
    return true;
}

void TopToolbarItemFactory::TimeSignatureToolbarItem::contentAreaChanged (const juce::Rectangle<int>& area)
{
    placeItemButton (button, area);
}
}
