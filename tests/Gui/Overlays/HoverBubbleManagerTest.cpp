/*
 * Drives hover help by hand: a fixture puts a component with three children on the desktop, stops
 * the manager's timer, and calls its mouse handlers and timerCallback directly on a clock that the
 * tests advance. Timed tests move onto a component, tick until it has rested 400 ms, and read what
 * shows; others call describe, showFor or placementFor, so text and geometry need no waiting. Menu
 * rows use a second bubble with a desktop window of its own, fed by hover texts recorded before
 * the menu shows. The on/off switch outlives a test, so a guard turns it back on.
 */
#include "Gui/Overlays/HoverBubbleManager.h"

#include "Gui/Controls/SelkorMenu.h"
#include "Selkor.h"
#include "SelkorIdentifiers.h"
#include "Support/FakeClock.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

namespace
{
    using Manager = Gui::HoverBubbleManager;
    namespace mouse = selkor::test::mouse;
    namespace props = selkor::componentProperties;

    // Adds a tooltip to a plain component, so that the tests can cover help that was not
    // registered with the manager.
    struct TooltipBox : juce::Component, juce::SettableTooltipClient {};

    /** A component that names itself a menu row, as JUCE 7's popup rows do. */
    struct MenuRowBox : juce::Component
    {
        // An accessibility handler reports its component's own title unless told otherwise, so
        // setting the title is enough to give the row its text.
        explicit MenuRowBox (const juce::String& text) { setTitle (text); }
        // The default handler has an unspecified role. The menuItem role together with the title
        // is also how the real popup test further down recognises a JUCE row.
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
        {
            return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::menuItem);
        }
    };

    /** The hover switch is process-wide: every test leaves it on. */
    struct SwitchGuard
    {
        // Runs when the fixture is destroyed, so a test that a failed ASSERT ends early still
        // hands the switch on to the next one.
        ~SwitchGuard() { Manager::setBubblesEnabled (true); }
    };

    class HoverBubbleFixture : public ::testing::Test
    {
    protected:
        HoverBubbleFixture()
        {
            owner.setBounds (100, 100, 600, 400);
            // Without a native window JUCE reports a component and its children as not showing,
            // even when they are visible.
            owner.addToDesktop (0);
            owner.setVisible (true);
            manager = std::make_unique<Manager> (owner);
            manager->stopTimer();   // ticks come from the test, on the held clock

            // The casts give the braced list one element type; a mix of Component and TooltipBox
            // pointers would not deduce.
            for (auto* child : { (juce::Component*) &alpha, (juce::Component*) &tipped, (juce::Component*) &plain })
                owner.addAndMakeVisible (child);
            alpha.setBounds (40, 180, 120, 30);
            tipped.setBounds (220, 180, 120, 30);
            plain.setBounds (400, 180, 120, 30);
            // The first line becomes the title and the rest the details, as the describe test
            // checks.
            tipped.setTooltip ("Tipped\nIts description");
            // The last argument is showOnPress. With false, a press on alpha hides its bubble
            // instead of bringing it up.
            manager->registerComponent (alpha, [] (juce::Point<int>) { Manager::Info info; info.title = "Alpha"; return info; }, false);
        }

        ~HoverBubbleFixture() override
        {
            // The manager was built on the owner, so it goes first, while the owner still has its
            // window and its children.
            manager.reset();
            owner.removeFromDesktop();
        }

        // Moves the clock before the callback, so the callback sees the new time. One call is one
        // callback however long the step: tick (60000) does not run the many callbacks that a real
        // minute would bring.
        void tick (int advanceMs)
        {
            clock.advance (advanceMs);
            manager->timerCallback();
        }

        // The empty modifiers mean that no button is held, so this is a hover and not a drag. The
        // event goes straight to the manager, and the real pointer plays no part.
        void moveOnto (juce::Component& component) { manager->mouseMove (mouse::eventAt (component, { 5.0f, 5.0f }, {})); }

        // The title is the text up to the first line break, or the whole text if there is none. A
        // bubble whose text has no attributes counts as untitled and gives an empty string.
        juce::String shownTitle() const
        {
            const auto& text = manager->hoverBubble().getText();
            return text.getNumAttributes() > 0 ? text.getText().upToFirstOccurrenceOf ("\n", false, false) : juce::String();
        }

        void keepPicture (const juce::String& name = {}) { selkor::test::saveSnapshot (owner, name); }

        // Members are destroyed in reverse order, so the components go before the clock and the
        // guard acts last. The clock also stands before the constructor body builds the manager,
        // which therefore starts on held time.
        SwitchGuard switchGuard;
        selkor::test::FakeClock clock;
        juce::Component owner;
        juce::Component alpha, plain;
        TooltipBox tipped;
        std::unique_ptr<Manager> manager;
    };
}

