/*
 * Checks how selkor::LookAndFeel_V4 lays out, measures and paints popup menu rows, and how it
 * caches and reports their icons. Most drawing cases build a menu with the selkor::menu helpers,
 * let prepare settle the columns its level shares, paint single rows into images and compare them
 * with a picture put together by hand or with another row. The expected x positions come from the
 * column widths that the MenuRowLayout cases pin down. One case opens a real menu window and
 * therefore has to run the message loop and close the menu again.
 */
#include "Style/SelkorLookAndFeel.h"
#include "Style/SelkorLookAndFeelMenus.h"

#include "Gui/Controls/SelkorMenu.h"
#include "Selkor.h"
#include "Support/GuiSnapshot.h"
#include "Support/MessageLoop.h"
#include "Support/TextWidths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    using selkor::menu::Columns;
    namespace palette = selkor::palette;

    // The positions expected below follow from this width: the inner row is inset by 7 on both
    // sides and runs from x = 7 to 233, and an arrow column of 12 starts at 240 - 19 = 221.
    constexpr int rowWidth = 240;
    constexpr int rowHeight = 22;

    /** The items of the menu's top level, in order. */
    std::vector<const juce::PopupMenu::Item*> itemsOf (const juce::PopupMenu& menu)
    {
        // The pointers refer to items held by the menu, so the menu has to outlive them and must
        // not be changed while they are in use.
        std::vector<const juce::PopupMenu::Item*> items;

        // The iterator does not descend into sub-menus unless asked to, so a sub-menu counts as
        // one item here.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back (&it.getItem());

        return items;
    }

    /** A picture on the menu's own dark panel colour, as a row is seen on screen. */
    juce::Image panelImage (int width = rowWidth, int height = rowHeight)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics (image).fillAll (palette::surfaceRaised);
        return image;
    }

    /** How many pixels of the area differ between the two pictures (by more than the tolerance in
        any channel). */
    int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 0)
    {
        // The tolerance is inclusive: a channel that is off by exactly that much still counts as
        // equal. JUCE reads a point outside an image as transparent, so an area lying beyond both
        // pictures gives 0 and would prove nothing.
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

                if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                    || std::abs (p.getBlue() - q.getBlue()) > tolerance || std::abs (p.getAlpha() - q.getAlpha()) > tolerance)
                    ++count;
            }

        return count;
    }

    /** Several pictures stacked, 4 px apart, so that one PNG shows a case's variants together. */
    juce::Image stacked (const std::vector<juce::Image>& images)
    {
        // Starting from a width of 1, and raising the height to at least 1 below, keeps the sheet
        // a valid image when the list is empty. Three rows of 22 give a height of 3 * (22 + 4) =
        // 78, with a gap after the last one too.
        int width = 1, height = 0;

        for (const auto& image : images)
        {
            width = juce::jmax (width, image.getWidth());
            height += image.getHeight() + 4;
        }

        juce::Image sheet (juce::Image::ARGB, width, juce::jmax (1, height), true);
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::black);
        int y = 0;

        for (const auto& image : images)
        {
            g.drawImageAt (image, 0, y);
            y += image.getHeight() + 4;
        }

        return sheet;
    }

    // GoogleTest builds a new fixture for each case, so colours and icons held by lookAndFeel do
    // not carry over. State kept by the free functions in selkor::menu is not part of it, which is
    // why cases that change such state put it back themselves.
    class MenuDrawing : public ::testing::Test
    {
    protected:
        MenuDrawing()
        {
            // The program's menu colours, set here so that these cases read the drawing alone.
            lookAndFeel.setColour (juce::PopupMenu::textColourId, juce::Colours::white);
            lookAndFeel.setColour (juce::PopupMenu::headerTextColourId, palette::accent);
            lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::accent);
            lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::black);
        }

        // Calls the look's row method directly, without a window or a mouse, so the highlighted
        // state is simply an argument. With default options there is no target component; the
        // combo box case passes options that name one, and this changes the columns.
        juce::Image paintRow (const juce::PopupMenu::Item& item, bool highlighted,
                              const juce::PopupMenu::Options& options = {}, int width = rowWidth)
        {
            auto image = panelImage (width);
            juce::Graphics g (image);
            lookAndFeel.drawPopupMenuItemWithOptions (g, image.getBounds(), highlighted, item, options);
            return image;
        }

        /** What a row's text alone looks like when drawn in the colour at the text column. */
        juce::Image textAlone (const juce::String& text, juce::Colour colour, juce::Rectangle<int> textColumn)
        {
            // Comparisons against this picture mostly allow no difference, so the font, the
            // rectangle and the justification all have to match what the row uses. A column that
            // is off by one pixel shifts the glyphs and fails the case.
            auto image = panelImage();
            juce::Graphics g (image);
            g.setFont (lookAndFeel.getPopupMenuFont());
            g.setColour (colour);
            g.drawText (text, textColumn, juce::Justification::centredLeft, false);
            return image;
        }

        // Writes the picture out for a person to look at. A failed write fails the case, but
        // EXPECT lets the pixel checks after it run.
        void keep (const juce::Image& image, const juce::String& caseName = {})
        {
            EXPECT_TRUE (selkor::test::writePng (image, selkor::test::artefactFileFor (caseName)));
        }

        selkor::LookAndFeel_V4 lookAndFeel;
    };
}

