/*
 * Presses, drags and releases the mouse on the rhythm grid and checks what the engine then holds:
 * triggers, voice lengths, voice order and mutes. Points are worked out from the grid's own
 * layout, and go through local() where a grid method is called directly. Most tests clear the undo
 * history after their setup, so that the names they read back belong to the gesture alone. A step
 * paint runs from a press through itemDragMove to an end call, and the tests must make that end
 * call themselves. Right presses are judged by the menus that the capture records.
 */
#include "Engine/Undo/TransactionName.h"
#include "Support/MessageLoop.h"
#include "Support/RhythmGridFixture.h"

namespace
{
    namespace ids = selkor::ids;
    using selkor::test::MenuCapture;
    using Mods = juce::ModifierKeys;

    class RhythmPanelGestures : public selkor::test::RhythmGridFixture
    {
    protected:
        MenuCapture capture;

        /** The middle of a header part (0 die .. 5 label) in the row at list position i. */
        juce::Point<float> headerPoint (int part, int i)
        {
            // Both layouts are asked for on each call, so the point stays right after rows move.
            // Button parts 1 to 4 are centred half a width in: part 2 lies at dieSize + 1.5 x
            // buttonWidth from the left margin. Part 5 is just 2 pixels into the label.
            const auto rows = grid().rowLayout();
            const auto header = grid().headerLayout (rows.rowHeight, geo().rowScale * geo().rowUnit, (float) geo().leftMargin,
                                                     geo().stepsLeft() - (float) geo().leftMargin, rows);
            const auto left = (float) geo().leftMargin;
            const auto x = part == 0 ? left + header.dieSize / 2.0f
                         : part < 5  ? left + header.dieSize + ((float) part - 0.5f) * header.buttonWidth
                                     : header.labelLeft + 2.0f;
            return { x, rowMiddle (i) };
        }

        juce::DragAndDropTarget::SourceDetails dragAt (float x, float y)
        {
            // The grid itself is named as the drag's source, and the position is in the grid's
            // coordinates.
            return { "rhythm-step", &grid(), local (x, y).toInt() };
        }

        // Steps come out in ascending order, which set_symmetric_difference needs when two of
        // these lists are compared.
        std::vector<int> storedTriggers (int voice, int steps)
        {
            std::vector<int> on;
            for (int s = 0; s < steps; ++s)
                if (engine.getRhythmStepFlag (voice, "trigger", s))
                    on.push_back (s);
            return on;
        }
    };
}

TEST_F (RhythmPanelGestures, ALeftPressWithinABounceOfTheLastDoesNothingARightPressIsNeverHeldBack)
{
    makeGrid (2);
    press (cellMiddle (3), rowMiddle (0));
    ASSERT_EQ (storedTriggers (0, 16), std::vector<int> ({ 3 }));
    grid().stepPaintEnded();

    // The last argument is the time since the press before, in milliseconds. This press is
    // dropped, and the next comes 1 ms later yet counts, so a dropped press does not start the
    // wait again.
    press (cellMiddle (5), rowMiddle (0), Mods::leftButtonModifier, 100);
    EXPECT_EQ (storedTriggers (0, 16), std::vector<int> ({ 3 })) << "100 ms after the last press";

    press (cellMiddle (5), rowMiddle (0), Mods::leftButtonModifier, 1);
    EXPECT_EQ (storedTriggers (0, 16), std::vector<int> ({ 3, 5 })) << "101 ms after";
    grid().stepPaintEnded();

    // No time at all has passed since the last press, which would stop a left press.
    press (cellMiddle (3), rowMiddle (0), Mods::rightButtonModifier, 0);
    EXPECT_EQ (capture.count(), 1) << "the step menu opens at once";
    shoot ("two-hits");
}

