/*
 * Drives the view that draws and edits one automation lane inside the steps panel, using simulated
 * mouse events and painted pictures. The fixture builds a 16-step pattern, assigns and shows a
 * lane, and turns step numbers into points of the view. Tests then press or drag at those points
 * and read the result from the state, the engine or the undo history. Lane geometry is in the
 * steps panel's coordinates, so points pass through inView before they reach the view. Some of
 * what is checked, such as the button's visibility and the label zones, is brought up to date by
 * painting, so a picture has to be taken first.
 */
#include "Engine/Undo/TransactionName.h"
#include "Gui/Lanes/AutomationPanel.h"
#include "SelkorEngine.h"
#include "Service/Bond/BondPageFixture.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/DarkSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MenuPicture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/StepsPanelFixture.h"

#include <gtest/gtest.h>

namespace
{
    namespace mouse = selkor::test::mouse;
    namespace ids = selkor::ids;
    using Gui::AutomationPanel;

    /** A 16-step melodic pattern in the automation view, with automation lane 13 ("automat3")
        shown on the melodic clock and set up as controller 7. */
    class AutomationLanes : public selkor::test::StepsPanelFixture
    {
    protected:
        static constexpr int lane = firstAutomationLane + 2;

        // With assign set to false no lane is in use and the view shows its empty state. The
        // reference returned belongs to the panel that the fixture keeps.
        AutomationPanel& makeView (bool assign = true, int width = 900, int height = 420)
        {
            setMelodicSteps (16);
            auto& p = build (width, height);
            p.setShowAutomation (true, false);

            if (assign)
            {
                // Three assignments are needed because the lowest free lane is handed out first:
                // they give "automat1" to "automat3", and the third is the lane under test.
                for (int i = 0; i < 3; ++i)
                    engine.automationLanes.assignAutomationLane (0);

                auto state = engine.parameters.state;
                engine.setLaneProperty (state, "automat3", ids::type, 1, nullptr);
                engine.setLaneProperty (state, "automat3", ids::number, 7, nullptr);
                p.setShownAutomationLane (lane, false);
            }

            // Paging and layout come after the lane is shown, so the areas the tests ask for
            // already fit the final view.
            p.setPageSize (16, false);
            p.updatePaging();
            p.resized();
            // The set-up may have left undo steps; with them gone, a test counts only its own.
            engine.undoManager.clearUndoHistory();
            return view();
        }

        AutomationPanel& view() { return panel->automationLanesPanel(); }

        AutomationPanel::LaneAreas areas()
        {
            AutomationPanel::LaneAreas a;
            // Fails the test when the view has no lane areas, instead of letting it go on quietly
            // with default values.
            EXPECT_TRUE (view().laneAreas (a));
            return a;
        }

        /** A point of the steps panel, in the view's coordinates. */
        juce::Point<float> inView (float x, float y) { return { x - (float) view().getX(), y - (float) view().getY() }; }

        /** The middle of step s at a height fraction of the value area (0 bottom, 1 top). */
        juce::Point<float> valuePoint (int s, float fraction)
        {
            const auto a = areas();
            // Screen y grows downwards, hence 1 - fraction. Fractions outside 0 to 1 are allowed
            // and give points beyond the area, which the drag tests use.
            return inView (a.stepLeft (s) + a.stepWidth / 2.0f, a.curveTop + a.curveHeight * (1.0f - fraction));
        }

        juce::Point<float> gatePoint (int s)
        {
            const auto a = areas();
            return inView (a.stepLeft (s) + a.stepWidth / 2.0f, a.gateTop + a.rowHeight / 2.0f);
        }