TEST (MenuRowLayout, ColumnsFollowTheLevelsFlags)
{
    struct Area { int x, width; };
    struct Case { const char* name; juce::Rectangle<int> row; Columns columns; Area tick, icon, text, arrow; };

    // The flags stand in the order tick, icon, sub-menu.
    const Columns none { false, false, false }, tick { true, false, false }, icon { false, true, false },
                  tickIcon { true, true, false }, all { true, true, true }, subOnly { false, false, true };

    // With every column, the inner row 7..193 is split from the left into tick 7..21 and icon
    // 21..45, the arrow takes 181..193 and the text gets the 136 px between. Without an icon
    // column a gap precedes the text: 4 px after a tick (21 + 4 = 25) and 6 px when there is
    // neither (7 + 6 = 13). In a row 30 wide only 16 px are left: the tick takes 14, the icon the
    // last 2, and text and arrow end up with width 0 at x = 23.
    for (const auto& c : { Case { "plain", { 0, 0, 200, 22 }, none, { 7, 0 }, { 7, 0 }, { 13, 180 }, { 193, 0 } },
                           Case { "ticks", { 0, 0, 200, 22 }, tick, { 7, 14 }, { 21, 0 }, { 25, 168 }, { 193, 0 } },
                           Case { "icons", { 0, 0, 200, 22 }, icon, { 7, 0 }, { 7, 24 }, { 31, 162 }, { 193, 0 } },
                           Case { "ticks and icons", { 0, 0, 200, 22 }, tickIcon, { 7, 14 }, { 21, 24 }, { 45, 148 }, { 193, 0 } },
                           Case { "every column", { 0, 0, 200, 22 }, all, { 7, 14 }, { 21, 24 }, { 45, 136 }, { 181, 12 } },
                           Case { "sub-menus only", { 0, 0, 200, 22 }, subOnly, { 7, 0 }, { 7, 0 }, { 13, 168 }, { 181, 12 } },
                           Case { "moved row", { 10, 5, 200, 22 }, all, { 17, 14 }, { 31, 24 }, { 55, 136 }, { 191, 12 } },
                           Case { "too narrow for columns", { 0, 0, 30, 22 }, all, { 7, 14 }, { 21, 2 }, { 23, 0 }, { 23, 0 } },
                           Case { "no inner row", { 0, 0, 14, 22 }, all, { 7, 0 }, { 7, 0 }, { 7, 0 }, { 7, 0 } } })
    {
        SCOPED_TRACE (c.name);
        const auto areas = selkor::menuRowLayout (c.row, c.columns);

        // The width is held at 0 or more, so a row of 14 px or less gives an empty inner row and
        // not a negative one.
        EXPECT_EQ (areas.inner, juce::Rectangle<int> (c.row.getX() + 7, c.row.getY(), juce::jmax (0, c.row.getWidth() - 14), c.row.getHeight()));

        for (const auto& [column, expected] : { std::pair { areas.tick, c.tick }, std::pair { areas.icon, c.icon },
                                                std::pair { areas.text, c.text }, std::pair { areas.arrow, c.arrow } })
        {
            EXPECT_EQ (column.getX(), expected.x);
            EXPECT_EQ (column.getWidth(), expected.width);
            EXPECT_EQ (column.getY(), c.row.getY());          // every column spans the row's height
            EXPECT_EQ (column.getHeight(), c.row.getHeight());
        }
    }
}

TEST (MenuRowLayout, ExtraWidthMatchesWhereTheTextStarts)
{
    // The sub-menu flag stays false because its column lies to the right of the text and adds
    // nothing before it.
    for (const auto& columns : { Columns { false, false, false }, Columns { true, false, false },
                                 Columns { false, true, false }, Columns { true, true, false } })
    {
        // The extra width is what the columns put before the text, from the inner row's edge.
        const auto areas = selkor::menuRowLayout ({ 0, 0, 300, 22 }, columns);
        // For these four the difference comes to 6, 18, 24 and 38. The size cases further down use
        // 6, 18 and 38 in their expected widths, so the layout and the measuring have to change
        // together.
        EXPECT_EQ (selkor::menuColumnsExtraWidth (columns), areas.text.getX() - areas.inner.getX());
    }
}

