/*
 * Drives the LED rows of the melodic steps panel with made-up mouse events and checks what reaches
 * the engine: stored step values, undo names, lane order, menu effects. The fixture builds a panel
 * over a 16-step pattern, and its helpers turn a lane and a step into a point, press there and
 * send drag moves by direct calls. Points come from the current row layout, so makeRows must run
 * first and a point taken before a reorder or a change of view is stale. The press clock is a
 * fixture field that each press moves forward, which puts two presses inside or outside the
 * double-click window.
 */
#include "Engine/Undo/TransactionName.h"
#include "Gui/Lanes/DeviationLEDsPanel.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/DarkSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/StepsPanelFixture.h"

#include <gtest/gtest.h>

namespace
{
    namespace mouse = selkor::test::mouse;
    namespace ids = selkor::ids;
    using Gui::DeviationLEDsPanel;

    /** The melodic view's LED rows over a 16-step pattern (every lane at one pass), every shown
        lane a row, the press clock in the test's hands. */
    class MelodicLedRows : public selkor::test::StepsPanelFixture
    {
    protected:
        // Read by the panel through pressClock and moved by pressAt, so the time between presses
        // is exact and does not depend on how fast the test runs.
        juce::uint32 clockMs = 100000;

        DeviationLEDsPanel& makeRows (int showAspects = 2)
        {
            setMelodicSteps (16);
            makeOnePass();
            // Both patterns are filled up to 16 steps, since the tests write to either value set.
            // The null undo manager keeps this setup out of the history.
            for (const auto anti : { false, true })
            {
                auto side = getOrCreateMelodicPattern (root, anti, nullptr);
                for (int i = side.getNumChildren(); i < 16; ++i)
                    side.appendChild (juce::ValueTree (ids::step), nullptr);
            }
            engine.connectValues();

            // The view properties are set before build, so the panel is created with them. The
            // tests use 2 for every row and 1 for the single row of the mono lane.
            root.setProperty (ids::showAspects, showAspects, nullptr);
            root.setProperty (ids::showEditor, 1, nullptr);
            auto& p = build (900, 760);
            p.pressClock = [this] { return clockMs; };
            // Paging and layout are run by hand because the tests ask for row geometry at once,
            // without waiting for the message loop.
            p.updatePaging();
            p.resized();
            // The history starts empty here, so what a test finds in it comes from its own edits.
            engine.undoManager.clearUndoHistory();
            return rows();
        }

        DeviationLEDsPanel& rows() { return panel->melodicAspectRows(); }

        // Gives the row index on screen, or -1 when the lane is not shown. The point helpers pass
        // the result straight on, so call them only for a lane that has a row.
        int rowOf (int lane)
        {
            const auto r = rows().rows();
            const auto at = std::find (r.lanes.begin(), r.lanes.end(), lane);
            return at == r.lanes.end() ? -1 : (int) (at - r.lanes.begin());
        }

        // The step is the column on screen. With a rotated lane the LED there belongs to another
        // stored step, see storedStepOf.
        juce::Point<float> ledPoint (int lane, int step) { return rows().rows().clickArea (rowOf (lane), step).getCentre(); }

        juce::Point<float> labelPoint (int lane)
        {
            const auto r = rows().rows();
            return Gui::laneHeaderBoxes (r.headerLeft, r.rowTop (rowOf (lane)), r.pitch, r.stepWidth, r.labelColumns).name.getCentre();
        }

        void pressAt (juce::Point<float> p, juce::uint32 afterMs = 500,
                      juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            // The clock moves before the press, so afterMs is the gap since the previous press:
            // with the defaults the first press comes at 100500 and the next at 101000.
            clockMs += afterMs;
            rows().mouseDown (mouse::eventAt (rows(), p, mods));
        }

        void paintOver (juce::Point<float> p)
        {
            // Calls the drop target directly with the rows as their own drag source, so no drag
            // container or real pointer is needed. The position is rounded to whole pixels.
            rows().itemDragMove (juce::DragAndDropTarget::SourceDetails ("deviation-led", &rows(), p.toInt()));
        }

        /** A press on an LED followed by the first move of its paint gesture, as the drag does. */
        void clickLed (int lane, int step, juce::uint32 afterMs = 500)
        {
            pressAt (ledPoint (lane, step), afterMs);
            paintOver (ledPoint (lane, step));
            // Without this the gesture stays open, and a later paintOver would go on writing the
            // value of this press.
            rows().endPaintGesture();
        }

