/*
 * Drives the page LED strip through setPages, simulated mouse input and a fake clock, then checks
 * its state, geometry, colours and callbacks. Most tests put the strip in a small host component
 * that gives it its full bounds, paints the background and counts layouts. Colours are checked
 * twice where it matters: as the value the strip reports, and as a pixel sampled from a rendered
 * snapshot. Flash tests first move the clock to a multiple of 400 ms, then call setPages after
 * each advance before reading the result. The strip is declared before its host in each test, so
 * it outlives the reference the host holds.
 */
#include "Gui/Steps/PageLeds.h"

#include "Support/FakeClock.h"
#include "Support/GuiSnapshot.h"
#include "Support/MouseInput.h"
#include "Support/RepaintRequests.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::pixelAt;

    const juce::Colour shown (Gui::PageLeds::shownColour);
    const juce::Colour playing (Gui::PageLeds::playingColour);
    const juce::Colour pastEnd (Gui::PageLeds::pastEndColour);
    // An unlit page's LED has the shown colour at 45% of its brightness. It is built from shown,
    // so it has to stay below it: constants in one file are initialised in order of declaration.
    const juce::Colour dimmed = shown.withBrightness (shown.getBrightness() * 0.45f);

    /** The lane panel's dark strip behind the LEDs; counts its layouts. */
    struct LedHost : juce::Component
    {
        explicit LedHost (Gui::PageLeds& ledsToHold, int width = 120, int height = 30) : leds (ledsToHold)
        {
            addAndMakeVisible (leds);
            setSize (width, height);
            // setSize has already called resized once, so the count is reset to cover only the
            // layouts a test causes.
            layouts = 0;
        }

        ~LedHost() override { removeChildComponent (&leds); }

        void resized() override
        {
            ++layouts;
            leds.setBounds (getLocalBounds());
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff101010)); }

        Gui::PageLeds& leds;
        int layouts = 0;
    };

    /** A point of the LED's body that no highlight covers: its plain colour. */
    juce::Colour bodyColour (const juce::Image& image, const Gui::PageLeds& leds, int index)
    {
        // Samples 75% across and 35% down the LED, truncated to whole pixels: a 10 px box at x =
        // 20, y = 10 is read at (27, 13).
        const auto box = leds.ledBounds (index);
        return pixelAt (image, (int) (box.getX() + 0.75f * box.getWidth()), (int) (box.getY() + 0.35f * box.getHeight()));
    }

    bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
    {
        // Compares channel by channel, so rendering may shift each one by up to the tolerance.
        // Alpha is ignored.
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    juce::Image snapshotCase (LedHost& host, const juce::String& caseName)
    {
        selkor::test::saveSnapshot (host, caseName);
        return selkor::test::snapshotOf (host);
    }

    /** Moves the held clock to the start of a lit flash period (a multiple of 400 ms). */
    void alignFlash (selkor::test::FakeClock& clock)
    {
        // At a remainder of 150 this advances 250 ms. The outer % 400 turns a full 400 into 0 when
        // the clock is already aligned.
        clock.advance ((400 - (std::int64_t) (clock.millisecondCounter() % 400)) % 400);
    }
}

TEST (PageLeds, SetPagesClampsAndCountsLeds)
{
    struct Case
    {
        const char* name;
        int pages, shownPage, playingPage, least;
        int expectedPages, expectedLeds, expectedShown, expectedPlaying;
    };

    // Pages are raised to at least 1, and the shown page is clamped to the last one: 5 of 3 pages
    // gives 2. A playing page past the end also becomes the last, but any negative one becomes -1.
    // The LED count is the larger of pages and least, capped at 8, so with 12 pages the shown page
    // 11 is kept although it has no LED.
    const Case cases[] = {
        { "no_pages_room_for_eight", 0, 0, -1, 8, 1, 8, 0, -1 },
        { "shown_past_the_end", 3, 5, -4, 1, 3, 3, 2, -1 },
        { "playing_past_the_end", 3, 1, 9, 1, 3, 3, 1, 2 },
        { "five_pages", 5, 0, -1, 1, 5, 5, 0, -1 },
        { "more_pages_than_leds", 12, 11, 3, 2, 12, 8, 11, 3 },
        { "room_to_grow", 2, 1, -1, 4, 2, 4, 1, -1 },
    };

    selkor::test::FakeClock clock;
    // The playing LED has its playing colour only in the lit half of the flash, so the expected
    // colours below depend on this.
    alignFlash (clock);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Gui::PageLeds leds;
        LedHost host (leds, 120, 60);
        leds.setPages (c.pages, c.shownPage, c.playingPage, c.least);

        EXPECT_EQ (leds.getPageCount(), c.expectedPages);
        EXPECT_EQ (leds.getLedCount(), c.expectedLeds);
        EXPECT_EQ (leds.getShownPage(), c.expectedShown);
        EXPECT_EQ (leds.getPlayingPage(), c.expectedPlaying);

        const auto image = snapshotCase (host, c.name);

        for (int i = 0; i < leds.getLedCount(); ++i)
        {
            SCOPED_TRACE (i);
            // The order matters: past the end comes first, then playing, then shown. With 3 pages,
            // page 1 shown and page 2 playing, the LEDs are dimmed, shown and playing.
            const auto expected = i >= c.expectedPages ? pastEnd
                                  : i == c.expectedPlaying ? playing
                                  : i == c.expectedShown ? shown
                                                         : dimmed;
            EXPECT_EQ (leds.ledColour (i), expected);
            EXPECT_TRUE (near (bodyColour (image, leds, i), expected)) << bodyColour (image, leds, i).toDisplayString (true);
        }
    }
}

