/*
 * Takes a guided tour overlay through its steps in a window on the desktop, with the tests calling
 * its timer callback in place of waiting. A run begins with start() or startAt(), moves by next(),
 * back(), keys, clicks or elapsed reading time, may branch into a step's sub-steps, and ends with
 * stop(), which pays the current step's leave callback and then reports the finish. Further tests
 * cover where the bubble goes around its target, dragging, the manual link and its fallback to the
 * browser, and the search for the step under a screen point. The last test checks which addresses
 * may be opened.
 */
#include "Gui/Overlays/TutorialOverlay.h"

#include "Gui/Controls/FolderLauncher.h"
#include "Selkor.h"
#include "Style/SelkorLookAndFeel.h"
#include "Support/GuiSnapshot.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

namespace
{
    using Overlay = Gui::TutorialOverlay;
    using Step = Overlay::Step;
    namespace mouse = selkor::test::mouse;

    // Joins plain numbered words with single spaces, so the number of tokens equals the count
    // asked for.
    juce::String wordsOf (int count)
    {
        juce::StringArray words;
        for (int i = 0; i < count; ++i)
            words.add ("word" + juce::String (i));
        return words.joinIntoString (" ");
    }

    // A 1000 x 700 window with three visible targets and a hidden one. Their places are chosen for
    // the layout tests: the first has room below it, the third sits so low that the bubble must go
    // above.
    class TourFixture : public ::testing::Test
    {
    protected:
        TourFixture()
        {
            window.setLookAndFeel (&lookAndFeel);
            window.setBounds (50, 50, 1000, 700);
            // JUCE treats a component as showing only when it has a native window under it, so the
            // targets need a parent that is on the desktop.
            window.addToDesktop (0);
            window.setVisible (true);
            for (auto* target : { &first, &second, &third, &hidden })
                window.addAndMakeVisible (target);
            first.setBounds (100, 100, 120, 40);
            second.setBounds (500, 300, 200, 60);
            third.setBounds (700, 600, 160, 40);
            hidden.setBounds (300, 500, 50, 50);
            hidden.setVisible (false);
            // Added after the targets, so it lies in front of them, and not made visible here.
            window.addChildComponent (overlay);
            // The tests move the reading time by calling timerCallback() through tick(), not by
            // waiting for this timer.
            overlay.stopTimer();
        }

        ~TourFixture() override
        {
            // The steps' and the finish's callbacks point into the finished test body.
            overlay.onFinished = nullptr;
            // Starting with no steps drops the old ones without running their leave callbacks;
            // stop() on its own would run the current one, whose captured variables are gone by
            // now.
            overlay.start ({});
            overlay.stop();
            window.removeFromDesktop();
            // Detaches the look before the members are destroyed, so the window holds no reference
            // to it.
            window.setLookAndFeel (nullptr);
        }

        // The step keeps the target's address, so the component has to live as long as the step is
        // in use. The default body is two words, short enough for the minimum reading time.
        Step stepOn (juce::Component& target, const juce::String& title, const juce::String& body = "Short text")
        {
            Step step;
            step.target = &target;
            step.title = title;
            step.body = body;
            return step;
        }

        std::vector<Step> threeSteps()
        {
            return { stepOn (first, "First"), stepOn (second, "Second"), stepOn (third, "Third") };
        }

        void tick (int times = 1)
        {
            for (int i = 0; i < times; ++i)
                overlay.timerCallback();
        }

        void click (juce::Point<int> point)
        {
            mouse::click (overlay, point.toFloat());
        }

        void keep (const juce::String& name = {}) { selkor::test::saveSnapshot (window, name); }

        // Declared first and so destroyed last, after the components that are drawn with it. The
        // overlay goes first of all, before the targets its steps point to.
        selkor::LookAndFeel_V4 lookAndFeel;
        juce::Component window;
        juce::Component first, second, third, hidden;
        Overlay overlay;
    };
}

