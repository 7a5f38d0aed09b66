/*
 * Puts an "Explain this" row into popup menus and passes its click to the tutorial host that owns
 * the component. explainMenuHook picks the component and guards against a second row,
 * addTutorialItem asks the host found up the parent chain and builds the row, and the row's action
 * finds the host again when it is clicked.
 */
#include "Gui/Overlays/TutorialItem.h"

#include "Gui/Controls/SelkorMenu.h"

namespace Gui
{
    namespace
    {
        constexpr int tutorialItemIcon = 63;   // "tutorial" in the menu icon table

        bool tutorialItemMenuHasExplainRow (juce::PopupMenu& menu)
        {
            for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
            {
                const auto& item = it.getItem();

                // addTutorialItem does not make this check itself, so calling it twice on one menu
                // adds two rows.
                if (item.itemID == explainItemId || item.text == "Tutorial" || item.text == "Explain this")
                    return true;
            }

            return false;
        }
    }

    TutorialHost* findTutorialHost (juce::Component& component)
    {
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
            if (auto* host = dynamic_cast<TutorialHost*> (c))
                return host;

        return nullptr;
    }

    bool addTutorialItem (juce::PopupMenu& menu, juce::Component& component, juce::Point<int> screenPoint)
    {
        auto* host = findTutorialHost (component);

        if (host == nullptr || ! host->canExplain (component, screenPoint))
            return false;

        if (menu.getNumItems() > 0)
            menu.addSeparator();

        juce::PopupMenu::Item item ("Explain this");
        item.itemID = explainItemId;
        // The menu stays open after this function has returned, and the component may be deleted
        // or moved to another parent meanwhile. The action therefore holds a weak pointer and
        // looks the host up afresh instead of keeping it.
        item.action = [target = juce::Component::SafePointer<juce::Component> (&component), screenPoint]
        {
            if (target == nullptr)
                return;

            if (auto* currentHost = findTutorialHost (*target))
                currentHost->explain (*target, screenPoint);
        };
        selkor::menu::setItemMark (item, 0, tutorialItemIcon);
        menu.addItem (std::move (item));
        return true;
    }

    bool addTutorialItemAt (juce::PopupMenu& menu, juce::Point<int> screenPoint)
    {
        auto* component = juce::Desktop::getInstance().findComponentAt (screenPoint);
        return component != nullptr && addTutorialItem (menu, *component, screenPoint);
    }

    void explainMenuHook (juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
    {
        if (tutorialItemMenuHasExplainRow (menu))
            return;

        // The mouse position is the point to explain even when the options name a target
        // component.
        const auto mouse = juce::Desktop::getMousePosition();
        auto* component = options.getTargetComponent();

        if (component == nullptr)
            component = juce::Desktop::getInstance().findComponentAt (mouse);

        if (component != nullptr)
            addTutorialItem (menu, *component, mouse);
    }
}
