/*
 * Drives the strip of three-pointer sliders beside an automation lane with mouse events and checks
 * what follows. A case usually stores a window and baseline, builds a strip, drags or changes a
 * value, then compares short texts of what the slider shows, what the engine stores, what the
 * steps hold and what can be undone. Part of the strip's work happens later, in posted messages
 * and in its timer tick, so cases run the message loop or call the tick by hand at chosen points.
 * The fixture shares one engine between strip and checks; the strip has to exist before the mouse
 * helpers are used.
 */
#include "Engine/Undo/TransactionName.h"
#include "Gui/Lanes/AutomationPanel.h"
#include "Gui/Lanes/AutomationRangeStrip.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/DarkSnapshot.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Support/StepsPanelFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    namespace mouse = selkor::test::mouse;
    namespace ids = selkor::ids;
    using Gui::AutomationRangeStrip;

    /** The strip with the mouse button's state in the test's hand: events sent straight to a
        slider leave the desktop's mouse sources untouched, so the framework never sees the
        button down. Optionally without one lane's baseline parameter. */
    class HandHeldRangeStrip : public AutomationRangeStrip
    {
    public:
        explicit HandHeldRangeStrip (SelkorEngine& engine) : AutomationRangeStrip (engine) {}

        // The lookup answers null for one id and asks the engine for the others, so one lane loses
        // its baseline while its neighbours keep theirs. The id is captured by value because the
        // strip may keep the lookup longer than the constructor's argument lives.
        HandHeldRangeStrip (SelkorEngine& engine, const juce::String& missingParameter)
            : AutomationRangeStrip (engine, [&engine, missingParameter] (const juce::String& id)
                                    { return id == missingParameter ? nullptr : engine.parameters.getParameter (id); })
        {
        }

        bool buttonDown = false;

    protected:
        // The slider argument is ignored: one flag answers for every lane's slider, so a case that
        // sets it claims the button is down on hidden sliders too.
        bool isMouseButtonDownOn (const juce::Slider&) const override { return buttonDown; }
    };

    /** Counts the change gestures of one parameter. */
    struct BaselineGestureCount : juce::AudioProcessorParameter::Listener
    {
        // Listening starts here and ends in the destructor, so the parameter must outlive the
        // counter, and gestures before its construction are not counted.
        explicit BaselineGestureCount (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~BaselineGestureCount() override { parameter.removeListener (this); }

        void parameterValueChanged (int, float) override {}
        // The conditional picks the counter itself, not a copy, so the increment lands in begun or
        // ended.
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

        juce::AudioProcessorParameter& parameter;
        int begun = 0, ended = 0;
    };

    /** Automation lane 1 on the melodic clock of a 16-step pattern, shown, with the window and
        baseline each case sets, and a strip 32 px wide whose slider is 24 x 200. Steps 0..4
        hold 10, nothing, 50, 95 and 0; step 20, beyond the clock's length, holds 33. */
    class RangeStrip : public selkor::test::StepsPanelFixture
    {
    protected:
        // The index, the "automat1" key in the helpers and the parameter id below must all mean
        // the same lane: the mouse goes by the index, the stored values by the two names.
        static constexpr int lane = firstAutomationLane;
        static constexpr const char* baselineId = "AUTOMAT1:BASELINE";

        void SetUp() override
        {
            setMelodicSteps (16);
            // Checked with ASSERT because the helpers hard-code the lane; if another one were
            // assigned, the rest of the set-up would prepare the wrong lane.
            ASSERT_EQ (engine.automationLanes.assignAutomationLane (0), lane);

            // Clears past the 16-step clock so that step 20 also starts from a known state. Steps
            // not written below, such as step 1, keep this value, which firstSteps prints as "-";
            // 0 is a real value and prints as "0.00".
            for (int s = 0; s < 24; ++s)
                engine.writeLaneStepValue (root, "automat1", s, -1024.0f, nullptr);

            for (auto [s, v] : { std::pair { 0, 10.0f }, { 2, 50.0f }, { 3, 95.0f }, { 4, 0.0f }, { 20, 33.0f } })
                engine.writeLaneStepValue (root, "automat1", s, v, nullptr);

            root.setProperty (ids::shownAutomationLane, lane, nullptr);
        }

        // Neither component owns the other: addAndMakeVisible only links them. The strip works on
        // the fixture's engine, so it goes here, while the engine is still alive.
        void TearDown() override
        {
            strip.reset();
            host.reset();
        }

        // Stores the numbers unchecked, so a case can pass a reversed or out-of-range window. The
        // history is cleared last, which leaves undoActions listing only what the case does
        // afterwards. A strip already built may need a refresh or a tick to show the new window.
        void setWindow (int low, int high, int baseline)
        {
            engine.setLaneProperty (root, "automat1", ids::rangeMin, low, nullptr);
            engine.setLaneProperty (root, "automat1", ids::rangeMax, high, nullptr);
            engine.setParameterChildValue (baselineId, (float) baseline);
            engine.undoManager.beginNewTransaction();
            engine.undoManager.clearUndoHistory();
        }

        HandHeldRangeStrip& makeStrip (const juce::String& missingParameter = {})
        {
            // The new strip is built before the old one is destroyed, so both exist for a moment.
            // References from an earlier makeStrip or slider call are invalid afterwards, and the
            // new strip is not in the host until putOnScreen runs again.
            strip = missingParameter.isEmpty() ? std::make_unique<HandHeldRangeStrip> (engine)
                                               : std::make_unique<HandHeldRangeStrip> (engine, missingParameter);
            // These bounds give the 24 x 200 slider: 4 px are left free at each side and 8 px
            // above and below, so 32 - 8 = 24 and 216 - 16 = 200.
            strip->setBounds (0, 0, 32, 216);
            strip->refresh (false, lane);
            return *strip;
        }

        /** Puts the strip in a window, so it is showing and its tick works. */
        void putOnScreen()
        {
            host = std::make_unique<juce::Component>();
            host->setBounds (0, 0, 40, 240);
            host->addAndMakeVisible (*strip);
            // isShowing needs a desktop window as well as visible flags up the whole parent chain;
            // without this line the tick would do nothing.
            host->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            host->setVisible (true);
            ASSERT_TRUE (strip->isShowing());
        }

        // Dereferences the lookup, so it needs a strip and an automation lane's index; other
        // indices give null.
        MacroTarget& slider (int which = lane) { return *strip->sliderFor (which); }

        // x is the middle of the 24 px slider; y comes from the slider's own scale, so it is right
        // only once the strip has its bounds.
        juce::Point<float> pointOf (double value) { return { 12.0f, (float) slider().getPositionOfValue (value) }; }

        /** Presses the button on the pointer at value; the slider picks the pointer nearest to it. */
        void press (double value)
        {
            // Set before the event, so that whatever the strip does while handling the press
            // already finds the button down.
            strip->buttonDown = true;
            downAt = pointOf (value);
            slider().mouseDown (mouse::eventAt (slider(), downAt));
        }

        /** Drags to value; delivers the slider's posted change messages when asked. */
        void dragTo (double value, bool deliverMessages = true)
        {
            lastAt = pointOf (value);
            slider().mouseDrag (mouse::eventAt (slider(), lastAt, juce::ModifierKeys::leftButtonModifier, 1, downAt, true));

            if (deliverMessages)
            {
                EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
            }
        }

        /** The framework counts the button as up before the slider hears of the release. */
        void release()
        {
            strip->buttonDown = false;
            slider().mouseUp (mouse::eventAt (slider(), lastAt, juce::ModifierKeys::leftButtonModifier, 1, downAt, true));
        }

        // With deliverMessages false, the moves and the release follow each other with the
        // slider's messages still queued, as in a very quick drag. Messages posted by the release
        // itself stay pending in both modes.
        void drag (double from, const std::vector<double>& through, bool deliverMessages = true)
        {
            press (from);
            for (auto value : through)
                dragTo (value, deliverMessages);
            release();
        }

        /** Lowest, baseline and highest, as the slider shows them. */
        juce::String shownValues (int which = lane)
        {
            // The slider's three values are already ordered and limited, so this text can differ
            // from storedValues: a stored 80, 50, 20 shows as "20 50 80".
            auto& s = slider (which);
            return rangeStripText ({ s.getMinValue(), s.getValue(), s.getMaxValue() });
        }

        /** Lowest, baseline and highest, as the engine holds them. */
        juce::String storedValues()
        {
            // The two limits come from the lane's settings and the baseline from the live
            // parameter, so a baseline change is seen here even before the settings record follows
            // it.
            const auto node = getAutomationLane (root, "automat1");
            return rangeStripText ({ (double) node[ids::rangeMin], engine.parameters.getRawParameterValue (baselineId)->load(),
                                     (double) node[ids::rangeMax] });
        }

        float stepValue (int s) { return automationLaneStepValue (getAutomationLane (root, "automat1"), s); }

        /** Steps 0..4 and 20; "-" for a step without a value. */
        juce::String firstSteps()
        {
            juce::StringArray values;
            for (auto s : { 0, 1, 2, 3, 4, 20 })
                values.add (stepValue (s) > unsetAutomationStepValue ? juce::String (stepValue (s), 2) : "-");
            return values.joinIntoString (" ");
        }

        static juce::String rangeStripText (std::initializer_list<double> values)
        {
            juce::StringArray texts;
            for (auto v : values)
                texts.add (juce::String (juce::roundToInt (v)));
            return texts.joinIntoString (" ");
        }

        // Lists the action ids of the undoable transactions. Starting a new transaction first
        // keeps later edits out of the ones listed, so a following undo takes back just the last
        // of them.
        juce::StringArray undoActions()
        {
            engine.undoManager.beginNewTransaction();
            juce::StringArray actions;
            for (const auto& step : engine.undoManager.getUndoDescriptions())
                actions.add (parseTransactionName (step).actionId);
            return actions;
        }

        /** The strip four times as large over black, kept as the case's PNG. */
        void shoot (juce::Component& component, const juce::String& caseName = {})
        {
            const auto own = selkor::test::snapshotOf (component);
            // At least 1 px each way, because an image without area cannot be drawn on.
            juce::Image large (juce::Image::ARGB, std::max (1, own.getWidth() * 4), std::max (1, own.getHeight() * 4), true);
            {
                // The inner scope ends the drawing context before the image is written out, so
                // that pending drawing has reached the pixels.
                juce::Graphics g (large);
                g.fillAll (juce::Colours::black);
                g.drawImageTransformed (own, juce::AffineTransform::scale (4.0f));
            }
            EXPECT_TRUE (selkor::test::writePng (large, selkor::test::artefactFileFor (caseName)));
        }

        void shoot (const juce::String& caseName = {}) { shoot (*strip, caseName); }

        juce::RangedAudioParameter& baselineParameter() { return *engine.parameters.getParameter (baselineId); }

        std::unique_ptr<juce::Component> host;
        std::unique_ptr<HandHeldRangeStrip> strip;
        juce::Point<float> downAt, lastAt;
    };

    // What SetUp's steps look like through firstSteps; a case that must not move steps compares
    // with this.
    const juce::String rangeStripStartSteps { "10.00 - 50.00 95.00 0.00 33.00" };
}

