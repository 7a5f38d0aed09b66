/*
 * Drives a toast layer with a fake clock and hand-fired timer callbacks, so that lifetimes, fades
 * and slides can be checked to the millisecond or the tick without waiting. A toast given to
 * show() becomes a banner while there is room and waits in the pending list otherwise; the timer
 * callbacks then move, expire and remove banners and bring waiting ones in. The fixture holds one
 * clock, editor and layer per test, while cases that need a fresh start make their own layer or a
 * lone banner. Looks are checked by counting pixels in snapshots.
 */
#include "Gui/Overlays/ToastLayer.h"
#include "Support/FakeClock.h"
#include "Support/GuiSnapshot.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

#include <functional>

using Gui::ToastLayer;
using Banner = Gui::ToastLayer::Banner;

namespace
{
    // The kind is a plain int, so tests can also pass numbers outside the four named kinds, such
    // as 5, 7 or 9. The defaults leave the message and label empty and the action an empty
    // function.
    Toast makeLayerToast (int kind, const juce::String& title, const juce::String& message = {},
                     const juce::String& actionLabel = {}, std::function<void()> action = {})
    {
        Toast toast;
        toast.kind = kind;
        toast.title = title;
        toast.message = message;
        toast.actionLabel = actionLabel;
        toast.action = std::move (action);
        return toast;
    }

    // Tests join two copies of this text to get a message far longer than a banner has room for;
    // the expected heights then give the message 80 px.
    const juce::String toastLongMessage = "The MIDI output went away while the pattern was playing, so the notes of "
                                          "the melodic part, the rhythm part and the chord part now go nowhere. Pick "
                                          "another output in the settings, or plug the device in again and wait for "
                                          "it to appear in the list of ports, then press play once more to hear it.";

    /** The middle row of the pixels in the colour left of the title (the LED's body); -1 for none. */
    int toastDotRow (const juce::Image& picture, juce::Colour colour)
    {
        // The row is the mean of the matching pixels' rows: hits in rows 18, 19, 19 and 20 add up
        // to 76, and 76 / 4 gives 19.
        int rows = 0, count = 0;

        // Columns 4 to 21 end just before the text column at x = 23, so a message in the same grey
        // as the LED is not counted.
        for (int y = 2; y < 36; ++y)
            for (int x = 4; x < 22; ++x)
                if (selkor::test::countPixelsNear (picture, { x, y, 1, 1 }, colour, 10) == 1)
                {
                    rows += y;
                    ++count;
                }

        // Three or fewer hits count as stray pixels and give -1. The same test keeps the division
        // away from a count of zero.
        return count > 3 ? juce::roundToInt ((float) rows / (float) count) : -1;
    }

