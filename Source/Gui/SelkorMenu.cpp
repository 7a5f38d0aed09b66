#include "Gui/SelkorMenu.h"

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
        auto shown = options;

        if (trigger == Trigger::contextClick)
            shown = shown.withTargetScreenArea (juce::Rectangle<int> (1, 1)
                                                    .withPosition (juce::Desktop::getMousePosition()));

        menu.showMenuAsync (shown, [callback = std::move (callback)] (int result)
        {
            if (callback != nullptr)
                callback (result);
        });
    }
}
