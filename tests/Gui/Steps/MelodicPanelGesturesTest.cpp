/*
 * Sends simulated presses, drags and key strokes to the melodic grid and checks what they wrote,
 * what the grid then shows and which undo actions they left. Each test builds its grid with
 * makeGrid() before touching it, then sets parameters with bind() and step values with store().
 * Results are read in two ways: stored() returns the raw lane value of a step, while
 * grid().stepAt() returns the note after rotation and scale. Steps and rows count from 0 here,
 * while undo labels count from 1.
 */
#include "Support/MelodicGridFixture.h"

#include "Utility/IntegerArithmetic.h"

namespace
{
    using Gui::MelodicPanel;

    class MelodicPanelGestures : public selkor::test::MelodicGridFixture
    {
    protected:
        /** The rotation the root keys and the transposition give the rows on a step's side,
            read off the step itself: the pitch class key 0 plays there, scale left out. */
        int rotationAt (int step)
        {
            // This overwrites the step's key on the side it plays and leaves it at 0, so the
            // phrase lane has to be set before the call and any wanted key stored after it.
            store (step, keyLane, 0, grid().playsPhraseB (step));
            return grid().stepAt (step).rawPc;
        }
    };
}

//==============================================================================
TEST_F (MelodicPanelGestures, APressWritesTheKeyThatPlaysThePressedRowOnTheStepsSide)
{
    // The sideB flag says which phrase the step plays; antiRoot is given only in cases with sideB
    // set, where it must take part in the rotation.
    struct Case { int noteRoot, transpose, antiRoot; bool sideB; int step, row; };
    const Case cases[] { { 0, 0, 0, false, 2, 0 }, { 0, 0, 0, false, 3, 11 }, { 0, 2, 0, false, 4, 0 },
                         { 0, 2, 0, false, 5, 11 }, { 5, 0, 0, false, 6, 7 }, { 7, 5, 0, false, 7, 1 },
                         { 0, 0, 3, true, 8, 9 }, { 4, 11, 9, true, 9, 0 }, { 11, 0, 0, false, 10, 11 } };

    makeGrid();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.noteRoot) + "/" + juce::String (c.transpose) + "/" + juce::String (c.antiRoot) + " row "
                      + juce::String (c.row));
        bind (engine.melodicSequencer.noteRootKey, c.noteRoot);
        bind (engine.melodicSequencer.noteTranspose, c.transpose);
        bind (engine.melodicSequencer.antiRootKey, c.antiRoot);
        store (c.step, phraseLane, c.sideB ? 1 : 0);
        ASSERT_EQ (grid().playsPhraseB (c.step), c.sideB);

        const auto rotation = rotationAt (c.step);
        // The other side starts from a known 0, so the later check can tell an untouched value
        // from one that the press wrote.
        store (c.step, keyLane, 0, ! c.sideB);
        // The preparation above must not count: the undo list checked below has to hold the press
        // alone.
        engine.undoManager.clearUndoHistory();

        pressCell (c.step, c.row);
        const auto written = stored (c.step, keyLane, c.sideB);
        // The written key plus the rotation equals the row modulo 12. With rotation 5 and row 7,
        // (7 + 5) % 12 is 0, so 14 is written, and 14 + 5 = 19 is 7 modulo 12. With rotation 2 and
        // row 0 the result is -2. The extremes are 0 - 11 = -11 and 22 - 0 = 22, which gives the
        // two bounds checked next.
        EXPECT_EQ (written, 2 * c.row - (c.row + rotation) % 12);
        EXPECT_GE (written, -11);
        EXPECT_LE (written, 22);
        EXPECT_EQ (stored (c.step, keyLane, ! c.sideB), 0) << "the other side is left alone";
        EXPECT_EQ (grid().stepAt (c.step).rawPc, c.row) << "the bar shows in the pressed row";
        EXPECT_EQ (grid().stepAt (c.step).pc, c.row) << "a chromatic scale moves nothing";
        EXPECT_EQ (undoActions(), juce::StringArray ({ "melodic-edit" }));
        shoot ("root-" + juce::String (c.noteRoot) + "-transpose-" + juce::String (c.transpose) + "-anti-root-"
               + juce::String (c.antiRoot) + "-step-" + juce::String (c.step + 1) + "-row-" + juce::String (c.row));
        // Puts the key back to 0, so the pictures of later cases do not carry this one's key.
        store (c.step, keyLane, 0, c.sideB);
    }
}

TEST_F (MelodicPanelGestures, AScaleThatLeavesTheRowOutDrawsTheNoteInItsOwnRow)
{
    makeGrid();
    bind (engine.melodicSequencer.scaleMode, 1);    // major: C sharp is left out
    pressCell (4, 1);

    // rawPc is the pitch class before the scale is applied and pc the one after it. The press aims
    // at rawPc, so the bar ends up one row below the pressed one.
    const auto step = grid().stepAt (4);
    EXPECT_EQ (step.rawPc, 1) << "the key names the pressed row";
    EXPECT_EQ (step.pc, 0) << "the scale plays it as C";
    shoot ("major-scale-moves-c-sharp");
}