//==============================================================================
TEST_F (RangeStrip, EachLaneHasANamedMacroTargetWithThePointerLook)
{
    auto& s = makeStrip();
    // Both flags start opposite to the expected answer, so the check fails if the call leaves them
    // untouched.
    bool self = true, children = false;
    s.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);

    // The first and last lanes stand for the whole range, which also pins the numbering in keys
    // and titles at both ends.
    for (auto [which, key, title] : { std::tuple { lane, "AUTOMAT1:BASELINE", "Automation 1 baseline and range" },
                                      { (int) lastAutomationLane, "AUTOMAT32:BASELINE", "Automation 32 baseline and range" } })
    {
        SCOPED_TRACE (which);
        auto& target = slider (which);
        EXPECT_EQ (target.getName(), key);
        EXPECT_EQ (target.targetKey(), key);
        EXPECT_EQ (target.getTitle(), title);
        EXPECT_EQ (target.getTooltip(), juce::String (title) + "\nMiddle pointer: the baseline, the value this lane rests at. "
                                                                "Outer pointers: the lowest and highest values it sends.");
        EXPECT_EQ (target.getSliderStyle(), juce::Slider::ThreeValueVertical);
        EXPECT_EQ (target.getRange(), juce::Range<double> (0.0, 100.0));
        EXPECT_EQ (target.getInterval(), 1.0);
        EXPECT_EQ (target.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (target.findColour (juce::Slider::thumbColourId), juce::Colour (0xFFB67D00));
        EXPECT_NE (dynamic_cast<selkor::PointerThumbLookAndFeel*> (&target.getLookAndFeel()), nullptr);
        EXPECT_EQ (target.getBounds(), juce::Rectangle<int> (4, 8, 24, 200));
        EXPECT_NE (s.attachmentFor (which), nullptr);
    }

    shoot ("default-window");
    EXPECT_EQ (s.sliderFor (entropyLane), nullptr);
    EXPECT_EQ (s.sliderFor (lastAutomationLane + 1), nullptr);

    // Smaller than the margins: 6 - 8 and 10 - 16 are negative, and the slider gets size 0 instead
    // of a negative one.
    s.setBounds (0, 0, 6, 10);
    EXPECT_EQ (slider().getBounds(), juce::Rectangle<int> (4, 8, 0, 0));
}