TEST_F (HoverBubbleFixture, ARestOf400MsShowsTheBubbleAndMovesSwitchOrHideIt)
{
    moveOnto (alpha);
    // 350 + 49 = 399 ms is still too short and one more millisecond makes 400, so the limit itself
    // counts as a full rest.
    tick (350);
    EXPECT_FALSE (manager->isShowing());
    tick (49);
    EXPECT_FALSE (manager->isShowing());
    tick (1);
    ASSERT_TRUE (manager->isShowing());
    EXPECT_TRUE (manager->hoverBubble().isVisible());
    EXPECT_EQ (shownTitle(), "Alpha");
    keepPicture ("alpha");

    // Showing: another helped component switches at once, one without help hides.
    moveOnto (tipped);
    // No tick comes between the move and these checks: mouseMove alone makes the switch, and no
    // new rest is asked for while a bubble shows.
    EXPECT_TRUE (manager->isShowing());
    EXPECT_EQ (manager->hoveredComponent(), &tipped);
    EXPECT_EQ (shownTitle(), "Tipped");
    // Plain has neither a tooltip nor a registration, so its description is empty and there is
    // nothing to switch to.
    moveOnto (plain);
    EXPECT_FALSE (manager->isShowing());
    EXPECT_FALSE (manager->hoverBubble().isVisible());

    // Leaving the hovered component hides it.
    moveOnto (alpha);
    tick (400);
    ASSERT_TRUE (manager->isShowing());
    manager->mouseExit (mouse::eventAt (alpha, { 5.0f, 5.0f }, {}));
    EXPECT_FALSE (manager->isShowing());

    // A press on a component registered without showOnPress hides it until the mouse rests again.
    moveOnto (alpha);
    tick (400);
    ASSERT_TRUE (manager->isShowing());
    manager->mouseDown (mouse::eventAt (alpha, { 5.0f, 5.0f }));
    EXPECT_FALSE (manager->isShowing());
    // A second is far more than the 400 ms rest, so time alone does not bring the bubble back
    // after a press. It takes a new mouseMove, even if that lands on the same component.
    tick (1000);
    EXPECT_FALSE (manager->isShowing());
    moveOnto (alpha);
    tick (400);
    EXPECT_TRUE (manager->isShowing());
}

TEST_F (HoverBubbleFixture, TheCounterMayWrapDuringARest)
{
    // Hold the counter just below its wrap: the rest is measured by unsigned difference.
    clock.advance ((std::int64_t) (std::numeric_limits<juce::uint32>::max() - clock.millisecondCounter()) - 100);
    // The counter now stands at 2^32 - 101. After 300 ms it has wrapped to 199, and 199 minus the
    // start, taken modulo 2^32, is still 300. Compared as plain numbers, the current time would
    // lie before the start and the bubble would not come.
    moveOnto (alpha);
    tick (300);
    EXPECT_FALSE (manager->isShowing());
    tick (100);
    EXPECT_TRUE (manager->isShowing());
}

