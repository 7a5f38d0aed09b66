#pragma once

#include "Gui/Controls/SelkorMenu.h"

#include <memory>
#include <vector>

namespace selkor::test
{
    /** One row of a captured menu, sub-menu rows included. */
    struct MenuRow
    {
        juce::String path;      // the texts of the rows that open its sub-menus and its own, joined by " > "
        int depth = 0;          // 0 on the top level, 1 inside a sub-menu, ...
        int id = 0;
        juce::String text;
        bool enabled = false;
        bool ticked = false;
        bool isSectionHeader = false;
        bool isSeparator = false;
        bool opensSubMenu = false;
        bool hasAction = false;
        const juce::PopupMenu::Item* item = nullptr;   // inside the captured copy of the menu
    };

    /** A menu as it was handed to selkor::menu::show, kept with its callback. */
    struct ShownMenu
    {
        juce::PopupMenu menu;   // a copy: the caller's menu may be gone once show returned
        selkor::menu::Trigger trigger = selkor::menu::Trigger::anchored;
        std::vector<MenuRow> rows;
        std::function<void (int)> callback;
        bool answered = false;

        /** The first row with that path, or null. */
        const MenuRow* row (const juce::String& path) const;
        /** The first row with that id that is neither separator nor header, or null. */
        const MenuRow* rowWithId (int id) const;
        /** The paths of the rows that are neither separators nor section headers, in order. */
        juce::StringArray choicePaths() const;
    };

    /** While it lives, every menu shown through selkor::menu::show is taken over and kept here
        instead of opening: nothing reaches the screen. A kept menu is answered as a user would,
        with the framework's effects, posted: picking a row invokes its command through its
        command manager and calls back with its id, then runs its action; dismissing calls back
        with 0. Run the message loop afterwards (runMessageLoopUntilIdle). Puts the interceptor
        that was set before back when it goes. One at a time; message thread. */
    class MenuCapture
    {
    public:
        MenuCapture();
        ~MenuCapture();

        int count() const noexcept { return (int) menus.size(); }
        ShownMenu& menu (int index) { return *menus.at ((size_t) index); }
        ShownMenu& last() { return *menus.at (menus.size() - 1); }

        /** Picks the row of the menu shown last. False (and nothing posted) when there is no such
            menu or row, the row is a separator, a header, a sub-menu opener or disabled, or the
            menu was answered already. */
        bool pick (const juce::String& path);
        bool pick (ShownMenu& shown, const juce::String& path);

        /** Closes the menu shown last without a choice; false when none is open. */
        bool dismiss();
        bool dismiss (ShownMenu& shown);

        /** True when a framework popup-menu window is on the desktop. */
        static bool isAnyMenuWindowShowing();

    private:
        bool keep (juce::PopupMenu& menu, selkor::menu::Trigger trigger, std::function<void (int)> callback);

        selkor::menu::Interceptor previous;
        std::vector<std::unique_ptr<ShownMenu>> menus;

        JUCE_DECLARE_NON_COPYABLE (MenuCapture)
    };

    /** Sets a show hook while it lives and puts back the one set before. */
    class ScopedShowHook
    {
    public:
        explicit ScopedShowHook (selkor::menu::ShowHook hook)
            : previous (selkor::menu::getShowHook())
        {
            selkor::menu::setShowHook (std::move (hook));
        }

        ~ScopedShowHook() { selkor::menu::setShowHook (std::move (previous)); }

    private:
        selkor::menu::ShowHook previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedShowHook)
    };
}
