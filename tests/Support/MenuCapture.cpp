/*
 * Flattens each popup menu handed to the interceptor into rows with paths, then plays an answer
 * back through the message queue. keep stores the menu, its rows and its callback together; the
 * lookups read those rows, and pick or dismiss answers the menu once, guarded by its answered
 * flag. What an answer posts carries its own copies of the callbacks, so they run when the message
 * loop does.
 */
#include "Support/MenuCapture.h"

namespace
{
    int directItemCount (const juce::PopupMenu& menu)
    {
        int count = 0;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            ++count;

        return count;
    }

    /** Walks the menu depth first, sub-menus right after the row that opens them, and tells each
        row's level by counting down the rows left on every open level. */
    std::vector<selkor::test::MenuRow> rowsOf (const juce::PopupMenu& menu)
    {
        struct Level { juce::String path; int rowsLeft; };

        std::vector<selkor::test::MenuRow> rows;
        std::vector<Level> levels { { {}, directItemCount (menu) } };

        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            auto& level = levels.back();

            selkor::test::MenuRow row;
            row.path = level.path.isEmpty() ? item.text : level.path + " > " + item.text;
            row.depth = (int) levels.size() - 1;
            row.id = item.itemID;
            row.text = item.text;
            row.enabled = item.isEnabled;
            row.ticked = item.isTicked;
            row.isSectionHeader = item.isSectionHeader;
            row.isSeparator = item.isSeparator;
            row.opensSubMenu = item.subMenu != nullptr;
            row.hasAction = item.action != nullptr;
            row.item = &item;
            rows.push_back (row);

            // Counted before a sub-menu opens, so a used-up level can wait at 0 beneath its
            // children. If the last of six top rows opens a sub-menu of two plain rows, the top
            // level reaches 0, the inner one starts at 2, and both are popped when the inner one
            // runs out.
            --level.rowsLeft;

            // An empty sub-menu gets no level: the walk yields no rows from it that could count
            // the level down.
            if (item.subMenu != nullptr && directItemCount (*item.subMenu) > 0)
                levels.push_back ({ row.path, directItemCount (*item.subMenu) });
            else
                while (! levels.empty() && levels.back().rowsLeft == 0)
                    levels.pop_back();
        }

        return rows;
    }
}

namespace selkor::test
{
const MenuRow* ShownMenu::row (const juce::String& path) const
{
    for (const auto& r : rows)
        if (r.path == path)
            return &r;

    return nullptr;
}

// Sub-menu openers usually carry id 0, so asking for 0 can find one of them.
const MenuRow* ShownMenu::rowWithId (int id) const
{
    for (const auto& r : rows)
        if (r.id == id && ! r.isSeparator && ! r.isSectionHeader)
            return &r;

    return nullptr;
}

juce::StringArray ShownMenu::choicePaths() const
{
    juce::StringArray paths;

    for (const auto& r : rows)
        if (! r.isSeparator && ! r.isSectionHeader)
            paths.add (r.path);

    return paths;
}

MenuCapture::MenuCapture()
    : previous (selkor::menu::getInterceptor())
{
    selkor::menu::setInterceptor ([this] (juce::PopupMenu& shown, selkor::menu::Trigger trigger,
                                          std::function<void (int)> callback)
    {
        return keep (shown, trigger, std::move (callback));
    });
}

MenuCapture::~MenuCapture()
{
    // The interceptor captured this object's address, so it must be replaced before the members
    // are destroyed.
    selkor::menu::setInterceptor (std::move (previous));
}

bool MenuCapture::keep (juce::PopupMenu& shown, selkor::menu::Trigger trigger, std::function<void (int)> callback)
{
    auto kept = std::make_unique<ShownMenu>();
    kept->menu = shown;
    kept->trigger = trigger;
    // Read from the copy, not from shown, because each row keeps a pointer to its item and the
    // caller's menu may be destroyed first.
    kept->rows = rowsOf (kept->menu);
    kept->callback = std::move (callback);
    menus.push_back (std::move (kept));
    return true;
}

bool MenuCapture::pick (const juce::String& path)
{
    // The empty check comes first because last() would throw on an empty list.
    return ! menus.empty() && pick (last(), path);
}

bool MenuCapture::pick (ShownMenu& shown, const juce::String& path)
{
    const auto* row = shown.row (path);

    if (shown.answered || row == nullptr || row->isSeparator || row->isSectionHeader
        || row->opensSubMenu || ! row->enabled)
        return false;

    // Set before the custom callback below runs, so a callback that picks or dismisses this menu
    // again is turned away.
    shown.answered = true;
    const auto& item = *row->item;

    // A custom callback may refuse the choice; the menu then closes as if dismissed.
    auto result = item.itemID;

    if (auto* custom = item.customCallback.get(); custom != nullptr && ! custom->menuItemTriggered())
        result = 0;

    // As the framework does: leaving the menu's modal state posts the modal callbacks (the
    // command first, then the caller's callback), and the action is posted after them.
    auto* commandManager = result != 0 ? item.commandManager : nullptr;

    // The callback is copied, so the capture may be gone when the message runs; the command
    // manager is a plain pointer and must still exist then.
    juce::MessageManager::callAsync ([commandManager, result, callback = shown.callback]
    {
        if (commandManager != nullptr)
        {
            juce::ApplicationCommandTarget::InvocationInfo info (result);
            info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromMenu;
            // With true the manager posts the command, so its target performs it in a later
            // message, after the callback below has returned.
            commandManager->invoke (info, true);
        }

        if (callback != nullptr)
            callback (result);
    });

    if (result != 0 && item.action != nullptr)
        juce::MessageManager::callAsync (item.action);

    return true;
}

bool MenuCapture::dismiss()
{
    return ! menus.empty() && dismiss (last());
}

bool MenuCapture::dismiss (ShownMenu& shown)
{
    if (shown.answered)
        return false;

    shown.answered = true;

    juce::MessageManager::callAsync ([callback = shown.callback]
    {
        if (callback != nullptr)
            callback (0);
    });

    return true;
}

bool MenuCapture::isAnyMenuWindowShowing()
{
    auto& desktop = juce::Desktop::getInstance();

    // The framework names every popup-menu window "menu".
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window->getName() == "menu" && window->isVisible())
            return true;

    return false;
}
}