TEST_F (HoverBubbleFixture, DescribeComposesTitleHoldsGesturesAndTheLongForm)
{
    // describe composes the text directly, so this case needs neither a rest nor a visible bubble.
    auto text = manager->describe (tipped, {});
    EXPECT_EQ (text.title, "Tipped");
    EXPECT_EQ (text.details, juce::StringArray ("Its description"));

    // Holds and gestures come from the nearest level that has them, here an ancestor.
    juce::Component group;
    TooltipBox inner;
    owner.addAndMakeVisible (group);
    group.setBounds (0, 0, 300, 120);
    group.addAndMakeVisible (inner);
    inner.setBounds (10, 10, 100, 30);
    inner.setTooltip ("Tempo");
    // One property carries several holds, split at the line breaks. It sits on the group and not
    // on inner, whose own tooltip still supplies the title.
    group.getProperties().set (props::selkorHolds, "Held by the bond\nLocked by a macro");
    // One severity for two holds: the first line gets 2 and the second has no entry. The colours
    // checked below follow from that, red for the first and grey for the second.
    group.getProperties().set (props::selkorHoldsSeverity, "2");
    group.getProperties().set (props::selkorGestures, "alt-drag: fine steps");
    text = manager->describe (inner, {});
    EXPECT_EQ (text.lines, juce::StringArray ("Held by the bond", "Locked by a macro"));
    // A juce::Array built from one int holds that value as its single element, so this expects the
    // list { 2 } and not two entries.
    EXPECT_EQ (text.severities, juce::Array<int> (2));
    EXPECT_EQ (text.gestures, juce::StringArray ("alt-drag: fine steps"));

    // The bubble paints the first hold line red and the second grey, the gesture faint.
    ASSERT_TRUE (manager->showFor (inner));
    const auto& attributed = manager->hoverBubble().getText();
    // Maps each coloured run of the text, trimmed of its line break, to its colour. A line that is
    // missing from the bubble yields a default, transparent colour from operator[] and so fails
    // its comparison below.
    std::map<juce::String, juce::Colour> colours;
    for (int i = 0; i < attributed.getNumAttributes(); ++i)
    {
        const auto& attribute = attributed.getAttribute (i);
        colours[attributed.getText().substring (attribute.range.getStart(), attribute.range.getEnd()).trim()] = attribute.colour;
    }
    EXPECT_EQ (colours["Tempo"], juce::Colour (0xFFFFFFFF));
    EXPECT_EQ (colours["Held by the bond"], juce::Colour (0xFFFF3B3B));
    EXPECT_EQ (colours["Locked by a macro"], juce::Colour (0xFF9A9A9A));
    EXPECT_EQ (colours["alt-drag: fine steps"], juce::Colour (0xFF898989));
    keepPicture ("holds");

    // The long form: not repeated in other letter case, not added when the title holds it,
    // the full text used when there is none.
    struct Case { const char* tooltip; const char* longForm; const char* fullText; juce::StringArray expectedLines; };
    // The first row shows that letter case and outer spaces are ignored. In the second the title
    // already contains the long form. "Vel" is itself part of "Velocity", yet the line is added,
    // because the search runs for the long form in the title and not the other way round. The last
    // row has both texts, and the long form wins over the full text.
    const Case cases[] = {
        { "Tempo", " TEMPO ", "", {} },
        { "Swing (amount)", "amount", "", {} },
        { "Vel", "Velocity", "", { "Velocity" } },
        { "Vel", "", "Velocity spread", { "Velocity spread" } },
        { "Vel", "Velocity", "Velocity spread", { "Velocity" } },
    };
    TooltipBox labelled;
    owner.addAndMakeVisible (labelled);
    for (const auto& c : cases)
    {
        labelled.setTooltip (c.tooltip);
        // Both properties are written on every pass, the empty ones too, so nothing from the
        // previous case remains on the shared component.
        labelled.getProperties().set (props::selkorLongForm, c.longForm);
        labelled.getProperties().set (props::selkorFullText, c.fullText);
        EXPECT_EQ (manager->describe (labelled, {}).lines, c.expectedLines) << c.tooltip << " / " << c.longForm;
    }

    // A component with only a long form is helped by it.
    juce::Component shortLabel;
    owner.addAndMakeVisible (shortLabel);
    shortLabel.getProperties().set (props::selkorLongForm, "Humanise");
    EXPECT_EQ (manager->describe (shortLabel, {}).lines, juce::StringArray ("Humanise"));
    EXPECT_TRUE (manager->describe (plain, {}).isEmpty());
}

TEST_F (HoverBubbleFixture, AnEmptyInfoHidesTheBubble)
{
    bool empty = false;
    // Replaces the provider that the fixture gave alpha. The lambda holds the flag by reference,
    // so flipping it changes the next answer without another registration.
    manager->registerComponent (alpha, [&empty] (juce::Point<int>)
                                { Manager::Info info; if (! empty) info.title = "Alpha"; return info; }, false);
    moveOnto (alpha);
    tick (400);
    ASSERT_TRUE (manager->isShowing());
    empty = true;
    // A showing bubble asks its provider again on a tick. The empty answer hides it although the
    // mouse has not moved off alpha.
    tick (100);
    EXPECT_FALSE (manager->isShowing());
    // An explicit request is refused as well: with nothing to say, showFor returns false.
    EXPECT_FALSE (manager->showFor (alpha));
}