        /** The step's stored value; -1024 when it holds none (the empty text). */
        float stored (int s) const
        {
            const auto value = getAutomationLane (engine.parameters.state, "automat3").getChild (s).getProperty (ids::value);
            // An unset step holds an empty text, which would convert to 0 and look like a drawn
            // value, so it is given a number no drawing can store.
            return value.toString().isEmpty() ? -1024.0f : (float) (double) value;
        }
        // The gate as stored at step s, before any rotation.
        int gate (int s) { return engine.getLaneStepValue (s, lane, view().usesSecondBank (lane, s, 0, 16)); }
        // Whether the step sounds in the end. It can differ from gate(s): with a rotation, step s
        // takes its gate from another stored step.
        bool fires (int s) { return engine.laneValueAt (lane, -1, s, 0, 16) != 0; }

        void setRange (int low, int high) { engine.setAutomationRange (lane, low, high, false); }

        // The fixture does not fix which steps sound, so tests look for one; -1 means there is
        // none, and callers must check for it.
        int firstStepWhere (bool sounding)
        {
            for (int s = 0; s < 16; ++s)
                if (fires (s) == sounding)
                    return s;
            return -1;
        }

        // A click without movement: both events are at the same point with the same modifiers.
        void press (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            view().mouseDown (mouse::eventAt (view(), at, mods));
            view().mouseUp (mouse::eventAt (view(), at, mods));
        }

        juce::Image shoot (const juce::String& caseName)
        {
            // This paints the view as well as saving a picture, and tests rely on the painting to
            // update the button and the label zones.
            return selkor::test::snapshotOnBackground (view(), caseName, juce::Colour (0xff000000));
        }
    };

    const auto automationCtrlPress = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const auto automationShiftPress = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
}

//==============================================================================
TEST_F (AutomationLanes, WithNoLaneShownTheViewSaysWhyAndOffersTheButtonWhileALaneIsFree)
{
    auto& v = makeView (false);
    const auto& g = panel->geometry();
    // Painting decides whether the button is visible, so this must come before the checks.
    shoot ("lane-free");
    // The 58 px are 32 for the message and 26 for the button; the position worked out below
    // assumes that both fit.
    ASSERT_GT (v.getHeight(), 58);
    EXPECT_EQ (v.emptyStateMessage(), "No automation attached - press + to assign a lane");
    ASSERT_TRUE (v.addButton.isVisible());

    const auto pageWidth = (float) g.stepsOnPage * g.stepWidth;
    const auto buttonWidth = std::min (pageWidth, 160.0f);
    // Message and button are centred as one block: in a view 158 px high the button starts at (158
    // - 58) / 2 + 32 = 82. Sideways it is centred on the steps, so a page 640 px wide puts it 240
    // px in. The geometry is the panel's, hence the subtraction of the view's x.
    EXPECT_EQ (v.addButton.getBounds(),
               juce::Rectangle<int> (juce::roundToInt (g.stepsLeft() + (pageWidth - buttonWidth) * 0.5f) - v.getX(),
                                     juce::roundToInt (((float) v.getHeight() - 58.0f) * 0.5f + 32.0f), juce::roundToInt (buttonWidth), 26));
    EXPECT_TRUE (v.hitTest (v.addButton.getX() + 2, v.addButton.getY() + 2));
    EXPECT_FALSE (v.hitTest (v.addButton.getX() - 4, v.addButton.getY() - 20)) << "only the button takes presses";

    // Clicking assigns the lowest free lane and shows it.
    v.addButton.triggerClick();
    // triggerClick() posts the click, so no lane is assigned until the loop has run.
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (value (ids::shownAutomationLane), firstAutomationLane);
    EXPECT_NE (engine.automationLanes.automationLaneClockRaw (firstAutomationLane), AutomationLaneClock::none);
    shoot ("after-assign");
    EXPECT_FALSE (v.addButton.isVisible());

    // Every lane in use: the other message, no button.
    panel->setShownAutomationLane (-1, false);
    // Assigns until the result is negative, which is how a lack of free lanes is reported.
    while (engine.automationLanes.assignAutomationLane (0) >= 0) {}
    shoot ("every-lane-in-use");
    EXPECT_EQ (v.emptyStateMessage(), "No automation attached - every automation lane is already in use");
    EXPECT_FALSE (v.addButton.isVisible());
}

