#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The one way the program builds and shows a popup menu. Message thread.

    Rows are plain framework rows and show no icon; show opens the menu asynchronously at the
    options' target. */
namespace selkor::menu
{
    /** How a menu was asked for. */
    enum class Trigger { anchored = 0, contextClick = 1 };

    /** Adds a plain row with that id, not ticked; nothing when the text is empty. The icon id
        names a row of the menu icon table and is not drawn by this build. */
    void addItem (juce::PopupMenu& menu, int itemId, const juce::String& text, int iconId, bool enabled);

    /** Shows the menu and returns at once; callback gets the chosen id, or 0 when the menu was
        dismissed. A context click opens at the mouse position. */
    void show (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, Trigger trigger,
               std::function<void (int)> callback);
}