TEST (TutorialOverlayReading, TokensAndTimes)
{
    // Twenty words lie between the limits; 2 words are raised to the minimum of 5000 ms and 60 are
    // cut to the maximum of 16000.
    EXPECT_EQ (Overlay::readingTimeMs (wordsOf (20)), 9400);
    EXPECT_EQ (Overlay::readingTimeMs (wordsOf (2)), 5000);
    EXPECT_EQ (Overlay::readingTimeMs (wordsOf (60)), 16000);

    struct Case { const char* body; int tokens; };
    // Each blank, tab or line break separates, so two blanks in a row leave an empty token that
    // counts: "a  b" gives 3. Text in double quotes is one token, however many words it has.
    const Case cases[] = {
        { "", 0 }, { "one", 1 }, { "a  b", 3 }, { "a\tb\nc\rd", 4 }, { "\"note length\" knob", 2 }, { "say \"a b c\"", 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Overlay::countBodyTokens (c.body), c.tokens) << c.body;
}

TEST_F (TourFixture, TheReadingTimeAdvancesUnlessPaused)
{
    int shows = 0;
    auto steps = threeSteps();
    // Counts how often the text is asked for. The numbers below show that it is fetched once per
    // showing of the step and not again for each reading of the state.
    steps[0].bodyText = [&shows] { return "Shown " + juce::String (++shows) + " times"; };
    overlay.start (steps);
    ASSERT_TRUE (overlay.isRunning());
    EXPECT_EQ (overlay.getState()["body"].toString(), "Shown 1 times");
    EXPECT_EQ (overlay.getDwellMs(), 5000);
    keep ("first-step");

    // The 5000 ms take 125 ticks of 40 ms: after 124 the first step still shows, and the next tick
    // moves on.
    tick (124);
    EXPECT_EQ (overlay.getStepIndex(), 0);
    tick();
    EXPECT_EQ (overlay.getStepIndex(), 1);
    overlay.back();
    EXPECT_EQ (overlay.getState()["body"].toString(), "Shown 2 times");

    overlay.setPaused (true);
    // Far more ticks than the step's reading time needs. The elapsed time stays at the 0 it got
    // when back() showed the step again.
    tick (1000);
    EXPECT_EQ (overlay.getStepIndex(), 0);
    EXPECT_EQ (overlay.getElapsedMs(), 0);
}

TEST_F (TourFixture, NextOnTheLastStepStopsLeavingOnceAndFinishing)
{
    juce::StringArray calls;
    auto steps = threeSteps();
    steps[2].onLeave = [&calls] { calls.add ("leave third"); };
    steps[1].onLeave = [&calls] { calls.add ("leave second"); };
    overlay.onFinished = [&calls] { calls.add ("finished"); };
    overlay.start (steps);
    overlay.next();
    overlay.next();
    // The first step has no leave callback, so the two moves have recorded just the second step's.
    // The third is showing and its leave is still owed.
    EXPECT_EQ (calls, juce::StringArray ("leave second"));
    EXPECT_EQ (overlay.getNextButton().getTooltip(), "Done");
    // On the last step next() ends the tour: the owed leave runs first, then the finish, each
    // once.
    overlay.next();
    EXPECT_FALSE (overlay.isRunning());
    EXPECT_EQ (calls, juce::StringArray ("leave second", "leave third", "finished"));
}

TEST_F (TourFixture, ExploreWalksTheShowableSubSteps)
{
    bool subLeft = false;
    auto steps = threeSteps();
    // The middle sub-step's target is invisible, so it is passed over and left out of the
    // counter's total.
    steps[0].subSteps = { stepOn (first, "Part one"), stepOn (hidden, "Hidden part"), stepOn (second, "Part three") };
    steps[0].subSteps[0].onLeave = [&subLeft] { subLeft = true; };
    overlay.start (steps);
    EXPECT_TRUE (overlay.getExploreChip().isVisible());

    overlay.enterExplore();
    EXPECT_TRUE (overlay.isExploring());
    // Entering explore pauses the tour, so reading time cannot carry the user off.
    EXPECT_TRUE (overlay.isPaused());
    EXPECT_EQ (overlay.getCounterText(), "explore 1 / 2");
    EXPECT_EQ (overlay.getExploreChip().getButtonText(), "Back out");
    keep ("explore");
    overlay.next();
    // The index counts all sub-steps, hidden ones too, while the counter counts those that can be
    // shown: index 2 is "2 / 2".
    EXPECT_EQ (overlay.getSubIndex(), 2);
    EXPECT_EQ (overlay.getCounterText(), "explore 2 / 2");
    // Past the last sub-step the tour goes on to the next main step, not back to the parent.
    overlay.next();
    EXPECT_FALSE (overlay.isExploring());
    EXPECT_EQ (overlay.getStepIndex(), 1);
    // The sub-step was left by next(), yet its leave callback did not run; only those of main
    // steps are called.
    EXPECT_FALSE (subLeft);

    // Back on the first showable sub-step shows the parent, still paused.
    overlay.back();
    overlay.enterExplore();
    overlay.back();
    EXPECT_FALSE (overlay.isExploring());
    EXPECT_EQ (overlay.getStepIndex(), 0);
    EXPECT_TRUE (overlay.isPaused());
    EXPECT_EQ (overlay.getCounterText(), "1 / 3");
}

TEST_F (TourFixture, StartAtOpensPausedAtTheAnchor)
{
    auto steps = threeSteps();
    steps[2].subSteps = { stepOn (first, "a"), stepOn (second, "b"), stepOn (third, "c") };

    // The step exists but has just three sub-steps, so 5 is ignored and the step itself opens.
    overlay.startAt (steps, { 2, 5 });
    EXPECT_TRUE (overlay.isRunning());
    EXPECT_EQ (overlay.getStepIndex(), 2);
    EXPECT_TRUE (overlay.isPaused());
    EXPECT_FALSE (overlay.isExploring());

    overlay.startAt (steps, { 2, 1 });
    EXPECT_TRUE (overlay.isExploring());
    EXPECT_EQ (overlay.getSubIndex(), 1);

    // Step numbers one below and one above the valid 0 to 2. Neither opens a tour, and no steps
    // are kept.
    for (const auto anchor : { Overlay::Anchor { -1, 0 }, Overlay::Anchor { 3, 0 } })
    {
        overlay.stop();
        overlay.startAt (steps, anchor);
        EXPECT_FALSE (overlay.isRunning());
        EXPECT_EQ (overlay.getNumSteps(), 0);
    }

    // A new start while running does not pay the old run's owed leave.
    bool left = false;
    auto owing = threeSteps();
    owing[0].onLeave = [&left] { left = true; };
    overlay.start (owing);
    // Replaces the steps while the first still owes its leave, unlike stop(), which would run it.
    overlay.start (threeSteps());
    EXPECT_FALSE (left);

    const Overlay::Anchor anchor { 7, -1 };
    // The step is stored in the low 32 bits. The sub-step of -1 fills the upper half and must not
    // disturb it.
    EXPECT_EQ (anchor.toInt64() & 0xFFFFFFFF, 7);
    EXPECT_EQ (Overlay::Anchor::fromInt64 (anchor.toInt64()), anchor);
    // A step of -1 sets all low 32 bits; they must neither spill into the sub-step nor come back
    // as a large positive number.
    EXPECT_EQ (Overlay::Anchor::fromInt64 (Overlay::Anchor { -1, 3 }.toInt64()), (Overlay::Anchor { -1, 3 }));
}

TEST_F (TourFixture, CandidatesAreBelowAboveRightLeft)
{
    // The first target has free space below. Under the third, which ends at 644 with its border,
    // 46 px of the window remain, too little for the bubble, so it goes above.
    overlay.start ({ stepOn (first, "Below"), stepOn (third, "Above") });
    auto bubble = overlay.getBubbleArea();
    auto target = overlay.getTargetArea();
    EXPECT_EQ (target, first.getBounds().expanded (4));
    EXPECT_EQ (bubble.getY(), target.getBottom() + 10);
    EXPECT_EQ (bubble.getWidth(), 320);
    // The border of 4 makes the target 96 to 224 wide and 144 at the bottom, so the arrow points
    // at (160, 144) and the bubble starts at y = 154.
    EXPECT_EQ (overlay.getArrowTip(), juce::Point<float> ((float) target.getCentreX(), (float) target.getBottom()));
    keep ("below");

    overlay.next();
    bubble = overlay.getBubbleArea();
    target = overlay.getTargetArea();
    EXPECT_EQ (bubble.getBottom(), target.getY() - 10);
    EXPECT_EQ (overlay.getArrowTip().y, (float) target.getY());

    // A tall target at the left edge: neither below nor above fits, right does.
    juce::Component tall;
    window.addAndMakeVisible (tall);
    tall.setBounds (20, 20, 60, 660);
    overlay.start ({ stepOn (tall, "Right") });
    EXPECT_EQ (overlay.getBubbleArea().getX(), overlay.getTargetArea().getRight() + 10);
    EXPECT_EQ (overlay.getArrowTip().x, (float) overlay.getTargetArea().getRight());

    // Now the right side has just 16 px left beyond the target's border, which leaves the left as
    // the last candidate.
    tall.setBounds (920, 20, 60, 660);
    overlay.start ({ stepOn (tall, "Left") });
    EXPECT_EQ (overlay.getBubbleArea().getRight(), overlay.getTargetArea().getX() - 10);
    keep ("left");
}

TEST_F (TourFixture, AWholeWindowTargetOrAMissingOneHasNoArrow)
{
    juce::Component everything;
    window.addAndMakeVisible (everything);
    everything.setBounds (window.getLocalBounds());
    overlay.start ({ stepOn (everything, "All of it") });
    // A point at the origin stands for no arrow. The target leaves no free side, so the bubble has
    // to lie on top of it.
    EXPECT_EQ (overlay.getArrowTip(), juce::Point<float>());
    EXPECT_TRUE (overlay.getBubbleArea().intersects (overlay.getTargetArea()));

    // Neither a target nor a function to find one is set. The tour still runs, with the bubble
    // centred between the side margins of 8 px.
    Step gone;
    gone.title = "Gone";
    gone.body = "Its target went away";
    overlay.start ({ gone });
    EXPECT_TRUE (overlay.getTargetArea().isEmpty());
    EXPECT_EQ (overlay.getBubbleArea().getCentre().x, overlay.getLocalBounds().reduced (8).getCentreX());
    EXPECT_EQ (overlay.getArrowTip(), juce::Point<float>());
    keep ("no-target");

    // findTarget stands in for a target that is gone.
    Step found;
    found.title = "Found";
    // Asked for when the step has no target of its own; the result is treated like a fixed target,
    // border included.
    found.findTarget = [this] { return &second; };
    overlay.start ({ found });
    EXPECT_EQ (overlay.getTargetArea(), second.getBounds().expanded (4));
}

TEST_F (TourFixture, ANarrowWindowGivesANarrowerBubbleAtTheMargin)
{
    // 300 less a margin of 8 on both sides leaves 284, so the usual 320 has to shrink.
    window.setSize (300, 700);
    overlay.start ({ stepOn (first, "Narrow") });
    EXPECT_EQ (overlay.getBubbleArea().getX(), 8);
    EXPECT_EQ (overlay.getBubbleArea().getWidth(), 284);
}

TEST_F (TourFixture, DraggingTheBubblePausesAndStaysInTheRegion)
{
    overlay.start (threeSteps());
    const auto start = overlay.getBubbleArea();
    // Twenty pixels above the middle, to press on the bubble itself and not on the controls
    // further down.
    const auto inside = start.getCentre().toFloat() + juce::Point<float> (0.0f, -20.0f);
    // A whole gesture: the press at the fixed point, one move and the release, both of these
    // carrying the press position. The fixed point stays inside the bubble after the small drags,
    // so it can be used again.
    const auto drag = [this, inside] (juce::Point<float> by)
    {
        overlay.mouseDown (mouse::eventAt (overlay, inside));
        overlay.mouseDrag (mouse::eventAt (overlay, inside + by, juce::ModifierKeys::leftButtonModifier, 1, inside, true));
        overlay.mouseUp (mouse::eventAt (overlay, inside + by, juce::ModifierKeys::leftButtonModifier, 1, inside, true));
    };

    // Two pixels are too few for a drag, and the release does not count as a click that moves on
    // either.
    drag ({ 2.0f, 0.0f });
    EXPECT_EQ (overlay.getBubbleArea(), start);
    EXPECT_FALSE (overlay.isPaused());
    EXPECT_EQ (overlay.getStepIndex(), 0);

    drag ({ 4.0f, 0.0f });
    EXPECT_EQ (overlay.getBubbleArea(), start + juce::Point<int> (4, 0));
    EXPECT_TRUE (overlay.isPaused());

    // The bubble is held inside the window less its margin of 8 px: the right edge stops at 992
    // and the bottom at 692.
    drag ({ 5000.0f, 5000.0f });
    EXPECT_EQ (overlay.getBubbleArea().getRight(), 1000 - 8);
    EXPECT_EQ (overlay.getBubbleArea().getBottom(), 700 - 8);
    keep ("dragged");

    // Showing the same step again keeps the place; the next step resets it.
    overlay.setPaused (true);
    // This step has no sub-steps to enter, so the bubble should stay where it was dragged.
    overlay.handleCommand ("explore");
    EXPECT_EQ (overlay.getBubbleArea().getRight(), 1000 - 8);
    overlay.next();
    overlay.back();
    EXPECT_NE (overlay.getBubbleArea().getRight(), 1000 - 8);
}

TEST_F (TourFixture, AManualLinkAddsItsBoxAndOpensTheManual)
{
    juce::StringArray reports, launched, asked;
    // The blanks around the address are there on purpose: they must be gone from the address built
    // below.
    overlay.setManual ("  https://example.org/manual.html ", [&reports] (const juce::String& line) { reports.add (line); });
    // Takes the place of the real browser and returns false for a failed launch, so the report
    // line can be checked too.
    overlay.launchBrowser = [&launched] (const juce::String& address) { launched.add (address); return false; };

    auto steps = threeSteps();
    steps[0].manualAnchor = "tempo";
    steps[0].manualTitle = "Tempo and swing";
    // The sub-step has no anchor of its own, which lets the explore check below show that the
    // parent's is used.
    steps[0].subSteps = { stepOn (second, "Part") };
    overlay.start (steps);
    EXPECT_EQ (overlay.getManualAddress(), "https://example.org/manual.html#tempo");
    const auto withLink = overlay.getBubbleArea().getHeight();
    const auto linkHeight = overlay.getLinkArea().getHeight();
    EXPECT_GE (linkHeight, 18);
    keep ("link");

    overlay.enterExplore();
    EXPECT_EQ (overlay.getManualAddress(), "https://example.org/manual.html#tempo");   // the parent's anchor

    overlay.leaveExplore();
    // A move without a pressed button over the link is what makes the overlay offer the link's
    // tooltip.
    overlay.mouseMove (mouse::eventAt (overlay, overlay.getLinkArea().getCentre().toFloat(), {}));
    EXPECT_EQ (overlay.getTooltip(), "Open the manual at Tempo and swing");

    // Asked first, with the bare anchor. Returning false means the program could not show the page
    // itself, and the browser is tried next.
    overlay.openManualAnchor = [&asked] (const juce::String& anchor) { asked.add (anchor); return false; };
    click (overlay.getLinkArea().getCentre());
    EXPECT_FALSE (overlay.isRunning());   // the tour stops first
    // The launch does not happen within the click but later from the message loop, so the loop has
    // to run, for two seconds at most.
    selkor::test::runMessageLoopUntil ([&launched] { return ! launched.isEmpty(); }, 2000);
    EXPECT_EQ (asked, juce::StringArray ("tempo"));
    EXPECT_EQ (launched, juce::StringArray ("https://example.org/manual.html#tempo"));
    EXPECT_EQ (reports, juce::StringArray ("tutorial: the browser did not open https://example.org/manual.html#tempo"));

    // Opened inside the program: no browser.
    launched.clear();
    overlay.openManualAnchor = [] (const juce::String&) { return true; };
    overlay.start (steps);
    click (overlay.getLinkArea().getCentre());
    // Lets anything still queued run, as a launch posted by mistake would otherwise go unnoticed.
    selkor::test::runMessageLoopUntilIdle (500);
    EXPECT_TRUE (launched.isEmpty());

    // Without an anchor: no link, and a bubble shorter by the link and its gap.
    overlay.start (threeSteps());
    EXPECT_TRUE (overlay.getLinkArea().isEmpty());
    EXPECT_EQ (overlay.getBubbleArea().getHeight(), withLink - linkHeight - 6);
}

TEST_F (TourFixture, BadgesStateAndCommands)
{
    auto steps = threeSteps();
    steps[0].badgeText = [] { return juce::String ("DEMO"); };
    steps[1].badgeText = [] { return juce::String ("LIVE"); };
    overlay.start (steps);

    // Finds the badge from the close button: 36 px wide, ending 6 px to its left. It is a function
    // because the bubble, and the button with it, moves from step to step.
    const auto badgeBox = [this]
    {
        const auto close = overlay.getCloseButton().getBounds();
        return juce::Rectangle<int> (close.getX() - 42, close.getY() + 1, 36, close.getHeight() - 2);
    };
    auto picture = selkor::test::snapshotOf (window);
    // The DEMO badge is amber, while LIVE below is grey and must show no amber at all.
    EXPECT_GT (selkor::test::countPixelsNear (picture, badgeBox(), juce::Colour (0xFFFFB000), 20), 10);
    keep ("demo-badge");
    overlay.next();
    picture = selkor::test::snapshotOf (window);
    EXPECT_EQ (selkor::test::countPixelsNear (picture, badgeBox(), juce::Colour (0xFFFFB000), 20), 0);
    EXPECT_GT (selkor::test::countPixelsNear (picture, badgeBox(), juce::Colour (0xFF9A9A9A), 20), 10);

    const auto state = overlay.getState();
    for (const auto* key : { "running", "step", "count", "explore", "paused", "title", "body", "badge", "manual", "target", "bubble" })
        EXPECT_TRUE (state.hasProperty (key)) << key;
    // The state counts steps from 1, so index 1 reads as 2. The target's rectangle includes the
    // border of 4, so its x is 496.
    EXPECT_EQ ((int) state["step"], 2);
    EXPECT_EQ (state["badge"].toString(), "LIVE");
    EXPECT_EQ ((int) state["target"]["x"], second.getX() - 4);

    // An unknown word is refused by the return value and changes nothing that the following lines
    // rely on.
    EXPECT_FALSE (overlay.handleCommand ("x"));
    EXPECT_TRUE (overlay.handleCommand ("pause"));
    EXPECT_TRUE (overlay.isPaused());
    EXPECT_EQ (overlay.getPauseButton().getTooltip(), "Play");
    overlay.handleCommand ("pause");
    EXPECT_FALSE (overlay.isPaused());
    overlay.handleCommand ("stop");
    EXPECT_FALSE ((bool) overlay.getState()["running"]);
    // After the stop the state still answers whether a tour is running but no longer names a step.
    EXPECT_FALSE (overlay.getState().hasProperty ("step"));
}

TEST_F (TourFixture, KeysAndClicks)
{
    overlay.start (threeSteps());
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (overlay.getStepIndex(), 1);
    overlay.keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (overlay.getStepIndex(), 0);
    // Space moves on like the right arrow; it does not pause.
    overlay.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_EQ (overlay.getStepIndex(), 1);
    // Returning false leaves the key for other components, as JUCE then offers it further up.
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress ('a')));

    // A click on the dimmed area moves on; one in the bubble's text does not.
    click ({ 5, 5 });
    EXPECT_EQ (overlay.getStepIndex(), 2);
    const auto bubble = overlay.getBubbleArea();
    // A point in the text near the bubble's top left corner, away from its buttons.
    click ({ bubble.getX() + 30, bubble.getY() + 20 });
    EXPECT_EQ (overlay.getStepIndex(), 2);

    overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (overlay.isRunning());
}