        // Takes the index of the stored step, not of the column, and reads value set A unless setB
        // is true.
        int stored (int step, int lane, bool setB = false) { return engine.getLaneStepValue (step, lane, setB); }

        TransactionName openTransaction() const { return parseTransactionName (engine.undoManager.getCurrentTransactionName()); }

        juce::Image shoot (const juce::String& caseName)
        {
            return selkor::test::snapshotOnBackground (rows(), caseName, juce::Colour (0xff111111));
        }
    };

    //==============================================================================
    TEST_F (MelodicLedRows, TheValueTextsNameEachLanesKind)
    {
        struct Case { int lane, value; const char* text; };
        // The key lane wraps to an octave, so -1 reads as 11 and 12 as 0, while the entropy lane
        // keeps its sign. One semitone either way of the rule must lose the plural "s".
        const Case cases[] {
            { muteLane, 0, "sounding" }, { muteLane, 1, "muted" },
            { deviceLane, 0, "Device A (red)" }, { deviceLane, 1, "Device B (blue)" },
            { lengthLane, 0, "short" }, { lengthLane, 1, "long" },
            { octaveLane, -2, "-2 oct" }, { octaveLane, 0, "0 oct" }, { octaveLane, 1, "+1 oct" },
            { phraseLane, 0, "A" }, { phraseLane, 1, "B" },
            { keyLane, 1, "+1 semitone" }, { keyLane, -1, "+11 semitones" }, { keyLane, 12, "0 semitones" },
            { entropyLane, 0, "as written" }, { entropyLane, -3, "-3 semitones" }, { entropyLane, 1, "+1 semitone" },
            { accentLane, 0, "off" }, { velocityLane, 1, "on" }, { ratchetLane, -1, "off" },
        };

        for (const auto& c : cases)
            EXPECT_EQ (Gui::ledValueText (c.lane, c.value), c.text) << c.lane << " at " << c.value;
    }

    TEST_F (MelodicLedRows, AClickCyclesTheLanesValues)
    {
        struct Case { int lane, value, next; };
        // Octaves run from -2 to 3 and keys from 0 to 11, and the step past the top goes back to
        // the bottom. Values outside the range must come back into it: octave -7 gives -2 and mute
        // -1 gives 0.
        const Case cases[] {
            { octaveLane, 3, -2 }, { octaveLane, -2, -1 }, { octaveLane, 2, 3 }, { octaveLane, -7, -2 },
            { keyLane, 11, 0 }, { keyLane, 4, 5 }, { accentLane, 0, 1 }, { accentLane, 1, 0 }, { muteLane, -1, 0 },
        };

        for (const auto& c : cases)
            EXPECT_EQ (DeviationLEDsPanel::nextLedValue (c.lane, c.value), c.next) << c.lane << " at " << c.value;

        EXPECT_FALSE (DeviationLEDsPanel::ledLit (octaveLane, 2)) << "octave LEDs show their value by colour only";
        EXPECT_TRUE (DeviationLEDsPanel::ledLit (accentLane, 1));
        EXPECT_FALSE (DeviationLEDsPanel::ledLit (keyLane, 0));
    }

    TEST_F (MelodicLedRows, APressNamesItsUndoStepAndADoubleClickChangesOnce)
    {
        auto& p = makeRows();
        ASSERT_GE (rowOf (octaveLane), 0);
        ASSERT_FALSE (p.rows().clickArea (0, 0).isEmpty());

        // Starts at the top octave so that one click has to wrap, 3 to -2. A lane with many values
        // is named "set" with its value in the label, while an on/off lane is named "on" or "off".
        engine.setLaneStepValue (2, octaveLane, 3, false);
        clickLed (octaveLane, 2);
        EXPECT_EQ (stored (2, octaveLane), -2);
        EXPECT_EQ (openTransaction().actionId, "melodic-led-set");
        EXPECT_EQ (openTransaction().label, "Octave -2");

        clickLed (accentLane, 4);
        EXPECT_EQ (stored (4, accentLane), 1);
        EXPECT_EQ (openTransaction().actionId, "melodic-led-on");
        EXPECT_EQ (openTransaction().label, "Accent");

        // The second press of a double click comes within 100 ms of the stamp and is ignored.
        clickLed (accentLane, 4, 60);
        EXPECT_EQ (stored (4, accentLane), 1);
        // This press is 400 ms after the ignored one and 460 ms after the accepted one, so it
        // counts whichever of the two the window is measured from.
        clickLed (accentLane, 4, 400);
        EXPECT_EQ (stored (4, accentLane), 0);
        EXPECT_EQ (openTransaction().actionId, "melodic-led-off");

        engine.setLaneStepValue (6, keyLane, 11, false);
        clickLed (keyLane, 6);
        EXPECT_EQ (stored (6, keyLane), 0);
        shoot ("led-clicks");
    }