TEST_F (RangeStrip, ShowsTheStoredWindowOrderedAndLimitedWithTheBaselineAtTheNearerEnd)
{
    struct Case { int storedMin, storedMax, baseline; const char* shown; };
    // Each case breaks one rule: reversed limits are swapped, 150 is held at 100, -5 at 0, a
    // baseline of 90 above 60 shows as 60, and one of 10 below 30 shows as 30. The last needs no
    // correction.
    const Case cases[] { { 80, 20, 50, "20 50 80" },
                         { 20, 150, 60, "20 60 100" },
                         { -5, 60, 90, "0 60 60" },
                         { 30, 70, 10, "30 30 70" },
                         { 0, 100, 50, "0 50 100" } };

    makeStrip();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.storedMin);
        setWindow (c.storedMin, c.storedMax, c.baseline);
        strip->refreshLaneSlider (lane, slider());
        EXPECT_EQ (shownValues(), c.shown);
        // lastValue has to follow the shown baseline, not the stored one: with 90 stored under a
        // limit of 60, both are 60.
        EXPECT_EQ (slider().lastValue, slider().getValue());
        shoot ("stored-" + juce::String (c.storedMin) + "-" + juce::String (c.storedMax) + "-" + juce::String (c.baseline));
        EXPECT_TRUE (undoActions().isEmpty()) << "showing writes nothing";
    }
}