TEST_F (HoverBubbleFixture, ValueLinesShowOnPressAndFollowTheDrag)
{
    juce::Slider slider;
    owner.addAndMakeVisible (slider);
    slider.setBounds (40, 260, 200, 30);
    slider.setRange (0.0, 100.0, 1.0);
    slider.setValue (20.0);
    slider.setTooltip ("Swing");
    // The hook is asked about a given component, and its text comes ahead of the registered value
    // lines. The empty string stands for components it has nothing to say about.
    manager->valueLineHook = [&slider] (juce::Component& c) { return &c == &slider ? juce::String ("Macro 3 drives it") : juce::String(); };
    // The lambda reads the slider when it is called, so each new description carries the current
    // value and not the one at registration.
    manager->registerValue (slider, [&slider] { return juce::StringArray ("Swing " + juce::String ((int) slider.getValue()) + " %"); });

    // No move and no tick come first: a component registered with registerValue shows its bubble
    // on the press itself, unlike alpha, which was registered with showOnPress false.
    manager->mouseDown (mouse::eventAt (slider, { 10.0f, 10.0f }));
    ASSERT_TRUE (manager->isShowing());
    auto text = manager->describe (slider, {});
    EXPECT_EQ (text.title, "Swing");
    EXPECT_EQ (text.lines, juce::StringArray ("Macro 3 drives it", "Swing 20 %"));
    EXPECT_TRUE (manager->hoverBubble().getText().getText().contains ("Swing 20 %"));
    keepPicture ("value");

    // The layout is rebuilt only when what it shows changes.
    const auto builds = manager->hoverBubble().getLayoutBuildCount();
    tick (100);
    tick (100);
    EXPECT_EQ (manager->hoverBubble().getLayoutBuildCount(), builds);
    slider.setValue (35.0);
    tick (100);
    EXPECT_TRUE (manager->hoverBubble().getText().getText().contains ("Swing 35 %"));
    EXPECT_EQ (manager->hoverBubble().getLayoutBuildCount(), builds + 1);
}

// placementFor and widthLimitFor are static and work on plain numbers, so no fixture, window or
// clock is needed.
TEST (HoverBubblePlacement, RulesAndClamps)
{
    struct Case { juce::Point<int> content; juce::Rectangle<int> target; int w, h; bool below; juce::Rectangle<int> bounds; };
    // Bounds are the content plus 14 on each side, so 100 x 40 becomes 128 x 68. In the first row
    // the target's centre is x = 200, giving 200 - 64 = 136, and its bottom is 25, giving y = 25 -
    // 6 = 19. Above the target the bounds reach 6 past its top: in the second row 170 + 6 - 68 =
    // 108. In the fourth row 40 + 6 - 68 = -22 is raised to 0.
    const Case cases[] = {
        // Near the top of a short owner: below, the bubble's top 6 above the target's bottom.
        { { 100, 40 }, { 150, 5, 100, 20 }, 400, 200, true, { 136, 19, 128, 68 } },
        // Near the bottom: above, its content ending 22 above the target's top.
        { { 100, 40 }, { 150, 170, 100, 20 }, 400, 200, false, { 136, 108, 128, 68 } },
        // Room above but even less below: above still.
        { { 100, 40 }, { 150, 70, 100, 120 }, 400, 200, false, { 136, 8, 128, 68 } },
        // Little room above, less below: above, kept inside the owner.
        { { 100, 40 }, { 150, 40, 100, 150 }, 400, 200, false, { 136, 0, 128, 68 } },
        // Wider than the owner: cut to W - 28, never left of the owner.
        { { 900, 40 }, { 10, 5, 20, 20 }, 400, 200, true, { 0, 19, 400, 68 } },
        // Taller than the owner: cut to H - 28, never above it.
        { { 100, 900 }, { 150, 170, 100, 20 }, 400, 200, false, { 136, 0, 128, 200 } },
        // At the right edge: pulled in.
        { { 100, 40 }, { 380, 100, 20, 20 }, 400, 200, false, { 272, 38, 128, 68 } },
    };
    for (const auto& c : cases)
    {
        const auto placement = Manager::placementFor (c.content, c.target, c.w, c.h);
        EXPECT_EQ (placement.below, c.below) << c.target.toString();
        EXPECT_EQ (placement.bounds, c.bounds) << c.target.toString();
        // The margin stays at 14 even in the rows where the content had to be cut to fit the
        // owner.
        EXPECT_EQ (placement.content.getPosition(), juce::Point<int> (14, 14));
        // The tip is relative to the bubble, so the position is added to compare it with the
        // target. It stays on the target's centre line when the bubble is pulled in: in the last
        // row the tip is at x = 390 while the bubble's middle is at 272 + 64 = 336.
        const auto tipInOwner = placement.tip + placement.bounds.getPosition();
        EXPECT_EQ (tipInOwner, juce::Point<int> (c.target.getCentreX(), c.below ? c.target.getBottom() : c.target.getY()));
    }

    // A 1000 px owner reaches the cap of 420, a 400 px owner gets 42 less than its width, and for
    // 30 px that difference would be negative, so the limit stops at 1.
    EXPECT_EQ (Manager::widthLimitFor (1000), 420.0f);
    EXPECT_EQ (Manager::widthLimitFor (400), 358.0f);
    EXPECT_EQ (Manager::widthLimitFor (30), 1.0f);
    // An owner of 10 px leaves 10 - 28 = -18 for the content; the width is held at 1 so that it
    // does not turn negative.
    EXPECT_EQ (Manager::placementFor ({ 50, 50 }, { 0, 0, 5, 5 }, 10, 10).content.getWidth(), 1);
}