TEST_F (MelodicPanelGestures, ADragPaintsStepsInsideTheOneTransactionThePressOpened)
{
    makeGrid();
    // The drag names the grid itself as its source, yet it is refused: without a press that set
    // dragging, the grid wants no drag at all.
    EXPECT_FALSE (grid().isInterestedInDragSource ({ "melodic-step", &grid(), {} }));

    pressCell (2, 5);
    ASSERT_TRUE (grid().dragging);
    EXPECT_TRUE (grid().isInterestedInDragSource ({ "melodic-step", &grid(), {} }));

    // The pointer jumps from step 4 to step 6. Step 5 has to keep its key, since painting covers
    // the steps the pointer visits and does not fill in between them.
    dragOver (3, 7);
    dragOver (4, 7);
    dragOver (6, 2);
    EXPECT_EQ (grid().focusStep, 6);
    EXPECT_EQ (grid().focusRow, 2);
    for (const auto& [step, row] : { std::pair { 2, 5 }, { 3, 7 }, { 4, 7 }, { 6, 2 } })
        EXPECT_EQ (grid().stepAt (step).pc, row) << step;
    EXPECT_EQ (stored (5, keyLane), 0) << "a step the pointer skipped";
    shoot ("dragged-across-four-steps");
    // Four steps were written by one press and three drag moves, and still a single undo action
    // takes them back together.
    EXPECT_EQ (undoActions(), juce::StringArray ({ "melodic-edit" }));

    // The steps panel ends the drag: the grid stops painting and wants no drags.
    panel->dragOperationEnded ({ "melodic-step", &grid(), {} });
    EXPECT_FALSE (grid().dragging);
    EXPECT_FALSE (grid().isInterestedInDragSource ({ "melodic-step", &grid(), {} }));
    dragOver (8, 8);
    EXPECT_EQ (stored (8, keyLane), 0);
}

TEST_F (MelodicPanelGestures, APressSoonerThan100msAfterTheLastOneIsABounce)
{
    struct Case { juce::uint32 afterMs; bool writes; };
    makeGrid();

    // Every round writes to a fresh step, so a key left by an earlier round cannot pass for a
    // write. Step 0 is kept for the press that comes before.
    auto step = 1;
    for (const auto c : { Case { 50, false }, Case { 100, false }, Case { 101, true }, Case { 500, true } })
    {
        SCOPED_TRACE ((int) c.afterMs);
        pressCell (0, 0);
        // The limit itself still counts as a bounce: 100 ms after the press on step 0 nothing is
        // written, 101 ms after it the key is.
        pressCell (step, 4, c.afterMs);
        EXPECT_EQ (grid().stepAt (step).pc == 4, c.writes);
        ++step;
    }
}