TEST_F (MenuDrawing, BackgroundIsADarkRoundedPanelWithABrownOutline)
{
    // The picture starts out transparent, unlike panelImage, so that the corner check can tell
    // what the background method itself painted. The edge probes sit at mid-height and at x = 60,
    // well away from the rounded corners.
    auto image = juce::Image (juce::Image::ARGB, 120, 80, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuBackgroundWithOptions (g, 120, 80, {});
    }
    keep (image);

    using selkor::test::pixelAt;
    EXPECT_EQ (pixelAt (image, 60, 40), palette::surfaceRaised);

    // A 2 px outline: the two outermost pixels of each straight edge, then the panel.
    for (const auto& [outer, inner, panel] : { std::tuple { juce::Point { 0, 40 }, juce::Point { 1, 40 }, juce::Point { 2, 40 } },
                                               std::tuple { juce::Point { 119, 40 }, juce::Point { 118, 40 }, juce::Point { 117, 40 } },
                                               std::tuple { juce::Point { 60, 0 }, juce::Point { 60, 1 }, juce::Point { 60, 2 } },
                                               std::tuple { juce::Point { 60, 79 }, juce::Point { 60, 78 }, juce::Point { 60, 77 } } })
    {
        EXPECT_EQ (selkor::test::countPixelsNear (image, { outer.x, outer.y, 1, 1 }, palette::menuOutline, 2), 1);
        EXPECT_EQ (selkor::test::countPixelsNear (image, { inner.x, inner.y, 1, 1 }, palette::menuOutline, 2), 1);
        EXPECT_EQ (selkor::test::countPixelsNear (image, { panel.x, panel.y, 1, 1 }, palette::surfaceRaised, 2), 1);
    }

    // Corner 5: the very corner stays clear where windows can be see-through.
    if (juce::Desktop::canUseSemiTransparentWindows())
        EXPECT_LT (pixelAt (image, 0, 0).getAlpha(), 128);
    else
        EXPECT_EQ (pixelAt (image, 0, 0), palette::surfaceRaised);
}

TEST_F (MenuDrawing, PlainLevelStartsItsTextThirteenPixelsIn)
{
    juce::PopupMenu menu;
    selkor::menu::addItem (menu, 1, "First row", 0, true);
    selkor::menu::addItem (menu, 2, "Second", 0, true);
    // Neither row has a tick, an icon or a sub-menu, so the level needs no columns and the text
    // moves left to 7 + 6 = 13.
    EXPECT_EQ (selkor::menu::prepare (menu, false), (Columns { false, false, false }));

    // The vector is a temporary, but the item pointed at belongs to menu and stays valid.
    const auto* row = itemsOf (menu).front();
    const auto drawn = paintRow (*row, false);
    // The text column ends where the inner row does: 13 + 220 = 233 = 240 - 7.
    const auto expected = textAlone ("First row", juce::Colours::white, { 13, 0, rowWidth - 20, rowHeight });
    // The highlighted row only goes into the saved picture; nothing is asserted about it here.
    keep (stacked ({ drawn, expected, paintRow (*row, true) }));

    EXPECT_EQ (differingPixels (drawn, expected, drawn.getBounds()), 0);
}

TEST_F (MenuDrawing, TickIconAndArrowColumnsLineUpInOneLevel)
{
    juce::PopupMenu subMenu;
    selkor::menu::addItem (subMenu, 10, "Inside", 0, true);

    juce::PopupMenu menu;
    selkor::menu::addTickItem (menu, 1, "Ticked", true, true, 0);
    selkor::menu::addItem (menu, 2, "With icon", 22, true);
    selkor::menu::addSubMenu (menu, "More", std::move (subMenu), 0, true, false);
    // Each row asks for a different column, and the level takes the union. All three rows then
    // keep room for columns they do not use themselves, which lines their texts up.
    EXPECT_EQ (selkor::menu::prepare (menu, false), (Columns { true, true, true }));

    // Items come back in the order they were added, so rows[0] is the ticked one, rows[1] has the
    // icon and rows[2] opens the sub-menu.
    const auto items = itemsOf (menu);
    std::vector<juce::Image> rows;

    for (auto* item : items)
        rows.push_back (paintRow (*item, false));

    keep (stacked (rows));

    // Every row's text starts after a tick (14) and an icon (24) column: 7 + 38.
    const auto ticked = textAlone ("Ticked", palette::accent, { 45, 0, rowWidth - 45 - 19, rowHeight });
    // Comparing starts at the text column, which leaves the tick mark out, but runs on to the
    // row's right edge. It therefore also shows that a row without a sub-menu leaves the arrow
    // column empty.
    EXPECT_EQ (differingPixels (rows[0], ticked, { 45, 0, rowWidth - 45, rowHeight }), 0);

    // The icon sits in its column, 2 px from its left edge, in the table's colour.
    const auto iconColour = selkor::menu::iconColour (22);
    // Smoothed edges blend the icon's colour into the panel, hence the wide tolerance and a
    // minimum count in place of an exact one.
    EXPECT_GT (selkor::test::countPixelsNear (rows[1], { 21, 0, 24, rowHeight }, iconColour, 40), 4);
    EXPECT_EQ (selkor::test::countPixelsNear (rows[1], { 0, 0, 21, rowHeight }, iconColour, 40), 0);

    // The arrow takes the last 12 px of the inner row, amber.
    EXPECT_GT (selkor::test::countPixelsNear (rows[2], { rowWidth - 19, 0, 12, rowHeight }, palette::accent, 40), 3);
    // The area runs from x = 45 to 181 and stops 40 px short of the arrow column. The row is not
    // ticked, so its own text must not be amber.
    EXPECT_EQ (selkor::test::countPixelsNear (rows[2], { 45, 0, rowWidth - 19 - 45 - 40, rowHeight }, palette::accent, 40), 0);
}

