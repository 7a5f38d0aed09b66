/*
 * Drives the chord view's aspect rows with synthetic mouse events and checks what they draw, hit
 * and change. The fixture builds a chord pattern through its base class, and the cases then read
 * rowLayout() to turn a row and a step into a point, so no pixel position is written down twice.
 * Results are read back from three places: the state tree, the engine with its last undo action,
 * and snapshots compared pixel by pixel. Rows and lanes are different numbers, since hiding or
 * reordering moves a lane to another row, so the cases go through rowOf(). Menu picks take effect
 * only after the message loop has run.
 */
#include "Gui/Lanes/ChordDeviationPanel.h"
#include "Gui/Lanes/LaneColours.h"
#include "Gui/Controls/PanelDrawing.h"
#include "Gui/Steps/StepMenus.h"
#include "SelkorEngine.h"
#include "Support/DarkSnapshot.h"
#include "Support/ChordPanelFixture.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

namespace
{
    namespace mouse = selkor::test::mouse;
    namespace ids = selkor::ids;
    using Gui::ChordDeviationPanel;
    using Part = ChordDeviationPanel::Part;

    /** The chord view with its aspect rows: every chord lane shown unless a case says otherwise. */
    class ChordLedRows : public selkor::test::ChordPanelFixture
    {
    protected:
        // Sets the aspect display before the chords are made and lays the panel out by hand
        // afterwards, so that the returned rows already have their geometry. The default layout
        // string has 16 characters, which gives a 16-step pattern of four chords with four steps
        // each. Cases that need another pattern length pass their own string.
        ChordDeviationPanel& makeRows (int showAspects = 2, int width = 700, const juce::String& layout = "C...G...a...F...")
        {
            root.setProperty (ids::showAspects, showAspects, nullptr);
            makeChords (layout, width, 400);
            panel->resized();
            panel->updatePaging();
            return rows();
        }

        ChordDeviationPanel& rows() { return panel->chordAspectRows(); }

        // A point at the vertical middle of a row, in the rows' own coordinates: with rows 20 px
        // high, row 1 lies 30 px below r.top. The x is passed through untouched.
        juce::Point<float> at (int row, float x)
        {
            const auto r = rows().rowLayout();
            return { x, r.top + ((float) row + 0.5f) * r.rowHeight };
        }

        // The layout is read again at every call, so a point taken before a lane is hidden or the
        // panel resized must not be kept.
        juce::Point<float> cellPoint (int row, int step)
        {
            const auto r = rows().rowLayout();
            return at (row, r.cellX (step) + r.stepWidth / 2.0f);
        }

        // Six pixels left of the first cell is still label, as the hit test below expects of the
        // last strip before the cells.
        juce::Point<float> labelPoint (int row) { return at (row, rows().rowLayout().cellsX - 6.0f); }

        // The inverse of laneAtRow(), found by search because order and hiding can change. A
        // hidden lane gives -1, and at() would turn that into a point half a row above the first
        // row, so callers ask only for shown lanes.
        int rowOf (int lane)
        {
            for (int row = 0; row < rows().rowLayout().rows; ++row)
                if (rows().laneAtRow (row) == lane)
                    return row;
            return -1;
        }

        // Reads the selection from the state tree and not from the rows, so a press counts only
        // once it has been stored.
        int currentLane() { return value (ids::currentChordDeviation); }

        // The background must differ from 0xff2a2a2a, the band colour the pixel checks look for,
        // or an undrawn band would pass as drawn.
        juce::Image shootRows (const juce::String& caseName)
        {
            return selkor::test::snapshotOnBackground (rows(), caseName, juce::Colour (0xff222222));
        }
    };

