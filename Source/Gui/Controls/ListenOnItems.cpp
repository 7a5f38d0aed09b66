/*
 * Translates between three forms of the input channel: the stored value (-1, 0 or 1 to 16), the
 * menu id (1 to 18) and the text shown. addListenOnItems() builds the rows from the engine's
 * cached value, and listenOnChannelFor() turns a chosen id back into a channel; the two must keep
 * the same numbering.
 */
#include "Gui/Controls/ListenOnItems.h"

#include "Gui/Controls/SelkorMenu.h"
#include "SelkorEngine.h"

namespace Gui
{
    juce::String listenOnChoiceName (int channel)
    {
        if (channel == -1)
            return "None";

        // Other values, 0 included, read as "Omni"; the menu selects its Omni row by the same
        // rule, so an out-of-range value still shows a selection.
        return channel >= 1 && channel <= 16 ? "Channel " + juce::String (channel) : juce::String ("Omni");
    }

    bool listenOnChannelFor (int itemId, int& channel) noexcept
    {
        // On false the caller's channel keeps its old value.
        if (itemId < 1 || itemId > 18)
            return false;

        channel = itemId == 18 ? -1 : itemId - 1;
        return true;
    }

    void addListenOnItems (SelkorEngine& engine, juce::PopupMenu& menu)
    {
        const auto current = (int) loadCached (engine.cachedValues().notesInputChannel);
        menu.addSectionHeader ("Listen on");

        if (engine.isBonded() && ! engine.isLead())
        {
            selkor::menu::addNote (menu, "The bond receives through its Director");
            selkor::menu::addNote (menu, "This Selkor only sends");
            menu.addSeparator();
            selkor::menu::addNote (menu, "Your choice is kept - " + listenOnChoiceName (current));
            return;
        }

        const auto none = juce::Colours::transparentBlack;
        selkor::menu::addRadioItem (menu, 1, "Omni", true, current != -1 && (current < 1 || current > 16), none, 0, 0);
        menu.addSeparator();

        for (int channel = 1; channel <= 16; ++channel)
            selkor::menu::addRadioItem (menu, 1 + channel, "Channel " + juce::String (channel), true, current == channel, none, 0, 0);

        menu.addSeparator();
        selkor::menu::addRadioItem (menu, 18, "None", true, current == -1, none, 0, 0);
    }
}
