/*
 * Finds the popup-menu row under the mouse and shows its hover text in a separate desktop window
 * beside the menu. mouseMove calls trackMenuRow, which stores the row, its text and the start
 * time; the manager's timer calls tickMenuRow, which opens the bubble after the rest time or
 * closes it when the row is gone. Rows are recognised by their accessibility role, and their title
 * is the key to the hover text.
 */
#include "Gui/Overlays/HoverBubbleManager.h"

#include "Gui/Controls/SelkorMenu.h"
#include "Selkor.h"
#include "Utility/SystemClock.h"

namespace
{
    constexpr int menuRowRestMs = 400;
    constexpr int menuRowSearchDepth = 3;

    bool menuRowIsItem (juce::Component& component)
    {
        auto* handler = component.getAccessibilityHandler();
        return handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem;
    }

    /** The first showing menu item under the screen point, each child tested before the search
        goes into it, down to depth levels below the component. */
    juce::Component* menuRowBelow (juce::Component& component, juce::Point<int> screenPoint, int depth)
    {
        // With a depth of 3 the search covers children, grandchildren and great-grandchildren.
        if (depth <= 0)
            return nullptr;
        for (auto* child : component.getChildren())
        {
            if (! child->isShowing())
                continue;
            if (menuRowIsItem (*child) && child->getScreenBounds().contains (screenPoint))
                return child;
            // The child's subtree is searched even if the child itself is not under the point;
            // only the items are tested against it.
            if (auto* found = menuRowBelow (*child, screenPoint, depth - 1))
                return found;
        }
        return nullptr;
    }
}

namespace Gui
{
    juce::String HoverBubbleManager::menuRowHoverAt (juce::Component& component, juce::Point<int> screenPoint, juce::Component*& row)
    {
        row = nullptr;
        juce::Component* found = nullptr;
        // The component and its parents come first, for a mouse over a part of a row; the search
        // below serves a mouse over something that contains the rows.
        for (auto* level = &component; level != nullptr && found == nullptr; level = level->getParentComponent())
            if (menuRowIsItem (*level))
                found = level;
        if (found == nullptr)
            found = menuRowBelow (component, screenPoint, menuRowSearchDepth);
        if (found == nullptr)
            return {};

        auto* handler = found->getAccessibilityHandler();
        const auto text = handler != nullptr ? selkor::menu::hoverTextFor (handler->getTitle()) : juce::String();
        if (text.isNotEmpty())
            row = found;
        return text;
    }

    void HoverBubbleManager::trackMenuRow (const juce::MouseEvent& event)
    {
        auto* component = event.eventComponent;
        // isParentOf is false for the owner itself, hence the separate test. What remains are
        // components of other windows, menus among them.
        if (component != nullptr && component != &owner && ! owner.isParentOf (component))
        {
            juce::Component* row = nullptr;
            const auto text = menuRowHoverAt (*component, event.getScreenPosition(), row);
            // Moves within one row return here, so they do not restart the rest time.
            if (row == menuRow.get() && text == menuRowText)
                return;
            menuRow = row;
            menuRowText = text;
            menuRowSinceMs = selkor::SystemClock::millisecondCounter();
            hideMenuBubble();
            return;
        }

        if (menuRow.get() != nullptr || menuRowText.isNotEmpty())
        {
            menuRow = nullptr;
            menuRowText = {};
            hideMenuBubble();
        }
    }

    void HoverBubbleManager::tickMenuRow()
    {
        auto* row = menuRow.get();
        // A closed menu leaves the row deleted or not showing. Clearing menuRow makes the same row
        // count as new when it comes back.
        if (row == nullptr || ! row->isShowing())
        {
            if (menuBubble != nullptr && menuBubble->isVisible())
                hideMenuBubble();
            menuRow = nullptr;
            return;
        }

        // The row and its start time are kept, so switching bubbles on again shows the text at the
        // next tick if the row has rested long enough.
        if (! areBubblesEnabled())
        {
            if (menuBubble != nullptr && menuBubble->isVisible())
                hideMenuBubble();
            return;
        }

        const auto waited = selkor::SystemClock::millisecondCounter() - menuRowSinceMs;
        const bool visible = menuBubble != nullptr && menuBubble->isVisible();
        if (menuRowText.isNotEmpty() && ! visible && waited >= (juce::uint32) menuRowRestMs)
            showMenuBubble();
    }

    void HoverBubbleManager::showMenuBubble()
    {
        auto* row = menuRow.get();
        if (row == nullptr)
            return;

        if (menuBubble == nullptr)
        {
            // Created on first use and kept for later rows. As a desktop window it has no parent
            // to inherit a look from, so it takes the owner's.
            menuBubble = std::make_unique<Bubble> (juce::Font (15.0f, juce::Font::bold), 420.0f, selkor::palette::outlineLight);
            menuBubble->setLookAndFeel (&owner.getLookAndFeel());
        }
        menuBubble->setText (menuRowText);
        menuShownText = menuRowText;

        const auto window = row->getTopLevelComponent()->getScreenBounds();
        const auto rowBounds = row->getScreenBounds();
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window);
        const auto area = display != nullptr ? display->userArea : window.expanded (2000);

        menuBubble->setWidthLimit (420.0f);
        const auto size = menuBubble->measuredContentSize();
        // The 28 leaves 14 on both sides of the content, matching the rectangle given to
        // setPlacement.
        const auto bubbleWidth = size.x + 28;
        const auto bubbleHeight = size.y + 28;

        // With a menu from 800 to 1000 and content 300 wide, a screen edge at 1920 gives x = 994,
        // so the content starts at 1008. An edge at 1280 is too close, so x = 478 and the content
        // ends at 792. Both leave 8 px beside the menu.
        const bool onTheLeft = window.getRight() + size.x + 8 > area.getRight();
        const auto x = onTheLeft ? window.getX() - size.x - 22 : window.getRight() - 6;
        const auto centredY = rowBounds.getCentreY() - bubbleHeight / 2;
        // Keeps the bubble on the screen; one taller than the area starts at its top.
        const auto y = std::max (area.getY(), std::min (centredY, area.getBottom() - bubbleHeight));

        // The tip is relative to the bubble, so it still points at the row's centre after y was
        // clamped.
        const juce::Point<int> tip { (onTheLeft ? window.getX() : window.getRight()) - x, rowBounds.getCentreY() - y };
        menuBubble->setBounds (x, y, bubbleWidth, bubbleHeight);
        menuBubble->setPlacement ({ 14, 14, size.x, size.y }, tip);

        // Ignoring clicks and keys keeps the bubble from taking input from the open menu.
        if (! menuBubble->isOnDesktop())
            menuBubble->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                                      | juce::ComponentPeer::windowIgnoresKeyPresses);
        menuBubble->setAlwaysOnTop (true);
        menuBubble->setAlpha (selkor::menu::menusInvisible() ? 0.0f : 1.0f);
        menuBubble->setVisible (true);
        menuBubble->toFront (false);
    }

    void HoverBubbleManager::hideMenuBubble()
    {
        // Cleared even when no bubble was created, so menuBubbleText is empty while nothing shows.
        menuShownText = {};
        if (menuBubble == nullptr)
            return;
        menuBubble->setVisible (false);
        if (menuBubble->isOnDesktop())
            menuBubble->removeFromDesktop();
    }
}