TEST_F (RhythmPanelGestures, APressAndADragPaintTheRowInOneUndoStep)
{
    makeGrid (2);
    // Step 6 is on before the paint starts. It must still be on afterwards, which shows that the
    // drag sets cells and does not toggle them.
    engine.setRhythmStepTrig (1, 6, true);
    engine.undoManager.clearUndoHistory();

    press (cellMiddle (4), rowMiddle (1));
    // The mode reads 5 while a paint is under way and 0 once it has ended. The grid accepts the
    // step drag only in between.
    EXPECT_EQ (grid().currentDragMode(), 5);
    EXPECT_TRUE (grid().isInterestedInDragSource (dragAt (0, 0)));
    EXPECT_EQ (value (ids::currentRhythmVoice), 1);

    // Step 4 comes first again although the press has already set it, so a move inside the pressed
    // cell must leave it on.
    for (const auto step : { 4, 5, 6, 7, 8 })
        grid().itemDragMove (dragAt (cellMiddle (step), rowMiddle (0)));    // rows crossed do not matter: the voice painted does
    EXPECT_EQ (storedTriggers (1, 16), std::vector<int> ({ 4, 5, 6, 7, 8 }));
    EXPECT_TRUE (storedTriggers (0, 16).empty());

    const auto steps = undoActions();
    EXPECT_EQ (steps, juce::StringArray ({ "rhythm-edit" }));
    // The label names the cell that was pressed, index 4 shown as step 5, and not the cell where
    // the drag stopped.
    EXPECT_EQ (parseTransactionName (engine.undoManager.getUndoDescriptions()[0]).label,
               engine.getVoiceDisplayName (1) + " step 5");
    shoot ("painted");

    // Here the end reaches the grid through the panel. The second paint below calls stepPaintEnded
    // on the grid itself.
    panel->dragOperationEnded (dragAt (0, 0));
    EXPECT_EQ (grid().currentDragMode(), 0);
    EXPECT_FALSE (grid().isInterestedInDragSource (dragAt (0, 0)));

    // A press on a hit clears it, and the drag then clears.
    press (cellMiddle (5), rowMiddle (1));
    grid().itemDragMove (dragAt (cellMiddle (6), rowMiddle (1)));
    // Steps 5 and 6 are cleared by now. The move to step 7 comes after the end, so 7 stays on and
    // 4, 7 and 8 are left.
    grid().stepPaintEnded();
    EXPECT_EQ (grid().currentDragMode(), 0);
    grid().itemDragMove (dragAt (cellMiddle (7), rowMiddle (1)));
    EXPECT_EQ (storedTriggers (1, 16), std::vector<int> ({ 4, 7, 8 })) << "after the end nothing paints";
}

TEST_F (RhythmPanelGestures, DraggingALengthHandleToThePhraseEndDropsTheOwnLength)
{
    makeGrid (2);
    engine.setVoiceSteps (0, 8);
    engine.undoManager.clearUndoHistory();

    const auto handle = juce::Point<float> (stepX (8) + 2.0f, rowMiddle (0));
    // A result of 0 is the first row's handle and -1 is no handle. The handle is found 2 pixels
    // past the end of step 8, but no longer 6 pixels before it.
    ASSERT_EQ (grid().lengthHandleAt (local (handle.x, handle.y).toInt()), 0);
    EXPECT_EQ (grid().lengthHandleAt (local (stepX (8) - 6.0f, handle.y).toInt()), -1);
    grid().mouseMove (selkor::test::mouse::eventAt (grid(), local (handle.x, handle.y), {}));
    EXPECT_EQ (grid().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));

    press (handle.x, handle.y);
    dragTo (stepX (12), handle.y, handle);
    EXPECT_EQ (engine.getVoiceSteps (0), 12);
    shoot ("length-12");
    // Step 16 is the end of the phrase. A length dragged there is stored as 0 and not as 16.
    dragTo (stepX (16), handle.y, handle);
    release (stepX (16), handle.y);

    EXPECT_EQ (engine.getVoiceSteps (0), 0) << "the phrase's length: the voice's own length is gone";
    // Both drag moves and the release together make one undo action, so a single undo takes back
    // the whole drag.
    EXPECT_EQ (undoActions(), juce::StringArray ({ "rhythm-voice-steps" }));
    EXPECT_EQ (grid().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_TRUE (storedTriggers (0, 16).empty()) << "the press painted no step";
}