TEST_F (MenuDrawing, DisabledTickedRowUsesTheStatusLookAndIsNeverHighlighted)
{
    juce::PopupMenu menu;
    selkor::menu::addTickItem (menu, 1, "Locked", false, true, 0);
    selkor::menu::addItem (menu, 2, "Open", 0, true);
    selkor::menu::prepare (menu, false);

    const auto items = itemsOf (menu);
    const auto resting = paintRow (*items[0], false);
    const auto pointedAt = paintRow (*items[0], true);
    const auto enabledPointedAt = paintRow (*items[1], true);
    keep (stacked ({ resting, pointedAt, enabledPointedAt }));

    // Pointing at a disabled row must not change a single pixel, whatever colours the highlight
    // uses.
    EXPECT_EQ (differingPixels (resting, pointedAt, resting.getBounds()), 0);

    // A level with ticks but no icons: the text starts at 7 + 14 + 4 = 25 and ends at 25 + 208 =
    // 233.
    const juce::Rectangle<int> textColumn { 25, 0, rowWidth - 32, rowHeight };
    // The tick gives the row the accent colour and being disabled lowers it to 0.6 alpha. The
    // blend with the panel only matches because textAlone paints on the same background.
    const auto expected = textAlone ("Locked", palette::accent.withAlpha (0.6f), textColumn);
    EXPECT_EQ (differingPixels (pointedAt, expected, textColumn), 0);

    // The enabled row shows what "highlighted" means: an amber bar behind its text.
    EXPECT_EQ (selkor::test::pixelAt (enabledPointedAt, rowWidth / 2, 1), palette::accent);
    // The pixel at (120, 1) lies beyond the short labels, so it shows the row's background and not
    // a glyph.
    EXPECT_NE (selkor::test::pixelAt (pointedAt, rowWidth / 2, 1), palette::accent);
}

TEST_F (MenuDrawing, SwatchEqualToAmberCountsAsNone)
{
    // The menu is returned by value and kept in a named variable by the caller, since the pointers
    // from itemsOf are only good while that menu exists.
    const auto radioRow = [] (juce::Colour swatch)
    {
        juce::PopupMenu menu;
        selkor::menu::addRadioItem (menu, 1, "Sound", true, true, swatch, 0, 0);
        selkor::menu::prepare (menu, false);
        return menu;
    };

    // A default juce::Colour is fully transparent and stands for a row without a swatch. The
    // accent has to behave just like it, while red is the control that shows a real swatch does
    // alter the row.
    const auto none = radioRow ({}), amber = radioRow (palette::accent), red = radioRow (palette::red);
    std::vector<juce::Image> pictures;

    // Both states are compared, because on a highlighted row the bar behind the dot is itself
    // amber and the dot has to be drawn differently there.
    for (const auto highlighted : { false, true })
    {
        SCOPED_TRACE (highlighted);
        const auto withNone = paintRow (*itemsOf (none).front(), highlighted);
        const auto withAmber = paintRow (*itemsOf (amber).front(), highlighted);
        const auto withRed = paintRow (*itemsOf (red).front(), highlighted);
        pictures.insert (pictures.end(), { withNone, withAmber, withRed });

        EXPECT_EQ (differingPixels (withNone, withAmber, withNone.getBounds()), 0);
        // The area 7..21 is the tick column, where the dot is drawn.
        EXPECT_GT (differingPixels (withNone, withRed, { 7, 0, 14, rowHeight }), 0);
        // Red shows in the dot only; the default dot has none.
        EXPECT_GT (selkor::test::countPixelsNear (withRed, { 7, 0, 14, rowHeight }, palette::red, 60), 0);
        EXPECT_EQ (selkor::test::countPixelsNear (withNone, { 7, 0, 14, rowHeight }, palette::red, 60), 0);
    }

    keep (stacked (pictures));
}

TEST_F (MenuDrawing, ComboBoxListHasATickColumnAndNoIconColumn)
{
    juce::ComboBox combo;
    // The target component is what marks the row as part of a combo box's list. The item is made
    // by hand and never goes through prepare, so the column choice can only come from these
    // options.
    const auto options = juce::PopupMenu::Options().withTargetComponent (&combo);

    juce::PopupMenu::Item item ("Second");
    item.itemID = 2;
    item.isTicked = true;

    const auto drawn = paintRow (item, false, options);

    auto expected = textAlone ("Second", palette::accent, { 25, 0, rowWidth - 32, rowHeight });
    {
        juce::Graphics g (expected);
        // The expected tick is drawn by the look's own routine into the 14 px tick column at x =
        // 7. The case thus checks where the row puts the tick and in which colour, not the shape
        // of the mark.
        selkor::LookAndFeel_V4::drawCheckIndicator (g, { 7.0f, 0.0f, 14.0f, (float) rowHeight }, true, true, false,
                                                    palette::accent, true);
    }

    keep (stacked ({ drawn, expected, paintRow (item, true, options) }));
    EXPECT_EQ (differingPixels (drawn, expected, drawn.getBounds()), 0);

    // Outside a combo box the same row keeps room for icons and sub-menus.
    EXPECT_GT (differingPixels (paintRow (item, false), drawn, drawn.getBounds()), 0);
}