    TEST_F (MelodicLedRows, ADragSetsEveryCrossedLedOfItsRowToTheFirstNewValue)
    {
        auto& p = makeRows();
        // Step 3 already holds the value the drag will paint, so crossing it must change nothing.
        // This edit is cleared from the history below, and the undo at the end must leave it in
        // place.
        engine.setLaneStepValue (3, accentLane, 1, false);
        engine.setLaneStepValue (2, muteLane, 0, false);
        engine.undoManager.clearUndoHistory();

        // The press fixes the value for the whole gesture: step 1 holds 0, so its next value 1 is
        // painted on the other LEDs too, rather than each one being cycled.
        pressAt (ledPoint (accentLane, 1));
        EXPECT_EQ (p.paintGestureState(), DeviationLEDsPanel::paintingState);
        EXPECT_EQ (p.paintedValue(), 1);
        EXPECT_TRUE (p.isInterestedInDragSource ({ "anything", nullptr, {} }));

        // Listens from after the press until the end of the test's drag, to catch any property
        // change on step 3.
        selkor::test::PropertyWrites untouched (getMelodicPattern (root).getChild (3));
        for (const auto step : { 1, 2, 3, 5 })
            paintOver (ledPoint (accentLane, step));
        // The pointer leaves the accent row here. The gesture stays bound to the row it began in,
        // so the mute LED keeps its 0.
        paintOver (ledPoint (muteLane, 2));
        shoot ("led-drag");

        for (const auto step : { 1, 2, 3, 5 })
            EXPECT_EQ (stored (step, accentLane), 1) << step;
        EXPECT_EQ (stored (4, accentLane), 0) << "not crossed";
        EXPECT_EQ (stored (2, muteLane), 0) << "another row";
        EXPECT_TRUE (untouched.changed.isEmpty()) << untouched.changed.joinIntoString (",");

        p.endPaintGesture();
        EXPECT_FALSE (p.isInterestedInDragSource ({ "anything", nullptr, {} }));
        // The gesture is over, so a late move over the row must write nothing.
        paintOver (ledPoint (accentLane, 7));
        EXPECT_EQ (stored (7, accentLane), 0);

        // One undo has to take back the whole drag, because all the crossed LEDs share the
        // transaction of the press.
        engine.undoManager.undo();
        for (const auto step : { 1, 2, 5 })
            EXPECT_EQ (stored (step, accentLane), 0) << "one undo step: " << step;
        EXPECT_EQ (stored (3, accentLane), 1);
    }

    TEST_F (MelodicLedRows, RotationMovesTheStoredStepAndThePhraseLaneChoosesTheSet)
    {
        auto& p = makeRows();
        // A rotation of 25 shifts this 16-step row by 4: column 1 reads stored step 1 - 4 + 16 =
        // 13, and column 6 reads 6 - 4 = 2.
        bind (engine.melodicSequencer.laneParameters[(size_t) accentLane].values[LaneSettingsRecord::rotationSetting], 25);
        ASSERT_EQ (p.storedStepOf (accentLane, 1), 13);
        ASSERT_EQ (p.storedStepOf (accentLane, 6), 2);

        clickLed (accentLane, 1);
        EXPECT_EQ (stored (13, accentLane), 1);
        EXPECT_EQ (stored (1, accentLane), 0);
        // Back to no rotation, so that column 5 below is stored step 5 again.
        bind (engine.melodicSequencer.laneParameters[(size_t) accentLane].values[LaneSettingsRecord::rotationSetting], 0);

        // Where the Phrase lane is set, the other lanes use value set B; the Phrase lane keeps A.
        // At threshold 0 no deviation flips the stored value.
        auto& phrase = engine.melodicSequencer.laneParameters[(size_t) phraseLane];
        bind (phrase.values[LaneSettingsRecord::thresholdSetting], 0);
        bind (phrase.values[LaneSettingsRecord::rotationSetting], 0);
        engine.setLaneStepValue (5, phraseLane, 1, false);
        // The chain is checked link by link: the stored phrase value, then the value the engine
        // works out from it, then the set the panel picks. A failure shows which link broke.
        ASSERT_EQ (engine.getLaneStepValue (5, phraseLane, false), 1);
        ASSERT_NE (engine.laneValueAt (phraseLane, -1, 5, 0, 16, nullptr, 2), 0);
        ASSERT_TRUE (p.readsSetB (accentLane, 5));
        EXPECT_FALSE (p.readsSetB (phraseLane, 5));
        EXPECT_FALSE (p.readsSetB (accentLane, 4));

        clickLed (accentLane, 5);
        EXPECT_EQ (stored (5, accentLane, true), 1);
        EXPECT_EQ (stored (5, accentLane, false), 0);
        // The phrase LED goes from 1 to 0 in set A, although the other lanes read set B at this
        // step when it is pressed.
        clickLed (phraseLane, 5);
        EXPECT_EQ (stored (5, phraseLane, false), 0);
        shoot ("phrase-sets");
    }

