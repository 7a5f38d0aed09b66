/*
 * Sends simulated clicks and wheel turns to a label and a scroll bar and checks which callbacks
 * run and how far the bar moves. Each control is built alone, with no panel around it. A callback
 * is first left unset and the same input sent, then set, so the tests cover both states. The last
 * test joins a listener to a bar and checks that it passes on the bar's address and its new start.
 */
#include "Gui/Steps/PagerControls.h"
#include "Gui/Steps/StepsPanel.h"
#include "Support/GuiSnapshot.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

#include <vector>

namespace mouse = selkor::test::mouse;

TEST (PagerControls, TheLabelOpensItsMenuOnlyOnARightClick)
{
    Gui::PagerLabel label;
    label.setBounds (0, 0, 160, 16);
    label.setText ("page 2 of 3 - pass 1 of 4", juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colour (0xff808080));
    label.setJustificationType (juce::Justification::centred);
    label.setFont (juce::Font (12.0f));

    mouse::rightClick (label, { 10.0f, 8.0f });   // nothing set: nothing happens

    std::vector<juce::Point<float>> contextClicks;
    label.onContextClick = [&] (const juce::MouseEvent& e) { contextClicks.push_back (e.position); };

    mouse::click (label, { 20.0f, 8.0f });
    mouse::doubleClick (label, { 20.0f, 8.0f });
    EXPECT_TRUE (contextClicks.empty());
    EXPECT_FALSE (label.isBeingEdited());

    mouse::rightClick (label, { 30.0f, 8.0f });
    ASSERT_EQ (contextClicks.size(), 1u);
    // The position arrives in the label's own coordinates, unchanged from the press.
    EXPECT_EQ (contextClicks[0], juce::Point<float> (30.0f, 8.0f));

    selkor::test::saveSnapshot (label);
}

TEST (PagerControls, TheScrollBarTakesContextClicksAndTurnsAVerticalWheelSideways)
{
    Gui::ScrollBar bar;
    bar.setBounds (0, 0, 300, 10);
    bar.setAutoHide (false);
    bar.setRangeLimits (0.0, 12.0);
    bar.setCurrentRange (4.0, 1.0);
    bar.setSingleStepSize (1.0);

    int contextClicks = 0;
    bar.onContextClick = [&] (const juce::MouseEvent&) { ++contextClicks; };

    // A right press on the track would page the thumb; it only calls back.
    mouse::rightClick (bar, { 290.0f, 5.0f });
    EXPECT_EQ (contextClicks, 1);
    EXPECT_DOUBLE_EQ (bar.getCurrentRangeStart(), 4.0);

    // A left press on the track to the right pages on, as the framework's bar does.
    mouse::click (bar, { 290.0f, 5.0f });
    EXPECT_EQ (contextClicks, 1);
    EXPECT_GT (bar.getCurrentRangeStart(), 4.0);

    struct Case { float deltaX, deltaY, expectedX; };

    // The vertical delta is copied to X only where X is zero: (0, 0.25) gives X 0.25, but (0.3,
    // 0.7) keeps 0.3. Y comes back as it went in.
    for (auto c : { Case { 0.0f, 0.25f, 0.25f }, Case { 0.0f, -0.5f, -0.5f },
                    Case { 0.3f, 0.0f, 0.3f }, Case { 0.3f, 0.7f, 0.3f }, Case { 0.0f, 0.0f, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.deltaX << ", " << c.deltaY);
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = c.deltaX;
        wheel.deltaY = c.deltaY;
        const auto result = Gui::ScrollBar::sidewaysWheel (wheel);
        EXPECT_FLOAT_EQ (result.deltaX, c.expectedX);
        EXPECT_FLOAT_EQ (result.deltaY, c.deltaY);
    }

    // A plain wheel turn down walks the horizontal bar forward.
    bar.setCurrentRange (4.0, 1.0);
    // A delta of -50/256 moves the start by 10 x 50/256 = 1.953125, from 4 to 5.953125. That stays
    // below 11, the last start a range of length 1 can have inside 0 to 12.
    mouse::wheel (bar, { 150.0f, 5.0f }, -50.0f / 256.0f);
    EXPECT_NEAR (bar.getCurrentRangeStart(), 4.0 + 10.0 * 50.0 / 256.0, 1.0e-6);

    bar.setCurrentRange (4.0, 1.0);
    selkor::test::saveSnapshot (bar);
}

TEST (PagerControls, TheListenerForwardsMoves)
{
    Gui::ScrollBar bar;
    bar.setRangeLimits (0.0, 12.0);
    bar.setCurrentRange (0.0, 1.0);

    Gui::StepsPanel::ScrollBarListenerImpl listener;
    bar.addListener (&listener);
    bar.setCurrentRangeStart (3.0, juce::sendNotificationSync);   // nothing set: nothing happens

    std::vector<std::pair<juce::ScrollBar*, double>> moves;
    listener.onMoved = [&] (juce::ScrollBar* b, double start) { moves.emplace_back (b, start); };
    bar.setCurrentRangeStart (7.0, juce::sendNotificationSync);
    // The listener is declared after the bar and so is destroyed first. It is removed before the
    // ASSERT, which may leave the test early.
    bar.removeListener (&listener);

    ASSERT_EQ (moves.size(), 1u);
    EXPECT_EQ (moves[0].first, &bar);
    EXPECT_DOUBLE_EQ (moves[0].second, 7.0);
}
