/*
 * Plays mouse gestures and chord drops on the chord panel and reads the pattern back as text. In
 * that text a letter starts a block, each dot holds it for one more step and a dash is a rest;
 * lower case is a minor chord, so "a...----" is A minor over four steps. A gesture is a press,
 * some drags and a release, and its result is checked as layout, selection and the id of the last
 * undoable action. Where nothing may be written, the edit revision is compared too, as it would
 * show a write that leaves the layout the same.
 */
#include "Gui/Steps/ChordPanel.h"
#include "SelkorEngine.h"
#include "Support/ChordPanelFixture.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

namespace
{
    namespace mouse = selkor::test::mouse;
    namespace ids = selkor::ids;
    using Gui::ChordPanel;

    class ChordPanelGestures : public selkor::test::ChordPanelFixture
    {
    protected:
        /** Press at from, drag through the points, release at the last. */
        void gesture (juce::Point<float> from, std::initializer_list<juce::Point<float>> through)
        {
            auto& p = chords();
            p.mouseDown (mouse::eventAt (p, from));
            auto last = from;
            for (const auto& point : through)
            {
                // Each drag event also carries the press point, so the panel can measure from
                // where the gesture began.
                p.mouseDrag (mouse::eventAt (p, point, juce::ModifierKeys::leftButtonModifier, 1, from, true));
                last = point;
            }
            p.mouseUp (mouse::eventAt (p, last, juce::ModifierKeys::leftButtonModifier, 1, from, true));
        }

        // Builds a drop without a source component, so the panel has just the description text and
        // the position to go by.
        juce::DragAndDropTarget::SourceDetails dropAt (const juce::String& description, int step)
        {
            return { description, nullptr, stepPoint (step).toInt() };
        }
    };

    //==============================================================================
    TEST_F (ChordPanelGestures, AClickOnAnEmptyStepOnlyDeselects)
    {
        auto& p = makeChords ("C...----");
        // Step 1 lies inside the block, and the selection is reported as the block's first step,
        // 0.
        p.selectBlockAtStep (1);
        ASSERT_EQ (p.selectedBlock(), 0);
        const auto revision = editRevision();

        mouse::click (p, stepPoint (5));
        EXPECT_EQ (p.selectedBlock(), -1);
        EXPECT_EQ (layoutNow(), "C...----");
        EXPECT_EQ (editRevision(), revision);
        shoot ("AClickOnAnEmptyStepOnlyDeselects");
    }

    TEST_F (ChordPanelGestures, DrawingOnEmptyStepsCreatesABlockWithTheChordBeforeIt)
    {
        struct Case { const char* layout; int rootKey, from, to; const char* expected; int selected; };
        // Each row draws from one step to another, and the block starts at the lower of the two:
        // from 6 to 4 gives steps 4 to 6 with the start, and the selection, at 4. The chord is
        // taken from the block before it, else from the pattern's last chord, else from the root
        // key, where 5 is F.
        const Case cases[] {
            { "--------", 5, 3, 3, "---F----", 3 },     // a one-pixel drag inside one step; the pattern's root
            { "a...----", 0, 6, 4, "a...a..-", 4 },     // drawn leftwards; the chord before it
            { "----G...", 0, 1, 2, "-G.-G...", 1 },     // nothing before it: the last chord of the pattern
        };

        makeChords ("--------");

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.layout);
            writeLayout (c.layout);
            pattern().setProperty (ids::rootKey, c.rootKey, nullptr);
            panel->updatePaging();

