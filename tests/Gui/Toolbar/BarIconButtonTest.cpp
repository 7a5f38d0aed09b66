/*
 * Exercises BarIconButton alone and inside a toolbar: mouse handling, size reports, icon colour
 * and placement, and the two things its painting keeps, tinted icons and a finished picture. Small
 * helpers supply buttons through factories, ask for the three toolbar sizes and paint the icon
 * into an image whose pixels can be counted. Tests that depend on clicks or neighbours go through
 * ItemToolbar; the others build a button directly. Fields such as hidden, favouriteLook and
 * iconNudge are set straight on the button, and the next layout or paint has to pick them up.
 */
#include "Gui/Toolbar/BarIconButton.h"

#include "Gui/Controls/LabelAbbreviation.h"
#include "Style/SelkorLookAndFeel.h"
#include "Support/GuiSnapshot.h"
#include "Support/ItemToolbar.h"
#include "Support/KeptPictureWindow.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::ItemToolbar;

    // Returns a factory because the item id is only known when the toolbar asks for the item. The
    // lambda captures by copy, so the strings outlive this call. A button left at shedLevel -1
    // stays in the narrow bar used below, while one at level 0 is dropped.
    ItemToolbar::Maker barButton (const juce::String& label, bool compact, const juce::String& icon,
                                  int shedLevel = -1)
    {
        return [=] (int itemId) -> juce::ToolbarItemComponent*
        {
            auto* button = new BarIconButton (itemId, label, compact, icon, {});
            button->shedLevel = shedLevel;
            return button;
        };
    }

    struct Sizes
    {
        bool reported = false;
        // Starting at -1 keeps a size that was never written apart from the real 0 a hidden button
        // reports.
        int preferred = -1, minimum = -1, maximum = -1;
    };

    Sizes sizesOf (juce::ToolbarItemComponent& item, int depth, bool vertical = false)
    {
        Sizes sizes;
        // The return value is a result in its own right: on false, juce::Toolbar leaves the item
        // out of the row and hides it.
        sizes.reported = item.getToolbarItemSizes (depth, vertical, sizes.preferred, sizes.minimum, sizes.maximum);
        return sizes;
    }

    /** The button's icon painted on black into an image of its content size. */
    juce::Image paintedIcon (BarIconButton& button, int width, int height, bool isMouseOver)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        // The opaque black ground makes each pixel depend only on the icon's colour and opacity,
        // which the test of the disabled look relies on.
        g.fillAll (juce::Colours::black);
        // Calls the content painter directly, so neither the button's background nor its kept
        // picture takes part. The last argument is JUCE's mouse-down flag, so this helper never
        // shows the pressed look.
        button.paintButtonArea (g, width, height, isMouseOver, false);
        return image;
    }

    // Allows a difference of 1 for rounding. Blended edge pixels mostly fall outside that, so the
    // count stands for the icon's solid area.
    int pixelsOfExactly (const juce::Image& image, juce::Colour colour)
    {
        return selkor::test::countPixelsNear (image, image.getBounds(), colour, 1);
    }
}