TEST_F (AutomationLanes, AViewWithoutHeightShowsNoButton)
{
    auto& v = makeView (false);
    // Even without any height, paint() must run through and leave the button hidden.
    v.setBounds (v.getX(), v.getY(), v.getWidth(), 0);
    // A small image of its own, because a view of height 0 could not supply one.
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    v.paint (g);
    EXPECT_FALSE (v.addButton.isVisible());
}

//==============================================================================
TEST_F (AutomationLanes, PressesWriteValuesAndTheGateFollowsWhatWasDrawn)
{
    makeView();
    const auto a = areas();
    const auto silent = firstStepWhere (false);
    const auto sounding = firstStepWhere (true);
    ASSERT_GE (silent, 0);
    ASSERT_GE (sounding, 0);

    // The lowest 4 px write 0 and leave the gate.
    const auto gateBefore = gate (sounding);
    // The point is 2 px above the bottom edge, inside the zone that stores 0 exactly.
    press (inView (a.stepLeft (sounding) + 2.0f, a.curveTop + a.curveHeight - 2.0f));
    EXPECT_EQ (stored (sounding), 0.0f);
    EXPECT_EQ (gate (sounding), gateBefore);
    EXPECT_TRUE (fires (sounding));

    // Ctrl on a sounding step erases and silences it; on a silent one it only erases.
    press (valuePoint (sounding, 0.5f), automationCtrlPress);
    // An erased step reads as -1024, unlike the 0 stored above, which is a real value.
    EXPECT_LE (stored (sounding), -1024.0f);
    EXPECT_FALSE (fires (sounding));

    // Searched again, because the press above has just silenced a step and may have changed which
    // one comes first.
    const auto silentAgain = firstStepWhere (false);
    const auto gateOfSilent = gate (silentAgain);
    press (valuePoint (silentAgain, 0.5f), automationCtrlPress);
    EXPECT_LE (stored (silentAgain), -1024.0f);
    EXPECT_EQ (gate (silentAgain), gateOfSilent);

    // A value drawn into a silent step sounds it.
    press (valuePoint (silentAgain, 0.5f));
    // The tolerance covers the rounding of the pointer's position to pixels.
    EXPECT_NEAR (stored (silentAgain), 50.0f, 1.5f);
    EXPECT_TRUE (fires (silentAgain));
    shoot ("after-presses");
}

