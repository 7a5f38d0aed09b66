/*
 * Checks both levels of the simulated mouse against components that write down what reaches them.
 * MouseRecorder stores the calls in order, and TwoPanelWindow puts two recorders side by side on
 * the desktop, so a test can tell which one the framework picked. The first test calls handlers
 * directly on a panel without a peer; the other two go through DesktopMouse and cover click
 * counting, drags and modal blocking. They compare the order of the calls first, then details of
 * single ones.
 */
#include "Support/GuiSnapshot.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

namespace mouse = selkor::test::mouse;

namespace
{
    /** Writes down every mouse call it gets, and paints its colour with a dot where it was last
        pressed. */
    struct MouseRecorder final : juce::Component
    {
        explicit MouseRecorder (juce::Colour fillColour) : colour (fillColour) {}

        // Holds copies of the values a test compares, since the event itself lasts no longer than
        // the handler call.
        struct Call
        {
            juce::String kind;
            juce::Point<float> position;
            juce::ModifierKeys modifiers;
            int clicks;
            bool dragged;
            bool fromMainSource;
        };

        void record (const juce::String& kind, const juce::MouseEvent& e)
        {
            calls.push_back ({ kind, e.position, e.mods, e.getNumberOfClicks(), e.mouseWasDraggedSinceMouseDown(),
                               e.source == juce::Desktop::getInstance().getMainMouseSource() });
        }

        void mouseDown (const juce::MouseEvent& e) override        { record ("down", e); lastPress = e.position; repaint(); }
        void mouseUp (const juce::MouseEvent& e) override          { record ("up", e); }
        void mouseDrag (const juce::MouseEvent& e) override        { record ("drag", e); }
        void mouseMove (const juce::MouseEvent& e) override        { record ("move", e); }
        void mouseDoubleClick (const juce::MouseEvent& e) override { record ("double", e); }
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
        {
            record ("wheel", e);
            wheelDeltaY += wheel.deltaY;
        }

        // The framework calls this on the modal component when input meant for another one is
        // blocked. Counting replaces the default reaction, which brings the modal window forward
        // with an alert sound.
        void inputAttemptWhenModal() override { ++blockedAttempts; }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (colour);

            if (lastPress.has_value())
            {
                g.setColour (juce::Colours::white);
                // The dot is 8 by 8 around the press: one at (30, 60) covers 26 to 34 across and
                // 56 to 64 down.
                g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (*lastPress));
            }
        }

        juce::StringArray kinds() const
        {
            juce::StringArray k;

            for (const auto& c : calls)
                k.add (c.kind);

            return k;
        }

        juce::Colour colour;
        std::vector<Call> calls;
        // Empty until the first press, because (0, 0) is a valid point to press.
        std::optional<juce::Point<float>> lastPress;
        float wheelDeltaY = 0.0f;
        int blockedAttempts = 0;
    };

    /** A window on the desktop with two panels side by side. */
    struct TwoPanelWindow final : juce::Component
    {
        TwoPanelWindow()
        {
            addAndMakeVisible (left);
            addAndMakeVisible (right);
            setBounds (100, 100, 400, 200);
            left.setBounds (0, 0, 200, 200);
            right.setBounds (200, 0, 200, 200);
            setOpaque (true);
            // Gives the window its peer, without which DesktopMouse refuses to send anything.
            addToDesktop (juce::ComponentPeer::windowIsTemporary);
            setVisible (true);
        }

        // Takes the peer away while the panels still exist; as members they are destroyed before
        // the base class destructor runs.
        ~TwoPanelWindow() override { removeFromDesktop(); }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

        MouseRecorder left { juce::Colour (0xff6c8cff) };
        MouseRecorder right { juce::Colour (0xffb6f04a) };
    };
}

TEST (MouseInput, HandlerCallsCarryTheMainSourceThePointAndTheButtons)
{
    MouseRecorder panel (juce::Colours::grey);
    panel.setSize (100, 100);

    mouse::click (panel, { 10.0f, 20.0f });
    mouse::rightClick (panel, { 30.0f, 40.0f });
    mouse::doubleClick (panel, { 5.0f, 5.0f });
    mouse::drag (panel, { 0.0f, 0.0f }, { 40.0f, 80.0f }, 2);
    mouse::move (panel, { 50.0f, 50.0f });
    mouse::wheel (panel, { 50.0f, 50.0f }, 50.0f / 256.0f);

    // By index: the click is 0 and 1, the right click 2 and 3, the double click 4 to 8, the drag 9
    // to 12, the move 13 and the wheel 14. The checks below rely on this order.
    EXPECT_EQ (panel.kinds().joinIntoString (" "), "down up down up down up down up double down drag drag up move wheel");
    const auto& calls = panel.calls;
    // Stops the test on a wrong count, as the fixed indexes below would otherwise read past the
    // end.
    ASSERT_EQ (calls.size(), 15u);

    for (const auto& call : calls)
        EXPECT_TRUE (call.fromMainSource);

    EXPECT_EQ (calls[0].position, juce::Point<float> (10.0f, 20.0f));
    EXPECT_TRUE (calls[0].modifiers.isLeftButtonDown());
    EXPECT_TRUE (calls[1].modifiers.isLeftButtonDown()) << "mouseUp still carries the released button";
    EXPECT_TRUE (calls[2].modifiers.isPopupMenu());
    EXPECT_EQ (calls[2].position, juce::Point<float> (30.0f, 40.0f));
    EXPECT_EQ (calls[4].clicks, 1);
    // Index 6 is the second press of the double click, and 8 is the mouseDoubleClick call that
    // ends it.
    EXPECT_EQ (calls[6].clicks, 2);
    EXPECT_EQ (calls[8].clicks, 2);
    // The first of two steps from (0, 0) to (40, 80) is half way.
    EXPECT_EQ (calls[10].position, juce::Point<float> (20.0f, 40.0f));
    EXPECT_TRUE (calls[10].dragged);
    EXPECT_EQ (calls[11].position, juce::Point<float> (40.0f, 80.0f));
    EXPECT_TRUE (calls[12].dragged);
    EXPECT_FALSE (calls[13].modifiers.isAnyMouseButtonDown());
    EXPECT_FLOAT_EQ (panel.wheelDeltaY, 50.0f / 256.0f);
}

