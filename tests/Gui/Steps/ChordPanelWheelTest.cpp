/*
 * Checks how the chord panel feeds its chord wheel and what a click on a degree writes into the
 * pattern. The key is set on the pattern node, and painting the panel then refreshes the wheel, so
 * a test must take a picture before it reads the wheel's state. Clicks are simulated by calling
 * the panel's handlers directly with a degree from 0 to 6. Depending on the mode they change the
 * selected block, the next block to start, or a sketch that is spread over the complete pattern.
 */
#include "Gui/Steps/ChordPanel.h"
#include "Gui/Steps/ChordWheel.h"
#include "SelkorEngine.h"
#include "Support/ChordPanelFixture.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;
    using Gui::ChordPanel;

    // The engine's index for the major scale; two tests confirm it through getCurrentScale before
    // they rely on it.
    constexpr int majorScale = 1;

    /** A chord pattern in C major in a panel tall enough for the wheel. */
    class ChordPanelWheel : public selkor::test::ChordPanelFixture
    {
    protected:
        // The properties are written without undo, and the engine has to be told afterwards that
        // the pattern changed.
        void setKey (int root, int scale)
        {
            pattern().setProperty (ids::rootKey, root, nullptr);
            pattern().setProperty (ids::genScale, scale, nullptr);
            engine.chordPatternChanged();
        }

        /** Paints the panel (which refreshes the wheel) and keeps the picture. */
        void refresh (const juce::String& caseName) { shoot (caseName); }

        static ChordShape shape (std::initializer_list<int> offsets)
        {
            std::vector<int> values (offsets);
            return ChordShape::fromIntervals (values.data(), (int) values.size());
        }
    };

    //==============================================================================
    TEST_F (ChordPanelWheel, AMajorKeyGivesItsDegreesTheirNumeralsNamesAndTension)
    {
        writeLayout ("C...G...");
        auto& p = makeChords ("C...G...", 900, 460);
        setKey (0, majorScale);
        // The degrees are read only after this paint, which brings the wheel up to date with the
        // key.
        refresh ("c-major");

        ASSERT_TRUE (p.wheel().isVisible());
        const auto& degrees = p.wheel().getDegrees();
        ASSERT_EQ (degrees.size(), 7);

        const char* const labels[] { "I", "ii", "iii", "IV", "V", "vi", "viio" };
        // One value per degree: 0 for I, iii and vi, 1 for ii and IV, 2 for V and viio.
        const int tension[] { 0, 1, 0, 1, 2, 0, 2 };
        const int roots[] { 0, 2, 4, 5, 7, 9, 11 };
        int root = 0, scaleIndex = 0;
        const auto scale = engine.getCurrentScale (root, scaleIndex);
        EXPECT_EQ (scaleIndex, majorScale);

        for (int e = 0; e < 7; ++e)
        {
            EXPECT_EQ (degrees[e].label, labels[e]);
            EXPECT_EQ (degrees[e].kind, tension[e]) << e;
            EXPECT_EQ (degrees[e].detail, chordSymbolText (roots[e], ChordShape::degreeTriad (scale, e)));
        }

        EXPECT_EQ (p.wheel().getTooltip(), "Chord wheel\nclick a degree to set the chord. Playing, it writes the NEXT block.");
        EXPECT_EQ (p.wheel().getProperties()["selkorGestures"].toString(),
                   "alt-click: stack the seventh\ncmd-click: keep the block's shape, move only the root");

        // Stopped and nothing selected: no active degree, no flag, nothing to click.
        EXPECT_EQ (p.wheel().getSelectedDegree(), -1);
        EXPECT_FALSE (p.wheel().isOutsideKey());
        EXPECT_FALSE (p.wheel().isInteractive());
        const auto revision = editRevision();
        // Without a selected block and with the transport stopped there is no target, so the click
        // must not count as an edit.
        p.onWheelDegree (3, {});
        EXPECT_EQ (editRevision(), revision);

        p.selectBlockAtStep (5);
        refresh ("selected-dominant");
        // Step 5 belongs to the G block, and G is the fifth degree of C major, index 4 counted
        // from zero.
        EXPECT_EQ (p.wheel().getSelectedDegree(), 4);
        EXPECT_TRUE (p.wheel().isInteractive());
    }

    TEST_F (ChordPanelWheel, DegreeOfChordAcceptsTriadsAndSeventhChordsOfTheScaleOnly)
    {
        int root = 0, scaleIndex = 0;
        makeChords ("C...");
        setKey (0, majorScale);
        const auto scale = engine.getCurrentScale (root, scaleIndex);
        ASSERT_EQ (scaleIndex, majorScale);

        // The root and every tone must lie in the scale. D major is refused for its F#, C with a
        // minor seventh for its A#, and C# for its root. The order of the intervals does not
        // matter, and key 12 wraps round to C.
        const struct { int key; ChordShape chord; int degree; } cases[] {
            { 0, shape ({ 4, 7 }), 0 }, { 0, shape ({ 7, 4, 11 }), 0 }, { 2, shape ({ 3, 7 }), 1 },
            { 7, shape ({ 4, 7, 10 }), 4 }, { 11, shape ({ 3, 6 }), 6 }, { 2, shape ({ 4, 7 }), -1 },
            { 1, shape ({ 4, 7 }), -1 }, { 0, shape ({ 4, 7, 10 }), -1 }, { 12, shape ({ 4, 7 }), 0 },
        };
        for (const auto& c : cases)
            EXPECT_EQ (ChordPanel::degreeOfChord (scale, root, c.key, c.chord), c.degree) << c.key << " " << formatIntervals (c.chord);

        // A chord outside the key shows the flag and no degree.
        writeLayout ("C...");
        setKey (0, majorScale);
        auto onset = stepNode (0);
        // Moves the chord up to C#, a root that C major does not contain.
        onset.setProperty (ids::key, 1, nullptr);
        chords().selectBlockAtStep (0);
        refresh ("outside-key");
        EXPECT_EQ (chords().wheel().getSelectedDegree(), -1);
        EXPECT_TRUE (chords().wheel().isOutsideKey());
    }

    TEST_F (ChordPanelWheel, PlayingTheWheelWritesTheNextBlockToStart)
    {
        auto& p = makeChords ("C.......G.......", 900, 460);
        setKey (0, majorScale);

        // Blocks start at 0 and 8, and the target is the next one to start after the position. A
        // block that starts right now is already too late, so 8 gives 0. Positions wrap at the 16
        // steps: 24 is step 8 and gives 0 as well.
        const std::pair<int, int> cases[] { { 8, 0 }, { 0, 8 }, { 3, 8 }, { 12, 0 }, { 24, 0 }, { 7, 8 } };
        for (const auto& [position, target] : cases)
        {
            setPlaying (true, position);
            EXPECT_EQ (p.wheelTargetBlock(), target) << position;
        }

        setPlaying (true, 3);
        refresh ("playing-caption");
        EXPECT_TRUE (p.wheel().isInteractive());
        // The caption counts steps from one, so the block at index 8 reads as step 9.
        EXPECT_EQ (p.wheel().centreLines().joinIntoString ("|").contains ("next: step 9"), true)
            << p.wheel().centreLines().joinIntoString ("|");

        p.onWheelDegree (5, {});
        EXPECT_EQ (lastActionId(), "chord-wheel-set");
        // Degree 5 is the vi chord, A minor, which the layout writes in lower case. The block
        // keeps its start and its length.
        EXPECT_EQ (layoutNow(), "C.......a.......");
        EXPECT_EQ (p.selectedBlock(), 8);

        setPlaying (false);
        // The write selected block 8, and once the transport stops the selection decides the
        // target.
        EXPECT_EQ (p.wheelTargetBlock(), 8);
    }

    TEST_F (ChordPanelWheel, ModifiersStackTheSeventhOrKeepTheBlocksShape)
    {
        auto& p = makeChords ("C...----", 900, 460);
        setKey (0, majorScale);
        p.selectBlockAtStep (0);

        struct Case { juce::ModifierKeys mods; const char* intervals; };
        const Case cases[] { { {}, "4,7" }, { juce::ModifierKeys::altModifier, "4,7,10" },
                             { juce::ModifierKeys::commandModifier, "3,7,10" } };

        for (const auto& c : cases)
        {
            auto onset = stepNode (0);
            // Every case starts from a minor seventh shape, so a plain click must replace it with
            // the triad, alt must give the dominant seventh, and command must leave it as it was.
            setChordIntervals (onset, parseIntervals ("3,7,10"), nullptr);
            p.onWheelDegree (4, c.mods);
            EXPECT_EQ (readChordStep (stepNode (0)).key, 7);
            EXPECT_EQ (stepNode (0)[ids::intervals].toString(), c.intervals);
            EXPECT_EQ (lastActionId(), "chord-wheel-set");
        }

        const auto revision = editRevision();
        // The scale has seven degrees, 0 to 6; an index on either side of that range is ignored.
        p.onWheelDegree (7, {});
        p.onWheelDegree (-1, {});
        EXPECT_EQ (editRevision(), revision);
        shoot ("ModifiersStackTheSeventhOrKeepTheBlocksShape");
    }

    TEST_F (ChordPanelWheel, SketchingSharesThePatternOutAndStopsWhenItIsFull)
    {
        auto& p = makeChords ("C...............", 900, 460);
        setKey (0, majorScale);
        p.selectBlockAtStep (0);
        p.toggleSketch();
        ASSERT_TRUE (p.isSketching());

        for (const auto degree : { 0, 3, 4 })
            p.onWheelDegree (degree, {});

        // Three chords share 16 steps as 6 + 5 + 5, with the odd step going to the first, so they
        // start at 0, 6 and 11. Each added degree lays out the pattern anew.
        EXPECT_EQ (layoutNow(), "C.....F....G....");
        EXPECT_EQ (lastActionId(), "chord-sketch");
        EXPECT_EQ (p.selectedBlock(), -1);
        refresh ("sketch");
        EXPECT_TRUE (p.wheel().isSketching());
        EXPECT_TRUE (p.wheel().centreLines().joinIntoString ("|").contains ("I IV V"))
            << p.wheel().centreLines().joinIntoString ("|");

        // Thirteen more degrees make 16, one for each step. After that there is no step left for
        // another chord, so the next degree is refused without an edit.
        for (int i = 3; i < 16; ++i)
            p.sketchDegree (i % 7);
        ASSERT_EQ (p.sketchDegrees().size(), 16);
        const auto revision = editRevision();
        p.sketchDegree (1);
        EXPECT_EQ (p.sketchDegrees().size(), 16);
        EXPECT_EQ (editRevision(), revision);

        // A press on the block row leaves sketching.
        selkor::test::mouse::click (p, stepPoint (2));
        EXPECT_FALSE (p.isSketching());
        EXPECT_TRUE (p.sketchDegrees().isEmpty());
    }

    TEST_F (ChordPanelWheel, TheTourHasTheWheelAndTheBlocks)
    {
        auto& p = makeChords ("C...", 900, 460);
        const auto steps = p.tutorialSteps();
        ASSERT_EQ (steps.size(), 2u);
        // The tour's order is fixed here: the wheel first, then the panel itself for the blocks.
        EXPECT_EQ (steps[0].target.getComponent(), &p.wheel());
        EXPECT_EQ (steps[0].title, "The chord wheel");
        EXPECT_TRUE (steps[0].body.startsWith ("The key as a ring: every chord the scale offers"));
        EXPECT_EQ (steps[1].target.getComponent(), &p);
        EXPECT_EQ (steps[1].title, "The blocks");
        EXPECT_TRUE (steps[1].body.endsWith ("keeps it and regenerates around it."));
        shoot ("TheTourHasTheWheelAndTheBlocks");
    }

    TEST_F (ChordPanelWheel, TheWheelsContextClickOpensTheSelectedBlocksMenuElseThePatterns)
    {
        auto& p = makeChords ("C...G...", 900, 460);
        selkor::test::MenuCapture capture;

        // The handler gets the same point both times, so it is the selection, not the place of the
        // click, that decides which menu opens.
        p.wheel().onContextMenu ({ 10, 10 });
        ASSERT_EQ (capture.count(), 1);
        EXPECT_EQ (capture.last().row ("Chord"), nullptr);
        EXPECT_NE (capture.last().row ("Clear All"), nullptr);
        capture.dismiss();

        p.selectBlockAtStep (5);
        p.wheel().onContextMenu ({ 10, 10 });
        ASSERT_EQ (capture.count(), 2);
        EXPECT_NE (capture.last().row ("Chord > maj"), nullptr);
        ASSERT_TRUE (capture.pick ("Key > A"));
        selkor::test::runMessageLoopUntilIdle();
        // Only the root moved. The chord stays major, hence the capital A.
        EXPECT_EQ (layoutNow(), "C...A...");
        shoot ("wheel-menu-key-a");

        // The hub flips sketching and empties the sketch each time.
        p.wheel().onCentreClick();
        EXPECT_TRUE (p.isSketching());
        // Puts a degree into the sketch, so that the check for an empty one after the second click
        // means something.
        p.sketchDegree (2);
        p.wheel().onCentreClick();
        EXPECT_FALSE (p.isSketching());
        EXPECT_TRUE (p.sketchDegrees().isEmpty());
    }
}