TEST_F (TourFixture, FindAnchorTakesTheSmallestArea)
{
    juce::Component inner;
    second.addAndMakeVisible (inner);
    inner.setBounds (10, 10, 40, 20);
    // The point is (5, 5) inside the inner component and so (15, 15) inside the second target, and
    // both contain it.
    const auto point = inner.getScreenPosition() + juce::Point<int> (5, 5);

    auto wide = stepOn (second, "Second");                      // 200 x 60
    auto narrow = stepOn (inner, "Inner");                      // 40 x 20
    auto sameAsWide = stepOn (second, "Second again");
    Step areaMiss = stepOn (second, "Elsewhere");
    // An area is given in the target's own coordinates and replaces its full bounds: (15, 15) is
    // inside the target but not in this area, so the step does not match.
    areaMiss.area = [] { return juce::Rectangle<int> (150, 0, 10, 10); };
    Step areaHit = stepOn (second, "Corner");
    areaHit.area = [] { return juce::Rectangle<int> (0, 0, 30, 20); };   // 600, smaller than inner's 800

    struct Case { std::vector<Step> steps; Overlay::Anchor expected; };
    std::vector<Case> cases;
    // A second number of -1 means the main step itself. In the cases that follow, a smaller
    // sub-step beats its parent, but at equal size a main step wins over a sub-step, whether it is
    // the parent or comes later in the list.
    cases.push_back ({ { wide, narrow }, { 1, -1 } });
    { auto parent = wide; parent.subSteps = { narrow }; cases.push_back ({ { parent }, { 0, 0 } }); }
    { auto parent = wide; parent.subSteps = { sameAsWide }; cases.push_back ({ { parent }, { 0, -1 } }); }
    { auto parent = wide; parent.subSteps = { narrow }; cases.push_back ({ { parent, stepOn (inner, "Later") }, { 1, -1 } }); }
    { auto parent = narrow; parent.subSteps = { stepOn (inner, "Same") }; cases.push_back ({ { parent }, { 0, -1 } }); }
    // Nothing under the point gives -1 for both numbers, which startAt() would refuse to open.
    cases.push_back ({ { areaMiss }, { -1, -1 } });
    cases.push_back ({ { narrow, areaHit }, { 1, -1 } });
    cases.push_back ({ { stepOn (third, "Elsewhere") }, { -1, -1 } });
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (Overlay::findAnchor (cases[i].steps, inner, point), cases[i].expected) << "case " << i;
}

TEST (BrowserAddresses, OnlyWebFileAndAboutAddressesOpen)
{
    for (const auto* address : { "https://example.org/a", "http://x", "file:///tmp/MANUAL.html", "about:blank" })
        EXPECT_TRUE (Gui::isBrowsableAddress (address)) << address;
    // A script, a command line option, a bare path, another protocol and an empty text. Opening is
    // tried with these alone, so the test never starts a browser.
    for (const auto* address : { "javascript:alert(1)", "--help", "/tmp/file", "ftp://x", "" })
    {
        EXPECT_FALSE (Gui::isBrowsableAddress (address)) << address;
        EXPECT_FALSE (Gui::openUrlInBrowser (address)) << address;
    }
}