TEST (PageLeds, FiveLedsTakeTwoRowsAndLayTheParentOutAgain)
{
    Gui::PageLeds leds;
    LedHost host (leds, 120, 60);

    leds.setPages (4, 0, -1, 1);
    EXPECT_EQ (leds.rowCount(), 1);
    // Read after the first setPages, so that only the step from one row to two is measured.
    const auto layoutsBefore = host.layouts;

    leds.setPages (5, 0, -1, 1);
    EXPECT_EQ (leds.columnCount(), 4);
    EXPECT_EQ (leds.rowCount(), 2);
    EXPECT_EQ (host.layouts, layoutsBefore + 1);

    // Four on the first row, the fifth under the first.
    for (int i = 1; i < 4; ++i)
        EXPECT_FLOAT_EQ (leds.ledBounds (i).getY(), leds.ledBounds (0).getY());

    EXPECT_FLOAT_EQ (leds.ledBounds (4).getX(), leds.ledBounds (0).getX());
    EXPECT_GT (leds.ledBounds (4).getY(), leds.ledBounds (0).getBottom());

    // Another shown page keeps the rows: no new layout.
    leds.setPages (5, 3, -1, 1);
    EXPECT_EQ (host.layouts, layoutsBefore + 1);

    snapshotCase (host, "five_leds");
}

TEST (PageLeds, ThePlayingLedFlashesOnTheInjectedClock)
{
    selkor::test::FakeClock clock;
    alignFlash (clock);

    Gui::PageLeds leds;
    LedHost host (leds, 120, 30);

    struct Moment { int atMs; bool lit; };
    auto elapsed = 0;

    // The moments sit on both sides of each edge: lit from 0 to 199 ms, dark from 200 to 399, lit
    // again at 400.
    for (auto moment : { Moment { 0, true }, Moment { 199, true }, Moment { 200, false }, Moment { 399, false }, Moment { 400, true } })
    {
        SCOPED_TRACE (moment.atMs);
        // advance takes a step, not an absolute time, so the steps are 0, 199, 1, 199 and 1 ms.
        clock.advance (moment.atMs - elapsed);
        elapsed = moment.atMs;

        leds.setPages (4, 0, 2, 1);
        EXPECT_EQ (leds.isFlashLit(), moment.lit);
        EXPECT_EQ (leds.ledColour (2), moment.lit ? playing : dimmed);

        // The shown page that also plays alternates between the playing and the shown colour.
        leds.setPages (4, 2, 2, 1);
        EXPECT_EQ (leds.ledColour (2), moment.lit ? playing : shown);
        snapshotCase (host, "shown_and_playing_at_" + juce::String (moment.atMs) + "ms");

        // Nothing playing: nothing flashes.
        leds.setPages (4, 2, -1, 1);
        // Holds in the lit half too: without a playing page the flash state is false whatever the
        // clock says.
        EXPECT_FALSE (leds.isFlashLit());
        EXPECT_EQ (leds.ledColour (2), shown);
    }
}

TEST (PageLeds, UnchangedPagesDoNotRepaint)
{
    selkor::test::FakeClock clock;
    alignFlash (clock);

    Gui::PageLeds leds;
    leds.setSize (120, 30);
    // Attached after setSize, so the resize is not among the requests counted.
    selkor::test::RepaintRequests repaints (leds);

    leds.setPages (4, 1, 2, 1);
    EXPECT_EQ (repaints.take(), 1);

    leds.setPages (4, 1, 2, 1);
    // At 150 ms the flash is still in its lit half, so neither the repeated call nor the passed
    // time changes the look.
    clock.advance (150);
    leds.setPages (4, 1, 2, 1);
    EXPECT_EQ (repaints.take(), 0);

    // The flash turning dark is a change.
    clock.advance (100);
    // Now 150 + 100 = 250 ms have passed, so the same arguments give a dark LED and exactly one
    // request.
    leds.setPages (4, 1, 2, 1);
    EXPECT_EQ (repaints.take(), 1);
}

