/*
 * Adds rows to popup menus and opens them without blocking the caller. Two function-local statics
 * hold the process-wide callbacks, and show consults them in a fixed order: the hook for a context
 * click, then the interceptor, whose true answer ends the call before a menu opens. The setters
 * and getters reach those same two objects, so a replacement takes effect at the next show.
 */
#include "Gui/SelkorMenu.h"

namespace
{
    // Process-wide, message thread only: several editors in one host process share them.
    selkor::menu::ShowHook& menuShowHook()
    {
        static selkor::menu::ShowHook hook;
        return hook;
    }

    selkor::menu::Interceptor& menuInterceptor()
    {
        static selkor::menu::Interceptor interceptor;
        return interceptor;
    }
}

namespace selkor::menu
{
    void addItem (juce::PopupMenu& menu, int itemId, const juce::String& text, int iconId, bool enabled)
    {
        juce::ignoreUnused (iconId);

        if (text.isEmpty())
            return;

        menu.addItem (itemId, text, enabled, false);
    }

    void show (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, Trigger trigger,
               std::function<void (int)> callback)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        // Called through copies: a hook or interceptor may replace itself while it runs.
        if (trigger == Trigger::contextClick)
            if (const auto hook = menuShowHook(); hook != nullptr)
                hook (menu, options);

        // The callback is passed by value, so it is still intact for showMenuAsync below when the
        // interceptor answers false.
        if (const auto interceptor = menuInterceptor(); interceptor != nullptr)
            if (interceptor (menu, trigger, callback))
                return;

        auto shown = options;

        // Replaces the target the caller's options carried with one pixel at the mouse; an
        // anchored menu keeps its own.
        if (trigger == Trigger::contextClick)
            shown = shown.withTargetScreenArea (juce::Rectangle<int> (1, 1)
                                                    .withPosition (juce::Desktop::getMousePosition()));

        menu.showMenuAsync (shown, [callback = std::move (callback)] (int result)
        {
            if (callback != nullptr)
                callback (result);
        });
    }

    void setShowHook (ShowHook hook)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        menuShowHook() = std::move (hook);
    }

    void setInterceptor (Interceptor interceptor)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        menuInterceptor() = std::move (interceptor);
    }

    // A reference to the live object: copy it before calling the setter, or the saved value
    // changes too.
    const ShowHook& getShowHook()        { return menuShowHook(); }
    const Interceptor& getInterceptor()  { return menuInterceptor(); }
}