TEST_F (MenuDrawing, HeaderShowsIconUpperCaseTitleRestAndRule)
{
    // Wider than the other rows, so that a stretch of the rule is left after the title and the
    // rest.
    const auto area = juce::Rectangle<int> (0, 0, 320, rowHeight);
    auto image = panelImage (area.getWidth());
    {
        juce::Graphics g (image);
        // The text is split after the colon: "COPY TO:" is expected in the header font and the
        // accent colour, "Bank A" as written in the menu font and white.
        lookAndFeel.drawPopupMenuSectionHeaderWithOptions (g, area, "Copy to: Bank A", {});
    }
    keep (image);

    // No menu is on screen, so the header has every column: its text starts at 7 + 14 + 24.
    const selkor::test::TextWidths headerWidths (lookAndFeel.getPopupMenuHeaderFont()),
                                   menuWidths (lookAndFeel.getPopupMenuFont());
    // Widths are rounded up to whole pixels before being added. If the title measured 60.2, it
    // would end at 45 + 61 = 106 and the rest would start 4 px later, at 110.
    const auto titleEnd = 45 + (int) std::ceil (headerWidths.of ("COPY TO:"));
    const auto restStart = titleEnd + 4;
    const auto restEnd = restStart + (int) std::ceil (menuWidths.of ("Bank A"));

    using selkor::test::countPixelsNear;
    EXPECT_GT (countPixelsNear (image, { 21, 0, 24, rowHeight }, selkor::menu::iconColour (2), 40), 4);
    EXPECT_GT (countPixelsNear (image, { 45, 0, titleEnd - 45, rowHeight }, palette::accent, 30), 10);
    // The pairs of counts show that the two parts neither swap colours nor run into each other's
    // area: amber without white here, white without amber in the rest.
    EXPECT_EQ (countPixelsNear (image, { 45, 0, titleEnd - 45, rowHeight }, juce::Colours::white, 30), 0);
    EXPECT_GT (countPixelsNear (image, { restStart, 0, restEnd - restStart, rowHeight }, juce::Colours::white, 30), 10);
    EXPECT_EQ (countPixelsNear (image, { restStart, 0, restEnd - restStart, rowHeight }, palette::accent, 30), 0);

    // The rule: one grey pixel row from 8 px after the rest to the inner row's end.
    const auto ruleStart = restEnd + 4 + 8, ruleEnd = area.getWidth() - 7;
    // With tolerance 0 the count equals the width only if the line is unbroken from ruleStart to
    // 320 - 7 = 313. Row 11 is the middle of the 22 px header.
    EXPECT_EQ (countPixelsNear (image, { ruleStart, 11, ruleEnd - ruleStart, 1 }, palette::outline, 0), ruleEnd - ruleStart);
    // The row above holds none of the rule, so it does not spread upwards.
    EXPECT_EQ (countPixelsNear (image, { ruleStart, 10, ruleEnd - ruleStart, 1 }, palette::outline, 0), 0);
    // These five pixels lie in the gap between the rest and the rule, which starts 12 px after
    // restEnd.
    EXPECT_EQ (countPixelsNear (image, { restEnd + 2, 11, 5, 1 }, palette::outline, 0), 0);
}

TEST_F (MenuDrawing, NotesAreItalicGreyAndShortcutsSitAtTheTextsEnd)
{
    juce::PopupMenu menu;
    selkor::menu::addNote (menu, "Nothing to paste yet");
    selkor::menu::prepare (menu, false);

    // Painted with the highlight on deliberately: the expected picture below has no bar, so any
    // highlight on a note would show up as a difference.
    const auto note = paintRow (*itemsOf (menu).front(), true);
    auto expectedNote = panelImage();
    {
        juce::Graphics g (expectedNote);
        g.setFont (lookAndFeel.getPopupMenuFont().italicised());
        g.setColour (palette::textDim);
        // A note does not use the text column of ordinary rows: it starts 9 px in and ends 9 px
        // before the right edge, here x = 9 to 231.
        g.drawText ("Nothing to paste yet", 9, 0, rowWidth - 18, rowHeight, juce::Justification::centredLeft, false);
    }

    // A row the framework built itself, with a shortcut: every column, the shortcut in grey at
    // the end of the text column and 6 px between it and the text.
    juce::PopupMenu::Item copy ("Copy");
    copy.itemID = 1;
    copy.shortcutKeyDescription = "Ctrl+C";
    const auto withShortcut = paintRow (copy, false);

    const auto font = lookAndFeel.getPopupMenuFont();
    const auto shortcutWidth = (int) std::ceil (selkor::test::TextWidths (font).of ("Ctrl+C"));
    // The end of the text column when room is kept for the arrow: 240 - 7 - 12 = 221.
    const auto textEnd = rowWidth - 7 - 12;
    // The shortcut's width is taken off first, then the gap. With a shortcut 40 px wide, the text
    // gets 221 - 40 - 6 - 45 = 130 px.
    auto expectedShortcut = textAlone ("Copy", juce::Colours::white, { 45, 0, textEnd - shortcutWidth - 6 - 45, rowHeight });
    {
        juce::Graphics g (expectedShortcut);
        g.setFont (font);
        g.setColour (palette::textDim);
        g.drawText ("Ctrl+C", textEnd - shortcutWidth, 0, shortcutWidth, rowHeight, juce::Justification::centredRight, false);
    }

    keep (stacked ({ note, withShortcut }));
    EXPECT_EQ (differingPixels (note, expectedNote, note.getBounds()), 0);   // a note is never highlighted
    EXPECT_EQ (differingPixels (withShortcut, expectedShortcut, withShortcut.getBounds()), 0);
}

