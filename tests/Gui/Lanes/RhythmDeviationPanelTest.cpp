/*
 * Drives the LED rows of the rhythm view with mouse and drag events and reads the outcome from the
 * engine, the undo manager or a rendered picture. The fixture sets up the pattern tree, publishes
 * it and then builds the steps panel, whose own rows are the component under test. Points to click
 * are computed from the current row layout, so they have to be taken while the lane in question is
 * shown. A press opens a paint gesture, drag moves continue it across the cells and an explicit
 * call ends it, after which moves are refused. Picture tests compare single pixels between two
 * states instead of using stored images.
 */
#include "Engine/Undo/TransactionName.h"
#include "Gui/Lanes/RhythmDeviationPanel.h"
#include "SelkorEngine.h"
#include "Support/DarkSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Support/StepsPanelFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    namespace mouse = selkor::test::mouse;
    namespace ids = selkor::ids;
    using Gui::RhythmDeviationPanel;

    // The values double as lane indexes: they are compared with laneAtRow and
    // currentRhythmDeviation and passed to the engine, so their order has to stay as it is.
    enum RhythmLane { trigger = 0, accent, ratchet, humanize };

    /** One rhythm voice, 16 steps long, in a 32-step pattern shown on one page of the rhythm view. */
    class RhythmLedRows : public selkor::test::StepsPanelFixture
    {
    protected:
        // Builds the panel from a finished tree: voices and lengths first, then the publish, then
        // the panel with its page size and view. With the default of 2 for showAspects the layout
        // has four rows, one for each lane.
        RhythmDeviationPanel& makeRows (int showAspects = 2)
        {
            makeRhythmVoices (1);
            auto rhythm = root.getChildWithName (ids::rhythm);
            // The pattern is twice as long as the voice, so displayed steps 16 to 31 repeat the
            // voice's steps 0 to 15. The modulo check of the paint stroke depends on this
            // difference.
            rhythm.setProperty (ids::steps, 32, nullptr);
            rhythm.getChild (0).setProperty (ids::voiceSteps, 16, nullptr);
            engine.publishRhythmPattern (-1);
            root.setProperty (ids::showAspects, showAspects, nullptr);

            auto& p = build (900, 400);
            p.setPageSize (32, false);
            p.setRhythmView (true, false);
            p.updatePaging();
            p.resized();
            // The setup is dropped from the history last, so that a single undo in a test takes
            // back the test's own gesture and nothing from here.
            engine.undoManager.clearUndoHistory();
            return rows();
        }

        RhythmDeviationPanel& rows() { return panel->rhythmAspectRows(); }

        // Searches the rows, because hiding a lane moves the ones below it up and row and lane
        // index then differ. The result is -1 when no row shows the lane, so the point helpers
        // below need a shown lane.
        int rowOf (int lane)
        {
            for (int row = 0; row < rows().rowLayout().rows; ++row)
                if (rows().laneAtRow (row) == lane)
                    return row;
            return -1;
        }

        // Centre of a cell. The step is a displayed one, counted from 0, and is not limited to the
        // page: 33 gives a point to the right of a 32-step page.
        juce::Point<float> cellPoint (int lane, int step)
        {
            const auto r = rows().rowLayout();
            return { r.cellX (step) + r.stepWidth / 2.0f, r.rowTop (rowOf (lane)) + r.rowHeight / 2.0f };
        }

        // Six pixels left of the first cell, at the height of the lane's row, which falls on the
        // lane's label.
        juce::Point<float> labelPoint (int lane)
        {
            const auto r = rows().rowLayout();
            return { r.cellsX - 6.0f, r.rowTop (rowOf (lane)) + r.rowHeight / 2.0f };
        }

        // Drag details as a container would deliver them. The rows are both the source and the
        // target of their own paint drag.
        juce::DragAndDropTarget::SourceDetails over (juce::Point<float> point)
        {
            return { "rhythm-deviation", &rows(), point.toInt() };
        }

        // Splits the undo manager's current transaction name into its action id and its label, so
        // a test can check the two apart.
        TransactionName openTransaction() const { return parseTransactionName (engine.undoManager.getCurrentTransactionName()); }
        bool flag (const char* lane, int step) const { return engine.getRhythmStepFlag (0, lane, step); }

        // The not-finite test counts pixels of exactly this background colour, so the two values
        // have to change together.
        juce::Image shootRows (const juce::String& caseName)
        {
            return selkor::test::snapshotOnBackground (rows(), caseName, juce::Colour (0xff222222));
        }
    };

    //==============================================================================
    TEST_F (RhythmLedRows, APressTogglesAndTheStrokePaintsThePressedLaneModuloTheVoice)
    {
        auto& p = makeRows();
        ASSERT_EQ (p.rowLayout().rows, 4);
        ASSERT_EQ (p.rowLayout().stepsOnPage, 32);
        ASSERT_EQ (engine.getVoiceLength (0), 16);
        // Without a press there is no gesture, so the same drag that is accepted further down is
        // refused here.
        EXPECT_FALSE (p.isInterestedInDragSource (over ({})));

        mouse::click (p, cellPoint (accent, 1));
        EXPECT_TRUE (flag ("accent", 1));
        EXPECT_EQ (openTransaction().actionId, "rhythm-deviation-edit");
        EXPECT_EQ (openTransaction().label, "Accent");
        // The gesture is still open after the click helper returns; the drag moves below rely on
        // that, and endPaintGesture closes it.
        EXPECT_EQ (p.paintGestureKind(), RhythmDeviationPanel::paintingKind);
        EXPECT_TRUE (p.isInterestedInDragSource (over ({})));

        // Displayed step 20 of a 16-step voice is its step 4; the pointer left the row for the trigger's.
        p.itemDragMove (over (cellPoint (trigger, 20)));
        EXPECT_TRUE (flag ("accent", 4));
        EXPECT_FALSE (flag ("trigger", 4));

        // Over the label or past the page nothing is written.
        p.itemDragMove (over (labelPoint (accent)));
        p.itemDragMove (over (cellPoint (accent, 33)));
        // Step 0 is the cell next to the label, the one that would be written if a position left
        // of the cells were clamped to the first step.
        EXPECT_FALSE (flag ("accent", 0));
        shootRows ("painted-accent");

        p.endPaintGesture();
        EXPECT_FALSE (p.isInterestedInDragSource (over ({})));
        // The gesture has ended, so a move over a valid cell leaves step 7 as it was.
        p.itemDragMove (over (cellPoint (accent, 7)));
        EXPECT_FALSE (flag ("accent", 7));

        // The press and its stroke are one step.
        engine.undoManager.undo();
        EXPECT_FALSE (flag ("accent", 1));
        EXPECT_FALSE (flag ("accent", 4));
    }

    TEST_F (RhythmLedRows, HumanizeWritesOnlyNoneOrFull)
    {
        // This lane holds a number for each step instead of a flag. The press chooses the value, 0
        // or 100, and the stroke carries that value to the other cells.
        auto& p = makeRows();
        // A value between the two extremes, to show further down that any such amount counts as
        // set.
        engine.setRhythmDeviationStepValue (0, "humanize", 3, 40);

        mouse::click (p, cellPoint (humanize, 2));
        EXPECT_EQ (p.paintedValue(), 100);
        EXPECT_EQ (engine.getRhythmDeviationStepValue (0, "humanize", 2), 100);
        p.itemDragMove (over (cellPoint (humanize, 5)));
        EXPECT_EQ (engine.getRhythmDeviationStepValue (0, "humanize", 5), 100);
        // The first stroke must end here, so that the next press chooses a value of its own
        // instead of painting 100 again.
        p.endPaintGesture();

        // Step 3 holds 40, which is not zero, so the press clears it to 0 and does not raise it to
        // 100.
        mouse::click (p, cellPoint (humanize, 3));
        EXPECT_EQ (p.paintedValue(), 0);
        EXPECT_EQ (engine.getRhythmDeviationStepValue (0, "humanize", 3), 0);
        shootRows ("HumanizeWritesOnlyNoneOrFull");
    }

    TEST_F (RhythmLedRows, WithoutADragContainerAPressStillToggles)
    {
        makeRows();
        // A second set of rows on the same engine, without a parent component. There is no drag
        // container above it to carry a stroke.
        RhythmDeviationPanel loose (engine, *panel);
        // The bounds match those of the fixture's rows, so points computed from the fixture's
        // layout hit the same cells here.
        loose.setBounds (rows().getBounds());

        loose.mouseDown (mouse::eventAt (loose, cellPoint (ratchet, 6)));
        // A real drag from step 6 to step 9. The press has already toggled step 6 in mouseDown,
        // and with no container to start a drag, step 9 stays off.
        loose.mouseDrag (mouse::eventAt (loose, cellPoint (ratchet, 9), juce::ModifierKeys::leftButtonModifier, 1, cellPoint (ratchet, 6), true));
        loose.mouseUp (mouse::eventAt (loose, cellPoint (ratchet, 9)));
        EXPECT_TRUE (flag ("ratchet", 6));
        EXPECT_FALSE (flag ("ratchet", 9));
        selkor::test::snapshotOnBackground (loose, "WithoutADragContainerAPressStillToggles", juce::Colour (0xff222222));
    }

    //==============================================================================
    TEST_F (RhythmLedRows, LabelClicksFoldTheDeviationDisplayOrSelectTheLane)
    {
        auto& p = makeRows();
        // Accent is made the current lane first, because a click on the label means two things: on
        // the current lane it folds the display, on another lane it selects that lane.
        panel->setCurrentRhythmDeviation (accent, false);
        const auto shown = value (ids::showDeviation);

        mouse::click (p, labelPoint (accent));
        EXPECT_EQ (engine.undoManager.lastActionId, "rhythm-label-clicked");
        EXPECT_NE (value (ids::showDeviation), shown);

        mouse::click (p, labelPoint (ratchet));
        EXPECT_EQ (value (ids::currentRhythmDeviation), (int) ratchet);
        // The display was flipped once by the first click and must not flip again: if it was 0 at
        // the start, it is 1 after both clicks.
        EXPECT_EQ (value (ids::showDeviation), shown == 0 ? 1 : 0);
        shootRows ("LabelClicksFoldTheDeviationDisplayOrSelectTheLane");
    }

    TEST_F (RhythmLedRows, OnlyTheRowsTakeTheMouse)
    {
        auto& p = makeRows();
        const auto r = p.rowLayout();
        // Three pixels inside the first cell, so that the height alone decides the four checks
        // below.
        const auto x = (int) (r.cellsX + 3.0f);

        EXPECT_TRUE (p.hitTest (x, (int) (r.top + 1.0f)));
        EXPECT_TRUE (p.hitTest (x, (int) (r.rowTop (3) + r.rowHeight - 1.0f)));
        EXPECT_FALSE (p.hitTest (x, (int) (r.top - 1.0f)));
        // Rounded up because a plain cast could fall back into the last row: an edge at 59.2 would
        // become 59, which is still inside, while 60 is outside.
        EXPECT_FALSE (p.hitTest (x, (int) std::ceil (r.top + 4.0f * r.rowHeight)));
        shootRows ("OnlyTheRowsTakeTheMouse");
    }

    TEST_F (RhythmLedRows, HoverNamesTheStepAndTheMissingTrigger)
    {
        auto& p = makeRows();
        shootRows ("rows");
        const auto r = p.rowLayout();

        // Steps are counted from 0 in the code and from 1 in the text, so step 2 reads as "Step
        // 3".
        const auto trig = p.hoverInfo (cellPoint (trigger, 2).toInt());
        EXPECT_EQ (trig.title, "Step 3 Trigger");
        ASSERT_EQ (trig.lines.size(), 1);
        EXPECT_FALSE (trig.lines[0].contains ("no trigger"));

        // The accent's line can end in "no trigger" only if the trigger is silent at this step, so
        // that is made certain first.
        ASSERT_FALSE (engine.rhythmLaneFiresInPass (0, trigger, p.phraseStepAt (2), 2));
        const auto acc = p.hoverInfo (cellPoint (accent, 2).toInt());
        EXPECT_EQ (acc.title, "Step 3 Accent");
        EXPECT_TRUE (acc.lines[0].endsWith (", no trigger")) << acc.lines[0];

        // Left of the cells each row has two buttons: the one at x0 regenerates the lane and the
        // one a button width further on mutates it. The cell point supplies just the height of the
        // row.
        const auto die = p.hoverInfo (juce::Point<float> (r.x0 + 1.0f, cellPoint (ratchet, 0).y).toInt());
        EXPECT_EQ (die.title, "Regenerate Ratchet lane");
        const auto mutate = p.hoverInfo (juce::Point<float> (r.x0 + r.button + 1.0f, cellPoint (humanize, 0).y).toInt());
        EXPECT_EQ (mutate.title, "Mutate Humanize lane");
        EXPECT_EQ (mutate.lines, juce::StringArray ("shift-click: mutate more - 5 per cent of the steps"));
    }

    TEST_F (RhythmLedRows, TheBandNeedsEveryShownLaneNotASecondRow)
    {
        auto& p = makeRows();
        // Three of the four lanes are hidden, which leaves the trigger's row alone while
        // showAspects is still 2.
        for (const auto lane : { accent, ratchet, humanize })
            engine.setRhythmDeviationLaneHidden (lane, true);
        panel->setCurrentRhythmDeviation (trigger, false);
        panel->resized();
        ASSERT_EQ (p.rowLayout().rows, 1);

        const auto r = p.rowLayout();
        // A spot two pixels left of the cells and just below the top edge, where the band's colour
        // can be read.
        const auto probe = juce::Point<int> ((int) (r.cellsX - 2.0f), (int) (r.top + 1.0f));
        const auto all = shootRows ("one-shown-lane");
        EXPECT_EQ (selkor::test::pixelAt (all, probe.x, probe.y), juce::Colour (0xff2a2a2a));

        // This mode also shows a single lane, yet the band is gone. It therefore depends on the
        // mode and not on the number of rows.
        root.setProperty (ids::showAspects, 1, nullptr);
        root.setProperty (ids::monoLane, 0, nullptr);
        const auto single = shootRows ("single-lane-mode");
        EXPECT_NE (selkor::test::pixelAt (single, probe.x, probe.y), juce::Colour (0xff2a2a2a));
    }

    TEST_F (RhythmLedRows, TheLaneMenuHidesAndSelects)
    {
        auto& p = makeRows();
        // With the trigger as the current lane, selecting accent is a real choice and its menu
        // entry is expected to be enabled.
        panel->setCurrentRhythmDeviation (trigger, false);
        // Has to exist before the right click, so that the menu is recorded when it opens.
        selkor::test::MenuCapture capture;

        mouse::rightClick (p, cellPoint (accent, 3));
        ASSERT_EQ (capture.count(), 1);
        EXPECT_TRUE (capture.last().row ("Select Accent lane")->enabled);
        ASSERT_TRUE (capture.pick ("Hide lane"));
        // The picked entry takes effect through the message loop, so the loop has to run before
        // the engine is asked.
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_TRUE (engine.isRhythmDeviationLaneHidden (accent));
        EXPECT_EQ (p.rowLayout().rows, 3);
        shootRows ("TheLaneMenuHidesAndSelects");
    }

    TEST_F (RhythmLedRows, AGeometryThatIsNotFiniteDrawsAndHitsNothing)
    {
        auto& p = makeRows();
        // Playback is set to step 3, so that the -1 from playingStep below is the answer to the
        // broken geometry and not to a stopped transport.
        setPlaying (true, 3);
        const auto point = cellPoint (accent, 3);
        ASSERT_GE (p.hitAt (point).lane, 0);

        // A copy in which the step width alone is broken. The point was computed beforehand from
        // the intact layout, and it did hit a lane there.
        auto broken = panel->geometry();
        broken.stepWidth = std::numeric_limits<float>::quiet_NaN();
        p.geometry = &broken;

        EXPECT_EQ (p.hitAt (point).lane, -1);
        EXPECT_FALSE (p.hitTest ((int) point.x, (int) point.y));
        EXPECT_EQ (p.playingStep(), -1);
        EXPECT_TRUE (p.hoverInfo (point.toInt()).title.isEmpty());
        const auto picture = shootRows ("not-finite");
        // With a tolerance of 0, the count equals the picture's area only if each pixel still has
        // the background colour.
        EXPECT_EQ (selkor::test::countPixelsNear (picture, picture.getBounds(), juce::Colour (0xff222222), 0),
                   picture.getWidth() * picture.getHeight());
        // The rows outlive this test body, while the broken copy is a local variable, so the
        // pointer must go back to the panel's geometry.
        p.geometry = &panel->geometry();
    }

    TEST_F (RhythmLedRows, ThePlayingColumnNeedsAVoice)
    {
        auto& p = makeRows();
        setPlaying (true, 5);
        ASSERT_EQ (p.playingStep(), 5);
        const auto r = p.rowLayout();
        // Near the corner of the cell in column 5, where the column's wash shows and no LED covers
        // it.
        const auto probe = juce::Point<int> ((int) (r.cellX (5) + 1.0f), (int) (r.top + 1.0f));
        const auto withVoice = shootRows ("playing-with-a-voice");

        // The voices go while playback stays at step 5, so the two pictures can be compared at the
        // same pixel.
        makeRhythmVoices (0);
        engine.publishRhythmPattern (-1);
        ASSERT_EQ (engine.countRhythmVoices(), 0);
        const auto without = shootRows ("playing-without-voices");

        EXPECT_GT (selkor::test::pixelAt (withVoice, probe.x, probe.y).getBrightness(),
                   selkor::test::pixelAt (without, probe.x, probe.y).getBrightness());
    }

    TEST_F (RhythmLedRows, AtThePlayingStepAFiringAccentGrowsOnlyWithItsTrigger)
    {
        auto& p = makeRows();
        engine.setRhythmStepFlag (0, "trigger", 3, true);
        engine.setRhythmStepFlag (0, "accent", 3, true);
        engine.setRhythmStepFlag (0, "accent", 5, true);
        // Accent fires at both steps but the trigger at step 3 alone. These conditions make the
        // trigger the one difference between the two cases measured below.
        ASSERT_TRUE (engine.rhythmLaneFiresInPass (0, accent, p.phraseStepAt (3), 3));
        ASSERT_TRUE (engine.rhythmLaneFiresInPass (0, accent, p.phraseStepAt (5), 5));
        ASSERT_TRUE (engine.rhythmLaneFiresInPass (0, trigger, p.phraseStepAt (3), 3));
        ASSERT_FALSE (engine.rhythmLaneFiresInPass (0, trigger, p.phraseStepAt (5), 5));

        const auto r = p.rowLayout();
        // One pixel outside the left edge of the LED at its normal size, halfway up. An LED that
        // grows covers this point.
        const auto edgeOf = [&] (int step)
        {
            const auto square = Gui::ledRectInCell (r.cellX (step), r.rowTop (rowOf (accent)), r.stepWidth, r.rowHeight);
            return juce::Point<int> ((int) std::floor (square.getX() - 1.0f), (int) square.getCentreY());
        };
        const auto brightnessAt = [] (const juce::Image& image, juce::Point<int> point)
        {
            return selkor::test::pixelAt (image, point.x, point.y).getBrightness();
        };

        // The reference picture: step 11 is playing, so the LEDs at steps 3 and 5 are at rest. The
        // picture names count from 1, hence "playing-step-12".
        setPlaying (true, 11);
        const auto elsewhere = shootRows ("playing-step-12");
        setPlaying (true, 3);
        const auto withTrigger = shootRows ("playing-step-4");
        setPlaying (true, 5);
        const auto withoutTrigger = shootRows ("playing-step-6");

        // The playing column's wash alone, measured where no LED reaches.
        const auto washAt = [&] (const juce::Image& playing, int step)
        {
            // Lies in the top row near the cell's corner, away from the accent's LED, so the
            // difference is due to the column alone.
            const juce::Point<int> clear ((int) (r.cellX (step) + 1.0f), (int) (r.top + 1.0f));
            return brightnessAt (playing, clear) - brightnessAt (elsewhere, clear);
        };

        // The gain at the LED's edge must exceed the wash by more than 0.03. With a wash of 0.05,
        // for example, the edge has to be more than 0.08 brighter than at rest.
        EXPECT_GT (brightnessAt (withTrigger, edgeOf (3)) - brightnessAt (elsewhere, edgeOf (3)), washAt (withTrigger, 3) + 0.03f);
        // Without a trigger the edge gains just the wash, within 0.01, so the LED kept its size.
        EXPECT_NEAR (brightnessAt (withoutTrigger, edgeOf (5)) - brightnessAt (elsewhere, edgeOf (5)), washAt (withoutTrigger, 5), 0.01f);
    }
}
