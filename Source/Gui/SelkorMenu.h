#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The one way the program builds and shows a popup menu. Message thread.

    Rows are plain framework rows and show no icon; show opens the menu asynchronously at the
    options' target. The show hook and the interceptor are process-wide: every editor of the
    process shares them. */
namespace selkor::menu
{
    /** How a menu was asked for. */
    enum class Trigger { anchored = 0, contextClick = 1 };

    /** Sees every context menu before it is shown and may add rows to it. */
    using ShowHook = std::function<void (juce::PopupMenu& menu, const juce::PopupMenu::Options& options)>;

    /** Sees every menu before it is shown; answering true takes the menu over, and with it the
        duty to call the callback (with the chosen id, or 0). Answering false lets it show. */
    using Interceptor = std::function<bool (juce::PopupMenu& menu, Trigger trigger, std::function<void (int)> callback)>;

    /** Adds a plain row with that id, not ticked; nothing when the text is empty. The icon id
        names a row of the menu icon table and is not drawn by this build. */
    void addItem (juce::PopupMenu& menu, int itemId, const juce::String& text, int iconId, bool enabled);

    /** Shows the menu and returns at once; callback gets the chosen id, or 0 when the menu was
        dismissed. A context click first passes the menu to the show hook, then every menu goes to
        the interceptor; a context click opens at the mouse position. */
    void show (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, Trigger trigger,
               std::function<void (int)> callback);

    /** Replaces the show hook; an empty one removes it. */
    void setShowHook (ShowHook hook);

    /** Replaces the interceptor; an empty one removes it. */
    void setInterceptor (Interceptor interceptor);

    /** The hook and interceptor set now, for whoever replaces one for a while and puts the
        earlier one back. */
    const ShowHook& getShowHook();
    const Interceptor& getInterceptor();
}