TEST_F (MenuDrawing, MissingIconDrawsNothing)
{
    juce::PopupMenu menu;
    selkor::menu::addItem (menu, 1, "Unknown icon", 999, true);
    // This row's icon keeps the icon column open in both menus. The first rows then start their
    // text at the same x, and the only thing left to differ is what id 999 draws.
    selkor::menu::addItem (menu, 2, "No icon", 22, true);
    selkor::menu::prepare (menu, false);
    auto* withMissingIcon = itemsOf (menu)[0];

    juce::PopupMenu twin;
    selkor::menu::addItem (twin, 1, "Unknown icon", 0, true);
    selkor::menu::addItem (twin, 2, "No icon", 22, true);
    selkor::menu::prepare (twin, false);

    const auto drawn = paintRow (*withMissingIcon, false);
    keep (drawn);
    // Id 0 means no icon at all, so an id that cannot be found has to give the same pixels as
    // that.
    EXPECT_EQ (differingPixels (drawn, paintRow (*itemsOf (twin)[0], false), drawn.getBounds()), 0);
}

//==============================================================================
TEST_F (MenuDrawing, IdealSizesOfSeparatorsRowsAndHeaders)
{
    const juce::PopupMenu::Options options;
    const selkor::test::TextWidths widths (lookAndFeel.getPopupMenuFont());
    // The method hands its results back through two int references; the lambda turns them into a
    // pair so that width and height can be checked in one comparison.
    const auto measure = [this] (const juce::String& text, bool separator, int standard, const juce::PopupMenu::Options& o)
    {
        int w = 0, h = 0;
        lookAndFeel.getIdealPopupMenuItemSizeWithOptions (text, separator, standard, w, h, o);
        return std::pair { w, h };
    };

    // A separator's size does not depend on text: 50 by 7. The shown menu case relies on the 7 to
    // tell separators from other rows.
    EXPECT_EQ (measure ({}, true, 0, options), (std::pair { 50, 7 }));

    // The columns come from what the menu on screen recorded for the text.
    juce::PopupMenu plain;
    selkor::menu::addItem (plain, 1, "Plain level row", 0, true);
    juce::PopupMenu ticks;
    selkor::menu::addTickItem (ticks, 1, "Tick level row", true, true, 0);

    const auto ceilOf = [&widths] (const juce::String& text) { return (int) std::ceil (widths.of (text)); };

    struct Case { const char* text; juce::PopupMenu* menu; int standard; int width, height; };

    // The expected width is the text plus the columns' extra width plus 32, less 12 when the level
    // is known to have no sub-menus. For a text of 100 px that makes 126 on the plain level, 138
    // with ticks and 170 when nothing was recorded and every column is assumed. A standard height
    // of 0 gives 22, while 30 is taken as it is.
    for (const auto& c : { Case { "Plain level row", &plain, 0, ceilOf ("Plain level row") + 6 - 12 + 32, 22 },
                           Case { "Plain level row", &plain, 30, ceilOf ("Plain level row") + 6 - 12 + 32, 30 },
                           Case { "Tick level row", &ticks, 0, ceilOf ("Tick level row") + 18 - 12 + 32, 22 },
                           Case { "Never shown", nullptr, 0, ceilOf ("Never shown") + 38 + 32, 22 } })
    {
        SCOPED_TRACE (c.text);
        // The measuring has to happen between prepareForOwnShow and finishOwnShow, as the recorded
        // columns are looked up while the menu counts as shown. The serial ties the two calls
        // together, and ending the record in each pass stops one case's columns from reaching the
        // next.
        const auto serial = c.menu != nullptr ? selkor::menu::prepareForOwnShow (*c.menu) : 0;
        EXPECT_EQ (measure (c.text, false, c.standard, options), (std::pair { c.width, c.height }));
        selkor::menu::finishOwnShow (serial);
    }

    // A combo box's list: ticks, no icons, no sub-menus.
    juce::ComboBox combo;
    // The text is the one that got every column above. Here the target component decides instead,
    // so the width drops to that of a level with ticks.
    EXPECT_EQ (measure ("Never shown", false, 0, juce::PopupMenu::Options().withTargetComponent (&combo)),
               (std::pair { ceilOf ("Never shown") + 18 - 12 + 32, 22 }));
}