TEST (BarIconButton, ARightPressRunsTheBarActionFirstAndNeverPresses)
{
    ItemToolbar window ({ barButton ({}, true, "toolbar-play"), barButton ({}, true, "toolbar-stop"),
                          barButton ({}, true, "toolbar-record") }, 300, 40);
    ASSERT_TRUE (window.showOnDesktop());

    auto& both = window.item<BarIconButton> (0);
    auto& hideableOnly = window.item<BarIconButton> (1);
    auto& neither = window.item<BarIconButton> (2);
    int barRightClicks = 0, rightClicks = 0, clicks = 0;

    for (auto* button : { &both, &hideableOnly, &neither })
    {
        // Toggling gives a second witness: a right press that reached the normal click handling
        // would flip the state as well as raise the click count.
        button->setClickingTogglesState (true);
        button->onClick = [&clicks] { ++clicks; };
    }

    both.onBarRightClick = [&barRightClicks] { ++barRightClicks; };
    // Adds 100 rather than 1 so the total tells who ran. The expected sum of 1 can only come from
    // hideableOnly, which proves that the bar action replaces this handler instead of running
    // beside it.
    both.onRightClick = [&rightClicks] { rightClicks += 100; };
    hideableOnly.onRightClick = [&rightClicks] { ++rightClicks; };

    {
        // The pointer lives only for this block, so it is gone before the message loop runs and
        // the snapshot is taken.
        selkor::test::DesktopMouse pointer;

        // At depth 40 a button without a label is a 40 px square, so the click lands in its
        // centre.
        for (auto* button : { &both, &hideableOnly, &neither })
            ASSERT_TRUE (pointer.click (*button, { 20.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier));

        EXPECT_EQ (barRightClicks, 1);
        EXPECT_EQ (rightClicks, 1);
        EXPECT_EQ (clicks, 0);

        for (auto* button : { &both, &hideableOnly, &neither })
            EXPECT_FALSE (button->getToggleState());

        // The same spot with the left button does count, so the zero clicks above are due to the
        // right button and not to a missed target.
        ASSERT_TRUE (pointer.click (neither, { 20.0f, 20.0f }));
        EXPECT_EQ (clicks, 1) << "a left click is the framework's";
        EXPECT_TRUE (neither.getToggleState());
    }

    selkor::test::runMessageLoopUntilIdle();
    selkor::test::saveSnapshot (window);
}

// The provider overrides the stored text without erasing it, so clearing the provider brings
// "Stored" back. The counter inside the answer would expose a cached tooltip as a second "Asked
// 1".
TEST (BarIconButton, TheTooltipComesFromItsProviderWhenItHasOne)
{
    BarIconButton button (1, "Play", true, "toolbar-play", {});
    button.setTooltip ("Stored");
    EXPECT_EQ (button.getTooltip(), "Stored");

    int asked = 0;
    button.tooltipProvider = [&asked] { return "Asked " + juce::String (++asked); };
    EXPECT_EQ (button.getTooltip(), "Asked 1");
    EXPECT_EQ (button.getTooltip(), "Asked 2") << "computed each time";

    button.tooltipProvider = nullptr;
    EXPECT_EQ (button.getTooltip(), "Stored");
}

TEST (BarIconButton, HalfSizeHalvesAllThreeSizes)
{
    // Depth 1 is the edge case: 1 / 2 is 0 in integers and has to be raised to 1. Odd depths round
    // down, so 41 gives 20.
    for (const auto depth : { 1, 2, 3, 30, 41 })
    {
        SCOPED_TRACE (depth);
        BarIconButton button (1, {}, true, "toolbar-play", {});
        const auto whole = sizesOf (button, depth);
        ASSERT_TRUE (whole.reported);
        ASSERT_EQ (whole.preferred, depth) << "a square without a label";

        button.halfSize = true;
        const auto half = sizesOf (button, depth);
        ASSERT_TRUE (half.reported);
        EXPECT_EQ (half.preferred, std::max (1, depth / 2));
        // Minimum and maximum both collapse onto the halved preferred size, so the toolbar can
        // neither squeeze nor stretch the button. At depth 41 the minimum is therefore 20, not
        // half of the full-size minimum of 2 x 3 + 26 = 32.
        EXPECT_EQ (half.minimum, half.preferred);
        EXPECT_EQ (half.maximum, half.preferred);
    }
}

TEST (BarIconButton, TheMinimumIsWhatTheIconOrTheShortestLabelNeeds)
{
    // Margins: twice depth x 0.08 rounded, then 26 for the icon, 6 more for the large icon.
    struct Case { const char* name; int depth; bool compact; int expected; };

    // The cap at the preferred size comes before the floor of 1. At depth 0 the icon's 26 is
    // capped to 0 and then raised to 1, while the preferred size itself stays 0.
    for (const auto& c : { Case { "compact, depth 30: 2 x 2 + 26", 30, true, 30 },
                           Case { "compact, depth 50: 2 x 4 + 26", 50, true, 34 },
                           Case { "large, depth 50: 2 x 4 + 26 + 6", 50, false, 40 },
                           Case { "large, depth 20: the preferred 20 caps 36", 20, false, 20 },
                           Case { "no depth: 1, never 0", 0, true, 1 } })
    {
        SCOPED_TRACE (c.name);
        BarIconButton button (1, {}, c.compact, "toolbar-play", {});
        const auto sizes = sizesOf (button, c.depth);
        ASSERT_TRUE (sizes.reported);
        // The minimum is the larger of what the icon and the text need, so this precondition makes
        // sure that the icon rule is the one being measured.
        ASSERT_LT (selkor::LookAndFeel_V4::buttonWidthForText (button, {}, c.depth), 26) << "the icon must decide";
        EXPECT_EQ (sizes.minimum, c.expected);
        EXPECT_EQ (sizes.preferred, c.depth);
    }

    // A label's shortest form (the dictionary ladder's last) in a text button of the depth.
    const juce::String label ("Previous pattern variation");
    BarIconButton labelled (1, label, true, "toolbar-previous", {});
    const auto forms = selkor::abbreviationLadder (label, selkor::AbbreviationMode::dictionary);
    // The ladder runs from the full label to its shortest form, so the last entry gives the
    // narrowest text button that still shows a label.
    const auto shortestWidth = selkor::LookAndFeel_V4::buttonWidthForText (labelled, forms[forms.size() - 1], 40);
    ASSERT_GT (shortestWidth, 2 * 3 + 26) << "the label must decide";

    const auto sizes = sizesOf (labelled, 40);
    // The gap between the two sizes is the room in which the toolbar can shrink the button before
    // its label runs out of shorter forms.
    EXPECT_GT (sizes.preferred, shortestWidth);
    EXPECT_EQ (sizes.minimum, shortestWidth);

    EXPECT_EQ (sizesOf (labelled, 40, true).minimum, 40) << "a vertical bar keeps the framework's minimum";
}

TEST (BarIconButton, AHiddenButtonTakesNoSizeAndAShedOneNone)
{
    // Minimum sizes 30 + 30 + 30 at depth 30; the bar fits two.
    ItemToolbar window ({ barButton ({}, true, "toolbar-play"), barButton ({}, true, "toolbar-stop", 0),
                          barButton ({}, true, "toolbar-record") }, 70, 30);
    auto& shed = window.item<BarIconButton> (1);
    auto& last = window.item<BarIconButton> (2);
    selkor::test::saveSnapshot (window);

    // A shed button answers false, and the toolbar itself then makes it invisible. The third
    // button closes up to x = 30, directly behind the first.
    EXPECT_FALSE (sizesOf (shed, 30).reported);
    EXPECT_FALSE (shed.isVisible());
    EXPECT_EQ (last.getX(), 30);

    window.setSize (120, 30);
    // At 120 wide the three minimums of 30 fit again, and the resize alone is enough to bring the
    // shed button back.
    ASSERT_TRUE (sizesOf (shed, 30).reported);
    auto& first = window.item<BarIconButton> (0);
    // This is a plain field, so setting it lays nothing out; relayout has to follow before
    // positions are read.
    first.hidden = true;
    first.setVisible (false);
    window.relayout();

    const auto hidden = sizesOf (first, 30);
    // Unlike a shed button, a hidden one still reports true, but with three zeros: it stays in the
    // row and takes no width.
    EXPECT_TRUE (hidden.reported);
    EXPECT_EQ (hidden.preferred, 0);
    EXPECT_EQ (hidden.minimum, 0);
    EXPECT_EQ (hidden.maximum, 0);
    EXPECT_EQ (shed.getX(), 0) << "no gap where the hidden button was";
}

TEST (BarIconButton, TheIconIsDrawnInTheColourOfItsLook)
{
    BarIconButton compact (1, {}, true, "toolbar-stop", {});
    BarIconButton large (2, {}, false, "toolbar-stop", {});
    const juce::Colour light (0xffeeeeee), amber (0xffffb000), dimGrey (0xff444444), midGrey (0xff808080);

    struct Case { const char* name; BarIconButton& button; int look; bool over; juce::Colour colour; };

    // The size picks the base colour, light for compact and amber for large. Look 1 replaces it
    // with a grey that turns lighter under the mouse, and look 2 brightens it by the same 0.2 as
    // the mouse does.
    for (const auto& c : { Case { "compact", compact, 0, false, light }, Case { "large", large, 0, false, amber },
                           Case { "favourite", compact, 1, false, dimGrey },
                           Case { "favourite under the mouse", compact, 1, true, midGrey },
                           Case { "under the mouse", compact, 0, true, light.brighter (0.2f) },
                           Case { "second favourite look", large, 2, false, amber.brighter (0.2f) } })
    {
        SCOPED_TRACE (c.name);
        // The buttons are shared between the cases and keep their look, so every row has to set
        // it, including 0.
        c.button.favouriteLook = c.look;
        const auto image = paintedIcon (c.button, 40, 40, c.over);
        EXPECT_TRUE (selkor::test::writePng (image, selkor::test::artefactFileFor (c.name)));

        EXPECT_GT (pixelsOfExactly (image, c.colour), 40);

        // The brightened colours are not in this list, so in those cases all four plain ones must
        // be absent. The margin is thin: light.brighter (0.2f) turns 238 into 240, just outside
        // the tolerance of 1.
        for (const auto other : { light, amber, dimGrey, midGrey })
        {
            if (other != c.colour)
            {
                EXPECT_EQ (pixelsOfExactly (image, other), 0) << other.toDisplayString (true);
            }
        }
    }
}

TEST (BarIconButton, TheIconSitsInItsSquareAndANudgeMovesItTowardsTheEdge)
{
    BarIconButton compact (1, {}, true, "toolbar-stop", {});   // optical scale 0.85
    BarIconButton large (2, {}, false, "toolbar-clips", {});    // optical scale 1

    // The square is centred in the button: (60 - 22) / 2 = 19 and (30 - 22) / 2 = 4. The optical
    // scale does not change this area, only how much of it the icon fills.
    EXPECT_EQ (compact.iconArea (60, 30), juce::Rectangle<float> (19.0f, 4.0f, 22.0f, 22.0f));
    EXPECT_EQ (large.iconArea (60, 30), juce::Rectangle<float> (16.0f, 1.0f, 28.0f, 28.0f));
    EXPECT_EQ (compact.iconArea (16, 30).getWidth(), 16.0f) << "never wider than the button";

    // The drawn part of the stop icon (85 % of the square) ends 3 px from the button's edge.
    const auto visibleInset = 0.15f * 22.0f / 2.0f;
    compact.iconNudge = 1;
    // The inset is 0.15 x 22 / 2 = 1.65, so the square itself starts at 1.35 to bring the drawn
    // edge to 3.
    EXPECT_FLOAT_EQ (compact.iconArea (60, 30).getX() + visibleInset, 3.0f);
    compact.iconNudge = 2;
    EXPECT_FLOAT_EQ (compact.iconArea (60, 30).getRight() - visibleInset, 57.0f);

    // With little room the move stops at the button's edge; none when already near it.
    compact.setIconScale (0.2f);
    // At scale 0.2 the inset is 8.8, and a gap of 3 px would put the square's right edge at 30 - 3
    // + 8.8 = 35.8. It is held at 30 instead.
    EXPECT_FLOAT_EQ (compact.iconArea (30, 30).getRight(), 30.0f);
    compact.setIconScale (1.0f);
    // At scale 1 there is no inset, and the centred square already ends at 24, beyond the 23 that
    // a 3 px gap asks for. The nudge never moves an icon back, so it stays centred.
    EXPECT_EQ (compact.iconArea (26, 30).getX(), 2.0f);

    large.iconNudge = 1;
    EXPECT_FLOAT_EQ (large.iconArea (60, 30).getX(), 3.0f) << "an icon that fills its square moves all the way";
}

TEST (BarIconButton, TintedIconsAreKeptUntilTheScaleChanges)
{
    BarIconButton button (1, {}, true, "toolbar-stop", {});
    paintedIcon (button, 30, 30, false);
    paintedIcon (button, 30, 30, true);
    EXPECT_EQ (button.tintedIconCount(), 2u) << "one per colour";

    paintedIcon (button, 30, 30, false);
    EXPECT_EQ (button.tintedIconCount(), 2u);

    // A new button already has this setting, so the call changes nothing and must not empty the
    // cache.
    button.setIconScale (-1.0f);
    EXPECT_EQ (button.tintedIconCount(), 2u) << "the same scale keeps them";

    button.setIconScale (0.5f);
    // The cache is emptied by the setter, not by the next paint, so no icon of the old size can be
    // drawn again.
    EXPECT_EQ (button.tintedIconCount(), 0u);
    EXPECT_FLOAT_EQ (button.getIconScale(), 0.5f);

    // Drawn at the new scale: fewer lit pixels than before.
    const auto small = paintedIcon (button, 30, 30, false);
    button.setIconScale (1.0f);
    const auto full = paintedIcon (button, 30, 30, false);
    EXPECT_LT (pixelsOfExactly (small, juce::Colour (0xffeeeeee)), pixelsOfExactly (full, juce::Colour (0xffeeeeee)));
}

TEST (BarIconButton, ADisabledButtonPaintsItsIconAtThirtyPercent)
{
    BarIconButton button (1, {}, true, "toolbar-stop", {});
    const auto enabled = paintedIcon (button, 30, 30, false);
    // The image is painted through paintButtonArea alone, so the fade has to come from that method
    // and not from the component's own opacity.
    button.setEnabled (false);
    const auto disabled = paintedIcon (button, 30, 30, false);
    EXPECT_TRUE (selkor::test::writePng (disabled, selkor::test::artefactFileFor ("disabled")));

    // On black, 30 % of 0xEE is about 0x47 in every channel.
    EXPECT_GT (pixelsOfExactly (enabled, juce::Colour (0xffeeeeee)), 40);
    EXPECT_GT (selkor::test::countPixelsNear (disabled, disabled.getBounds(), juce::Colour (0xff474747), 2), 40);
    EXPECT_EQ (pixelsOfExactly (disabled, juce::Colour (0xffeeeeee)), 0);
}

TEST (BarIconButton, AKeptPictureDrawsWhatAFreshDrawingDrawsAfterEveryChange)
{
    ItemToolbar bar ({ barButton ("Generate phrase", false, "toolbar-play"), barButton ("Stop", true, "toolbar-stop"),
                       barButton ({}, true, "toolbar-record") }, 400, 44);
    // Icons with text make the label part of the picture, so the changes of text and label colour
    // below have something to alter.
    bar.bar.setStyle (juce::Toolbar::iconsWithText);
    // painted (true) lets the buttons use their kept pictures, while painted (false) draws
    // everything afresh as the reference.
    selkor::test::KeptPictureWindow window (bar);
    auto& button = bar.item<BarIconButton> (0);
    auto& other = bar.item<BarIconButton> (1);

    EXPECT_TRUE (selkor::test::writePng (window.painted (true), selkor::test::artefactFileFor ("labels")));
    EXPECT_TRUE (button.lastPaintRedrewPicture()) << "a window's paint keeps a picture";
    window.painted (true);
    EXPECT_FALSE (button.lastPaintRedrewPicture()) << "an unchanged button copies its picture";

    struct Case
    {
        const char* name;
        std::function<void()> change;
    };

    // The changes add up: each row starts from what the rows before it left behind, which is why
    // some undo an earlier state, such as the mouse-over or the favourite look. Reordering them
    // changes what is tested.
    const std::vector<Case> cases {
        { "under the mouse", [&] { button.setState (juce::Button::buttonOver); } },
        { "pressed", [&] { button.setState (juce::Button::buttonDown); } },
        { "released", [&] { button.setState (juce::Button::buttonNormal); } },
        { "disabled", [&] { button.setEnabled (false); } },
        { "enabled again", [&] { button.setEnabled (true); } },
        { "another text", [&] { button.setButtonText ("Generate the whole phrase"); } },
        { "toggled on", [&] { button.setToggleState (true, juce::dontSendNotification); } },
        { "a dark favourite", [&] { button.favouriteLook = 1; } },
        { "a dark favourite under the mouse", [&] { button.setState (juce::Button::buttonOver); } },
        { "a bright favourite", [&] { button.favouriteLook = 2; button.setState (juce::Button::buttonNormal); } },
        { "another icon", [&] { button.favouriteLook = 0; button.iconName = "toolbar-record"; } },
        { "another icon scale", [&] { button.setIconScale (0.6f); } },
        { "nudged left", [&] { button.iconNudge = 1; } },
        { "compact", [&] { button.compact = true; } },
        { "another label colour", [&] { bar.bar.setColour (juce::Toolbar::labelTextColourId, juce::Colours::orange); } },
        { "another shading", [&] { bar.bar.setColour (juce::Toolbar::backgroundColourId, juce::Colour (0xff303850)); } },
        { "another mouse-over colour", [&] { bar.bar.setColour (juce::Toolbar::buttonMouseOverBackgroundColourId, juce::Colour (0xff604020));
                                             // The mouse-over colour shows only on a button in
                                             // that state, and the first button is at rest here.
                                             // The second one takes the state, which is why the
                                             // loop accepts a redraw by either.
                                             other.setState (juce::Button::buttonOver); } },
        { "a deeper bar", [&] { bar.setSize (360, 52); } },
        { "the bar moved", [&] { bar.setTopLeftPosition (12, 250); } },
        { "text only", [&] { bar.bar.setStyle (juce::Toolbar::textOnly); } },
        { "icons only", [&] { bar.bar.setStyle (juce::Toolbar::iconsOnly); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change();
        const auto kept = window.painted (true);
        // Has to be read before the fresh drawing in the next check, since that paints the same
        // buttons again.
        EXPECT_TRUE (button.lastPaintRedrewPicture() || other.lastPaintRedrewPicture()) << "the change is seen";
        EXPECT_EQ (selkor::test::countDifferingPixels (kept, window.painted (false)), 0) << "the kept picture is a fresh drawing";
        // A third paint is needed because the first one after a change is expected to redraw; only
        // a repeat can show that the new picture is reused.
        window.painted (true);
        EXPECT_FALSE (button.lastPaintRedrewPicture()) << "and is kept while nothing changes";
    }

    EXPECT_TRUE (selkor::test::writePng (window.painted (true), selkor::test::artefactFileFor()));
}