TEST_F (RangeStrip, AnOuterPointerDragIsOneRangeActionAndMovesNoStep)
{
    // Released before or after the slider's posted change messages arrive: the range lands.
    for (auto deliverMessages : { true, false })
    {
        SCOPED_TRACE (deliverMessages);
        setWindow (0, 100, 50);
        makeStrip();

        // In a 0..100 window the pointer nearest to 0 is the lowest one. Four moves follow, yet
        // they must end as a single undoable action.
        drag (0.0, { 10.0, 20.0, 30.0, 40.0 }, deliverMessages);
        EXPECT_EQ (storedValues(), "40 50 100");
        shoot (deliverMessages ? "lowest-at-40" : "lowest-at-40-released-early");
        EXPECT_EQ (strip->draggedThumb(), -1);
        EXPECT_TRUE (strip->isRangeGestureOpen()) << "until the posted message runs";

        ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
        EXPECT_FALSE (strip->isRangeGestureOpen());
        EXPECT_EQ (firstSteps(), rangeStripStartSteps);
        EXPECT_EQ (undoActions(), juce::StringArray ({ "automation-range" }));

        // One undo goes from 40 straight back to 0, not to 30, the move before.
        engine.undoManager.undo();
        EXPECT_EQ (storedValues(), "0 50 100");
    }

    // The highest pointer dragged below the baseline takes the baseline down with it.
    setWindow (0, 100, 50);
    makeStrip();
    // The move to 70 leaves the baseline at 50; the move to 30 pushes it down to 30. The steps
    // stay put although the baseline changed, because it was not the middle pointer that was
    // dragged.
    drag (100.0, { 70.0, 30.0 });
    EXPECT_EQ (storedValues(), "0 30 30");
    EXPECT_EQ (shownValues(), "0 30 30");
    shoot ("highest-takes-the-baseline-down");
    EXPECT_EQ (firstSteps(), rangeStripStartSteps);
    EXPECT_EQ (undoActions(), juce::StringArray ({ "automation-range" }));
}

