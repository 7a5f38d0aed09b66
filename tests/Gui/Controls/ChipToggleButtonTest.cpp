/*
 * Checks a chip button in three ways: the icons it caches per ink, the icon slot it derives from
 * its height, and the ink its label gets when painted. The first two tests read results straight
 * from the class. The last renders a configured chip to an image, counts pixels near white and
 * amber, and saves a snapshot named after the case.
 */
#include "Gui/Controls/ChipToggleButton.h"

#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

using Gui::ChipToggleButton;

TEST (ChipToggleButton, IconsAreMadeOncePerInkAndAMissingOneIsRemembered)
{
    struct Case { const char* name; const char* iconName; bool drawable; };

    const Case cases[] = {
        { "known icon", "menu-hand", true },
        { "missing icon", "no-such-icon", false },
    };

    for (const auto& c : cases)
    {
        ChipToggleButton chip ("chip");
        chip.iconName = c.iconName;

        auto* first = chip.iconFor (juce::Colours::white);
        EXPECT_EQ (chip.iconFor (juce::Colours::white), first) << c.name;
        // A missing icon takes a cache entry too, so the second request in the same ink is
        // answered without another lookup.
        EXPECT_EQ (chip.iconCache.size(), 1u) << c.name;

        chip.iconFor (juce::Colour (0xFFFFB000));
        EXPECT_EQ (chip.iconCache.size(), 2u) << c.name;

        // A null pointer and a drawable with empty bounds both count as having no icon.
        const auto drawable = first != nullptr && ! first->getDrawableBounds().isEmpty();
        EXPECT_EQ (drawable, c.drawable) << c.name;
    }
}

TEST (ChipToggleButton, IconSlotFollowsTheHeightWithinItsLimits)
{
    struct Case { int height; int slot; };
    // These pairs fit height minus 7, held within 11 to 17: 20 gives 13, 24 gives 17, and 28 would
    // give 21 but stays at 17.
    const Case cases[] = { { 0, 11 }, { 18, 11 }, { 20, 13 }, { 24, 17 }, { 28, 17 }, { 40, 17 } };

    for (const auto& c : cases)
        EXPECT_EQ (ChipToggleButton::chipIconSlot (c.height), c.slot) << c.height;
}

TEST (ChipToggleButton, PaintsOnOffAndDisabledChipsInTheirInk)
{
    struct Case { const char* name; bool on; bool enabled; };
    const Case cases[] = { { "off", false, true }, { "on", true, true }, { "disabled", false, false } };

    for (const auto& c : cases)
    {
        ChipToggleButton chip ("hand");
        chip.setButtonText ("hand");
        chip.colour = juce::Colour (0xFFFF6EC7);
        chip.iconName = "menu-hand";
        chip.setToggleState (c.on, juce::dontSendNotification);
        chip.setEnabled (c.enabled);
        chip.setSize (90, 24);

        const auto image = selkor::test::snapshotOf (chip);
        selkor::test::saveSnapshot (chip, c.name);

        // The label's ink: white while on, amber while off, faded while disabled.
        const auto white = selkor::test::countPixelsNear (image, image.getBounds(), juce::Colours::white, 40);
        const auto amber = selkor::test::countPixelsNear (image, image.getBounds(), juce::Colour (0xFFFFB000), 40);
        EXPECT_EQ (white > 0, c.on) << c.name;
        EXPECT_EQ (amber > 0, ! c.on && c.enabled) << c.name;
    }
}