TEST_F (HoverBubbleFixture, RegisteringAgainReplacesAndDeletedEntriesAreReused)
{
    // Alpha already has a provider from the fixture, so this is its second registration.
    manager->registerComponent (alpha, [] (juce::Point<int>) { Manager::Info info; info.title = "Second"; return info; }, false);
    EXPECT_EQ (manager->describe (alpha, {}).title, "Second");

    auto doomed = std::make_unique<juce::Component>();
    owner.addAndMakeVisible (*doomed);
    manager->registerComponent (*doomed, [] (juce::Point<int>) { return Manager::Info {}; }, false);
    // Counted while doomed is still registered. Deleting doomed and registering another component
    // leaves the number unchanged, so the new entry took the dead one's place, and describe must
    // then give the new text and not a leftover.
    const auto slots = manager->registrationCount();
    doomed.reset();
    juce::Component next;
    manager->registerComponent (next, [] (juce::Point<int>) { Manager::Info info; info.title = "Next"; return info; }, false);
    EXPECT_EQ (manager->registrationCount(), slots);
    EXPECT_EQ (manager->describe (next, {}).title, "Next");

    manager->unregisterComponent (next);
    EXPECT_FALSE (manager->isRegistered (next));
}

TEST_F (HoverBubbleFixture, TheBubbleSitsBesideItsTargetInTheOwner)
{
    juce::Component nearTop;
    owner.addAndMakeVisible (nearTop);
    // With 4 px above it and 376 below in the 400 px high owner, this target gets its bubble
    // underneath.
    nearTop.setBounds (250, 4, 100, 20);
    manager->registerComponent (nearTop, [] (juce::Point<int>) { Manager::Info info; info.title = "Near the top"; return info; }, false);
    ASSERT_TRUE (manager->showFor (nearTop));
    const auto& shown = manager->hoverBubble();
    EXPECT_GE (shown.getY(), nearTop.getBottom() - 6);
    EXPECT_EQ (shown.getArrowTip() + shown.getPosition(), juce::Point<int> (nearTop.getBounds().getCentreX(), nearTop.getBottom()));
    // The owner is 600 px wide, and 600 - 42 = 558 is more than the cap, so 420 applies.
    EXPECT_EQ (shown.getWidthLimit(), 420.0f);
    keepPicture ("near-top");

    // The arrow reaches up to the target: just under its tip the bubble's fill shows.
    const auto picture = selkor::test::snapshotOf (owner);
    const auto tip = shown.getArrowTip() + shown.getPosition();
    // The strip is 3 x 1 pixels, centred on the tip and 5 px below it. All three must be close to
    // the fill colour, which fails if the arrow is missing or points elsewhere.
    EXPECT_EQ (selkor::test::countPixelsNear (picture, { tip.x - 1, tip.y + 5, 3, 1 }, juce::Colour (0xFF222222), 12), 3);
}