TEST_F (RangeStrip, ABaselineDragShiftsEverySetStepInTheLanesOwnScale)
{
    // Window 20..70: a move of 1 is 2 in the lane's 0..100 scale; ends are held at 0 and 100.
    // Back where it began, everything is back, though the settings record has not caught up
    // with the parameter during the drag; but a value once held at 100 comes back from there.
    struct Case { std::vector<double> through; juce::String steps; };
    // From 40 to 50 is +10, so +20 for the steps: 10 becomes 30, 0 becomes 20, and 95 is held at
    // 100. In the third case 95 goes to 100 at 45 and then down 10 to 90. Step 20 lies beyond the
    // clock and keeps 33.
    const Case cases[] { { { 45.0, 50.0 }, "30.00 - 70.00 100.00 20.00 33.00" },
                         { { 35.0, 30.0 }, "0.00 - 30.00 75.00 0.00 33.00" },
                         { { 45.0, 40.0 }, "10.00 - 50.00 90.00 0.00 33.00" } };

    for (const auto& c : cases)
    {
        const auto to = c.through.back();
        SCOPED_TRACE (to);
        setWindow (20, 70, 40);
        makeStrip();
        // Listens from before the press, so it sees the whole drag: several moves must reach the
        // host as one gesture with one begin and one end.
        BaselineGestureCount gestures (baselineParameter());

        drag (40.0, c.through);
        EXPECT_EQ (firstSteps(), c.steps);
        EXPECT_EQ (storedValues(), "20 " + juce::String (juce::roundToInt (to)) + " 70");
        shoot ("baseline-to-" + juce::String (juce::roundToInt (to)));
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.ended, 1);
        EXPECT_EQ (undoActions().size(), 1) << "one transaction";

        // The flush at the release: a tick finds the settings record already moved.
        putOnScreen();
        strip->timerCallback();
        EXPECT_EQ (shownValues(), "20 " + juce::String (juce::roundToInt (to)) + " 70");

        // Undo brings the baseline back through the parameter: the steps return as they were and
        // are not shifted a second time.
        engine.undoManager.undo();
        // In the first case undo returns step 0 from 30 to 10. If the baseline's way back from 50
        // to 40 also counted as a drag, another -20 would hold it at 0.
        EXPECT_EQ (firstSteps(), rangeStripStartSteps);
        EXPECT_EQ (shownValues(), "20 40 70");
        EXPECT_EQ (slider().lastValue, 40.0);
        strip.reset();
        host.reset();
    }
}

TEST_F (RangeStrip, ABaselineFromTheParameterMovesThePointerAndNoStep)
{
    // A host's automation arrives the same way whether or not the user holds the mouse there.
    for (auto buttonDown : { false, true })
    {
        SCOPED_TRACE (buttonDown);
        setWindow (20, 70, 40);
        makeStrip().buttonDown = buttonDown;

        // The host side of a parameter speaks in 0..1, hence the conversion. If this counted as a
        // drag, the move from 40 to 60 would add 40 to the steps, and step 0 would read 50.
        baselineParameter().setValueNotifyingHost (baselineParameter().convertTo0to1 (60.0f));
        EXPECT_EQ (shownValues(), "20 60 70");
        shoot (buttonDown ? "from-the-host-while-held" : "from-the-host");
        EXPECT_EQ (slider().lastValue, 60.0);
        EXPECT_EQ (firstSteps(), rangeStripStartSteps);

        // A hidden lane's slider follows its parameter too.
        engine.setParameterChildValue ("AUTOMAT2:BASELINE", 35.0f);
        EXPECT_EQ (shownValues (lane + 1), "0 35 100");
    }
}

TEST_F (RangeStrip, EqualLimitsHoldTheBaselineAndMoveNothing)
{
    setWindow (40, 40, 40);
    makeStrip();
    ASSERT_EQ (shownValues(), "40 40 40");

    // All three pointers lie on 40 and the press takes the middle one; an outer one would have
    // widened the window. A window of width 0 also has no 100 / width factor for moving steps.
    drag (40.0, { 55.0, 70.0 });
    EXPECT_EQ (shownValues(), "40 40 40");
    shoot();
    EXPECT_EQ (storedValues(), "40 40 40");
    EXPECT_EQ (firstSteps(), rangeStripStartSteps);
    EXPECT_TRUE (undoActions().isEmpty());
}