TEST_F (MelodicPanelGestures, TheCollapsedGridTakesNoPressesAndNoKeys)
{
    makeGrid();
    // A height of one row unit plus 2 pixels has no room for twelve rows, so the note area falls
    // back to its single collapsed row.
    grid().setBounds (grid().getX(), grid().getY(), grid().getWidth(), (int) geo().rowUnit + 2);
    ASSERT_FALSE (grid().noteArea().expanded);

    const auto middle = grid().noteArea().top + grid().noteArea().rowHeight / 2.0f;
    press (cellX (3), middle);
    EXPECT_FALSE (grid().dragging);
    EXPECT_EQ (stored (3, keyLane), 0);

    // A false result means that the grid did not use the key, even for the arrows, Return and
    // Escape that it takes when expanded.
    for (const auto code : { juce::KeyPress::leftKey, juce::KeyPress::upKey, juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
        EXPECT_FALSE (key (code)) << code;
    EXPECT_TRUE (undoActions().isEmpty());
    shoot ("collapsed-untouched");
}

//==============================================================================
TEST_F (MelodicPanelGestures, ArrowsMoveTheCursorAndWrapLeftFromTheFirstStep)
{
    makeGrid (20);
    ASSERT_EQ (geo().pageCount, 2);
    // Following has to be on before the arrow key is pressed, or the later check that the key
    // turned it off would prove nothing.
    setPlaying (true);
    ASSERT_TRUE (panel->isFollowingPlayingPage());

    // One step left of 0 is 19, the last of the 20 steps, which lies on the second page; one step
    // right of 19 is 0 again.
    grid().focusStep = 0;
    EXPECT_TRUE (key (juce::KeyPress::leftKey));
    EXPECT_EQ (grid().focusStep, 19);
    EXPECT_EQ (panel->pageOfView (0), 1) << "the page of the new step is shown";
    EXPECT_FALSE (panel->isFollowingPlayingPage()) << "as the user's choice";

    EXPECT_TRUE (key (juce::KeyPress::rightKey));
    EXPECT_EQ (grid().focusStep, 0);

    struct Case { int from, code, to; };
    // Rows stop at 0 and 11 instead of wrapping as steps do. A cursor outside the rows is brought
    // inside before it moves: 40 becomes 11, and down from there is 10, whereas clamping after the
    // move would give 11.
    for (const auto c : { Case { 10, juce::KeyPress::upKey, 11 }, Case { 11, juce::KeyPress::upKey, 11 },
                          Case { 0, juce::KeyPress::downKey, 0 }, Case { 6, juce::KeyPress::downKey, 5 },
                          Case { 40, juce::KeyPress::downKey, 10 } })
    {
        SCOPED_TRACE (juce::String (c.from) + " " + juce::String (c.code));
        grid().focusRow = c.from;
        EXPECT_TRUE (key (c.code));
        EXPECT_EQ (grid().focusRow, c.to);
    }
    EXPECT_TRUE (undoActions().isEmpty()) << "moving writes nothing";
    setPlaying (false);
}

TEST_F (MelodicPanelGestures, ReturnAndSpaceWriteTheCursorCellAsANamedStep)
{
    makeGrid();
    struct Case { int code, step, row; };
    for (const auto c : { Case { juce::KeyPress::returnKey, 4, 9 }, Case { juce::KeyPress::spaceKey, 12, 3 } })
    {
        SCOPED_TRACE (c.step);
        engine.undoManager.clearUndoHistory();
        grid().focusStep = c.step;
        grid().focusRow = c.row;
        EXPECT_TRUE (key (c.code));
        EXPECT_EQ (grid().stepAt (c.step).pc, c.row);
        EXPECT_EQ (undoActions(), juce::StringArray ({ "melodic-edit" }));
        // The label counts steps from 1, so index 4 reads "step 5" and index 12 "step 13".
        EXPECT_EQ (lastUndoLabel(), "step " + juce::String (c.step + 1));
    }

    grid().dragging = true;    // shows the cursor ring
    shoot ("cursor-written-at-step-13");
    grid().dragging = false;

    EXPECT_FALSE (key ('a')) << "other keys are left to others";
    EXPECT_FALSE (key (juce::KeyPress::homeKey));
    // Escape is taken by the expanded grid, in contrast to the collapsed one.
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
}

//==============================================================================
TEST_F (MelodicPanelGestures, ASecondaryPressOpensTheMenuOfWhereItLands)
{
    selkor::test::MenuCapture capture;
    makeGrid (20);
    // Moves the note of step 3 to row 7, so that in the same column row 7 has a bar and row 2 is
    // empty.
    store (3, keyLane, 7);

    // A null menuRow means that no menu may open. Otherwise it is the text of one row that tells
    // the step menu from the spice menu.
    struct Case { const char* where; float x, y; const char* menuRow; };
    const auto stepMenuRow = "On the grid", spiceMenuRow = "Spice phrase (Breathe)";
    const Case cases[] { { "left of the first step", geo().stepsLeft() - 4.0f, rowY (7), spiceMenuRow },
                         { "on the note's row", cellX (3), rowY (7), stepMenuRow },
                         { "on an empty row", cellX (3), rowY (2), nullptr },
                         { "below the note area", cellX (3), grid().noteArea().top + grid().noteArea().height + 1.0f, nullptr } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        const auto before = capture.count();
        rightPress (c.x, c.y);
        if (c.menuRow == nullptr)
        {
            EXPECT_EQ (capture.count(), before);
            continue;
        }
        ASSERT_EQ (capture.count(), before + 1);
        EXPECT_EQ (capture.last().trigger, selkor::menu::Trigger::contextClick);
        auto found = false;
        for (const auto& row : capture.last().rows)
            found = found || row.text == c.menuRow;
        EXPECT_TRUE (found);
    }

    // Past the phrase end on the last page nothing opens.
    panel->showPage (1, true);
    panel->updatePaging();
    const auto before = capture.count();
    rightPress (geo().stepLeft (22) + 2.0f, rowY (0));
    EXPECT_EQ (capture.count(), before);
    shoot ("last-page-past-the-end");

    // The collapsed grid opens the step menu anywhere over a step.
    panel->showPage (0, true);
    panel->updatePaging();
    grid().setBounds (grid().getX(), grid().getY(), grid().getWidth(), (int) geo().rowUnit + 2);
    rightPress (cellX (5), grid().noteArea().top + 2.0f);
    // The count taken before the press past the end still serves here, because that press opened
    // nothing: exactly one more menu means the collapsed grid opened it.
    EXPECT_EQ (capture.count(), before + 1);
}
