/*
 * Tests a toolbar button that can hide without leaving a gap, widen for its label, run its own
 * action on a right press and refit a replaced image. Apart from the label test, which asks a lone
 * button for its sizes, the tests build real buttons through a small toolbar window, change
 * something and read back bounds, counters or toggle state. After hiding or showing a button the
 * bar is laid out again before positions are read, and the click test needs its window on the
 * desktop first.
 */
#include "Gui/Toolbar/HideableToolbarButton.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Toolbar/ToolbarFitting.h"
#include "Style/Icons.h"
#include "Support/GuiSnapshot.h"
#include "Support/ItemToolbar.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::ItemToolbar;

    // Returns a maker instead of a button, because the item id is only known when the toolbar
    // creates the item. The lambda copies both strings, so it does not depend on the arguments
    // still being there by then.
    ItemToolbar::Maker hideableButton (const juce::String& label, const juce::String& icon)
    {
        return [label, icon] (int itemId) -> juce::ToolbarItemComponent*
        {
            return new HideableToolbarButton (itemId, label, selkor::tintedIcon (icon, juce::Colour (0xffeeeeee)), nullptr);
        };
    }
}

TEST (HideableToolbarButton, AHiddenButtonReportsNoSizeAndLeavesNoGap)
{
    ItemToolbar window ({ hideableButton ({}, "toolbar-play"), hideableButton ({}, "toolbar-stop"),
                          hideableButton ({}, "toolbar-record") }, 300, 40);
    auto& first = window.item<HideableToolbarButton> (0);
    auto& middle = window.item<HideableToolbarButton> (1);
    auto& last = window.item<HideableToolbarButton> (2);
    // The buttons start at 0, 40 and 80; the last one must return to 80 once the middle one is
    // shown again.
    ASSERT_EQ (last.getX(), 80) << "three squares of the bar's depth";

    // The flag and the component's visibility are separate, so both are set before the bar is laid
    // out again.
    middle.hidden = true;
    middle.setVisible (false);
    window.relayout();
    selkor::test::saveSnapshot (window);

    // Starting from -1 shows that the zeros below were written by the call.
    int preferred = -1, minimum = -1, maximum = -1;
    EXPECT_TRUE (middle.getToolbarItemSizes (40, false, preferred, minimum, maximum));
    EXPECT_EQ (preferred, 0);
    EXPECT_EQ (minimum, 0);
    EXPECT_EQ (maximum, 0);
    EXPECT_EQ (last.getX(), first.getRight());

    middle.hidden = false;
    middle.setVisible (true);
    window.relayout();
    EXPECT_EQ (last.getX(), 80);
}

TEST (HideableToolbarButton, ALabelWidensTheButtonOnAHorizontalBar)
{
    HideableToolbarButton button (1, "Generate the phrase", nullptr, nullptr);
    const auto labelWidth = selkor::toolbar::measureLabelWidth ("Generate the phrase", 40);
    // Without a label wider than the 40 px square, the checks below could not tell the label's
    // width from the default.
    ASSERT_GT (labelWidth, 40);

    int preferred = 0, minimum = 0, maximum = 0;
    ASSERT_TRUE (button.getToolbarItemSizes (40, false, preferred, minimum, maximum));
    EXPECT_EQ (preferred, labelWidth);
    EXPECT_EQ (maximum, labelWidth);
    EXPECT_EQ (minimum, labelWidth) << "on no bar the minimum follows the label";

    ASSERT_TRUE (button.getToolbarItemSizes (40, true, preferred, minimum, maximum));
    EXPECT_EQ (preferred, 40) << "a vertical bar keeps the square";
}

TEST (HideableToolbarButton, ARightPressRunsItsActionInsteadOfPressing)
{
    ItemToolbar window ({ hideableButton ({}, "toolbar-play"), hideableButton ({}, "toolbar-stop") }, 200, 40);
    ASSERT_TRUE (window.showOnDesktop());

    auto& withAction = window.item<HideableToolbarButton> (0);
    auto& withoutAction = window.item<HideableToolbarButton> (1);
    int rightClicks = 0, clicks = 0, otherClicks = 0;

    // With toggling on, a press that gets through shows in the toggle state as well as in the
    // click count.
    for (auto* button : { &withAction, &withoutAction })
        button->setClickingTogglesState (true);

    withAction.onRightClick = [&rightClicks] { ++rightClicks; };
    withAction.onClick = [&clicks] { ++clicks; };
    withoutAction.onClick = [&otherClicks] { ++otherClicks; };

    {
        // The block ends the pointer's life before the message loop runs at the end of the test.
        selkor::test::DesktopMouse pointer;
        ASSERT_TRUE (pointer.click (withAction, { 20.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier));
        EXPECT_EQ (rightClicks, 1);
        EXPECT_EQ (clicks, 0);
        EXPECT_FALSE (withAction.getToggleState());

        ASSERT_TRUE (pointer.click (withAction, { 20.0f, 20.0f }));
        EXPECT_EQ (rightClicks, 1);
        EXPECT_EQ (clicks, 1);
        EXPECT_TRUE (withAction.getToggleState());

        // Without an action of its own a right press is the framework's: a press.
        ASSERT_TRUE (pointer.click (withoutAction, { 20.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier));
        EXPECT_EQ (otherClicks, 1);
    }

    selkor::test::runMessageLoopUntilIdle();
}

TEST (HideableToolbarButton, AReplacedImageFollowsTheContentArea)
{
    ItemToolbar window ({ hideableButton ("Clips", "toolbar-clips") }, 200, 40);
    auto& button = window.item<HideableToolbarButton> (0);

    const auto face = selkor::tintedIcon ("toolbar-clips", juce::Colour (0xffffb000));
    selkor::setButtonImage (button, face.get());

    // Looks the image up anew at each call, as its bounds change with the bar. The image is the
    // first child with a component ID; an empty rectangle means there is none.
    const auto placed = [&button]
    {
        for (auto* child : button.getChildren())
            if (child->getComponentID().isNotEmpty())
                return child->getBoundsInParent();

        return juce::Rectangle<int>();
    };

    ASSERT_FALSE (placed().isEmpty());

    window.setSize (200, 60);
    ASSERT_EQ (button.getHeight(), 60);
    const auto area = button.getContentArea();
    selkor::test::saveSnapshot (window);

    // One pixel of slack allows for rounding when the image is scaled into the area.
    EXPECT_TRUE (area.expanded (1).contains (placed()));
    EXPECT_NEAR (placed().getCentreY(), area.getCentreY(), 1);
    EXPECT_GT (placed().getHeight(), 40) << "the image grew with the bar";
}