TEST_F (RangeStrip, AChangeWithoutTheButtonDownWritesNothingAndTheNextTickRestores)
{
    setWindow (20, 70, 40);
    makeStrip();
    putOnScreen();

    // Synchronous notification calls the listeners at once, so the strip hears of each change
    // while the button counts as up. The slider itself now shows the new values until the tick.
    slider().setMinValue (10.0, juce::sendNotificationSync);
    slider().setValue (60.0, juce::sendNotificationSync);
    slider().setMaxValue (90.0, juce::sendNotificationSync);
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (storedValues(), "20 40 70");
    EXPECT_EQ (firstSteps(), rangeStripStartSteps);
    EXPECT_TRUE (undoActions().isEmpty());

    strip->timerCallback();
    EXPECT_EQ (shownValues(), "20 40 70");
    EXPECT_EQ (slider().getProperties()["selkorHolds"].toString(), "baseline 40%, lowest 20%, highest 70%");
    shoot ("restored-by-the-tick");

    // While a pointer is held the tick leaves the values alone and still says what they are.
    press (70.0);
    // The stored limit changes under a held pointer. The tick must not pull the slider away from
    // the user, so both the pointers and the text keep 20 until the first tick after the release
    // shows 30.
    engine.setLaneProperty (root, "automat1", ids::rangeMin, 30, nullptr);
    strip->timerCallback();
    EXPECT_EQ (shownValues(), "20 40 70");
    EXPECT_EQ (slider().getProperties()["selkorHolds"].toString(), "baseline 40%, lowest 20%, highest 70%");
    release();
    strip->timerCallback();
    EXPECT_EQ (shownValues(), "30 40 70");

    // A hidden strip's tick does nothing.
    engine.setLaneProperty (root, "automat1", ids::rangeMax, 90, nullptr);
    host->setVisible (false);
    strip->timerCallback();
    EXPECT_EQ (shownValues(), "30 40 70");
}

TEST_F (RangeStrip, TheHoldLineSaysTheThreeValues)
{
    setWindow (0, 100, 50);
    makeStrip();
    putOnScreen();
    // Removed first, so the text checked below can only come from this tick.
    slider().getProperties().remove ("selkorHolds");
    strip->timerCallback();
    EXPECT_EQ (slider().getProperties()["selkorHolds"].toString(), "baseline 50%, lowest 0%, highest 100%");
    EXPECT_FALSE (slider().getProperties().contains ("selkorHoldsSeverity"));
    shoot();
}

TEST_F (RangeStrip, SwitchingTheShownLaneShowsTheNewSliderAlreadySet)
{
    setWindow (20, 70, 40);
    engine.setLaneProperty (root, "automat2", ids::rangeMin, 10, nullptr);
    engine.setLaneProperty (root, "automat2", ids::rangeMax, 30, nullptr);
    engine.setParameterChildValue ("AUTOMAT2:BASELINE", 25.0f);
    makeStrip();

    auto& second = slider (lane + 1);
    EXPECT_FALSE (second.isVisible());
    EXPECT_TRUE (slider().isVisible());

    // No tick runs between this call and the checks, so the refresh itself must leave the newly
    // shown slider with its lane's values.
    strip->refresh (false, lane + 1);
    EXPECT_TRUE (second.isVisible());
    EXPECT_FALSE (slider().isVisible());
    EXPECT_EQ (shownValues (lane + 1), "10 25 30");
    shoot ("second-lane-shown");

    struct Case { bool hideAll; int shown; };
    // Three ways to show nothing: everything hidden although a lane is given, no lane at all, and
    // a lane that is not an automation lane. The slider of each lane is then checked.
    for (auto c : { Case { true, lane + 1 }, Case { false, -1 }, Case { false, entropyLane } })
    {
        strip->refresh (c.hideAll, c.shown);
        for (int l = firstAutomationLane; l <= lastAutomationLane; ++l)
            EXPECT_FALSE (slider (l).isVisible()) << l;
    }

    shoot ("none-shown");
}