TEST_F (HoverBubbleFixture, ShortLivedBubblesExpireOrWaitForAPress)
{
    juce::Component target;
    owner.addAndMakeVisible (target);
    target.setBounds (250, 300, 80, 24);

    // No move and no rest come first: a short-lived bubble appears with the call. 1900 ms leave it
    // in place and 1900 + 100 = 2000 remove it, so the expiry takes effect at exactly the given
    // duration.
    manager->showTransient (target, "Pattern saved", 2000, 15);
    ASSERT_EQ (manager->transientCount(), 1);
    const auto* bubble = manager->transientBubbleFor (target);
    ASSERT_NE (bubble, nullptr);
    EXPECT_TRUE (bubble->isVisible());
    EXPECT_EQ (bubble->getContentKey(), "Pattern saved");
    keepPicture ("transient");
    tick (1900);
    EXPECT_EQ (manager->transientCount(), 1);
    tick (100);
    EXPECT_EQ (manager->transientCount(), 0);

    // Without a duration: a right press keeps it, a left press anywhere removes it.
    manager->showTransient (target, "Held", 0, 15);
    // A duration of 0 means no expiry, so a full minute changes nothing.
    tick (60000);
    EXPECT_EQ (manager->transientCount(), 1);
    manager->mouseDown (mouse::eventAt (plain, { 1.0f, 1.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (manager->transientCount(), 1);
    manager->mouseDown (mouse::eventAt (plain, { 1.0f, 1.0f }));
    EXPECT_EQ (manager->transientCount(), 0);

    // A second call updates the one bubble's text and expiry.
    manager->showTransient (target, "First", 500, 15);
    tick (400);
    // This call comes 400 ms into the first 500 and starts the time afresh. At 800 ms the bubble
    // is still there, though the first expiry would have been at 500, and it goes at 900.
    manager->showTransient (target, "Second", 500, 15);
    EXPECT_EQ (manager->transientCount(), 1);
    EXPECT_EQ (manager->transientBubbleFor (target)->getContentKey(), "Second");
    tick (400);
    EXPECT_EQ (manager->transientCount(), 1);
    tick (100);
    EXPECT_EQ (manager->transientCount(), 0);

    // It hides with its component, follows it when it moves and goes when it is deleted.
    manager->showTransient (target, "Follow", 0, 15);
    target.setVisible (false);
    tick (100);
    // Hidden is not removed: the bubble is still found here, and it returns once its component is
    // visible again.
    EXPECT_FALSE (manager->transientBubbleFor (target)->isVisible());
    target.setVisible (true);
    target.setTopLeftPosition (40, 320);
    tick (100);
    // Looked up again, because the earlier pointer belonged to the first bubble, which was removed
    // when it expired.
    bubble = manager->transientBubbleFor (target);
    EXPECT_TRUE (bubble->isVisible());
    EXPECT_EQ (bubble->getArrowTip().x + bubble->getX(), target.getBounds().getCentreX());

    auto doomed = std::make_unique<juce::Component>();
    owner.addAndMakeVisible (*doomed);
    doomed->setBounds (10, 10, 10, 10);
    manager->showTransient (*doomed, "Gone soon", 0, 15);
    // The "Follow" bubble is still alive, so the two components have one each. After the deletion
    // and a tick that bubble alone is left.
    EXPECT_EQ (manager->transientCount(), 2);
    doomed.reset();
    tick (100);
    EXPECT_EQ (manager->transientCount(), 1);
}

TEST_F (HoverBubbleFixture, TheSwitchTurnsHoverBubblesOffButNotShortLivedOnes)
{
    Manager::setBubblesEnabled (false);
    moveOnto (alpha);
    tick (400);
    EXPECT_FALSE (manager->isShowing());
    // The switch also stops a direct request, so showFor returns false although tipped has help to
    // show.
    EXPECT_FALSE (manager->showFor (tipped));

    manager->showTransient (plain, "Still shown", 0, 15);
    EXPECT_TRUE (manager->transientBubbleFor (plain)->isVisible());

    // Back on, the rest still counts from the last change of component.
    Manager::setBubblesEnabled (true);
    // The 400 ms that passed with the switch off have brought no bubble; it takes 300 + 100 more
    // with the switch on.
    tick (300);
    EXPECT_FALSE (manager->isShowing());
    tick (100);
    EXPECT_TRUE (manager->isShowing());
}

namespace
{
    /** A menu window of two rows at a screen position, outside the owner. */
    struct FakeMenuWindow
    {
        explicit FakeMenuWindow (juce::Rectangle<int> screenBounds)
        {
            window.setBounds (screenBounds);
            window.addAndMakeVisible (first);
            window.addAndMakeVisible (second);
            // The rows cover y 4 to 24 and 24 to 44 of the window. A test below relies on this
            // when it aims at y = 30 and expects the second row.
            first.setBounds (0, 4, screenBounds.getWidth(), 20);
            second.setBounds (0, 24, screenBounds.getWidth(), 20);
            window.addToDesktop (0);
            window.setVisible (true);
        }
        ~FakeMenuWindow() { window.removeFromDesktop(); }

        // Declared before the rows, so they are destroyed first and leave a parent that still
        // exists.
        juce::Component window;
        MenuRowBox first { "Row one" }, second { "Row two" };
    };

    /** Records hover texts for the rows as showing a menu does. */
    int recordRowHoverTexts()
    {
        juce::PopupMenu menu;
        menu.addItem (1, "Row one");
        menu.addItem (2, "Row two");
        menu.addItem (3, "Row without help");
        selkor::menu::setHoverText (menu, 1, "What row one does");
        selkor::menu::setHoverText (menu, 2, "What row two does");
        return selkor::menu::prepareForOwnShow (menu);
    }
}

TEST_F (HoverBubbleFixture, MenuRowsShowTheirHoverTextBesideTheMenu)
{
    const auto serial = recordRowHoverTexts();
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // The window ends exactly at the right edge of the usable display area, which leaves no room
    // for a bubble on that side.
    FakeMenuWindow menu (juce::Rectangle<int> (screen.getRight() - 160, screen.getY() + 200, 160, 48));

    manager->mouseMove (mouse::eventAt (menu.first, { 20.0f, 10.0f }, {}));
    tick (399);
    // The menu bubble is created when it is first needed, so at 399 ms there is not even a hidden
    // one.
    EXPECT_EQ (manager->menuBubbleIfCreated(), nullptr);
    tick (1);
    const auto* bubble = manager->menuBubbleIfCreated();
    ASSERT_NE (bubble, nullptr);
    EXPECT_TRUE (bubble->isVisible());
    // The row lies outside the owner's window, so its bubble has to be a window itself and cannot
    // be a child of the owner.
    EXPECT_TRUE (bubble->isOnDesktop());
    EXPECT_EQ (manager->menuBubbleText(), "What row one does");
    selkor::test::saveSnapshot (*const_cast<Manager::Bubble*> (bubble), "menu-row");

    // At the display's right edge the bubble goes to the left of the window.
    const auto w = bubble->getContentArea().getWidth();
    // Taking the same 14 px margins as placementFor, the bubble is w + 28 wide, so its right edge
    // reaches 6 px over the window's left edge.
    EXPECT_EQ (bubble->getX(), menu.window.getX() - w - 22);
    EXPECT_EQ (bubble->getArrowTip() + bubble->getPosition(),
               juce::Point<int> (menu.window.getX(), menu.first.getScreenBounds().getCentreY()));

    // The next row hides it at once and shows its own text 400 ms later.
    manager->mouseMove (mouse::eventAt (menu.second, { 20.0f, 10.0f }, {}));
    // Hidden by mouseMove itself, before any tick. Unlike the owner's components, which switch at
    // once, each row asks for its own full rest.
    EXPECT_FALSE (bubble->isVisible());
    tick (300);
    EXPECT_FALSE (bubble->isVisible());
    tick (100);
    EXPECT_TRUE (bubble->isVisible());
    EXPECT_EQ (manager->menuBubbleText(), "What row two does");

    // With the switch off it hides; back in the owner it leaves the desktop.
    Manager::setBubblesEnabled (false);
    tick (100);
    EXPECT_FALSE (bubble->isVisible());
    Manager::setBubblesEnabled (true);
    // One tick is enough to bring it back: the mouse has not left the row, and no new 400 ms rest
    // is needed.
    tick (100);
    EXPECT_TRUE (bubble->isVisible());
    moveOnto (plain);
    // Moving onto a component of the owner takes the menu bubble away even though plain has no
    // help of its own.
    EXPECT_FALSE (bubble->isVisible());
    EXPECT_FALSE (bubble->isOnDesktop());
    EXPECT_TRUE (manager->menuBubbleText().isEmpty());
    selkor::menu::finishOwnShow (serial);
}

TEST_F (HoverBubbleFixture, AMenuRowFarFromTheRightEdgeGetsItsBubbleOnTheRight)
{
    const auto serial = recordRowHoverTexts();
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    FakeMenuWindow menu (juce::Rectangle<int> (screen.getX() + 100, screen.getY() + 200, 160, 48));

    // An event on the window itself finds the row below the point.
    manager->mouseMove (mouse::eventAt (menu.window, { 20.0f, 30.0f }, {}));
    tick (400);
    const auto* bubble = manager->menuBubbleIfCreated();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (manager->menuBubbleText(), "What row two does");
    // The mirror of the left-hand case: the bubble starts 6 px inside the window's right edge.
    EXPECT_EQ (bubble->getX(), menu.window.getRight() - 6);

    juce::Component* row = nullptr;
    // The window is 48 px high, so a point 300 px below its top meets no row. The text is empty
    // and the row pointer stays null.
    EXPECT_TRUE (Manager::menuRowHoverAt (menu.window, menu.window.getScreenPosition() + juce::Point<int> (5, 300), row).isEmpty());
    EXPECT_EQ (row, nullptr);
    selkor::menu::finishOwnShow (serial);
}

TEST_F (HoverBubbleFixture, ARealPopupMenuRowGetsItsBubble)
{
    juce::PopupMenu menu;
    menu.addItem (1, "Row one");
    menu.addItem (2, "Row two");
    selkor::menu::setHoverText (menu, 1, "What row one does");
    const auto serial = selkor::menu::prepareForOwnShow (menu);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 300, 300, 10, 10 }));

    juce::Component* rowOne = nullptr;
    // Looks through the direct children of the desktop windows for a row with the right role and
    // title. Once found, the row is kept and later rounds merely wait until it shows. The wait
    // ends after 5 seconds, and the assertion below then reports the missing row.
    selkor::test::runMessageLoopUntil ([&rowOne]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents() && rowOne == nullptr; ++i)
            for (auto* child : desktop.getComponent (i)->getChildren())
                if (auto* handler = child->getAccessibilityHandler();
                    handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle() == "Row one")
                    rowOne = child;
        return rowOne != nullptr && rowOne->isShowing();
    }, 5000);
    ASSERT_NE (rowOne, nullptr);

    manager->mouseMove (mouse::eventAt (*rowOne, { 10.0f, 5.0f }, {}));
    tick (400);
    ASSERT_NE (manager->menuBubbleIfCreated(), nullptr);
    EXPECT_TRUE (manager->menuBubbleIfCreated()->isVisible());
    EXPECT_EQ (manager->menuBubbleText(), "What row one does");

    // Dismissing the menu may delete its row while the message loop runs. The SafePointer turns
    // null then, where the raw pointer would dangle.
    juce::Component::SafePointer<juce::Component> row (rowOne);
    juce::PopupMenu::dismissAllActiveMenus();
    selkor::test::runMessageLoopUntil ([&row] { return row == nullptr || ! row->isShowing(); }, 5000);
    // The test sends no event for the row's disappearance, so the tick has to notice it and hide
    // the bubble.
    tick (100);
    EXPECT_FALSE (manager->menuBubbleIfCreated()->isVisible());
    selkor::menu::finishOwnShow (serial);
}

