/*
 * Pins the numbering of the channel distribution modes, first as label text and then as menu rows.
 * Mode 0 is a single channel, and three families of fifteen modes follow, each covering 2 to 16
 * channels. The second test turns menu ids into modes, then builds the menu for a given mode and
 * reads back the rows that were shown.
 */
#include "Gui/MainPanel/DistributeMode.h"

#include "Support/MenuCapture.h"

#include <gtest/gtest.h>

TEST (DistributeMode, TextsOfEveryFamilyAndOfValuesThatAreNoMode)
{
    struct Case { int mode; const char* shortLabel; const char* longForm; };
    // Above 0 the channel count is (mode - 1) % 15 + 2: mode 30 gives 29 % 15 + 2 = 16, and mode
    // 31 starts the next family at 2 again. The rows take both ends of each family and one value
    // beyond either end of the range.
    const Case cases[] = {
        { 0, "Single", "Single channel" },
        { 1, "RR 2", "Round Robin, 2 channels" },
        { 15, "RR 16", "Round Robin, 16 channels" },
        { 16, "RA 2", "Random Any, 2 channels" },
        { 30, "RA 16", "Random Any, 16 channels" },
        { 31, "RO 2", "Random Other, 2 channels" },
        { 45, "RO 16", "Random Other, 16 channels" },
        { 46, "?", "" },
        { -1, "?", "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (DistributeMode::shortLabel (c.mode), c.shortLabel) << c.mode;
        EXPECT_EQ (DistributeMode::longForm (c.mode), c.longForm) << c.mode;
    }
}

TEST (DistributeMode, MenuIdsMapOntoModesAndTheSubMenusTickByRange)
{
    // Ids are one above the mode, which leaves 0 free for the result a JUCE menu gives when it is
    // dismissed.
    for (int id = 1; id <= 46; ++id)
        EXPECT_EQ (DistributeMode::modeForItemId (id), id - 1);

    for (const auto id : { 0, -1, 47, DistributeMode::reseedItemId })
        EXPECT_EQ (DistributeMode::modeForItemId (id), -1) << id;

    struct Case { int mode; const char* tickedRow; const char* selectedRow; bool reseedEnabled; };
    const Case cases[] = {
        { 0, "", "Single Channel", false },
        { 1, "Round Robin", "Round Robin > 2 Channels", false },
        { 15, "Round Robin", "Round Robin > 16 Channels", false },
        { 16, "Random Any", "Random Any > 2 Channels", true },
        { 45, "Random Other", "Random Other > 16 Channels", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        selkor::test::MenuCapture capture;
        auto menu = DistributeMode::buildMenu (c.mode);
        selkor::menu::show (menu, {}, selkor::menu::Trigger::anchored, [] (int) {});
        const auto& shown = capture.last();

        for (const auto* family : { "Round Robin", "Random Any", "Random Other" })
            EXPECT_EQ (shown.row (family)->ticked, juce::String (family) == c.tickedRow) << family;

        // Exactly one radio row is selected, the one of the mode, and it carries the mode's id.
        int selected = 0;

        // The row of the ticked family opens a sub-menu and is left out of the count, so mode 16
        // ticks both Random Any and its 2 Channels row but counts one.
        for (const auto& row : shown.rows)
            if (row.ticked && ! row.opensSubMenu)
                ++selected;

        EXPECT_EQ (selected, 1);
        ASSERT_NE (shown.row (c.selectedRow), nullptr);
        EXPECT_TRUE (shown.row (c.selectedRow)->ticked);
        EXPECT_EQ (shown.row (c.selectedRow)->id, c.mode + 1);

        // The re-seed row is present in each case but enabled only for the random modes, here 16
        // and 45.
        const auto* reseed = shown.rowWithId (DistributeMode::reseedItemId);
        ASSERT_NE (reseed, nullptr);
        EXPECT_EQ (reseed->text, "Re-seed Spread");
        EXPECT_EQ (reseed->enabled, c.reseedEnabled);
        ASSERT_NE (selkor::menu::markOf (*reseed->item), nullptr);
        EXPECT_EQ (selkor::menu::markOf (*reseed->item)->iconId, DistributeMode::diceIconId);
        capture.dismiss();
    }
}