TEST_F (RangeStrip, AMissingBaselineParameterLeavesTheRangeWriting)
{
    setWindow (20, 70, 40);
    auto& s = makeStrip (baselineId);
    EXPECT_EQ (s.attachmentFor (lane), nullptr);
    EXPECT_NE (s.attachmentFor (lane + 1), nullptr);
    putOnScreen();

    // Moves the lowest limit to 10, which widens the window to 10..70; the step values expected
    // from the next drag depend on that.
    drag (20.0, { 10.0 });
    EXPECT_EQ (storedValues(), "10 40 70");

    // The middle pointer still moves the steps; the baseline is not written, and a tick puts
    // the pointer back on the stored one.
    drag (40.0, { 46.0 });
    EXPECT_EQ (firstSteps(), "20.00 - 60.00 100.00 10.00 33.00");
    EXPECT_EQ (storedValues(), "10 40 70");
    strip->timerCallback();
    EXPECT_EQ (shownValues(), "10 40 70");
    shoot();
}

TEST_F (RangeStrip, TheMessagePostedAtADragEndAfterTheStripIsGoneDoesNothing)
{
    setWindow (0, 100, 50);
    makeStrip();
    drag (0.0, { 25.0 });
    // Makes sure the closing message is still queued; otherwise destroying the strip next would
    // prove nothing about it.
    ASSERT_TRUE (strip->isRangeGestureOpen());
    shoot();

    strip.reset();
    EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
    // The range was written during the drag, so it survives although the strip was gone before the
    // closing message ran.
    EXPECT_EQ (storedValues(), "25 50 100");
}

TEST_F (RangeStrip, TheTourStepPointsAtTheShownSlider)
{
    makeStrip();
    const auto steps = strip->tutorialSteps();
    ASSERT_EQ (steps.size(), 1u);
    EXPECT_EQ (steps[0].target.getComponent(), &slider());
    shoot();
    EXPECT_EQ (steps[0].title, "Baseline and range");
    EXPECT_EQ (steps[0].body, "The middle pointer is the baseline, the value this lane rests at. The two outer pointers set "
                              "the lowest and highest values it sends: pull them together and the same values play closer "
                              "together, without rolling the die again. The baseline always stays between them.");

    strip->refresh (true, lane);
    EXPECT_TRUE (strip->tutorialSteps().empty());

    strip->refresh (false, lane);
    // The strip still shows the lane here; clearing only the stored shown lane is enough to drop
    // the step. The check above hid the strip and left the stored lane alone.
    root.setProperty (ids::shownAutomationLane, -1, nullptr);
    EXPECT_TRUE (strip->tutorialSteps().empty());
}

TEST_F (RangeStrip, TheStepsPanelShowsTheStripBesideTheShownLane)
{
    setWindow (20, 70, 40);
    auto& p = build (900, 420);
    p.setShowAutomation (true, false);
    p.setShownAutomationLane (lane, false);
    p.setPageSize (16, false);
    p.updatePaging();
    p.resized();

    // This strip belongs to the built panel; the fixture's own strip pointer stays empty here, so
    // the mouse and text helpers cannot be used.
    auto& s = p.automationRangeStrip();
    ASSERT_TRUE (s.isVisible());
    ASSERT_NE (s.sliderFor (lane), nullptr);
    EXPECT_TRUE (s.sliderFor (lane)->isVisible());
    EXPECT_FALSE (s.sliderFor (lane + 1)->isVisible());
    EXPECT_EQ (s.getWidth(), 32);
    EXPECT_GT (s.getHeight(), 100);

    const auto& lanes = p.automationLanesPanel();
    // Column edges are fractional while component bounds are whole pixels, so the check allows one
    // pixel for rounding.
    EXPECT_LE (s.getRight(), (int) std::lround (p.geometry().stepsLeft()) + 1) << "inside the lane-name column";
    EXPECT_GE (s.getBottom(), lanes.getY());
    savePicture ("beside-the-lane");

    // The strip alone, four times as large, to read its pointers.
    shoot (s, "strip-large");

    // Showing the deviation lanes hides it.
    p.setShowDeviation (true, false);
    // Either the strip or its slider may be the one that is hidden; both leave nothing to see.
    EXPECT_FALSE (s.isVisible() && s.sliderFor (lane)->isVisible());
}