    /** The editor under the layer: dark, with a few lines of text, as the banners are seen. */
    struct ToastTestEditor : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xFF101010));
            g.setColour (juce::Colour (0xFF3A3A3A));
            // The strip ends at y = 54, 8 px above the 62 where the tests expect the first banner
            // to come to rest.
            g.fillRect (0, 0, getWidth(), 54);
            g.setColour (juce::Colours::white.withAlpha (0.6f));
            g.setFont (15.0f);
            g.drawText ("Toolbar", 12, 0, 200, 54, juce::Justification::centredLeft);
        }
    };

    // Shared setup: a 1000 x 600 editor fully covered by the layer. The expected positions in the
    // tests are worked out from this size, so changing it changes them too, for instance the usual
    // banner column at 1000 - 12 - 320 = 668.
    class ToastLayerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            editor.setSize (1000, 600);
            editor.addAndMakeVisible (layer);
            // The editor needs its size before this line, since the layer copies the editor's
            // bounds as they are now.
            layer.setBounds (editor.getLocalBounds());
        }

        /** One timer period passes and the timer fires. */
        void tick (int count = 1)
        {
            for (int i = 0; i < count; ++i)
            {
                // The clock moves before the callback, so the callback already sees the full
                // period as elapsed.
                clock.advance (ToastLayer::tickIntervalMs);
                layer.timerCallback();
            }
        }

        /** Ticks until the condition holds; false when it did not within the ticks. */
        bool tickUntil (const std::function<bool()>& condition, int maxTicks = 2000)
        {
            for (int i = 0; i < maxTicks; ++i)
            {
                // Checked before ticking, so a condition that already holds costs no tick and
                // leaves the clock alone. The check after the loop covers the effect of the last
                // tick.
                if (condition())
                    return true;

                tick();
            }

            return condition();
        }

        /** The clock moves on by the milliseconds, the timer fires once; whether the banner is
            then dismissed. */
        bool dismissedAfter (ToastLayer& onLayer, const Banner& banner, std::int64_t milliseconds)
        {
            // One jump and one callback, however long the time, so expiry has to be judged by the
            // clock and not by counting callbacks. The banner may be read afterwards because a
            // dismissed one stays in the layer while it fades out.
            clock.advance (milliseconds);
            onLayer.timerCallback();
            return banner.isDismissed();
        }

        // Titles from top to bottom: index 0 is the topmost and newest banner.
        juce::StringArray bannerTitles() const
        {
            juce::StringArray titles;

            for (int i = 0; i < layer.getNumBanners(); ++i)
                titles.add (layer.getBanner (i)->getToast().title);

            return titles;
        }

        // Titles of the waiting toasts, the one that has waited longest first.
        juce::StringArray pendingTitles() const
        {
            juce::StringArray titles;

            for (const auto& toast : layer.getPending())
                titles.add (toast.title);

            return titles;
        }

        // Order matters: members are destroyed in reverse, so the layer goes first and leaves its
        // parent while the editor still exists, and the clock outlives both. The layer is not
        // handed the clock; advancing it also reaches layers that tests create themselves.
        selkor::test::FakeClock clock;
        ToastTestEditor editor;
        ToastLayer layer;
    };
}