TEST_F (MenuDrawing, HeaderMeasuredByTheFrameworkComesOutAtItsIdealSize)
{
    const juce::PopupMenu::Options options;

    // The names cover a title with a rest, a title alone, a single letter and a text long enough
    // to make rounding in the enlarged width visible.
    for (const juce::String name : { "Copy to: Bank A", "Go to page", "X", "A rather long section header: with a rest" })
    {
        SCOPED_TRACE (name);
        int headerWidth = 0, headerHeight = 0;
        lookAndFeel.getIdealPopupMenuSectionHeaderSizeWithOptions (name, -1, headerWidth, headerHeight, options);

        const selkor::test::TextWidths menuWidths (lookAndFeel.getPopupMenuFont()), headerWidths (lookAndFeel.getPopupMenuHeaderFont());
        // The header measures the whole name both in the menu font and in capitals in the header
        // font and keeps the wider one, so the size does not depend on where a colon splits it.
        const auto textWidth = juce::jmax ((int) std::ceil (menuWidths.of (name)), (int) std::ceil (headerWidths.of (name.toUpperCase())));
        EXPECT_EQ (headerHeight, 22);
        // 38 is the extra width of tick and icon columns together, since no level is recorded. A
        // text of 100 px gives 100 + 38 + 56 = 194.
        EXPECT_EQ (headerWidth, textWidth + 38 + 56);

        // What the framework does with a header: measure with -1, then enlarge.
        int w = 0, h = 0;
        lookAndFeel.getIdealPopupMenuItemSizeWithOptions (name, false, -1, w, h, options);
        // In whole numbers only 15 gives 22 here: 15 + 7. A measured height of 14 would make 21
        // and 16 would make 24.
        EXPECT_EQ (h + h / 2, 22);
        // Whole-number division cannot reach every width: 79 becomes 79 + 19 = 98 and 80 becomes
        // 100, so a header of 99 can only be met to within 1.
        EXPECT_LE (std::abs (w + w / 4 - headerWidth), 1);
    }
}

TEST_F (MenuDrawing, ShownMenuHasHeaderRowsOfTwentyTwo)
{
    juce::PopupMenu menu;
    // The window is to use the fixture's look, whose colours are set above, and not the
    // application's default one. The look must therefore outlive the window.
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader ("Copy to: Bank A");
    selkor::menu::addItem (menu, 1, "Bank B", 0, true);
    selkor::menu::addTickItem (menu, 2, "Bank C", true, true, 0);
    selkor::menu::addItem (menu, 3, "Unavailable", 0, false);
    menu.addSeparator();
    selkor::menu::addNote (menu, "Banks hold sixteen patterns each");
    selkor::menu::addRadioItem (menu, 4, "Favourite bank", true, true, {}, 0, 1);
    selkor::menu::addRadioItem (menu, 5, "Other bank", true, false, {}, 0, 1);
    juce::PopupMenu more;
    selkor::menu::addItem (more, 10, "Bank D", 0, true);
    selkor::menu::addSubMenu (menu, "More banks", std::move (more), 0, true, false);

    // The window is not expected to exist when this returns; the loop below runs messages until it
    // turns up.
    selkor::menu::show (menu, juce::PopupMenu::Options().withTargetScreenArea ({ 200, 200, 1, 1 }),
                        selkor::menu::Trigger::anchored, {});

    juce::Component* window = nullptr;
    // ASSERT ends the case if no window appears in time, because the lines after it use the
    // pointer.
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&window]
    {
        // The menu's window is found among the desktop's top-level components by the name "menu".
        // It must be showing and have a height, so that its rows have been laid out before they
        // are measured.
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c != nullptr && c->getName() == "menu" && c->isShowing())
                window = c;

        return window != nullptr && window->getHeight() > 0;
    }));

    juce::Component* headerRow = nullptr;

    // A section header is a component placed inside its row. The title is the name of that inner
    // component, so the search goes two levels down and keeps the row around it.
    for (auto* row : window->getChildren())
        for (auto* inside : row->getChildren())
            if (inside->getName() == "Copy to: Bank A")
                headerRow = row;

    ASSERT_NE (headerRow, nullptr);
    EXPECT_EQ (headerRow->getHeight(), 22);

    for (auto* row : window->getChildren())
    {
        // Separators are recognised by their height of 7 and skipped. Anything else besides the
        // header, such as notes, disabled rows and the sub-menu row, has to be 22 high.
        if (row != headerRow && row->getHeight() != 7)
        {
            EXPECT_EQ (row->getHeight(), 22);
        }
    }

    keep (window->createComponentSnapshot (window->getLocalBounds()));

    // The menu is dismissed and the loop run until idle before the case ends, so that the window
    // is not left using lookAndFeel after the fixture is destroyed.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
}

TEST_F (MenuDrawing, MenuWindowsAreInvisibleWhileMenusAreHidden)
{
    juce::Component window;
    // This switch is not tied to one window and outlasts the case, so it is turned off again
    // straight after the single call that needs it.
    selkor::menu::setMenusInvisible (true);
    lookAndFeel.preparePopupMenuWindow (window);
    selkor::menu::setMenusInvisible (false);
    EXPECT_EQ (window.getAlpha(), 0.0f);

    // A second, new component shows that the switch is read at each call and that an ordinary menu
    // window stays fully opaque. 0 and 1 can be compared exactly, as both are stored without
    // rounding.
    juce::Component visible;
    lookAndFeel.preparePopupMenuWindow (visible);
    EXPECT_EQ (visible.getAlpha(), 1.0f);
}