            // Within a single step the drag is nudged by one pixel, since a press without movement
            // would count as a click, which creates nothing.
            gesture (stepPoint (c.from), { stepPoint (c.to, c.from == c.to ? 1.0f : 0.0f) });
            EXPECT_EQ (layoutNow(), c.expected);
            EXPECT_EQ (lastActionId(), "chord-block-create");
            EXPECT_EQ (chords().selectedBlock(), c.selected);
        }

        // Reads the last case's block at step 1: beyond the root, it has the octave and the major
        // intervals 4,7.
        const auto drawn = readChordStep (stepNode (1));
        EXPECT_EQ (drawn.octave, 2);
        EXPECT_EQ (formatIntervals (drawn.intervals), "4,7");
        shoot ("after-drawing");
    }

    TEST_F (ChordPanelGestures, AnEmptyPatternGrowsAndIsRepublishedWhenABlockIsDrawn)
    {
        makeChords ("");
        ASSERT_EQ (engine.chordStepCount(), 0);
        pattern().setProperty (ids::rootKey, 2, nullptr);

        gesture (stepPoint (2), { stepPoint (4) });
        // The engine's count goes from 0 to 16, so the engine has the grown pattern and not just
        // the panel.
        EXPECT_EQ (engine.chordStepCount(), 16);
        EXPECT_EQ (layoutNow(), "--D..-----------");
        shoot ("AnEmptyPatternGrowsAndIsRepublishedWhenABlockIsDrawn");
    }

    TEST_F (ChordPanelGestures, EdgesResizeWithinTheBlockAndAMoveBackHomeWritesNothing)
    {
        auto& p = makeChords ("--C..---");
        const auto y = stepPoint (2).y;

        // The start edge stops at the block's last step.
        gesture ({ edgeX (2) + 1.0f, y }, { stepPoint (7) });
        // The block covers steps 2 to 4. Dragging its start to 7 stops at 4, so one step is left
        // and the selection follows to the new start.
        EXPECT_EQ (layoutNow(), "----C---");
        EXPECT_EQ (lastActionId(), "chord-block-edit");
        EXPECT_EQ (p.selectedBlock(), 4);

        // Undoing between the gestures gives each of them the same block to start from.
        engine.undoManager.undo();
        ASSERT_EQ (layoutNow(), "--C..---");

        // The end dragged left of the start leaves one step.
        gesture ({ edgeX (5) - 1.0f, y }, { stepPoint (0) });
        // edgeX (5) is the boundary after step 4, and one pixel to its left grabs the end edge.
        // The start stays at 2 even though the pointer goes to 0.
        EXPECT_EQ (layoutNow(), "--C-----");

        engine.undoManager.undo();
        gesture ({ edgeX (5) - 1.0f, y }, { stepPoint (6) });
        EXPECT_EQ (layoutNow(), "--C....-");
        engine.undoManager.undo();

        const auto revision = editRevision();
        // The block is dragged two steps right and back before the release. The unchanged revision
        // shows that passing over other steps wrote nothing.
        gesture (stepPoint (3), { stepPoint (5), stepPoint (3) });
        EXPECT_EQ (layoutNow(), "--C..---");
        EXPECT_EQ (editRevision(), revision);
        EXPECT_EQ (p.dragState().mode, ChordPanel::DragMode::none);
        shoot ("EdgesResizeWithinTheBlockAndAMoveBackHomeWritesNothing");
    }

    TEST_F (ChordPanelGestures, EdgeZonesAreAThirdOfAStepButAtLeastFivePixels)
    {
        for (const auto width : { 900, 330 })
        {
            auto& p = makeChords ("--C..---", width);
            const auto geo = p.chordGeometry();
            // Works out the expected zone apart from the panel: a step of 48 px gives 16, while a
            // step of 12 px would give 4 and is raised to 5.
            const auto edge = std::max (geo.stepWidth / 3.0f, 5.0f);
            const auto y = geo.blockTop + geo.blockHeight / 2.0f;
            const auto left = geo.x0 + 2.0f * geo.stepWidth;
            const auto right = geo.x0 + 5.0f * geo.stepWidth;
            SCOPED_TRACE (geo.stepWidth);

            // Probes half a pixel on either side of each limit, so a zone that is one pixel off
            // fails.
            const std::pair<float, ChordPanel::HitZone> cases[] {
                { left + edge - 0.5f, ChordPanel::HitZone::startEdge }, { left + edge + 0.5f, ChordPanel::HitZone::body },
                { right - edge + 0.5f, ChordPanel::HitZone::endEdge }, { right - edge - 0.5f, ChordPanel::HitZone::body },
                { geo.x0 + 0.5f * geo.stepWidth, ChordPanel::HitZone::emptyStep },
            };

            for (const auto& [x, zone] : cases)
            {
                ChordPanel::Block block;
                EXPECT_EQ (p.hitZoneAt ({ x, y }, block), zone) << x;
            }

            ChordPanel::Block block;
            // The x lies over the block, but one pixel below it already counts as outside.
            EXPECT_EQ (p.hitZoneAt ({ left + geo.stepWidth, geo.blockTop + geo.blockHeight + 1.0f }, block),
                       ChordPanel::HitZone::outside);
        }
        shoot ("EdgeZonesAreAThirdOfAStepButAtLeastFivePixels");
    }

    TEST_F (ChordPanelGestures, MovesKeepTheChordsAndRestsTheyPassAndUndoInOneStep)
    {
        struct Case { const char* layout; int from, to; const char* expected; };
        // The block shifts by the distance dragged, not to the pointer: grabbed at step 1 and
        // dropped at 2, "C...----" moves its start from 0 to 1. In the first row C moves three
        // steps to 3, leaves rests at 0 and 1, and G stays at 2.
        const Case cases[] {
            { "C.G-----", 0, 3, "--GC.---" },     // further than its own length: the chord between stays
            { "----D-G.", 6, 2, "--G.D---" },     // leftwards past another chord
            { "C.------", 0, 3, "---C.---" },     // the gap step is a rest and stays one
            { "C...----", 1, 2, "-C...---" },     // overlapping its old place
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.layout);
            makeChords (c.layout);
            gesture (stepPoint (c.from), { stepPoint (c.to) });
            EXPECT_EQ (layoutNow(), c.expected);
            EXPECT_EQ (lastActionId(), "chord-block-edit");
            shoot (juce::String ("moved-") + c.expected);

            // A single undo has to bring back the old place, the new place and whatever lay
            // between.
            engine.undoManager.undo();
            EXPECT_EQ (layoutNow(), c.layout);
        }
    }

    //==============================================================================
    TEST_F (ChordPanelGestures, ADroppedInputChordReplacesTheChordUnderItOrFillsTheRest)
    {
        auto& p = makeChords ("C...----");
        // The marks sit on the first and the last step of the block, to show that a drop changes
        // the chord and leaves each step's own marks alone.
        stepNode (0).setProperty (ids::accent, 1, nullptr);
        stepNode (3).setProperty (ids::slide, 1, nullptr);

        EXPECT_TRUE (p.isInterestedInDragSource (dropAt ("input-chord:9:3:0:3,7", 2)));
        EXPECT_FALSE (p.isInterestedInDragSource (dropAt ("nonsense", 2)));

        p.itemDragMove (dropAt ("input-chord:9:3:0:3,7", 2));
        EXPECT_EQ (p.dropHoverStep(), 2);
        shoot ("drop-hover");

        // Step 2 is in the middle of the block, yet the whole block changes and is not split. In
        // the text, 9 is the root A, 3 the octave and 3,7 the minor intervals, so C becomes "a".
        p.itemDropped (dropAt ("input-chord:9:3:0:3,7", 2));
        EXPECT_EQ (p.dropHoverStep(), -1);
        EXPECT_EQ (layoutNow(), "a...----");
        EXPECT_EQ (lastActionId(), "chord-chip-drop");
        EXPECT_EQ (p.selectedBlock(), 0);
        EXPECT_EQ (readChordStep (stepNode (0)).accent, 1);
        EXPECT_EQ (readChordStep (stepNode (3)).slide, 1);
        EXPECT_EQ (readChordStep (stepNode (0)).octave, 3);

        // On a rest the drop makes a block of one step, without accent or slide.
        p.itemDropped (dropAt ("input-chord:7:2:0:4,7", 6));
        EXPECT_EQ (layoutNow(), "a...--G-");
        EXPECT_EQ (p.selectedBlock(), 6);
        EXPECT_EQ (readChordStep (stepNode (6)).accent, 0);
        EXPECT_EQ (readChordStep (stepNode (6)).slide, 0);

        const auto revision = editRevision();
        // This text has the right prefix but no chord in it, so it is ignored just like the one
        // without the prefix.
        p.itemDropped (dropAt ("input-chord::", 1));
        p.itemDropped (dropAt ("nonsense", 1));
        EXPECT_EQ (editRevision(), revision);
        EXPECT_EQ (layoutNow(), "a...--G-");
    }

    TEST_F (ChordPanelGestures, ADropOnAnEmptyPatternGrowsAndRepublishesIt)
    {
        auto& p = makeChords ("");
        p.itemDropped (dropAt ("input-chord:2:2:0:4,7", 3));
        EXPECT_EQ (engine.chordStepCount(), 16);
        // The chord lands on the step it was dropped on, 3, and the other 15 steps are rests.
        EXPECT_EQ (layoutNow(), "---D------------");
        shoot ("ADropOnAnEmptyPatternGrowsAndRepublishesIt");
    }

    TEST_F (ChordPanelGestures, SelectionByStepTakesTheFirstChordForANegativeStep)
    {
        auto& p = makeChords ("..-G..C.");
        // A held step finds its start, so 4 gives 3 and 7 gives 6. Step 0 is a hold with no chord
        // before it, 2 is a rest and 20 lies past the end, so these give -1.
        const std::pair<int, int> cases[] { { -1, 3 }, { 0, -1 }, { 2, -1 }, { 4, 3 }, { 7, 6 }, { 20, -1 } };
        for (const auto& [step, onset] : cases)
            EXPECT_EQ (p.selectBlockAtStep (step), onset) << step;
        shoot ("SelectionByStepTakesTheFirstChordForANegativeStep");
    }
}