    //==============================================================================
    TEST (ChordLedGeometry, TheLedSquareIsPaddedByItsSizeAndCentredInTheCell)
    {
        // The expected padding fits (size - 4) / 8 held to 0..5, where size is the smaller cell
        // side or the cap if that is set. A 60 x 30 cell pads 3.25, leaving a side of 23.5, and is
        // centred by a further (60 - 30) / 2 = 15. With cap 10 the padding is 0.75 and the side
        // 8.5. A 4 px cell has no padding, and a 100 px cell stops at 5.
        const struct { float x, y, w, h, cap, left, top, side; } cases[] {
            { 0.0f, 0.0f, 20.0f, 20.0f, 0.0f, 2.0f, 2.0f, 16.0f },
            { 10.0f, 5.0f, 60.0f, 30.0f, 0.0f, 10.0f + 3.25f + 15.0f, 5.0f + 3.25f, 23.5f },
            { 0.0f, 0.0f, 60.0f, 30.0f, 10.0f, 0.75f + 25.0f, 0.75f + 10.0f, 8.5f },
            { 0.0f, 0.0f, 4.0f, 4.0f, 0.0f, 0.0f, 0.0f, 4.0f },
            { 0.0f, 0.0f, 100.0f, 100.0f, 0.0f, 5.0f, 5.0f, 90.0f },
        };

        for (const auto& c : cases)
        {
            const auto square = Gui::ledRectInCell (c.x, c.y, c.w, c.h, c.cap);
            SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + " cap " + juce::String (c.cap));
            EXPECT_FLOAT_EQ (square.getX(), c.left);
            EXPECT_FLOAT_EQ (square.getY(), c.top);
            EXPECT_FLOAT_EQ (square.getWidth(), c.side);
            EXPECT_FLOAT_EQ (square.getHeight(), c.side);
        }
    }

    TEST (ChordLedGeometry, LaneTitlesColoursAndDiceFollowTheirTables)
    {
        const juce::uint32 colours[] { 0xffd07be0, 0xff4fc3a1, 0xffe0a04f, 0xff5f9de0, 0xff7ddc6a, 0xffe06a6a };
        const char* const titles[] { "Bright", "Add7", "Drop5", "Invert", "Octave", "Retrig" };
        for (int lane = 0; lane < 6; ++lane)
        {
            EXPECT_EQ (selkor::chordDeviationLaneColour (lane).getARGB(), colours[lane]);
            EXPECT_EQ (selkor::chordDeviationLaneTitle (lane), titles[lane]);
        }
        // Lane numbers outside 0..5 take the nearest end of the table: -3 reads lane 0, while 9
        // and 12 read lane 5.
        EXPECT_EQ (selkor::chordDeviationLaneColour (-3).getARGB(), colours[0]);
        EXPECT_EQ (selkor::chordDeviationLaneColour (9).getARGB(), colours[5]);
        EXPECT_EQ (selkor::chordDeviationLaneTitle (12), "Retrig");

        // A negative seed: its face from the unsigned 64-bit value, its colour from its magnitude.
        const std::pair<std::int64_t, int> faces[] { { 0, 1 }, { 7, 2 }, { -1, 4 }, { -2, 3 }, { -7, 4 }, { 6, 1 } };
        // The expected faces are the unsigned value modulo 6, plus 1. Since 2^64 leaves 4 when
        // divided by 6, -1 leaves 3 and shows face 4, and -7 leaves 3 as well. A signed remainder
        // would give zero or negative numbers here, which are no faces of a die.
        for (const auto& [seed, face] : faces)
            EXPECT_EQ (Gui::LedRowPainter::dieFace (seed), face) << seed;

        EXPECT_EQ (Gui::LedRowPainter::dieColour (-123456), Gui::LedRowPainter::dieColour (123456));
        // The expected hue is the seed divided by ten million, and the expected brightness is 0.7
        // plus the seed's last two digits, 23, in thousandths. The tolerance is needed because a
        // juce::Colour keeps 8 bits per channel, so neither comes back exactly.
        const auto colour = Gui::LedRowPainter::dieColour (5000123);
        EXPECT_NEAR (colour.getHue(), 0.5000123f, 0.01f);
        EXPECT_NEAR (colour.getBrightness(), 0.7f + 23.0f / 1000.0f, 0.01f);

        juce::PopupMenu menu;
        // With true as the second argument the last item reads "Unhide lane". The ids are part of
        // the expected text because the caller of the menu gets nothing but the id back.
        selkor::addLaneActionItems (menu, true);
        juce::PopupMenu::MenuItemIterator items (menu);
        juce::StringArray texts;
        while (items.next())
            texts.add (items.getItem().isSeparator ? juce::String ("-") : juce::String (items.getItem().itemID) + " " + items.getItem().text);
        EXPECT_EQ (texts, juce::StringArray ({ "1 Regenerate lane", "2 Mutate lane", "-", "3 Unhide lane" }));
    }

    TEST_F (ChordLedRows, RowsFollowTheViewAndTheBandNeedsTwoRows)
    {
        // Either the editor or the aspect display at 2 brings all six rows. The aspect display at
        // 1 shows the single lane in monoLane, and it does so with the editor on or off.
        const struct { int editor, aspects, monoLane, rows; } cases[] {
            { 0, 0, -1, 0 }, { 0, 2, -1, 6 }, { 1, 0, -1, 6 }, { 0, 1, 3, 1 }, { 1, 1, 3, 1 },
        };

        makeRows();
        for (const auto& c : cases)
        {
            // The properties are changed without a resize, so the row count has to come from the
            // state at the moment of the call.
            root.setProperty (ids::showEditor, c.editor, nullptr);
            root.setProperty (ids::showAspects, c.aspects, nullptr);
            root.setProperty (ids::monoLane, c.monoLane, nullptr);
            EXPECT_EQ (rows().rowLayout().rows, c.rows) << c.editor << " " << c.aspects << " " << c.monoLane;
        }

        // The selected lane's band shows into its neighbours, and only with two rows or more.
        root.setProperty (ids::showEditor, 0, nullptr);
        root.setProperty (ids::showAspects, 2, nullptr);
        root.setProperty (ids::monoLane, -1, nullptr);
        panel->setCurrentChordDeviation (2, false);
        panel->resized();
        const auto all = shootRows ("all-lanes-drop5-selected");
        const auto r = rows().rowLayout();
        const auto bandRow = rowOf (2);
        // Stops here if lane 2 has no row, since -1 would send the pixel positions below outside
        // the rows.
        ASSERT_GE (bandRow, 0);
        const auto right = (int) (r.cellsX - 2.0f);   // right of the label's text, left of the cells
        const auto bandY = (int) (r.top + (float) bandRow * r.rowHeight + 1.0f);
        EXPECT_EQ (selkor::test::pixelAt (all, right, bandY), juce::Colour (0xff2a2a2a));
        // Three pixels above bandY is two pixels inside the row above, so this finds the band's
        // overlap. The next check, five pixels into the row below, must already be past it.
        EXPECT_EQ (selkor::test::pixelAt (all, right, bandY - 3), juce::Colour (0xff2a2a2a));
        EXPECT_NE (selkor::test::pixelAt (all, right, (int) (r.top + (float) (bandRow + 1) * r.rowHeight + 5.0f)), juce::Colour (0xff2a2a2a));

        root.setProperty (ids::showAspects, 1, nullptr);
        root.setProperty (ids::monoLane, 2, nullptr);
        panel->resized();
        // One row has no neighbours to stand out from, so even the selected lane is drawn without
        // its band.
        ASSERT_EQ (rows().rowLayout().rows, 1);
        const auto single = shootRows ("one-lane");
        EXPECT_NE (selkor::test::pixelAt (single, right, (int) (rows().rowLayout().top + 2.0f)), juce::Colour (0xff2a2a2a));
    }

    TEST_F (ChordLedRows, StoppedNothingIsWashedPlayingTheColumnIs)
    {
        auto& p = makeRows();
        const auto r = p.rowLayout();
        // The cell's corner, one pixel in from the left and the top, because the LED is padded and
        // centred: this pixel shows the column behind it. Step 5 is counted from 0, hence "step-6"
        // in the picture's name.
        const auto probe = juce::Point<int> ((int) (r.cellX (5) + 1.0f), (int) (r.top + 1.0f));

        EXPECT_EQ (p.playingStep(), -1);
        const auto stopped = shootRows ("stopped");
        setPlaying (true, 5);
        EXPECT_EQ (p.playingStep(), 5);
        const auto playing = shootRows ("playing-step-6");

        EXPECT_GT (selkor::test::pixelAt (playing, probe.x, probe.y).getBrightness(),
                   selkor::test::pixelAt (stopped, probe.x, probe.y).getBrightness());
        // The next column must keep its exact colour, which shows that the wash stays within the
        // playing column.
        const auto other = juce::Point<int> ((int) (r.cellX (6) + 1.0f), probe.y);
        EXPECT_EQ (selkor::test::pixelAt (playing, other.x, other.y), selkor::test::pixelAt (stopped, other.x, other.y));
    }

    TEST_F (ChordLedRows, WithEveryLaneHiddenOneRowShowsTheFirstLaneToUnhide)
    {
        makeRows();
        for (int lane = 0; lane < 6; ++lane)
            engine.setChordDeviationLaneHidden (lane, true);

        // Hiding all six lanes leaves one row for lane 0 instead of none. Without that row there
        // would be nothing to right-click, and no way back through this menu.
        EXPECT_EQ (rows().rowLayout().rows, 1);
        EXPECT_EQ (rows().laneAtRow (0), 0);
        shootRows ("all-hidden");

        // Has to exist before the click, as it records the menus opened while it lives.
        selkor::test::MenuCapture capture;
        mouse::rightClick (rows(), labelPoint (0));
        ASSERT_EQ (capture.count(), 1);
        ASSERT_NE (capture.last().row ("Unhide lane"), nullptr);
        EXPECT_EQ (capture.last().row ("Hide lane"), nullptr);

        const auto layouts = panel->layoutCount();
        ASSERT_TRUE (capture.pick ("Unhide lane"));
        // The picked item is handled through the message loop, so the lane is still hidden until
        // the loop has run.
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_FALSE (engine.isChordDeviationLaneHidden (0));
        EXPECT_GT (panel->layoutCount(), layouts);
    }

    //==============================================================================
    TEST_F (ChordLedRows, PartsOfARowFromTheLeftEdgeToTheCells)
    {
        auto& p = makeRows();
        const auto r = p.rowLayout();
        // Makes sure that x0 + 1 falls on the die and not already on the mutate button beside it.
        ASSERT_GT (r.button, 2.0f);

        // The points lie close to the borders between parts. Half a pixel left of x0 is expected
        // to be mutate and not die. Past the sixteenth cell the part is none, yet the lane is
        // still reported, because the lane depends on the height alone.
        const struct { float x; Part part; int step; } cases[] {
            { r.x0 - 0.5f, Part::mutate, -1 }, { r.x0 + 1.0f, Part::die, -1 }, { r.x0 + r.button + 1.0f, Part::mutate, -1 },
            { r.cellsX - 1.0f, Part::label, -1 }, { r.cellsX + 1.0f, Part::cell, 0 },
            { r.cellX (15) + 1.0f, Part::cell, 15 }, { r.cellX (16) + 1.0f, Part::none, -1 },
        };

        for (const auto& c : cases)
        {
            const auto hit = p.hitAt (at (1, c.x));
            EXPECT_EQ (hit.part, c.part) << c.x;
            EXPECT_EQ (hit.step, c.step) << c.x;
            EXPECT_EQ (hit.lane, p.laneAtRow (1));
        }

        // One pixel above the first row or below the last gives lane -1, although the x alone
        // would be a cell.
        EXPECT_EQ (p.hitAt ({ r.cellsX + 1.0f, r.top - 1.0f }).lane, -1);
        EXPECT_EQ (p.hitAt ({ r.cellsX + 1.0f, r.top + (float) r.rows * r.rowHeight + 1.0f }).lane, -1);
        shootRows ("PartsOfARowFromTheLeftEdgeToTheCells");
    }

    TEST_F (ChordLedRows, DieMutateAndCellPressesRecordTheirSteps)
    {
        auto& p = makeRows();
        const auto r = p.rowLayout();
        const auto row = rowOf (1);
        // Selects a lane that none of the presses uses, so that the change to lane 1 can come only
        // from the click. It is set again below for the same reason.
        panel->setCurrentChordDeviation (4, false);

        mouse::click (p, at (row, r.x0 + r.button / 2.0f));
        EXPECT_EQ (currentLane(), 1);
        EXPECT_EQ (settings().getIntValue ("currentChordDeviation", -1), 1);
        EXPECT_EQ (lastActionId(), "chord-deviation-roll");

        panel->setCurrentChordDeviation (4, false);
        // A mouseDown without a mouseUp: the selection has to move on the press itself.
        p.mouseDown (mouse::eventAt (p, at (rowOf (2), r.x0 + r.button + r.half / 2.0f),
                                     juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)));
        EXPECT_EQ (currentLane(), 2);

        const auto before = engine.isChordLedAt (3, 5);
        mouse::click (p, cellPoint (rowOf (3), 5));
        EXPECT_NE (engine.isChordLedAt (3, 5), before);
        EXPECT_EQ (lastActionId(), "chord-led");
        // Toggling an LED of lane 3 leaves the selection on lane 2. The die and the mutate button
        // select their lane, a cell does not.
        EXPECT_EQ (currentLane(), 2);
        shootRows ("after-presses");
    }

    TEST_F (ChordLedRows, ALabelDraggedThreePixelsMovesTheLaneAShorterOneSelectsIt)
    {
        auto& p = makeRows();
        const auto r = p.rowLayout();
        const auto from = labelPoint (rowOf (4));

        // Less than 3 px: a click on the label.
        p.mouseDown (mouse::eventAt (p, from));
        // The last arguments carry the press position and mark the mouse as moved, and the rows
        // need them to measure the distance. Two pixels stay under the limit, so the order must
        // survive and the lane is selected.
        p.mouseDrag (mouse::eventAt (p, from + juce::Point<float> (0.0f, 2.0f), juce::ModifierKeys::leftButtonModifier, 1, from, true));
        p.mouseUp (mouse::eventAt (p, from + juce::Point<float> (0.0f, 2.0f), juce::ModifierKeys::leftButtonModifier, 1, from, true));
        EXPECT_EQ (currentLane(), 4);
        EXPECT_EQ (engine.shownChordDeviationLanes(), std::vector<int> ({ 0, 1, 2, 3, 4, 5 }));

        // Dragged onto row 1: the lane moves there.
        const auto to = juce::Point<float> (from.x, r.top + 1.5f * r.rowHeight);
        p.mouseDown (mouse::eventAt (p, from));
        p.mouseDrag (mouse::eventAt (p, to, juce::ModifierKeys::leftButtonModifier, 1, from, true));
        EXPECT_EQ (p.dragTargetRow(), 1);
        shootRows ("reorder-target");
        p.mouseUp (mouse::eventAt (p, to, juce::ModifierKeys::leftButtonModifier, 1, from, true));
        EXPECT_EQ (lastActionId(), "chord-dev-reorder");
        EXPECT_EQ (engine.shownChordDeviationLanes(), std::vector<int> ({ 0, 4, 1, 2, 3, 5 }));
        // The release must clear the drag, otherwise the next mouse move would go on carrying lane
        // 4.
        EXPECT_EQ (p.draggedLane(), -1);
    }

    TEST_F (ChordLedRows, TheLaneMenuSelectsRollsMutatesAndHides)
    {
        auto& p = makeRows();
        panel->setCurrentChordDeviation (0, false);
        selkor::test::MenuCapture capture;

        mouse::rightClick (p, labelPoint (rowOf (0)));
        ASSERT_EQ (capture.count(), 1);
        ASSERT_NE (capture.last().row ("Select Bright lane"), nullptr);
        // Lane 0 is already the current one, so its select item is listed but disabled.
        EXPECT_FALSE (capture.last().row ("Select Bright lane")->enabled);
        EXPECT_NE (capture.last().row ("Hide lane"), nullptr);
        capture.dismiss();

        mouse::rightClick (p, labelPoint (rowOf (5)));
        ASSERT_TRUE (capture.last().row ("Select Retrig lane")->enabled);
        ASSERT_TRUE (capture.pick ("Select Retrig lane"));
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_EQ (currentLane(), 5);

        // A right click on a cell opens the same lane menu as one on the label.
        mouse::rightClick (p, cellPoint (rowOf (5), 2));
        ASSERT_TRUE (capture.pick ("Regenerate lane"));
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_EQ (lastActionId(), "chord-deviation-roll");

        mouse::rightClick (p, cellPoint (rowOf (5), 2));
        // Counted just before the pick, so that a rise can only mean the hidden lane made the
        // panel lay itself out again.
        const auto layouts = panel->layoutCount();
        ASSERT_TRUE (capture.pick ("Hide lane"));
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_TRUE (engine.isChordDeviationLaneHidden (5));
        EXPECT_GT (panel->layoutCount(), layouts);
        EXPECT_EQ (p.rowLayout().rows, 5);
        shootRows ("TheLaneMenuSelectsRollsMutatesAndHides");
    }

    TEST_F (ChordLedRows, HoverExplainsDieMutateLabelAndCell)
    {
        // The width leaves room for whole labels. Painting comes first because drawLabel() records
        // a shortened title as it draws, and the labels below are expected to have no title.
        auto& p = makeRows (2, 900);
        shootRows ("hover-rows");
        const auto r = p.rowLayout();

        const auto die = p.hoverInfo (at (rowOf (1), r.x0 + 1.0f).toInt());
        EXPECT_EQ (die.title, "Regenerate Add7 lane");

        const auto mutate = p.hoverInfo (at (rowOf (1), r.x0 + r.button + 1.0f).toInt());
        EXPECT_EQ (mutate.title, "Mutate Add7 lane");
        EXPECT_EQ (mutate.lines, juce::StringArray ("shift-click: mutate more - 5 per cent of the steps"));

        // Lanes 1, 2 and 5 have a longer description to show, the other three give no text at all.
        const std::pair<int, const char*> labels[] { { 0, "" }, { 1, "Add seventh" }, { 2, "Drop fifth" }, { 3, "" },
                                                     { 4, "" }, { 5, "Retrigger" } };
        for (const auto& [lane, description] : labels)
        {
            const auto info = p.hoverInfo (labelPoint (rowOf (lane)).toInt());
            EXPECT_TRUE (info.title.isEmpty()) << lane;
            EXPECT_EQ (info.lines.joinIntoString ("|"), description) << lane;
        }

        // Titles count steps from 1, so step 2 reads "Step 3", while the engine is asked with the
        // step from 0.
        const auto cell = p.hoverInfo (cellPoint (rowOf (2), 2).toInt());
        EXPECT_EQ (cell.title, "Step 3 Drop5");
        EXPECT_EQ (cell.lines, juce::StringArray (engine.chordLaneFiresNow (2, 2) ? "on" : "off"));
        EXPECT_EQ (cell.area, Gui::ledRectInCell (r.cellX (2), r.top + (float) rowOf (2) * r.rowHeight, r.stepWidth, r.rowHeight).toNearestInt());
    }

    TEST_F (ChordLedRows, ShiftOnMutateAsksForMoreTheMenuNever)
    {
        // Four characters repeated 32 times make 128 steps. Five per cent of that is about 6,
        // clearly more than the two values a single swap changes. At 16 steps the two would be too
        // close to tell apart.
        auto& p = makeRows (2, 700, juce::String::repeatedString ("C...", 32));
        auto& settings = engine.chordSequencer.lanes[1].settings;
        bind (settings[0], 4);     // iterations
        bind (settings[1], 1);     // repeats
        bind (settings[3], 50);    // threshold
        engine.rollChordDeviation (1);
        ASSERT_TRUE (engine.canMutateChordDeviation (1));
        const auto r = p.rowLayout();

        const auto values = [this]
        {
            std::vector<int> out;
            const auto lane = getChordDeviationLane (engine.parameters.state, "add7");
            for (const auto& step : lane)
                out.push_back ((int) step.getProperty (ids::value, 0));
            return out;
        };
        // Counts positions whose values differ, up to the shorter list. A swap of two unequal
        // values therefore counts as 2.
        const auto changed = [] (const std::vector<int>& a, const std::vector<int>& b)
        {
            int n = 0;
            for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
                n += a[i] != b[i] ? 1 : 0;
            return n;
        };

        const auto before = values();
        ASSERT_GE (before.size(), 128u);
        p.mouseDown (mouse::eventAt (p, at (rowOf (1), r.x0 + r.button + r.half / 2.0f),
                                     juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)));
        EXPECT_EQ (lastActionId(), "chord-deviation-mutate");
        const auto more = changed (before, values());
        // Both mutations must start from the same values to be comparable. The undo takes back the
        // mutation alone and leaves the roll before it in place.
        engine.undoManager.undo();
        ASSERT_EQ (values(), before);

        selkor::test::MenuCapture capture;
        mouse::rightClick (p, labelPoint (rowOf (1)));
        ASSERT_TRUE (capture.pick ("Mutate lane"));
        selkor::test::runMessageLoopUntilIdle();
        const auto once = changed (before, values());

        EXPECT_EQ (once, 2);   // one swap
        EXPECT_GT (more, once);
        shootRows ("ShiftOnMutateAsksForMoreTheMenuNever");
    }

    TEST (ChordLedLabels, AShortenedLabelKeepsItsFullTitleAsItsZone)
    {
        Gui::LedRowPainter painter;
        juce::Image image (juce::Image::ARGB, 200, 40, true);
        juce::Graphics g (image);

        painter.drawLabel (g, 5, "Retrig", { 0, 0, 120, 20 }, 20.0f);
        EXPECT_TRUE (painter.shortenedTitle (5).isEmpty());

        // At 16 px the title no longer fits, so the painter keeps the full text under the lane's
        // number for the hover to find.
        painter.drawLabel (g, 5, "Retrig", { 0, 20, 16, 20 }, 20.0f);
        EXPECT_EQ (painter.shortenedTitle (5), "Retrig");

        // The next paint of the lane starts its zones afresh.
        painter.drawLabel (g, 5, "Retrig", { 0, 0, 120, 20 }, 20.0f);
        EXPECT_TRUE (painter.shortenedTitle (5).isEmpty());
        EXPECT_TRUE (painter.hasMutateIcon());
    }

    TEST_F (ChordLedRows, OnlyWhilePlayingIsTheFiringLedOfThePlayingStepEnlarged)
    {
        auto& p = makeRows();
        auto& settings = engine.chordSequencer.lanes[0].settings;
        const int values[] { 4, 1, 15, 0, 0, 0 };   // iterations, repeats, impact, threshold, pulses, rotation
        for (size_t i = 0; i < 6; ++i)
            bind (settings[i], values[i]);
        engine.toggleChordLed (0, 4);
        engine.publishChordPattern();
        // The toggle flips whatever was there, so this confirms that step 4 now fires. An LED that
        // is off would make the brightness checks meaningless.
        ASSERT_TRUE (engine.chordLaneFiresNow (0, 4));

        const auto r = p.rowLayout();
        const auto square = Gui::ledRectInCell (r.cellX (4), r.rowTop (rowOf (0)), r.stepWidth, r.rowHeight);
        // One pixel outside the LED's normal left side, at its middle height: an enlarged LED
        // covers it, a normal one does not. The second point is a cell corner that no LED reaches
        // and shows the column's wash alone.
        const juce::Point<int> edge ((int) std::floor (square.getX() - 1.0f), (int) square.getCentreY());
        const juce::Point<int> clear ((int) (r.cellX (4) + 1.0f), (int) (r.top + 1.0f));
        const auto brightness = [] (const juce::Image& image, juce::Point<int> point)
        {
            return selkor::test::pixelAt (image, point.x, point.y).getBrightness();
        };

        setPlaying (false);
        const auto stopped = shootRows ("stopped-at-step-5");
        setPlaying (true, 9);
        const auto elsewhere = shootRows ("playing-step-10");
        setPlaying (true, 4);
        const auto here = shootRows ("playing-step-5");

        EXPECT_EQ (selkor::test::pixelAt (stopped, edge.x, edge.y), selkor::test::pixelAt (elsewhere, edge.x, edge.y));
        EXPECT_EQ (selkor::test::pixelAt (stopped, clear.x, clear.y), selkor::test::pixelAt (elsewhere, clear.x, clear.y));
        const auto wash = brightness (here, clear) - brightness (stopped, clear);
        // The playing column is brighter everywhere, so a plain comparison would pass without any
        // enlargement. The edge has to gain at least 0.03 more than the wash measured at the
        // corner.
        EXPECT_GT (brightness (here, edge) - brightness (stopped, edge), wash + 0.03f);
    }
}
