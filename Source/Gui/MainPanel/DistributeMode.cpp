/*
 * Translates a distribution mode number into button text, long text and menu items, and a chosen
 * menu id back into a mode. One table of three families drives both the texts and the sub-menus.
 * Item ids are the mode plus 1, so buildMenu and modeForItemId must change together.
 */
#include "Gui/MainPanel/DistributeMode.h"

#include "Gui/Controls/SelkorMenu.h"

namespace
{
    struct DistributeFamily
    {
        int firstMode;        // the mode of 2 channels
        const char* tag;
        const char* name;
    };

    // Modes 1.. hold 2 channels at firstMode and 16 at firstMode + 14.
    constexpr DistributeFamily distributeFamilies[] = {
        { 1, "RR", "Round Robin" },
        { 16, "RA", "Random Any" },
        { 31, "RO", "Random Other" },
    };

    // Returns a pointer into the table, or null for mode 0 and numbers outside 1 to 45.
    const DistributeFamily* distributeFamilyOf (int mode) noexcept
    {
        for (const auto& family : distributeFamilies)
            if (mode >= family.firstMode && mode <= family.firstMode + 14)
                return &family;

        return nullptr;
    }

    // The mode must belong to the family: mode 20 in the family starting at 16 gives 6 channels.
    int distributeChannelCount (const DistributeFamily& family, int mode) noexcept
    {
        return mode - family.firstMode + 2;
    }
}

namespace DistributeMode
{
    juce::String shortLabel (int mode)
    {
        if (mode == 0)
            return "Single";

        if (const auto* family = distributeFamilyOf (mode))
            return juce::String (family->tag) + " " + juce::String (distributeChannelCount (*family, mode));

        return "?";
    }

    juce::String longForm (int mode)
    {
        if (mode == 0)
            return "Single channel";

        if (const auto* family = distributeFamilyOf (mode))
            return juce::String (family->name) + ", " + juce::String (distributeChannelCount (*family, mode)) + " channels";

        return {};
    }

    juce::PopupMenu buildMenu (int currentMode)
    {
        juce::PopupMenu menu;
        const auto none = juce::Colours::transparentBlack;
        selkor::menu::addRadioItem (menu, 1, "Single Channel", true, currentMode == 0, none, 0, 0);

        for (const auto& family : distributeFamilies)
        {
            juce::PopupMenu channels;

            for (int count = 2; count <= 16; ++count)
            {
                // The inverse of distributeChannelCount: 6 channels of "Random Any" give mode 20
                // and item id 21.
                const auto mode = family.firstMode + count - 2;
                selkor::menu::addRadioItem (channels, mode + 1, juce::String (count) + " Channels", true,
                                            currentMode == mode, none, 0, 0);
            }

            // Comparing addresses marks the family holding the current mode; for mode 0 the null
            // pointer matches none.
            selkor::menu::addSubMenu (menu, family.name, channels, 0, true, distributeFamilyOf (currentMode) == &family);
        }

        menu.addSeparator();
        // The random families start at mode 16.
        selkor::menu::addItem (menu, reseedItemId, "Re-seed Spread", diceIconId, currentMode > 15);
        return menu;
    }

    int modeForItemId (int itemId) noexcept
    {
        return itemId >= 1 && itemId <= 46 ? itemId - 1 : -1;
    }
}