    //==============================================================================
    TEST_F (MelodicLedRows, AShortLabelDragIsAClickAndALongOneMovesTheLane)
    {
        auto& p = makeRows();
        panel->setFocusLane (accentLane, false);
        const auto shown = value (ids::showDeviation);

        const auto down = labelPoint (accentLane);
        pressAt (down);
        EXPECT_EQ (p.draggedLane(), (int) accentLane);
        // Two pixels are too short to count as a drag, so the release is still handled as a click
        // on the label.
        p.mouseDrag (mouse::eventAt (p, down + juce::Point<float> (0.0f, 2.0f), juce::ModifierKeys::leftButtonModifier, 1, down, true));
        p.mouseUp (mouse::eventAt (p, down + juce::Point<float> (0.0f, 2.0f)));
        EXPECT_EQ (engine.undoManager.lastActionId, "melodic-label-clicked");
        EXPECT_NE (value (ids::showDeviation), shown) << "the focused lane folds the display";

        // A click on a label without focus moves both the focus and the mono lane to it, unlike
        // the click above on the lane that already had the focus.
        const auto other = labelPoint (slideLane);
        pressAt (other);
        p.mouseUp (mouse::eventAt (p, other));
        EXPECT_EQ (value (ids::focusLane), (int) slideLane);
        EXPECT_EQ (value (ids::monoLane), (int) slideLane);

        // Back to every row, then drag the slide label two rows down.
        root.setProperty (ids::showAspects, 2, nullptr);
        const auto from = rowOf (slideLane);
        // Aims at the middle of the row two below, clear of the borders between rows. The slide
        // lane needs at least two rows under it.
        const auto target = rows().rows().rowTop (from + 2) + rows().rows().pitch / 2.0f;
        // Taken after the switch back to every row, because that changes where the label is.
        const auto start = labelPoint (slideLane);
        pressAt (start);
        p.mouseDrag (mouse::eventAt (p, { start.x, target }, juce::ModifierKeys::leftButtonModifier, 1, start, true));
        EXPECT_EQ (p.dropRow(), from + 2);
        shoot ("label-drag");
        p.mouseUp (mouse::eventAt (p, { start.x, target }));
        EXPECT_EQ (engine.undoManager.lastActionId, "melodic-lane-reorder");
        // The drop row is the lane's final index, with no correction for the gap it leaves behind
        // when it moves down.
        EXPECT_EQ (rowOf (slideLane), from + 2);

        // Dropped on its own row it stays and writes nothing.
        const auto revision = engine.undoManager.editRevision.load();
        // The label has moved with its lane, so its point is worked out again. The 5 pixels go
        // sideways and keep the pointer in the same row.
        const auto again = labelPoint (slideLane);
        pressAt (again);
        p.mouseDrag (mouse::eventAt (p, again + juce::Point<float> (5.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, 1, again, true));
        p.mouseUp (mouse::eventAt (p, again + juce::Point<float> (5.0f, 0.0f)));
        EXPECT_EQ (engine.undoManager.editRevision.load(), revision);
    }

    TEST_F (MelodicLedRows, AMonoLaneShowsOneRowAndNoFocusBand)
    {
        auto& p = makeRows();
        panel->setFocusLane (accentLane, false);
        const auto r = p.rows();
        const auto bandY = (int) (r.rowTop (rowOf (accentLane)) + r.pitch / 2.0f);
        // A third of the grey, 128 / 3 or about 42 per channel, which stands apart from the
        // snapshot background of 17.
        const auto band = juce::Colour (0xff808080).darker (2.0f);

        const auto all = shoot ("every-row-focus-band");
        EXPECT_EQ (selkor::test::pixelAt (all, 1, bandY), band);

        // The lane shown alone is the one given the focus above, so a missing band comes from the
        // single-row view and not from a different focus.
        root.setProperty (ids::showAspects, 1, nullptr);
        root.setProperty (ids::monoLane, accentLane, nullptr);
        ASSERT_EQ (p.rows().count(), 1);
        EXPECT_EQ (p.rows().lanes[0], (int) accentLane);
        const auto single = shoot ("mono-lane");
        EXPECT_NE (selkor::test::pixelAt (single, 1, (int) (p.rows().rowTop (0) + p.rows().pitch / 2.0f)), band);
    }

    TEST_F (MelodicLedRows, TheHeaderRollsAndTheMenuSelectsAndHides)
    {
        auto& p = makeRows();
        panel->setFocusLane (muteLane, false);
        const auto r = p.rows();
        const auto boxes = Gui::laneHeaderBoxes (r.headerLeft, r.rowTop (rowOf (accentLane)), r.pitch, r.stepWidth, r.labelColumns);
        // The die acts on the press itself; no release is sent before the action is checked.
        pressAt (boxes.die.getCentre());
        EXPECT_EQ (engine.undoManager.lastActionId, "melodic-dice");

        // Has to exist before the first right press, so that the menu is captured. Its count grows
        // with each menu, which proves that a new one opened.
        selkor::test::MenuCapture capture;
        pressAt (ledPoint (muteLane, 3), 500, juce::ModifierKeys::rightButtonModifier);
        ASSERT_EQ (capture.count(), 1);
        ASSERT_NE (capture.last().row ("Select Mute"), nullptr);
        EXPECT_FALSE (capture.last().row ("Select Mute")->enabled) << "already the focused lane";
        ASSERT_TRUE (capture.dismiss());
        // Lets the menu's result be handled before the next press; the picks below need the same
        // before their effects can be checked.
        selkor::test::runMessageLoopUntilIdle();

        // Cleared just before the pick, so a true flag afterwards can only come from what follows.
        // It is cleared again before hiding, since the selection has left it set.
        SelkorEngineTestAccess::crossThread (engine).viewChangedPending.store (false);
        pressAt (ledPoint (accentLane, 3), 500, juce::ModifierKeys::rightButtonModifier);
        ASSERT_EQ (capture.count(), 2);
        ASSERT_TRUE (capture.last().row ("Select Accent")->enabled);
        ASSERT_TRUE (capture.pick ("Select Accent"));
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_EQ (loadCached (engine.cachedValues().focusLane), accentLane);
        EXPECT_TRUE (engine.viewChangedPending().load()) << "the grid refreshes at the next tick";

        SelkorEngineTestAccess::crossThread (engine).viewChangedPending.store (false);
        pressAt (ledPoint (accentLane, 3), 500, juce::ModifierKeys::rightButtonModifier);
        ASSERT_EQ (capture.count(), 3);
        ASSERT_TRUE (capture.pick ("Hide lane"));
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_TRUE (engine.isMelodicDeviationLaneHidden (accentLane));
        EXPECT_TRUE (engine.viewChangedPending().load());
        EXPECT_EQ (rowOf (accentLane), -1);
        shoot ("accent-hidden");
    }

    TEST_F (MelodicLedRows, HoverNamesTheStepItsValueAndAMutedStep)
    {
        auto& p = makeRows();
        engine.setLaneStepValue (2, muteLane, 1, false);
        engine.setLaneStepValue (2, lengthLane, 1, false);
        // The engine works out whether the step is muted, rather than the test assuming it from
        // the stored 1. The suffix must agree with that answer either way.
        const auto muted = engine.laneValueAt (muteLane, -1, 2, 0, 16, nullptr, 2) != 0;

        const auto info = p.hoverInfo (ledPoint (lengthLane, 2).toInt());
        // Steps count from 0 in the code and from 1 in the text, so step 2 is shown as 3.
        EXPECT_EQ (info.title, "Step 3 Length");
        ASSERT_EQ (info.lines.size(), 1);
        EXPECT_EQ (info.lines[0].endsWith (", step muted"), muted);

        const auto r = p.rows();
        const auto boxes = Gui::laneHeaderBoxes (r.headerLeft, r.rowTop (rowOf (slideLane)), r.pitch, r.stepWidth, r.labelColumns);
        EXPECT_EQ (p.hoverInfo (boxes.die.getCentre().toInt()).title, "Regenerate Slide lane");
        const auto mutate = p.hoverInfo (boxes.mutate.getCentre().toInt());
        EXPECT_EQ (mutate.title, "Mutate Slide lane");
        EXPECT_EQ (mutate.gestures, juce::StringArray ("shift-click: mutate more - 5 per cent of the steps"));
        shoot ("hover-rows");
    }
}