TEST_F (ToastLayerTest, TheLayerStaysOutOfTheWayAndItsBannersShowAPointingHand)
{
    // Both flags start at the opposite of the expected value, so a call that left them untouched
    // would fail the test.
    bool clicksOnLayer = true, clicksOnChildren = false;
    layer.getInterceptsMouseClicks (clicksOnLayer, clicksOnChildren);
    EXPECT_FALSE (clicksOnLayer);
    EXPECT_TRUE (clicksOnChildren);
    EXPECT_TRUE (layer.isAlwaysOnTop());
    EXPECT_FALSE (layer.getWantsKeyboardFocus());
    EXPECT_FALSE (layer.isAccessible());
    // An idle layer has no timer running; showing the first toast starts it, as checked below.
    EXPECT_FALSE (layer.isTimerRunning());

    layer.show (makeLayerToast (Toast::information, "Saved"));
    auto* banner = layer.getBanner (0);
    ASSERT_NE (banner, nullptr);
    EXPECT_TRUE (layer.isTimerRunning());
    EXPECT_EQ (banner->getWidth(), Banner::width);
    EXPECT_EQ (banner->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_FALSE (banner->isAccessible());
    EXPECT_FALSE (banner->getMouseClickGrabsKeyboardFocus());
    EXPECT_TRUE (banner->isVisible());
    // Ten ticks let the banner fade in and slide down, as a new one starts invisible and the
    // picture would be empty.
    tick (10);
    selkor::test::saveSnapshot (editor);
}

TEST_F (ToastLayerTest, AnnouncesTheTitleAndMessageWithHighPriorityForWarningsAndErrors)
{
    using Priority = juce::AccessibilityHandler::AnnouncementPriority;
    // The text is the title alone when the message is empty, otherwise both joined by a full stop
    // and a space. Kind 7 is none of the named kinds and is expected to get the medium priority of
    // plain information.
    struct Case { int kind; const char* message; const char* text; Priority priority; };

    for (auto c : { Case { Toast::information, "", "Saved", Priority::medium },
                    Case { Toast::success, "All 16 slots written", "Saved. All 16 slots written", Priority::medium },
                    Case { Toast::warning, "", "Saved", Priority::high },
                    Case { Toast::error, "Disk full", "Saved. Disk full", Priority::high },
                    Case { 7, "", "Saved", Priority::medium } })
    {
        SCOPED_TRACE (c.kind);
        const auto toast = makeLayerToast (c.kind, "Saved", c.message);
        EXPECT_EQ (ToastLayer::announcementFor (toast), juce::String (c.text));
        EXPECT_EQ (ToastLayer::announcementPriorityFor (toast), c.priority);
    }
}

TEST_F (ToastLayerTest, SixToastsShowFourNewestOnTopAndTheOthersFollowInArrivalOrder)
{
    // The first one leaves early, the next three late, so the two waiting ones get their
    // places one at a time.
    layer.show (makeLayerToast (Toast::information, "Toast 1", "Leaves first"));

    // Errors live 8000 ms against 4000 ms for the information toast before them, which is what
    // makes Toast 1 leave first.
    for (int i = 2; i <= 6; ++i)
        layer.show (makeLayerToast (Toast::error, "Toast " + juce::String (i), "Stays longer"));

    // Newer toasts do not push out shown ones: 1 to 4 took the four places, so 5 and 6 have to
    // wait although they are newer.
    EXPECT_EQ (bannerTitles(), juce::StringArray ({ "Toast 4", "Toast 3", "Toast 2", "Toast 1" }));
    EXPECT_EQ (pendingTitles(), juce::StringArray ({ "Toast 5", "Toast 6" }));

    // Thirty ticks are about a second: enough for the slides to end, so that the positions below
    // are final, and far short of the first expiry at four seconds.
    tick (30);
    selkor::test::saveSnapshot (editor, "four banners shown");

    // Stacked downwards from the top inset, 8 px apart.
    auto expectedY = layer.getTopInset();

    // Heights are read from the banners instead of being written down, because a banner with a
    // message depends on the font's line height. The right edge stays 12 px inside the layer, at
    // 988.
    for (int i = 0; i < layer.getNumBanners(); ++i)
    {
        auto* banner = layer.getBanner (i);
        EXPECT_EQ (banner->getY(), expectedY) << i;
        EXPECT_EQ (banner->getRight(), layer.getWidth() - 12) << i;
        expectedY += banner->getHeight() + 8;
    }

    // One freed place lets in one waiting toast. Toast 5 enters at the top, above older banners
    // that have been showing for longer.
    ASSERT_TRUE (tickUntil ([this] { return ! bannerTitles().contains ("Toast 1"); }));
    EXPECT_EQ (bannerTitles(), juce::StringArray ({ "Toast 5", "Toast 4", "Toast 3", "Toast 2" }));
    EXPECT_EQ (pendingTitles(), juce::StringArray ({ "Toast 6" }));

    // Toasts 2 to 4 arrived together and run out together at about eight seconds, which lets Toast
    // 6 in. Toast 5 got its place at about four seconds and must still be there; it would have
    // gone with them if its life had counted from its arrival.
    ASSERT_TRUE (tickUntil ([this] { return layer.getPending().empty(); }));
    EXPECT_EQ (bannerTitles()[0], "Toast 6");
    EXPECT_TRUE (bannerTitles().contains ("Toast 5"));

    // With no banner left and none waiting, the layer has to stop its timer by itself.
    ASSERT_TRUE (tickUntil ([this] { return layer.getNumBanners() == 0; }));
    EXPECT_FALSE (layer.isTimerRunning());
}

TEST_F (ToastLayerTest, TwentyToastsWhileFourShowLeaveTheSixteenNewestWaiting)
{
    // Toasts 1 to 4 take the places and 5 to 24 would wait, which is 20 for a queue of 16. The
    // oldest four waiting, 5 to 8, are dropped, so the queue runs from 9 to 24.
    for (int i = 1; i <= 24; ++i)
        layer.show (makeLayerToast (Toast::information, "Toast " + juce::String (i)));

    EXPECT_EQ (layer.getNumBanners(), ToastLayer::maxBanners);
    // Stops the test on a wrong size, since the next lines read the first and the sixteenth entry.
    ASSERT_EQ ((int) layer.getPending().size(), ToastLayer::maxPending);
    EXPECT_EQ (pendingTitles()[0], "Toast 9");
    EXPECT_EQ (pendingTitles()[15], "Toast 24");
    tick (30);
    selkor::test::saveSnapshot (editor);
}

TEST_F (ToastLayerTest, LifeTimesFollowTheKindAndAnActionKeepsABannerLonger)
{
    // Kind 9 lives as long as information. An action label lifts the life to 8000 ms whatever the
    // shorter life of the kind: information goes from 4000 and a warning from 6000. The label
    // alone is enough, as no action function is passed here.
    struct Case { int kind; const char* actionLabel; int lifeMs; };

    for (auto c : { Case { Toast::information, "", 4000 },
                    Case { Toast::success, "", 4000 },
                    Case { Toast::warning, "", 6000 },
                    Case { Toast::error, "", 8000 },
                    Case { 9, "", 4000 },
                    Case { Toast::information, "Undo", 8000 },
                    Case { Toast::warning, "Open", 8000 } })
    {
        SCOPED_TRACE (juce::String (c.kind) + " " + c.actionLabel);
        // A new layer for each case keeps its banner at index 0 and free of leftovers from the
        // case before. It has no parent, so it is given a size of its own.
        ToastLayer ownLayer;
        ownLayer.setSize (1000, 600);
        ownLayer.show (makeLayerToast (c.kind, "Life", {}, c.actionLabel));
        auto* banner = ownLayer.getBanner (0);
        ASSERT_NE (banner, nullptr);

        // The two calls add up to the exact life. For 4000 ms the banner must still live at 3999
        // and be dismissed at 4000, so the limit itself counts as expired.
        EXPECT_FALSE (dismissedAfter (ownLayer, *banner, c.lifeMs - 1));
        EXPECT_TRUE (dismissedAfter (ownLayer, *banner, 1));
    }
}

TEST_F (ToastLayerTest, ExpiryHoldsAcrossTheWrapOfTheMillisecondCounter)
{
    // Move the counter to 1 s before it wraps; the banner's expiry then lies after the wrap.
    clock.advance ((std::int64_t) (0xFFFFFFFFu - clock.millisecondCounter()) - 1000);
    // The 32-bit counter now stands at 4294966295. Adding a life of 4000 passes 4294967296 and
    // leaves an expiry of 2999, a smaller number than the present time.
    layer.show (makeLayerToast (Toast::information, "Around the wrap"));
    auto* banner = layer.getBanner (0);
    ASSERT_NE (banner, nullptr);
    // Proves that the expiry really wrapped; without that the checks below would pass without
    // testing anything special.
    ASSERT_LT (banner->getExpiryMs(), 4000u);

    // After 2000 ms the counter has wrapped to 999, still before 2999; another 2000 ms bring it to
    // exactly 2999. A plain comparison of the two numbers would have dismissed the banner at once.
    EXPECT_FALSE (dismissedAfter (layer, *banner, 2000));
    EXPECT_TRUE (dismissedAfter (layer, *banner, 2000));
}

TEST_F (ToastLayerTest, AHoveredBannerLivesUntil1500MsAfterTheMouseLeft)
{
    layer.show (makeLayerToast (Toast::information, "Hover me", "Four seconds unless hovered"));
    auto* banner = layer.getBanner (0);
    ASSERT_NE (banner, nullptr);

    // The handlers are called directly, so no real mouse pointer has to be over the banner.
    banner->mouseEnter (selkor::test::mouse::eventAt (*banner, { 40.0f, 20.0f }));
    tick (300);   // about ten seconds
    EXPECT_FALSE (banner->isDismissed());
    // Full opacity shows that the banner has not begun to fade, not merely that it is still in the
    // layer.
    EXPECT_FLOAT_EQ (banner->getFadeAlpha(), 1.0f);
    selkor::test::saveSnapshot (editor, "hovered after ten seconds");

    // The point at x = 400 lies outside the 320 px wide banner. Leaving sets a new limit of 1500
    // ms from now; the original four seconds are long over and would otherwise end the banner in
    // the next callback.
    banner->mouseExit (selkor::test::mouse::eventAt (*banner, { 400.0f, 20.0f }));
    EXPECT_FALSE (dismissedAfter (layer, *banner, 1499));
    EXPECT_TRUE (dismissedAfter (layer, *banner, 1));
}

TEST_F (ToastLayerTest, ABodyClickDismissesAndAClickOnTheActionRunsItOnce)
{
    // Left and middle clicks count, right clicks are ignored both on the action and on the body. A
    // click on the action also dismisses the banner.
    struct Case
    {
        const char* name;
        bool onAction;
        juce::ModifierKeys button;
        int expectedRuns;
        bool expectedDismissed;
    };

    const Case cases[] = {
        { "left click on the body", false, juce::ModifierKeys::leftButtonModifier, 0, true },
        { "left click on the action", true, juce::ModifierKeys::leftButtonModifier, 1, true },
        { "middle click on the action", true, juce::ModifierKeys::middleButtonModifier, 1, true },
        { "right click on the action", true, juce::ModifierKeys::rightButtonModifier, 0, false },
        { "right click on the body", false, juce::ModifierKeys::rightButtonModifier, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ToastLayer ownLayer;
        ownLayer.setSize (1000, 600);
        int runs = 0;
        ownLayer.show (makeLayerToast (Toast::warning, "Pattern replaced", "The slot held another pattern.",
                                  "Undo", [&runs] { ++runs; }));
        auto* banner = ownLayer.getBanner (0);
        ASSERT_NE (banner, nullptr);

        // The action area is known once the banner has painted.
        EXPECT_TRUE (banner->getActionArea().isEmpty());
        // Taking the snapshot makes the banner paint, and that fills in the action area needed to
        // aim the click.
        selkor::test::snapshotOf (*banner);
        const auto action = banner->getActionArea();
        ASSERT_FALSE (action.isEmpty());

        const auto point = c.onAction ? action.getCentre().toFloat() : juce::Point<float> (40.0f, 20.0f);
        // Two values that must differ, so it requires that the point is in the action area exactly
        // when the case says so. It guards against a layout change that moves the action under the
        // body point.
        ASSERT_NE (action.contains (point.toInt()), ! c.onAction);
        selkor::test::mouse::click (*banner, point, c.button);

        EXPECT_EQ (runs, c.expectedRuns);
        EXPECT_EQ (banner->isDismissed(), c.expectedDismissed);
        selkor::test::saveSnapshot (*banner, c.name);

        // A second click on a fading banner runs nothing again.
        selkor::test::mouse::click (*banner, action.getCentre().toFloat());
        // After a right click the banner is still live, so this second click on the action is the
        // first that counts and gives one run. In the other cases the banner is already dismissed
        // and the count stays as it was.
        EXPECT_EQ (runs, c.expectedDismissed ? c.expectedRuns : 1);
        EXPECT_TRUE (banner->isDismissed());
    }
}

TEST_F (ToastLayerTest, AnActionLabelWithoutAnActionOnlyDismisses)
{
    // The label is shown although the action is an empty std::function. Calling an empty one
    // throws, so the banner has to test it before running it.
    layer.show (makeLayerToast (Toast::information, "Nothing behind the link", {}, "Details"));
    auto* banner = layer.getBanner (0);
    ASSERT_NE (banner, nullptr);
    // Painted for its effect on the action area; the picture itself is not used.
    selkor::test::snapshotOf (*banner);

    selkor::test::mouse::click (*banner, banner->getActionArea().getCentre().toFloat());
    EXPECT_TRUE (banner->isDismissed());
}

TEST_F (ToastLayerTest, BannersKeepToTheLeftOfTheAvoidAreaButNotPastTheLeftMargin)
{
    struct Case { const char* name; juce::Rectangle<int> avoid; int x; };

    // The usual column is x = 668 to 988. An area starting at 600 gives 600 - 12 - 320 = 268. One
    // starting at 200 would give -132, so the left margin of 12 wins. Areas that end before 668,
    // start after 988 or have no width or height leave the column where it is.
    const Case cases[] = {
        { "at the right edge", { 600, 0, 400, 500 }, 268 },
        { "left of the column", { 100, 0, 200, 300 }, 668 },
        { "too wide to pass", { 200, 0, 800, 600 }, 12 },
        { "inside the right margin", { 990, 0, 10, 600 }, 668 },
        { "no width", { 700, 0, 0, 600 }, 668 },
        { "no height", { 700, 0, 300, 0 }, 668 },
        { "none", {}, 668 },
    };

    layer.show (makeLayerToast (Toast::success, "Kept clear", "of the manual"));
    layer.show (makeLayerToast (Toast::information, "Second"));
    auto* newest = layer.getBanner (0);
    auto* older = layer.getBanner (1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one layer, so each call also has to undo the previous one: after 12 for
        // the wide area the column must come back to 668.
        layer.setAvoidArea (c.avoid);

        EXPECT_EQ (layer.bannerColumnX(), c.x);
        // At once, at the target height, without a slide.
        EXPECT_EQ (newest->getPosition(), juce::Point<int> (c.x, newest->getTargetY()));
        EXPECT_EQ (older->getPosition(), juce::Point<int> (c.x, older->getTargetY()));
        // No tick has passed since show(), so the banners were still 24 px above their places. The
        // fractional position used by the slide has to be set as well as the whole-pixel one.
        EXPECT_FLOAT_EQ (older->getCurrentY(), (float) older->getTargetY());
    }

    layer.setAvoidArea ({ 600, 0, 400, 500 });
    EXPECT_EQ (newest->getRight(), 600 - 12);
    tick (6);
    selkor::test::saveSnapshot (editor, "left of the avoid area");
}

TEST_F (ToastLayerTest, HeightsFollowTheMessageAndTheActionLabel)
{
    struct Case { const char* name; juce::String message; const char* actionLabel; int height; };

    // A title alone needs 38 px, an action line adds 20 and the overlong message 80: 38 + 80 =
    // 118, and 58 + 80 = 138 with both.
    const Case cases[] = {
        { "title only", {}, "", 38 },
        { "title and action", {}, "Undo", 58 },
        { "long message", toastLongMessage + " " + toastLongMessage, "", 118 },
        { "long message and action", toastLongMessage + " " + toastLongMessage, "Open settings", 138 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The height is settled in the constructor; no layer, parent or painting is needed.
        Banner banner (makeLayerToast (Toast::information, "Title", c.message, c.actionLabel), 0);
        EXPECT_EQ (banner.getHeight(), c.height);
        selkor::test::saveSnapshot (banner, c.name);
    }

    // One line of message: the line's height plus 4, on top of the 58 of a banner with an action.
    Banner oneLine (makeLayerToast (Toast::information, "Title", "Saved.", "Undo"), 0);
    const auto a = oneLine.getMessageHeight();
    // Only a range, because the line height depends on the font: more than the 4 px of spacing, so
    // there is a line of text, and less than 40.
    EXPECT_GT (a, 4);
    EXPECT_LT (a, 40);
    EXPECT_EQ (oneLine.getHeight(), 58 + a);

    // The line break has to start a second line, though the text would easily fit on one.
    Banner twoParagraphs (makeLayerToast (Toast::information, "Title", "Saved.\nAll slots.", "Undo"), 0);
    EXPECT_GT (twoParagraphs.getMessageHeight(), a);
    EXPECT_EQ (twoParagraphs.getHeight(), 58 + twoParagraphs.getMessageHeight());
    selkor::test::saveSnapshot (twoParagraphs, "two paragraphs and action");
}

TEST_F (ToastLayerTest, NewBannersFadeInAndSlideDownIntoTheirPlaces)
{
    layer.show (makeLayerToast (Toast::information, "Sliding"));
    auto* banner = layer.getBanner (0);
    ASSERT_NE (banner, nullptr);

    // Starts 24 px above the inset, invisible.
    EXPECT_EQ (banner->getY(), 62 - 24);
    EXPECT_FLOAT_EQ (banner->getFadeAlpha(), 0.0f);
    EXPECT_EQ (banner->getTargetY(), 62);

    tick();
    // One tick adds 0.22 of opacity and covers 35 % of the 24 px: 38 + 8.4 = 46.4, which the
    // component shows as the whole pixel 46.
    EXPECT_NEAR (banner->getFadeAlpha(), 0.22f, 1.0e-5f);
    EXPECT_NEAR (banner->getCurrentY(), 38.0f + 24.0f * 0.35f, 1.0e-4f);
    EXPECT_EQ (banner->getY(), 46);
    // The tolerance is wider here because JUCE stores a component's alpha in 8 bits: 0.22 becomes
    // 56 / 255, about 0.2196.
    EXPECT_NEAR (banner->getAlpha(), 0.22f, 0.01f);

    // Five ticks in all would make 1.10, so the value has to be held at 1.
    tick (4);
    EXPECT_FLOAT_EQ (banner->getFadeAlpha(), 1.0f);

    ASSERT_TRUE (tickUntil ([banner] { return banner->getY() == 62; }, 20));
    // The component's position is rounded and can read 62 with a fraction still to go; the exact
    // value here shows that the slide has really ended.
    EXPECT_FLOAT_EQ (banner->getCurrentY(), 62.0f);
    selkor::test::saveSnapshot (editor);
}

TEST_F (ToastLayerTest, ADismissedBannerFadesOutInEightTicksAndNoLongerHoldsTheOthersDown)
{
    layer.show (makeLayerToast (Toast::information, "Older"));
    layer.show (makeLayerToast (Toast::information, "Newer"));
    // Lets both banners settle. The test needs at most 20 + 8 + 30 = 58 ticks, about two seconds,
    // so neither banner expires by itself within four.
    tick (20);
    auto* newer = layer.getBanner (0);
    auto* older = layer.getBanner (1);
    ASSERT_EQ (older->getY(), 62 + 38 + 8);

    selkor::test::mouse::click (*newer, { 40.0f, 20.0f });
    ASSERT_TRUE (newer->isDismissed());

    tick (4);
    selkor::test::saveSnapshot (editor, "half faded");
    tick (3);
    // Guards the next line: once the layer has removed the banner, the pointer to it must not be
    // used any more.
    ASSERT_EQ (layer.getNumBanners(), 2);
    EXPECT_GT (newer->getFadeAlpha(), 0.0f);

    // The eighth tick ends the fade and removes the banner. The older one moves to index 0 and
    // heads for the top place, sliding there over the following ticks.
    tick();
    ASSERT_EQ (layer.getNumBanners(), 1);
    EXPECT_EQ (layer.getBanner (0), older);
    EXPECT_EQ (older->getTargetY(), 62);
    ASSERT_TRUE (tickUntil ([older] { return older->getY() == 62; }, 30));
}

TEST_F (ToastLayerTest, TheTopInsetAndTheLayersSizeRestackTheBanners)
{
    layer.show (makeLayerToast (Toast::information, "First"));
    layer.show (makeLayerToast (Toast::information, "Second"));

    // A negative inset is taken as 0, so the first banner aims at 0 and the second at 46.
    layer.setTopInset (-5);
    EXPECT_EQ (layer.getTopInset(), 0);
    EXPECT_EQ (layer.getBanner (0)->getTargetY(), 0);
    EXPECT_EQ (layer.getBanner (1)->getTargetY(), 38 + 8);

    layer.setTopInset (132);
    EXPECT_EQ (layer.getBanner (0)->getTargetY(), 132);

    // A resize puts them at their places at once, in the new column.
    editor.setSize (800, 500);
    // The editor does not lay out its children, so the layer has to be given the new bounds here.
    // The 332 below is the banner's 320 plus the margin of 12.
    layer.setBounds (editor.getLocalBounds());
    EXPECT_EQ (layer.getBanner (0)->getPosition(), juce::Point<int> (800 - 332, 132));
    EXPECT_EQ (layer.getBanner (1)->getPosition(), juce::Point<int> (800 - 332, 132 + 38 + 8));
    tick (6);
    selkor::test::saveSnapshot (editor);
}

TEST_F (ToastLayerTest, BannersShowTheirKindsColourTitleMessageAndAction)
{
    // Kind 5 stands for unknown kinds and looks like information: grey and without a glow.
    struct Case { int kind; juce::Colour colour; bool glows; };

    for (auto c : { Case { Toast::information, juce::Colour (0xFF9A9A9A), false },
                    Case { Toast::success, juce::Colour (0xFF32CD32), true },
                    Case { Toast::warning, juce::Colour (0xFFFFB000), true },
                    Case { Toast::error, juce::Colour (0xFFFF0000), true },
                    Case { 5, juce::Colour (0xFF9A9A9A), false } })
    {
        SCOPED_TRACE (c.kind);
        EXPECT_EQ (Banner::kindColour (c.kind), c.colour);

        Banner banner (makeLayerToast (c.kind, "Kind " + juce::String (c.kind), "A message under the title."), 0);
        const auto picture = selkor::test::snapshotOf (banner);
        selkor::test::writePng (picture, selkor::test::artefactFileFor ("kind " + juce::String (c.kind)));
        // The LED's body in the kind's colour, left of the title; its middle row found from it.
        const auto dotRow = toastDotRow (picture, c.colour);
        // Also catches the -1 for a dot that was not found, before the row is used to pick pixels.
        ASSERT_GT (dotRow, 10);
        ASSERT_LT (dotRow, 28);

        // A faint glow of the colour just left of the dot for kinds 1 to 3, the body's grey otherwise.
        const auto glow = c.glows ? juce::Colour (0xFF222222).interpolatedWith (c.colour, 0.28f) : juce::Colour (0xFF222222);
        // The glow is the body's grey moved 28 % towards the kind's colour. For red, the red
        // channel goes from 34 to about 96.
        EXPECT_EQ (selkor::test::countPixelsNear (picture, { 8, dotRow, 1, 1 }, glow, 6), 1)
            << selkor::test::pixelAt (picture, 8, dotRow).toDisplayString (true);

        // Body and outline.
        EXPECT_EQ (selkor::test::pixelAt (picture, 160, banner.getHeight() - 5), juce::Colour (0xFF222222));
        EXPECT_EQ (selkor::test::pixelAt (picture, 160, 0), juce::Colour (0xFF444444));
        // White title text; grey message text below it.
        EXPECT_GT (selkor::test::countPixelsNear (picture, { 23, 10, 287, 18 }, juce::Colours::white, 30), 5);
        // For information the LED has this same grey, but the searched area starts at x = 23, to
        // the right of it. Smoothed letter edges blend with the background, so a handful of
        // matching pixels is enough.
        EXPECT_GT (selkor::test::countPixelsNear (picture, { 23, 38, 287, banner.getMessageHeight() },
                                                  juce::Colour (0xFF9A9A9A), 20), 5);
    }

    Banner withAction (makeLayerToast (Toast::warning, "Output gone", "Pick another output.", "Open settings"), 0);
    const auto picture = selkor::test::snapshotOf (withAction);
    selkor::test::writePng (picture, selkor::test::artefactFileFor ("with action"));
    // Read after the snapshot, because painting sets it.
    const auto action = withAction.getActionArea();

    // Bottom right of the text column, in amber, and inside the banner.
    EXPECT_EQ (action.getRight(), 23 + 287);
    EXPECT_EQ (action.getBottom(), withAction.getHeight());
    EXPECT_EQ (action.getHeight(), 16);
    EXPECT_GT (selkor::test::countPixelsNear (picture, action, juce::Colour (0xFFFFB000), 30), 5);
    // A warning's LED is amber too, but it lies left of x = 23, so amber found here could only
    // come from the title.
    EXPECT_EQ (selkor::test::countPixelsNear (picture, { 23, 10, 287, 28 }, juce::Colour (0xFFFFB000), 30), 0);
}

TEST_F (ToastLayerTest, LongTitlesAndLabelsEndInAnEllipsisInsideTheBanner)
{
    layer.show (makeLayerToast (Toast::error, "A title far too long to fit into the banner's one line of title text at all",
                           toastLongMessage + " " + toastLongMessage,
                           "An action label that is also much longer than the whole text column of the banner"));
    layer.show (makeLayerToast (Toast::success, "Pattern saved", "Saved as \"Night drive\" in bank A, slot 3.", "Show"));
    layer.show (makeLayerToast (Toast::warning, "Output gone"));
    tick (12);
    // Besides saving the picture this paints the banners, without which the action area read below
    // would still be empty.
    selkor::test::saveSnapshot (editor, "mixed banners");

    // It was shown first of three, so it is the lowest, at index 2.
    auto* longOne = layer.getBanner (2);
    ASSERT_NE (longOne, nullptr);
    EXPECT_EQ (longOne->getHeight(), 138);
    // A short label takes only its own width at the right; this one is cut to the full text
    // column, 23 to 310.
    EXPECT_EQ (longOne->getActionArea().getX(), 23);
    EXPECT_EQ (longOne->getActionArea().getWidth(), 287);
}