TEST (PageLeds, DiameterFollowsWidthAndRowHeight)
{
    struct Case { int width, height, leds; float diameter; };

    // Either dimension can be the limit: at height 30, narrowing from 200 to 40 takes the diameter
    // from 14 to 5, and at width 200, lowering the height from 30 to 12 does the same. Five LEDs
    // need two rows, so a height of 40 leaves 20 per row and gives 13.
    for (auto c : { Case { 40, 30, 4, 5.0f }, Case { 200, 30, 4, 14.0f }, Case { 200, 12, 4, 5.0f },
                    Case { 16, 30, 4, 3.0f }, Case { 200, 40, 5, 13.0f }, Case { 80, 40, 8, 10.0f } })
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        Gui::PageLeds leds;
        leds.setSize (c.width, c.height);
        leds.setPages (c.leds, 0, -1, 1);
        EXPECT_FLOAT_EQ (leds.ledBounds (0).getWidth(), c.diameter);
        EXPECT_FLOAT_EQ (leds.ledBounds (0).getHeight(), c.diameter);

        // The row is centred: as much room left of the first LED as right of the last in the row.
        const auto lastInRow = leds.columnCount() - 1;
        EXPECT_NEAR (leds.ledBounds (0).getX(), (float) c.width - leds.ledBounds (lastInRow).getRight(), 0.001f);
    }
}

TEST (PageLeds, PressesTurnEndAndOpenTheMenu)
{
    Gui::PageLeds leds;
    LedHost host (leds, 120, 30);
    leds.setPages (0, 0, -1, 8);   // one page, seven LEDs of room

    std::vector<int> pagePresses, shiftPresses, contextPresses;
    leds.onPagePress = [&] (int i) { pagePresses.push_back (i); };
    leds.onShiftPress = [&] (int i) { shiftPresses.push_back (i); };
    leds.onContextPress = [&] (int i) { contextPresses.push_back (i); };

    const auto first = leds.ledBounds (0);
    const auto y = first.getCentreY();

    // The hit area reaches 6 px left of the LED.
    selkor::test::mouse::click (leds, { std::floor (first.getX()) - 5.0f, y });
    // One pixel beyond the hit area, so this click adds nothing and the list still holds the
    // single 0.
    selkor::test::mouse::click (leds, { std::floor (first.getX()) - 7.0f, y });
    EXPECT_EQ (pagePresses, std::vector<int> ({ 0 }));

    // A dark LED past the last page is no page to turn to, but the phrase may end there.
    const auto dark = leds.ledBounds (3).getCentre();
    selkor::test::mouse::click (leds, dark);
    EXPECT_EQ (pagePresses, std::vector<int> ({ 0 }));

    const juce::ModifierKeys shiftLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    selkor::test::mouse::click (leds, dark, shiftLeft);
    // A shift press beside the LEDs reports nothing, so only the 3 is recorded.
    selkor::test::mouse::click (leds, { 1.0f, 1.0f }, shiftLeft);
    EXPECT_EQ (shiftPresses, std::vector<int> ({ 3 }));

    selkor::test::mouse::rightClick (leds, leds.ledBounds (5).getCentre());
    // Unlike the other two callbacks, the context press also fires off the LEDs, with -1 as its
    // index.
    selkor::test::mouse::rightClick (leds, { 1.0f, 1.0f });
    EXPECT_EQ (contextPresses, std::vector<int> ({ 5, -1 }));

    // ledAt finds any LED under the point, while pageAt answers only where a page exists: LED 3 is
    // there, but the sole page is 0.
    EXPECT_EQ (leds.ledAt (dark.toInt()), 3);
    EXPECT_EQ (leds.pageAt (dark.toInt()), -1);
}

TEST (PageLeds, HoverTintsAnotherPageWithTheShownColour)
{
    Gui::PageLeds leds;
    LedHost host (leds, 120, 30);
    leds.setPages (3, 0, -1, 4);

    selkor::test::mouse::move (leds, leds.ledBounds (1).getCentre());
    EXPECT_EQ (leds.getHoveredLed(), 1);
    auto image = snapshotCase (host, "hover_other_page");
    // The tint lays the shown colour over the dimmed one at 35%: a channel of 200 dims to 90, then
    // rises to about 128.
    EXPECT_TRUE (near (bodyColour (image, leds, 1), dimmed.overlaidWith (shown.withAlpha (0.35f)), 8));

    // The shown page gets no tint.
    selkor::test::mouse::move (leds, leds.ledBounds (0).getCentre());
    EXPECT_EQ (leds.getHoveredLed(), 0);
    image = snapshotCase (host, "hover_shown_page");
    EXPECT_TRUE (near (bodyColour (image, leds, 0), shown));

    // A dark LED is no page to hover.
    selkor::test::mouse::move (leds, leds.ledBounds (3).getCentre());
    EXPECT_EQ (leds.getHoveredLed(), -1);

    // The dark LED left the hover at -1, so a real page is hovered first to give mouseExit
    // something to clear.
    selkor::test::mouse::move (leds, leds.ledBounds (2).getCentre());
    leds.mouseExit (selkor::test::mouse::eventAt (leds, { 0.0f, 0.0f }));
    EXPECT_EQ (leds.getHoveredLed(), -1);
}

TEST (PageLeds, TellsAccessibilityWhatItIs)
{
    Gui::PageLeds leds;
    // Read without any setPages call, so these texts and the cursor are in place from
    // construction. The description is compared word for word.
    EXPECT_EQ (leds.getTitle(), "Pages");
    EXPECT_EQ (leds.getDescription(),
               "Note-grid pages: the lit LED is the shown page, the flashing one is playing; a press turns to that page");
    EXPECT_EQ (leds.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}