TEST_F (AutomationLanes, DrawnValuesAreStoredRelativeToTheRangeAndCappedAtOneHundred)
{
    makeView();

    struct Case { const char* name; int low, high; float fraction; float expected; };
    // The stored value is the height's place within the range: with 20 to 60, a press at 40 %
    // gives (40 - 20) / (60 - 20) = 50 %. Below the range it stops at 0 and above it at 100. Equal
    // limits leave no span to divide by, so the height is stored as it is.
    const Case cases[] {
        { "range 20-60 at 40 %", 20, 60, 0.4f, 50.0f },
        { "range 20-60 at 10 %", 20, 60, 0.1f, 0.0f },
        { "range 20-60 at 80 %", 20, 60, 0.8f, 100.0f },
        { "equal limits store unmapped", 40, 40, 0.3f, 30.0f },
        { "full range", 0, 100, 0.75f, 75.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setRange (c.low, c.high);
        const auto a = areas();
        press (inView (a.stepLeft (3) + 2.0f, a.curveTop + a.curveHeight * (1.0f - c.fraction)));
        EXPECT_NEAR (stored (3), c.expected, 0.6f);
    }

    // A drag above the value area stores 100, not more; the held fraction stays above 1.
    setRange (0, 100);
    auto& v = view();
    v.mouseDown (mouse::eventAt (v, valuePoint (3, 0.5f)));
    v.mouseDrag (mouse::eventAt (v, valuePoint (4, 1.3f), juce::ModifierKeys::leftButtonModifier, 1, valuePoint (3, 0.5f), true));
    v.mouseUp (mouse::eventAt (v, valuePoint (4, 1.3f)));
    EXPECT_EQ (stored (4), 100.0f);
    // The fraction keeps its uncapped size; the limit of 100 applies only when a value is written.
    EXPECT_GT (v.heldFraction, 1.0f);
    // Shift writes the held value, not the pointer's 20 %, and the cap turns it into 100 again.
    press (valuePoint (5, 0.2f), automationShiftPress);
    EXPECT_EQ (stored (5), 100.0f);
}

TEST_F (AutomationLanes, ShiftDragHoldsTheLastValueAndOneGestureIsOneUndoStep)
{
    makeView();
    auto& v = view();

    // This plain click sets the value that the shift-drag is expected to hold.
    v.mouseDown (mouse::eventAt (v, valuePoint (1, 0.25f)));
    v.mouseUp (mouse::eventAt (v, valuePoint (1, 0.25f)));

    // The shift-drag writes the held 25 % wherever the pointer goes.
    engine.undoManager.beginNewTransaction();
    // Drops the click's undo step, so the history read later contains the drag alone.
    engine.undoManager.clearUndoHistory();
    v.mouseDown (mouse::eventAt (v, valuePoint (4, 0.9f), automationShiftPress));
    // The pointer jumps between 10 % and 70 %, both far from 25 %, so a step that followed it
    // would fail the check.
    for (int s = 5; s <= 8; ++s)
        v.mouseDrag (mouse::eventAt (v, valuePoint (s, s % 2 == 0 ? 0.1f : 0.7f), automationShiftPress, 1, valuePoint (4, 0.9f), true));
    v.mouseUp (mouse::eventAt (v, valuePoint (8, 0.1f), automationShiftPress));
    // Closes the transaction before the history is read.
    engine.undoManager.beginNewTransaction();

    for (int s = 4; s <= 8; ++s)
        EXPECT_NEAR (stored (s), 25.0f, 1.5f) << s;

    const auto history = engine.undoManager.getUndoDescriptions();
    ASSERT_EQ (history.size(), 1) << history.joinIntoString ("\n");
    EXPECT_EQ (parseTransactionName (history[0]).actionId, "automation-curve");
    EXPECT_EQ (v.dragMode, AutomationPanel::DragMode::none);
}

TEST_F (AutomationLanes, GateDragsPlaceOrClearWhatTheyCrossAndRewriteNothing)
{
    makeView();
    auto& v = view();

    // Only steps 2 and 4 are on, so the first drag crosses gates of both kinds.
    for (int s = 0; s < 16; ++s)
        engine.setLaneStepValue (s, lane, s == 2 || s == 4 ? 1 : 0, v.usesSecondBank (lane, s, 0, 16));

    struct Case { int from, to; int expected; };
    // The pressed step decides what is painted: step 2 is on, so the drag clears everything up to
    // 6; step 8 is off, so it places gates up to 12.
    const Case cases[] { { 2, 6, 0 }, { 8, 12, 1 } };

    for (const auto& c : cases)
    {
        engine.undoManager.beginNewTransaction();
        engine.undoManager.clearUndoHistory();
        v.mouseDown (mouse::eventAt (v, gatePoint (c.from)));
        // On even steps the pointer is 200 px above the gate row. A drag begun on a gate must go
        // on painting gates there and not change to drawing values.
        for (int s = c.from + 1; s <= c.to; ++s)
            v.mouseDrag (mouse::eventAt (v, gatePoint (s) + juce::Point<float> (0.0f, s % 2 == 0 ? -200.0f : 0.0f),
                                        juce::ModifierKeys::leftButtonModifier, 1, gatePoint (c.from), true));
        v.mouseUp (mouse::eventAt (v, gatePoint (c.to)));
        engine.undoManager.beginNewTransaction();

        for (int s = c.from; s <= c.to; ++s)
            EXPECT_EQ (gate (s), c.expected) << s;

        const auto history = engine.undoManager.getUndoDescriptions();
        ASSERT_EQ (history.size(), 1);
        const auto name = parseTransactionName (history[0]);
        EXPECT_EQ (name.actionId, "automation-gate");
        // The undo label names the step where the drag began, counted from 1: "step 3" for the
        // first case and "step 9" for the second.
        EXPECT_TRUE (name.label.endsWith (" step " + juce::String (c.from + 1))) << name.label;
    }

    EXPECT_EQ (gate (1), 0);
    EXPECT_EQ (gate (7), 0) << "steps outside the drags stay";

    // Steps that already hold the painted value are not written again.
    ASSERT_EQ (gate (13), 0);
    // Step 14 is already on and step 15 off, so after a press that places step 13 only the move to
    // 15 has something to write.
    engine.setLaneStepValue (14, lane, 1, v.usesSecondBank (lane, 14, 0, 16));
    engine.setLaneStepValue (15, lane, 0, v.usesSecondBank (lane, 15, 0, 16));
    // Counts the property changes in the state from here on.
    selkor::test::PropertyWrites writes (engine.parameters.state);
    v.mouseDown (mouse::eventAt (v, gatePoint (13)));
    const auto afterPress = writes.changed.size();
    EXPECT_GT (afterPress, 0);
    v.mouseDrag (mouse::eventAt (v, gatePoint (14), juce::ModifierKeys::leftButtonModifier, 1, gatePoint (13), true));
    EXPECT_EQ (writes.changed.size(), afterPress) << "step 14 was placed already";
    v.mouseDrag (mouse::eventAt (v, gatePoint (15), juce::ModifierKeys::leftButtonModifier, 1, gatePoint (13), true));
    EXPECT_GT (writes.changed.size(), afterPress);
    v.mouseUp (mouse::eventAt (v, gatePoint (15)));
    EXPECT_EQ (gate (15), 1);
    shoot ("after-gate-drags");
}

TEST_F (AutomationLanes, RotationMovesTheGateAValueSwitchesOnButNotTheDotPress)
{
    makeView();
    auto& v = view();
    // A rotation of 25 % shifts a lane of 16 steps by 16 x 0.25 = 4.
    engine.setParameterChildValue ("AUTOMAT3:ROTATION", 25.0f);   // r = 4 of 16

    for (int s = 0; s < 16; ++s)
        engine.setLaneStepValue (s, lane, 0, v.usesSecondBank (lane, s, 0, 16));

    // A press on gate dot 6 changes stored step 6.
    press (gatePoint (6));
    // The dot edits what is stored under it; a press that followed the rotation would have changed
    // step 2 instead.
    EXPECT_EQ (gate (6), 1);
    EXPECT_EQ (gate (2), 0);
    // Presses the dot again to clear it, so the second half begins with all gates off.
    press (gatePoint (6));

    // A value drawn into silent step s switches on stored step (s - r) mod 16.
    const auto s = firstStepWhere (false);
    ASSERT_GE (s, 0);
    // For s = 0 this gives (16 - 4) % 16 = 12. The 16 is added because the remainder of a negative
    // number is negative in C++.
    const auto target = (16 + (s - 4) % 16) % 16;
    const auto before = gate (target);
    press (valuePoint (s, 0.6f));
    EXPECT_EQ (gate (target), before == 0 ? 1 : 0);
}

//==============================================================================
TEST_F (AutomationLanes, HitTestCoversTheValueAreaAndGateRowAndARightPressOpensTheMenu)
{
    makeView();
    auto& v = view();
    const auto a = areas();
    const auto x = 5;
    // hitTest wants whole pixels of the view, while the areas are given in the panel's
    // coordinates.
    const auto yIn = [&v] (float panelY) { return juce::roundToInt (panelY) - v.getY(); };

    struct Case { float panelY; bool hit; };
    // The sensitive area begins 12 px below the lane's top and ends with the gate row; the cases
    // lie one pixel to either side of each limit.
    const Case cases[] {
        { a.top + 11.0f, false }, { a.top + 12.0f, true }, { a.gateTop + 1.0f, true },
        { a.gateTop + a.rowHeight - 1.0f, true }, { a.gateTop + a.rowHeight + 1.0f, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (v.hitTest (x, yIn (c.panelY)), c.hit) << c.panelY - a.top;

    // A right press opens the lane menu on the gate row and the header alike.
    selkor::test::MenuCapture capture;
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    // The second point lies left of the first step, in the lane's header.
    for (const auto at : { gatePoint (3), inView (a.x0 - 10.0f, a.gateTop + 2.0f), valuePoint (7, 0.5f) })
        press (at, right);

    ASSERT_EQ (capture.count(), 3);
    auto& shown = capture.last();
    selkor::test::writeMenuPicture (shown, "lane-menu", 1);
    EXPECT_EQ (shown.trigger, selkor::menu::Trigger::contextClick);
    EXPECT_EQ (shown.choicePaths()[0], "Regenerate lane");
    EXPECT_EQ (shown.choicePaths()[1], "Mutate lane");
    // A right press must not start a drag, or the next movement would draw into the lane.
    EXPECT_EQ (v.dragMode, AutomationPanel::DragMode::none);
}

TEST_F (AutomationLanes, HoverNamesTheDieTheGateAndAnUnsetStepsBaseline)
{
    makeView();
    auto& v = view();
    const auto a = areas();
    shoot ("lane-shown");

    // The die of lane 13 without its own name.
    auto state = engine.parameters.state;
    // With an empty name the title falls back to the lane's number.
    engine.setLaneProperty (state, "automat3", ids::name, "", nullptr);
    // Works the header boxes out from the panel's geometry, so the test finds the die without
    // fixed coordinates.
    const auto boxes = Gui::laneHeaderBoxes (panel->geometry().centringOffset + (float) panel->geometry().leftMargin, a.gateTop,
                                             a.rowHeight, a.stepWidth, panel->geometry().laneColumnSteps);
    const auto die = v.hoverInfo (inView (boxes.die.getCentreX(), boxes.die.getCentreY()).roundToInt());
    EXPECT_EQ (die.title, "Regenerate Automation 3 lane");

    // An unset step shows the baseline and its device value.
    engine.setParameterChildValue ("AUTOMAT3:BASELINE", 40.0f);
    // Writing -1024 unsets step 9, so it shows the baseline of 40 % in place of a value.
    engine.writeLaneStepValue (state, "automat3", 9, -1024.0f, nullptr);
    const auto step = v.hoverInfo (valuePoint (9, 0.5f).roundToInt());
    // Titles count steps from 1, so step 9 is "Step 10".
    EXPECT_EQ (step.title, "Step 10");
    ASSERT_EQ (step.lines.size(), 1);
    EXPECT_EQ (step.lines[0], "40%, baseline  = 50");   // floor (127 x 40 / 100)
    ASSERT_EQ (step.gestures.size(), 1);
    EXPECT_EQ (step.gestures[0], "shift-drag: hold the last value");

    // Equal neighbours make one run: the hover area spans them all.
    for (int s = 10; s <= 12; ++s)
        engine.writeLaneStepValue (state, "automat3", s, -1024.0f, nullptr);
    const auto run = v.hoverInfo (valuePoint (10, 0.5f).roundToInt());
    // The run covers at least four steps; asking for three widths leaves room for margins at its
    // ends.
    EXPECT_GE (run.area.getWidth(), juce::roundToInt (3.0f * a.stepWidth)) << "steps 9 to 12 show the baseline alike";

    const auto gateInfo = v.hoverInfo (gatePoint (4).roundToInt());
    EXPECT_EQ (gateInfo.title, "Gate step 5");
    ASSERT_EQ (gateInfo.lines.size(), 1);
    // The gate of step 4 is whatever the pattern gave it, so both forms of the line are accepted.
    EXPECT_TRUE (gateInfo.lines[0] == "off" || gateInfo.lines[0].startsWith ("on, ")) << gateInfo.lines[0];
}

TEST_F (AutomationLanes, AShortenedBaselineLabelShowsTheFullLabelOnHover)
{
    // The view is made narrow so that the long name set below cannot be drawn in full.
    makeView (true, 420, 300);
    auto& v = view();
    auto state = engine.parameters.state;
    engine.setLaneProperty (state, "automat3", ids::name, "Resonance Envelope Amount Of The Second Filter", nullptr);
    // The zones are recorded while the labels are drawn, so without this picture there would be
    // nothing to find.
    shoot ("shortened-label");

    // The baseline's label is kept under the key -1.
    const auto zone = v.labelZones.find (-1);
    ASSERT_NE (zone, v.labelZones.end());
    ASSERT_EQ (zone->second.size(), 1u) << "the label was drawn shortened";
    const auto& hit = zone->second[0];
    EXPECT_EQ (hit.text, "Resonance Envelope Amount Of The Second Filter Baseline");

    // The recorded area is in the panel's coordinates, so its centre must be converted before it
    // can be hovered.
    const auto info = v.hoverInfo (inView ((float) hit.area.getCentreX(), (float) hit.area.getCentreY()).roundToInt());
    ASSERT_EQ (info.lines.size(), 1);
    EXPECT_EQ (info.lines[0], hit.text);
}

TEST_F (AutomationLanes, NothingPlaysWhileStopped)
{
    makeView();
    setPlaying (false);
    EXPECT_EQ (view().playingStep(), -1);
    setPlaying (true, 21);
    const auto playing = view().playingStep();
    // Either no step is playing or it lies within the 16-step pattern; the next test pins down the
    // exact step.
    EXPECT_TRUE (playing == -1 || (playing >= 0 && playing < 16)) << playing;
}

TEST_F (AutomationLanes, ThePlayingStepFollowsTheShownPartsClockOrTheBondsWhenFollowing)
{
    // Melodic 16 steps, rhythm 12, chord 6: each view's grid wraps the position its own way.
    engine.rhythmSequencer.patternLength.store (12);
    engine.chordSequencer.stepCount.store (6);
    makeView();

    struct View { const char* name; bool rhythm, chord; int length; };
    const View views[] { { "melodic", false, false, 16 }, { "rhythm", true, false, 12 }, { "chord", false, true, 6 } };

    // Sets both flags each time, because the view of the previous case must be switched off as
    // well. The geometry takes on the new length in updatePaging() and resized(), so those come
    // before the check.
    const auto show = [this] (const View& v)
    {
        panel->setRhythmView (v.rhythm, false);
        panel->setChordView (v.chord, false);
        panel->updatePaging();
        panel->resized();
        ASSERT_EQ (panel->geometry().phraseLength, v.length) << v.name;
    };

    for (const auto& v : views)
    {
        SCOPED_TRACE (v.name);
        show (v);
        setPlaying (false);
        EXPECT_EQ (view().playingStep(), -1);
        setPlaying (true, 21);
        // Position 21 wraps to step 5 of 16, step 9 of 12 and step 3 of 6; position 40 wraps to 8,
        // 4 and 4.
        EXPECT_EQ (view().playingStep(), 21 % v.length);
        setPlaying (true, 40);
        EXPECT_EQ (view().playingStep(), 40 % v.length);
    }

    // A console of a bond plays the Director's steps, whatever its own counter says.
    selkor::test::BondPageFixture fixture;
    // One bus creates the group and publishes as the Director; the other joins it and is what the
    // engine reads.
    auto& writer = fixture.makeBus();
    ASSERT_EQ (writer.createGroup ("Band", 1, "Plug-in"), 0);
    auto& reader = fixture.makeBus();
    ASSERT_EQ (reader.joinGroup (writer.getGroupId(), 2, "Console"), 0);
    BondTransport shared;
    shared.playing = true;
    shared.stepCounter = 37;
    ASSERT_TRUE (writer.publishTransport (shared));

    auto& bond = SelkorEngineTestAccess::bondState (engine);
    // Puts the engine into the state of a following console by hand: a bus to read, plus the two
    // flags that make it use that bus.
    bond.transportBus.store (&reader);
    bond.followsBond.store (true);
    bond.passiveStandaloneMember.store (true);
    // The engine's own transport is stopped, so any step shown below must come from the bond.
    setPlaying (false, 5);

    for (const auto& v : views)
    {
        SCOPED_TRACE (juce::String ("following, ") + v.name);
        show (v);

        // The rhythm and chord clocks run the Director's steps at their own speed.
        const auto position = v.chord ? engine.getChordPlayPosition() : (v.rhythm ? engine.getRhythmPlayPosition() : 37);
        ASSERT_NE (position, 5) << "the own counter does not count";
        EXPECT_EQ (view().playingStep(), position % v.length);
    }

    shared.playing = false;
    // Nothing is laid out again after this, so playingStep() must read the transport afresh on
    // each call.
    ASSERT_TRUE (writer.publishTransport (shared));
    EXPECT_EQ (view().playingStep(), -1) << "the Director stopped";

    // Clears the flags before the bus they rely on. The bus was made by the local fixture, so the
    // engine must not keep its address beyond this test.
    bond.passiveStandaloneMember.store (false);
    bond.followsBond.store (false);
    bond.transportBus.store (nullptr);
}

TEST_F (AutomationLanes, ABarEndsWhereTheStepsMuteOrDeviceFlagChanges)
{
    makeView();
    engine.setParameterChildValue ("AUTOMAT3:THRESHOLD", 0.0f);
    auto state = engine.parameters.state;

    // Eight equal, sounding steps form one run, so a break in the bar can come only from the flags
    // set below.
    for (int s = 0; s < 8; ++s)
    {
        engine.writeLaneStepValue (state, "automat3", s, 80.0f, nullptr);
        engine.setLaneStepValue (s, lane, 1, false);
    }

    for (int s = 0; s < 8; ++s)
        ASSERT_TRUE (fires (s)) << s;

    // The seam between steps 3 and 4, clear of the beat line there: a bar running on across it
    // lights it, two bars leave it dark (each ends 10 px short of its last step's edge).
    const auto seamLit = [this] (const juce::String& caseName)
    {
        const auto a = areas();
        const auto image = shoot (caseName);
        // The point is 3 px left of step 4, inside the 10 px that stay dark where a bar ends on
        // step 3.
        const auto at = inView (a.stepLeft (4) - 3.0f, a.yOf (80.0f)).roundToInt();
        return image.getPixelAt (at.x, at.y).getBrightness() > 0.2f;
    };

    struct Case { const char* name; int flagLane; bool channel; bool split; };
    // A mute splits the bar, and so does a change of device, except on a lane with its own
    // channel, where the device flag does not matter.
    const Case cases[] {
        { "no flags", -1, false, false },
        { "muted from step 4", muteLane, false, true },
        { "device B from step 4", deviceLane, false, true },
        { "device B from step 4 on a lane with its own channel", deviceLane, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine.setLaneProperty (state, "automat3", ids::channel, c.channel ? 3 : -1, nullptr);

        // Writes both flag lanes over all 16 steps, so the flags of the previous case are cleared;
        // only steps 4 to 7 of the lane under test are set.
        for (int s = 0; s < 16; ++s)
            for (auto flagLane : { (int) muteLane, (int) deviceLane })
                engine.setLaneStepValue (s, flagLane, flagLane == c.flagLane && s >= 4 && s < 8 ? 1 : 0, false);

        EXPECT_EQ (! seamLit (juce::String (c.name).replaceCharacter (' ', '-')), c.split);

        // Inside a run the bar always goes on.
        const auto a = areas();
        const auto image = shoot (juce::String (c.name).replaceCharacter (' ', '-'));
        // The same distance before step 2, where no flag changes. It shows that the bar really is
        // painted at this height, so a dark seam means a split and not a missing bar.
        const auto within = inView (a.stepLeft (2) - 3.0f, a.yOf (80.0f)).roundToInt();
        EXPECT_GT (image.getPixelAt (within.x, within.y).getBrightness(), 0.2f);
    }
}