TEST (MouseInput, ThroughThePeerTheComponentUnderThePointerGetsTheEvents)
{
    TwoPanelWindow window;
    ASSERT_NE (window.getPeer(), nullptr);
    {
        // The inner scope destroys the driver before the checks, so they also cover the state it
        // leaves behind.
        selkor::test::DesktopMouse pointer;

        // Points are the right panel's own.
        EXPECT_TRUE (pointer.click (window.right, { 30.0f, 60.0f }));
        EXPECT_TRUE (pointer.click (window.right, { 31.0f, 60.0f }, juce::ModifierKeys::rightButtonModifier));
        // Starts at the very point of the right click before it, so only the gap in event time
        // makes its first press count as 1.
        EXPECT_TRUE (pointer.doubleClick (window.right, { 31.0f, 60.0f }));
        EXPECT_TRUE (pointer.press (window.right, { 10.0f, 10.0f }));
        EXPECT_TRUE (pointer.moveTo (window.right, { 50.0f, 10.0f }));
        EXPECT_TRUE (juce::ModifierKeys::currentModifiers.isLeftButtonDown());
        EXPECT_TRUE (pointer.release (window.right, { 50.0f, 10.0f }));
        EXPECT_TRUE (pointer.wheel (window.right, { 50.0f, 10.0f }, 50.0f / 256.0f));
    }

    EXPECT_FALSE (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown());
    // The left panel may see a single move, but a press, drag or wheel there would mean that the
    // points were converted wrongly.
    EXPECT_TRUE (window.left.calls.empty() || window.left.kinds() == juce::StringArray ({ "move" }))
        << window.left.kinds().joinIntoString (" ");

    auto kinds = window.right.kinds();
    // Drops the moves, since the framework can add its own when the pointer arrives somewhere; the
    // drag is recorded as "drag" and stays.
    kinds.removeString ("move");
    // The framework calls mouseDoubleClick after the second release.
    EXPECT_EQ (kinds.joinIntoString (" "), "down up down up down up down up double down drag up wheel");

    std::vector<MouseRecorder::Call> presses;

    for (const auto& call : window.right.calls)
        if (call.kind == "down")
            presses.push_back (call);

    // The presses are the click, the right click, two from the double click and the one that
    // starts the drag, in that order.
    ASSERT_EQ (presses.size(), 5u);
    EXPECT_EQ (presses[0].position, juce::Point<float> (30.0f, 60.0f));
    EXPECT_EQ (presses[0].clicks, 1);
    EXPECT_TRUE (presses[1].modifiers.isPopupMenu());
    EXPECT_EQ (presses[1].clicks, 1) << "separate clicks are not a double click";
    EXPECT_EQ (presses[2].clicks, 1);
    EXPECT_EQ (presses[3].clicks, 2);
    EXPECT_EQ (presses[4].clicks, 1);
    EXPECT_FLOAT_EQ (window.right.wheelDeltaY, 50.0f / 256.0f);

    selkor::test::saveSnapshot (window, "RightPanelPressed");
}

TEST (MouseInput, ThroughThePeerAModalComponentBlocksTheOthers)
{
    TwoPanelWindow window;
    // Only the right panel becomes modal, without taking the keyboard focus; its sibling and the
    // window around them are blocked.
    window.right.enterModalState (false);
    {
        selkor::test::DesktopMouse pointer;
        // True although the click is blocked: the result tells that the peer was given the events,
        // not that the component received them.
        EXPECT_TRUE (pointer.click (window.left, { 20.0f, 20.0f }));
        EXPECT_TRUE (pointer.click (window.right, { 20.0f, 20.0f }));
    }

    EXPECT_EQ (window.left.kinds().indexOf ("down"), -1) << "the press went past the modal right panel";
    // A lower bound, since one click sends more than one event and the framework may report
    // several blocked attempts.
    EXPECT_GE (window.right.blockedAttempts, 1);
    EXPECT_NE (window.right.kinds().indexOf ("down"), -1);

    // Ends the modal state and lets its queued clean-up run while the window still exists.
    window.right.exitModalState (0);
    selkor::test::runMessageLoopUntilIdle();

    MouseRecorder offScreen (juce::Colours::grey);
    selkor::test::DesktopMouse pointer;
    // The press is refused before it touches the button flags, so nothing is left held for the
    // driver's destructor to release.
    EXPECT_FALSE (pointer.click (offScreen, { 1.0f, 1.0f })) << "a component without a peer gets nothing";
}