TEST_F (HoverBubbleFixture, NoBubbleShowsWhileAPopupMenuIsOpenAndAShowingOneClosesWhenItOpens)
{
    // Searches the desktop windows for a visible JUCE TooltipWindow, since help could also appear
    // there and not just in the manager's bubble.
    const auto tooltipWindowShows = []
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* tip = dynamic_cast<juce::TooltipWindow*> (desktop.getComponent (i)); tip != nullptr && tip->isVisible())
                return true;
        return false;
    };

    moveOnto (tipped);
    tick (400);
    ASSERT_TRUE (manager->isShowing());

    // The menu opens from the component whose help shows, as a click on a combo box opens it.
    {
        // The capture takes the menu over, which makes its count 1, and isMenuOpen stays true
        // until the menu is answered or dropped.
        selkor::test::MenuCapture capture;
        juce::PopupMenu menu;
        menu.addItem (1, "Row");
        selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (&tipped), selkor::menu::Trigger::anchored, {});
        ASSERT_EQ (capture.count(), 1);
        EXPECT_TRUE (selkor::menu::isMenuOpen());
        EXPECT_FALSE (manager->isShowing()) << "closed the moment the menu opened";
        EXPECT_FALSE (manager->hoverBubble().isVisible());

        // Resting on a helped component, pressing one that shows on press: nothing while it is open.
        for (auto* target : { (juce::Component*) &tipped, (juce::Component*) &alpha })
        {
            moveOnto (*target);
            // Both ways to a bubble are tried: a rest well beyond 400 ms and the direct call to
            // showFor.
            tick (1000);
            EXPECT_FALSE (manager->isShowing());
            EXPECT_FALSE (manager->showFor (*target));
        }

        EXPECT_FALSE (tooltipWindowShows());
        capture.dismiss();
        // Running the loop until it is idle lets a posted answer arrive before isMenuOpen is
        // checked.
        EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
    }

    EXPECT_FALSE (selkor::menu::isMenuOpen());
    moveOnto (tipped);
    tick (400);
    EXPECT_TRUE (manager->isShowing()) << "back once the menu answered";

    // A menu taken over and dropped without an answer counts as closed once it is gone.
    {
        selkor::test::MenuCapture capture;
        juce::PopupMenu menu;
        menu.addItem (1, "Row");
        // Nothing dismisses this menu and no message loop runs. Leaving the block destroys the
        // menu and its capture, and that alone must end the open state.
        selkor::menu::show (menu, {}, selkor::menu::Trigger::anchored, [] (int) {});
        EXPECT_TRUE (selkor::menu::isMenuOpen());
    }
    EXPECT_FALSE (selkor::menu::isMenuOpen());
}