TEST_F (RhythmPanelGestures, WithAPhraseZoomThereIsNoLengthHandle)
{
    makeGrid (2);
    engine.setVoiceSteps (0, 8);
    bind (engine.melodicSequencer.phraseZoom, 50);
    // Without a zoom in force the handle would be there, so the test stops here if the binding had
    // no effect.
    ASSERT_NE (engine.phraseZoomAmount(), 0);

    // The voice has two possible ends, its stored 8 steps and its zoomed length n. Neither may
    // offer a handle or change the cursor.
    const auto n = engine.getZoomedVoiceLength (0, nullptr);
    for (const auto x : { stepX (8) + 2.0f, stepX (n) + 2.0f })
    {
        EXPECT_EQ (grid().lengthHandleAt (local (x, rowMiddle (0)).toInt()), -1);
        grid().mouseMove (selkor::test::mouse::eventAt (grid(), local (x, rowMiddle (0)), {}));
        EXPECT_EQ (grid().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    }
}

TEST_F (RhythmPanelGestures, ALabelDragMovesTheVoiceOnlyPastThreePixelsAndToAnotherRow)
{
    makeGrid (3);
    const auto label = headerPoint (5, 0);

    // A dy other than 0 is a pixel offset from the press point; with 0 the drag goes to the middle
    // of targetRow. The cases are a 2 pixel nudge, a trip to row 1 and back, and a real move to
    // row 2.
    struct Case { float dy; int targetRow; bool moves; };
    for (const auto c : { Case { -2.0f, 0, false }, Case { 0.0f, 0, false }, Case { 0.0f, 2, true } })
    {
        SCOPED_TRACE (juce::String (c.dy) + " to row " + juce::String (c.targetRow));
        engine.undoManager.clearUndoHistory();
        const auto voices = engine.visibleRhythmVoices();
        const auto start = headerPoint (5, 0);
        const auto y = c.dy != 0.0f ? start.y + c.dy : rowMiddle (c.targetRow);

        press (start.x, start.y);
        if (c.dy == 0.0f && c.targetRow == 0)
            dragTo (start.x, rowMiddle (1), start);     // travels, then comes back to its own row
        dragTo (start.x, y, start);
        release (start.x, y);

        if (c.moves)
        {
            EXPECT_EQ (undoActions(), juce::StringArray ({ "rhythm-lane-reorder" }));
            // Row 2 is the last of three, so the voice that was first is now at the back of the
            // list.
            EXPECT_EQ (engine.visibleRhythmVoices().back(), voices.front());
        }
        else
        {
            EXPECT_TRUE (undoActions().isEmpty());
            EXPECT_EQ (engine.visibleRhythmVoices(), voices);
        }
    }
    shoot ("moved");
    (void) label;
}

TEST_F (RhythmPanelGestures, TheHeaderButtonsActAndShiftMutatesMore)
{
    // With 128 steps, 5 per cent is 6.4 steps, enough to tell the shift press from a single swap.
    makeGrid (2, 128, 900, 320);
    // Voice 0 is put back to hits on the even steps before each mutation, so the counts do not add
    // up from one to the next.
    const auto hitsOnEveryOtherStep = [this]
    {
        for (int s = 0; s < 128; ++s)
            engine.setRhythmStepTrig (0, s, s % 2 == 0);
        return storedTriggers (0, 128);
    };
    // Counts the steps that are on in just one of the two lists. A hit that moves counts twice,
    // once where it left and once where it landed, so one swap gives 2.
    const auto changed = [] (const std::vector<int>& a, const std::vector<int>& b)
    {
        std::vector<int> difference;
        std::set_symmetric_difference (a.begin(), a.end(), b.begin(), b.end(), std::back_inserter (difference));
        return (int) difference.size();
    };

    auto before = hitsOnEveryOtherStep();
    const auto mutate = headerPoint (2, 0);
    press (mutate.x, mutate.y, Mods::leftButtonModifier | Mods::shiftModifier);
    const auto more = changed (before, storedTriggers (0, 128));
    EXPECT_GE (more, 6) << "about 5 per cent of the steps swapped";

    before = hitsOnEveryOtherStep();
    grid().showVoiceMenu (0, { 10, 10 });
    ASSERT_TRUE (capture.pick ("Mutate " + grid().voiceLabel (0)));
    // The loop is run until idle so that the picked item's action is done before the steps are
    // compared.
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (changed (before, storedTriggers (0, 128)), 2) << "one swap from the menu";

    before = hitsOnEveryOtherStep();
    press (mutate.x, mutate.y);
    EXPECT_EQ (changed (before, storedTriggers (0, 128)), 2) << "one swap without shift";

    // Sound and clear buttons.
    const auto sound = headerPoint (3, 1);
    press (sound.x, sound.y);
    EXPECT_TRUE (engine.isRhythmVoiceMuted (1));
    // The sound button also makes its voice the current one.
    EXPECT_EQ (value (ids::currentRhythmVoice), 1);
    press (sound.x, sound.y);
    EXPECT_FALSE (engine.isRhythmVoiceMuted (1));

    const auto clear = headerPoint (4, 0);
    press (clear.x, clear.y);
    EXPECT_TRUE (storedTriggers (0, 128).empty());
    shoot ("header-buttons");
}

TEST_F (RhythmPanelGestures, ARightPressInsideALongHitOpensThatHitsMenu)
{
    makeGrid (2);
    engine.setRhythmStepTrig (1, 2, true);
    // The length is in per cent of a step, so 300 from step 2 covers steps 2, 3 and 4. Step 5 is
    // the first one outside.
    engine.setRhythmStepLength (1, 2, 300);
    // This velocity marks the hit. A menu opened from step 4 can show 96, the nearest choice to
    // 100, only if it belongs to the hit at step 2.
    engine.setRhythmStepVelocity (1, 2, 100);
    shoot ("long-hit");

    struct Case { int step; bool opens; };
    for (const auto c : { Case { 2, true }, Case { 4, true }, Case { 5, false }, Case { 1, false } })
    {
        SCOPED_TRACE (c.step);
        const auto count = capture.count();
        press (cellMiddle (c.step), rowMiddle (1), Mods::rightButtonModifier, 0);
        ASSERT_EQ (capture.count(), count + (c.opens ? 1 : 0));
        if (c.opens)
        {
            const auto& rows = capture.last().rows;
            const auto velocity = std::find_if (rows.begin(), rows.end(), [] (const auto& r) { return r.isSectionHeader && r.text == "Velocity"; });
            // The row after the header is read next, so the search must have found something
            // first.
            ASSERT_NE (velocity, rows.end());
            EXPECT_EQ ((velocity + 1)->text, "96") << "the menu of the hit at step 3";
        }
    }

    // On the header: the voice menu.
    const auto header = headerPoint (5, 1);
    press (header.x, header.y, Mods::rightButtonModifier, 0);
    EXPECT_NE (capture.last().row ("Select " + grid().voiceLabel (1)), nullptr);
    shootMenu (capture.last(), "voice-menu");
}