//==============================================================================
TEST (MenuIconCache, IconsAreMadeOncePerIdColourAndSameColourFlag)
{
    selkor::LookAndFeel_V4 lookAndFeel;
    // Id 0 stands for no icon and gives a null pointer, so callers have to check before drawing.
    EXPECT_EQ (lookAndFeel.menuIcon (0, palette::red, false), nullptr);

    // The checks compare addresses: getting the same pointer again means the icon was not built a
    // second time. The id, the colour and the flag together pick the entry, so changing any one of
    // them gives another object. The cache keeps ownership; the caller must not delete the icon.
    auto* copy = lookAndFeel.menuIcon (2, palette::red, false);
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (lookAndFeel.menuIcon (2, palette::red, false), copy);
    EXPECT_NE (lookAndFeel.menuIcon (2, palette::red, true), copy);
    EXPECT_NE (lookAndFeel.menuIcon (2, palette::blue, false), copy);
    // The line above would also hold for a null pointer, so this one makes sure that a blue icon
    // really exists.
    EXPECT_NE (lookAndFeel.menuIcon (2, palette::blue, false), nullptr);

    // Same colour paints the icon's secondary parts fully, otherwise at half alpha.
    const auto paint = [&lookAndFeel] (bool sameColour)
    {
        juce::Image image (juce::Image::ARGB, 32, 32, true);
        juce::Graphics g (image);
        lookAndFeel.menuIcon (65, palette::pink, sameColour)->drawWithin (g, { 0.0f, 0.0f, 32.0f, 32.0f },
                                                                            juce::RectanglePlacement::centred, 1.0f);
        return image;
    };

    const auto full = paint (true), faded = paint (false);
    // Adding up alpha compares the two pictures without knowing the icon's shape: a covered pixel
    // of a secondary part counts 255 when full and about half of that when faded. The largest
    // possible sum, 32 * 32 * 255 = 261120, fits an int easily.
    int fullAlpha = 0, fadedAlpha = 0;

    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            fullAlpha += full.getPixelAt (x, y).getAlpha();
            fadedAlpha += faded.getPixelAt (x, y).getAlpha();
        }

    EXPECT_GT (fullAlpha, fadedAlpha);
    EXPECT_TRUE (selkor::test::writePng (stacked ({ full, faded }), selkor::test::artefactFileFor()));
}

TEST (MenuIconCache, MissingIconIsReportedOnceThroughTheLogSink)
{
    selkor::LookAndFeel_V4 lookAndFeel;
    juce::StringArray heard;
    // Only the addresses matter. The two are separate objects, so their addresses differ even
    // though both hold 0.
    const int owner = 0, stranger = 0;

    // Reported before any sink exists: kept for the sink.
    EXPECT_EQ (lookAndFeel.menuIcon (999, palette::red, false), nullptr);
    EXPECT_EQ (lookAndFeel.menuIcon (999, palette::blue, true), nullptr);
    EXPECT_EQ (lookAndFeel.menuIcon (998, palette::red, false), nullptr);

    // Setting the sink passes on what was kept at once. Three requests were made for two ids, so
    // two lines arrive; the text does not name the id, which is why they read the same.
    lookAndFeel.setLogSink (&owner, [&heard] (const juce::String& line) { heard.add (line); });
    EXPECT_EQ (heard, juce::StringArray ({ "menu icon '?': BinaryData:: not found, re-save Selkor.jucer in Projucer",
                                           "menu icon '?': BinaryData:: not found, re-save Selkor.jucer in Projucer" }));

    // Once per id, whatever the colour; a new id goes straight to the sink.
    EXPECT_EQ (lookAndFeel.menuIcon (999, palette::white, false), nullptr);
    EXPECT_EQ (heard.size(), 2);
    // The return value is not needed here; the request is made for the line it logs, which brings
    // the count to 3.
    lookAndFeel.menuIcon (997, palette::red, false);
    EXPECT_EQ (heard.size(), 3);

    // Only the owner clears its sink.
    lookAndFeel.clearLogSink (&stranger);
    // Clearing with another address changed nothing, so this new id still reaches the sink as the
    // fourth line.
    lookAndFeel.menuIcon (996, palette::red, false);
    EXPECT_EQ (heard.size(), 4);

    lookAndFeel.clearLogSink (&owner);
    // With the sink gone the line for this id is kept, not lost, and the old list stays at 4.
    lookAndFeel.menuIcon (995, palette::red, false);
    EXPECT_EQ (heard.size(), 4);

    juce::StringArray later;
    lookAndFeel.setLogSink (&owner, [&later] (const juce::String& line) { later.add (line); });
    // The new sink gets only the line for 995. The four already delivered are not repeated.
    EXPECT_EQ (later.size(), 1);
}
