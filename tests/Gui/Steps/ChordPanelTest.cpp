/*
 * Checks the chord panel's block model, its geometry and what it paints. Layout strings are turned
 * into blocks, geometry structs are fed straight to the static helpers, and pictures of the panel
 * are probed pixel by pixel. The geometry uses the steps panel's coordinates while a picture
 * starts at the chord panel's own corner, so the fixture's helpers shift every probe. Painting
 * works from the published steps, so a test that changes lane settings or toggles a lane step must
 * publish before it takes a picture.
 */
#include "Gui/Steps/ChordPanel.h"
#include "Gui/Steps/ChordWheel.h"
#include "SelkorEngine.h"
#include "SelkorPalette.h"
#include "Support/ChordPanelFixture.h"
#include "Support/EngineFixture.h"

#include <gtest/gtest.h>

namespace
{
    using Gui::ChordPanel;
    using Block = ChordPanel::Block;

    class ChordAccent : public selkor::test::EngineFixture {};

    TEST_F (ChordAccent, MagentaUnlessTheTrainedModelWroteTheChordLine)
    {
        // A precondition: the colour below holds only while the trained model has not written the
        // chord line.
        ASSERT_NE (engine.chordLineIsTrained(), 1);
        const auto accent = Gui::chordAccentColour (engine);
        // JUCE takes the hue as a fraction of a full turn, hence 305 degrees divided by 360.
        EXPECT_EQ (accent, juce::Colour::fromHSL (305.0f / 360.0f, 1.0f, 0.55f, 1.0f));
        EXPECT_NE (accent, selkor::palette::chord);
    }

    class ChordPanelBlocks : public selkor::test::ChordPanelFixture
    {
    protected:
        // The colour a picture shows where the panel draws nothing. The playhead and readout tests
        // measure against it.
        static constexpr juce::uint32 background = 0xff222222;

        /** A point of the picture, given in the steps panel's coordinates. */
        juce::Colour at (const juce::Image& picture, float x, float y)
        {
            // The picture's origin is the panel's top left corner, so the panel's position is
            // taken off.
            return selkor::test::pixelAt (picture, (int) x - chords().getX(), (int) y - chords().getY());
        }

        // Gives the x of a step's centre in the steps panel's coordinates. Taking off firstStep
        // keeps it right on later pages: with x0 100, width 20 and a page starting at 16, step 17
        // lies at 100 + 1.5 * 20 = 130.
        float columnMiddle (int step)
        {
            const auto geo = chords().chordGeometry();
            return geo.x0 + ((float) (step - geo.firstStep) + 0.5f) * geo.stepWidth;
        }

        /** White pixels inside a body rectangle (steps panel coordinates): label and marks. */
        int whiteIn (const juce::Image& picture, juce::Rectangle<float> body)
        {
            return selkor::test::countPixelsNear (picture, body.translated ((float) -chords().getX(), (float) -chords().getY()).toNearestInt(),
                                                  juce::Colours::white, 40);
        }
    };

    //==============================================================================
    TEST_F (ChordPanelBlocks, LeadingHoldsFormOneBlockWithoutOnsetAndRestsBelongToNone)
    {
        auto& p = makeChords ("..C.-G..-");
        // A block is its onset, its start and its length. Holds before the first chord have no
        // onset, so they get the index -1 but still start at 0; the rests on steps 4 and 8 end a
        // block and belong to none.
        const std::vector<Block> expected { { -1, 0, 2 }, { 2, 2, 2 }, { 5, 5, 3 } };
        EXPECT_EQ (p.collectBlocks(), expected);

        // Steps -1 and 9 lie outside the nine-step phrase and answer like a rest. Steps 0 and 1
        // answer 0, the start of the hold run, although that block has no onset.
        const std::pair<int, int> starts[] { { -1, -1 }, { 0, 0 }, { 1, 0 }, { 2, 2 }, { 3, 2 }, { 4, -1 },
                                             { 5, 5 }, { 7, 5 }, { 8, -1 }, { 9, -1 } };
        for (const auto& [step, start] : starts)
            EXPECT_EQ (p.blockStartAt (step), start) << "step " << step;

        // The darker hold run carries no label, roll or marks; the chord after it does.
        const auto picture = shoot ("leading-holds");
        const auto geo = p.chordGeometry();
        const auto hold = ChordPanel::blockRectangle (geo, 0, 2);
        const auto chord = ChordPanel::blockRectangle (geo, 2, 2);
        // Shrinking by 3 px keeps the rim out of the count, leaving only label, roll and marks.
        EXPECT_EQ (whiteIn (picture, hold.reduced (3.0f)), 0);
        EXPECT_GT (whiteIn (picture, chord.reduced (3.0f)), 0);
        // Away from label, roll, tag and rim: the plain fill under the gloss.
        EXPECT_LT (at (picture, hold.getRight() - 10.0f, hold.getY() + 16.0f).getBrightness(),
                   at (picture, chord.getRight() - 10.0f, chord.getY() + 16.0f).getBrightness());
    }

    TEST (ChordPanelGeometry, StepAtXFollowsThePageAndRejectsWhatLiesOutside)
    {
        ChordPanel::ChordGeometry full;
        full.valid = true;
        full.x0 = 100.0f;
        full.stepWidth = 20.0f;
        full.phraseLength = 16;
        full.stepsOnPage = 16;
        full.pageSteps = 16;
        full.blockHeight = 40.0f;

        // The page keeps its 16 columns although only the first 8 hold steps.
        auto lastPage = full;          // steps 16..23 of a 24-step phrase on 16-step pages
        lastPage.phraseLength = 24;
        lastPage.firstStep = 16;
        lastPage.stepsOnPage = 8;

        // Neither a zero step width nor a phrase without steps has a column to hit, so both must
        // answer -1 for an x that is valid in the full geometry.
        auto flat = full;
        flat.stepWidth = 0.0f;
        auto empty = full;
        empty.phraseLength = 0;

        // Columns include their left edge and exclude their right one: 119.9 is still step 0, 120
        // is step 1, and 420 = 100 + 16 * 20 is off the page. On the last page x 259 falls in
        // column 7, giving step 16 + 7 = 23, while 261 falls in column 8, which holds no step.
        const struct { const ChordPanel::ChordGeometry* geo; float x; int step; } cases[] {
            { &full, 99.0f, -1 }, { &full, 100.0f, 0 }, { &full, 119.9f, 0 }, { &full, 120.0f, 1 },
            { &full, 419.0f, 15 }, { &full, 420.0f, -1 },
            { &lastPage, 100.0f, 16 }, { &lastPage, 259.0f, 23 }, { &lastPage, 261.0f, -1 }, { &lastPage, 500.0f, -1 },
            { &flat, 150.0f, -1 }, { &empty, 150.0f, -1 },
        };

        for (const auto& c : cases)
            EXPECT_EQ (ChordPanel::stepAtX (*c.geo, c.x), c.step) << "x " << c.x << " first " << c.geo->firstStep;

        // A block wider than the page is cut at the page's edges.
        const auto across = ChordPanel::blockRectangle (lastPage, 12, 30);
        EXPECT_FLOAT_EQ (across.getX(), 100.0f);
        EXPECT_FLOAT_EQ (across.getRight(), 100.0f + 16.0f * 20.0f);
        const auto enteringPage = ChordPanel::blockRectangle (lastPage, 12, 8);   // ends on step 20
        EXPECT_FLOAT_EQ (enteringPage.getX(), 100.0f);
        // The block's own end falls 20 - 16 = 4 columns into the page, at 180, and keeps its
        // margin of 4 px: 176.
        EXPECT_FLOAT_EQ (enteringPage.getRight(), 100.0f + 4.0f * 20.0f - 4.0f);
        EXPECT_TRUE (ChordPanel::blockRectangle (full, 3, 0).isEmpty());
        const auto inside = ChordPanel::blockRectangle (full, 2, 3);
        // Both ends are inside the page, so both get the margin: 100 + 2 * 20 + 4 = 144, and 3 *
        // 20 - 8 = 52 wide.
        EXPECT_FLOAT_EQ (inside.getX(), 144.0f);
        EXPECT_FLOAT_EQ (inside.getWidth(), 52.0f);
    }

    TEST_F (ChordPanelBlocks, ShortPanelsGiveUpTheWheelThenTheReadout)
    {
        auto& p = makeChords ("C...G...C...G...", 700, 400);
        const auto r = p.chordGeometry().rowUnit;
        ASSERT_GT (r, 4.0f);

        // The tallest panel whose information area is still 24 px or less, and the next one up.
        const auto infoAt = [&p] (int height)
        {
            p.setBounds (p.getX(), p.getY(), p.getWidth(), height);
            return p.chordGeometry().info.getHeight();
        };
        // Searches upwards pixel by pixel for the threshold, so the test does not depend on how
        // the panel divides its height. When the loop ends, lastWithout + 1 is the first height
        // with an information area above 24 px.
        auto lastWithout = 1;
        while (infoAt (lastWithout + 1) <= 24.0f)
            ++lastWithout;
        // The area must exist at this height, or the second case would be no different from the
        // first.
        ASSERT_GT (infoAt (lastWithout), 0.0f);

        struct Case { float height; bool info, readout, wheel; };
        const Case cases[] { { 1.4f * r, false, false, false },
                             { (float) lastWithout, true, false, false },
                             { (float) lastWithout + 1.0f, true, true, false },
                             { 360.0f, true, true, true } };

        for (const auto& c : cases)
        {
            p.setBounds (p.getX(), p.getY(), p.getWidth(), (int) c.height);
            const auto geo = p.chordGeometry();
            const auto picture = shoot ("height-" + juce::String ((int) c.height));
            SCOPED_TRACE (c.height);

            EXPECT_EQ (! geo.info.isEmpty() && geo.info.getHeight() > 0.0f, c.info);
            EXPECT_EQ (geo.info.getHeight() > 24.0f, c.readout);
            EXPECT_EQ (p.wheel().isVisible(), c.wheel);
            // The wheel appears exactly when the information area reaches 96 px, the same limit
            // that the wheel area test uses.
            EXPECT_EQ (geo.info.getHeight() >= 96.0f, c.wheel);
            if (! c.info)
            {
                // Without an information area the block row takes the full height of the panel.
                EXPECT_FLOAT_EQ (geo.blockHeight, (float) p.getHeight());
            }

            // The stopped readout with nothing selected is its hint: pixels only with room for it.
            if (c.info)
            {
                auto below = geo.info.translated ((float) -p.getX(), (float) -p.getY()).toNearestInt();
                // The wheel would count as lit pixels, so the area starts 10 px to the right of it
                // and only the readout is measured.
                if (c.wheel)
                    below = below.withTrimmedLeft (p.wheel().getRight() - below.getX() + 10);
                // Everything that is not background counts as lit: the area in pixels minus those
                // close to the background colour.
                const auto lit = below.getHeight() * below.getWidth()
                               - selkor::test::countPixelsNear (picture, below, juce::Colour (background), 6);
                EXPECT_EQ (lit > 0, c.readout);
            }
        }
    }

    TEST_F (ChordPanelBlocks, WheelSideAndPlaceFollowTheInformationArea)
    {
        ChordPanel::ChordGeometry geo;
        geo.valid = true;
        geo.x0 = 50.0f;
        geo.stepWidth = 40.0f;
        geo.phraseLength = 16;
        geo.pageSteps = 16;

        // Below 96 px there is no wheel. From there its side equals the height, up to a cap of
        // 280, which the 400 px case reaches. The wheel is centred vertically in each case.
        const struct { float infoHeight, side, x; } cases[] {
            { 24.0f, 0.0f, 0.0f }, { 95.0f, 0.0f, 0.0f }, { 96.0f, 96.0f, 50.0f }, { 200.0f, 200.0f, 50.0f },
            { 400.0f, 280.0f, 50.0f + 35.0f },
        };

        for (const auto& c : cases)
        {
            geo.info = { geo.x0, 10.0f, geo.pageWidth(), c.infoHeight };
            const auto area = ChordPanel::wheelArea (geo);
            EXPECT_FLOAT_EQ (area.getWidth(), c.side) << c.infoHeight;
            if (c.side > 0.0f)
            {
                EXPECT_FLOAT_EQ (area.getX(), c.x) << c.infoHeight;
                EXPECT_FLOAT_EQ (area.getCentreY(), 10.0f + c.infoHeight / 2.0f) << c.infoHeight;
            }
        }

        // The height of 300 px would be ample, so here the width alone rules the wheel out.
        geo.info = { geo.x0, 10.0f, 150.0f, 300.0f };
        geo.pageSteps = 5;   // (200 - 10) / 2 = 95: too narrow
        EXPECT_TRUE (ChordPanel::wheelArea (geo).isEmpty());
    }

    //==============================================================================
    TEST_F (ChordPanelBlocks, ThePlayheadColumnLightsTheBlockRowOnlyWhilePlaying)
    {
        auto& p = makeChords ("C...-----G...----", 700, 400);
        const auto geo = p.chordGeometry();
        // Step 6 is a rest, so the bare background is visible there and the playhead's tint can be
        // measured without a block under it.
        const auto x = columnMiddle (6);
        const auto rowY = geo.blockTop + geo.blockHeight / 2.0f;
        const auto infoY = geo.info.getY() + 4.0f;

        const auto stopped = shoot ("stopped");
        setPlaying (true, 6);
        ASSERT_EQ (p.playingChordStep(), 6);
        const auto playing = shoot ("playing-step-7");

        EXPECT_EQ (at (stopped, x, rowY), juce::Colour (background));
        const auto lit = at (playing, x, rowY);
        // A white veil of 10 percent over the background: 34 + 221 * 0.1 is about 56, with a
        // tolerance of 3 for rounding.
        EXPECT_NEAR (lit.getRed(), 0x22 + (0xff - 0x22) * 0.1f, 3.0f);
        EXPECT_EQ (at (playing, x, infoY), at (stopped, x, infoY));
        // The next column is a rest too and stays untouched, so the light is one step wide.
        EXPECT_EQ (at (playing, columnMiddle (7), rowY), juce::Colour (background));
    }

    TEST_F (ChordPanelBlocks, HeldNotesJoinUpUnlessTheRetriggerLaneFires)
    {
        auto& p = makeChords ("C...", 700, 400);

        // All settings of the lane start from 0, so that only the three bound below decide whether
        // it fires.
        for (auto& setting : engine.chordSequencer.lanes[5].settings)
            bind (setting, 0);
        auto& retrig = engine.chordSequencer.lanes[5].settings;
        bind (retrig[0], 4);     // iterations
        bind (retrig[1], 1);     // repeats
        bind (retrig[2], 15);    // impact
        engine.publishChordPattern();

        const auto geo = p.chordGeometry();
        const auto body = ChordPanel::blockRectangle (geo, 0, 4);
        // Rebuilds the panel's layout of a block: 4 px of padding above and below, up to 12 px for
        // the label, the rest for the note roll. A body 40 px high has 32 inside, 12 for the label
        // and q = 20 for the roll, which ends 36 px below the top.
        const auto inner = body.getHeight() - 8.0f;
        const auto q = inner - std::min (inner, 12.0f);
        ASSERT_GE (q, 4.0f);
        const auto rollBottom = body.getY() + 4.0f + std::min (inner, 12.0f) + q;
        const auto rootY = rollBottom;                        // inside the lowest note's 2 px bar
        const auto gapX = geo.x0 + 2.0f * geo.stepWidth;      // where the bars of steps 1 and 2 meet
        const auto barX = geo.x0 + 1.5f * geo.stepWidth;      // the middle of step 1's bar
        // Compares brightness only, with a small tolerance, because the two points lie at
        // different places of the body.
        const auto near = [] (juce::Colour a, juce::Colour b) { return std::abs (a.getBrightness() - b.getBrightness()) < 0.02f; };

        const auto joined = shoot ("joined");
        EXPECT_TRUE (near (at (joined, gapX, rootY), at (joined, barX, rootY)));

        // Turns on the lane's step 2 and publishes, since the picture is painted from the
        // published pattern.
        engine.toggleChordLed (5, 2);
        engine.publishChordPattern();
        ASSERT_TRUE (engine.chordLaneFiresNow (5, 2));
        ASSERT_FALSE (engine.chordLaneFiresNow (5, 1));
        const auto retriggered = shoot ("retriggered-step-3");
        EXPECT_FALSE (near (at (retriggered, gapX, rootY), at (retriggered, barX, rootY)));
        // The boundary between steps 0 and 1 stays joined, because the lane fires on step 2 and
        // not on step 1.
        EXPECT_TRUE (near (at (retriggered, gapX - geo.stepWidth, rootY), at (retriggered, barX, rootY)));
    }

    TEST_F (ChordPanelBlocks, TheReadoutNamesTheSlashBassAndTheHintFollowsTheTransport)
    {
        auto& p = makeChords ("C...G...", 700, 400);
        auto onset = stepNode (4);
        onset.setProperty (selkor::ids::inversion, 1, nullptr);

        setPlaying (true, 0);
        const auto blocks = p.collectBlocks();
        const auto root = p.readoutFor (blocks[0], 0, true);
        ChordShape major;
        // The count covers the tones above the root; the root itself is implied.
        major.count = 2;
        major.offsets[0] = 4;
        major.offsets[1] = 7;
        EXPECT_EQ (root.title, chordSymbolText (0, major));
        EXPECT_EQ (root.length, "4 steps");
        EXPECT_TRUE (root.notes.contains ("C")) << root.notes;

        const auto slash = p.readoutFor (blocks[1], 4, true);
        // G is pitch 7 and its first inversion puts the third at the bottom: 7 + 4 = 11, which is
        // B.
        EXPECT_EQ (slash.title, chordSymbolText (7, major) + "/B");

        EXPECT_EQ (ChordPanel::readoutHint (true),
                   "Readout follows the playing block. Drag a block to move it, its edges to resize. Drag on empty space "
                   "to draw a new block. Dice generates a progression.");
        EXPECT_EQ (ChordPanel::readoutHint (false),
                   "Select a chord block - drag its body to move, its edges to resize. Drag on empty space to draw a new "
                   "block. Dice generates a progression.");

        setPlaying (false);
        // Stopped, the current block is the selected one, and none is selected yet. Step 5 is a
        // hold, so selecting it yields the block whose onset is step 4.
        EXPECT_EQ (p.currentBlock (blocks).index, -1);
        p.selectBlockAtStep (5);
        EXPECT_EQ (p.currentBlock (blocks).index, 4);
        shoot ("selected-readout");
    }

    TEST_F (ChordPanelBlocks, LabelsAreTransposedByTheNoteTransposition)
    {
        auto& p = makeChords ("C...");
        ChordShape minor;
        minor.count = 2;
        minor.offsets[0] = 3;
        minor.offsets[1] = 7;

        // Index 36 is the neutral position and a lower index transposes up. The pitch wraps within
        // the octave: 34 gives +2, 48 gives -12 and so 0, and 41 gives -5 and so 7.
        const std::pair<int, int> cases[] { { 36, 0 }, { 34, 2 }, { 48, 0 }, { 0, 0 }, { 41, 7 } };
        for (const auto& [index, pitch] : cases)
        {
            bind (engine.melodicSequencer.noteTranspose, index);
            EXPECT_EQ (p.transposeSemitones(), 36 - index);
            EXPECT_EQ (p.chordName (0, minor), chordSymbolText (pitch, minor)) << index;
        }
        shoot ("LabelsAreTransposedByTheNoteTransposition");
    }

    TEST_F (ChordPanelBlocks, LabelsShrinkInAtMostFourStepsAndNeverBelowSevenPixels)
    {
        // The size is capped at 11 px and by the height on offer. A result of 0 means no label:
        // for empty text, for no width, or where fewer than 7 px would remain.
        EXPECT_FLOAT_EQ (ChordPanel::labelFontHeight ("C", 100.0f, 12.0f), 11.0f);
        EXPECT_FLOAT_EQ (ChordPanel::labelFontHeight ("C", 100.0f, 9.0f), 9.0f);
        EXPECT_EQ (ChordPanel::labelFontHeight ("", 100.0f, 12.0f), 0.0f);
        EXPECT_EQ (ChordPanel::labelFontHeight ("Cmaj7", 0.0f, 12.0f), 0.0f);
        EXPECT_EQ (ChordPanel::labelFontHeight ("C", 100.0f, 6.0f), 0.0f);

        const auto wide = juce::Font (11.0f, juce::Font::bold).getStringWidthFloat ("Cmin7b5");
        // At 80 percent of the width a size between 7 and 11 px fits. At 30 percent it would have
        // to fall to about 3 px, so the label is dropped.
        const auto shrunk = ChordPanel::labelFontHeight ("Cmin7b5", 0.8f * wide, 12.0f);
        EXPECT_GE (shrunk, 7.0f);
        EXPECT_LT (shrunk, 11.0f);
        EXPECT_LE (juce::Font (shrunk, juce::Font::bold).getStringWidthFloat ("Cmin7b5"), 0.8f * wide);
        EXPECT_EQ (ChordPanel::labelFontHeight ("Cmin7b5", 0.3f * wide, 12.0f), 0.0f);
    }

    TEST_F (ChordPanelBlocks, PaintingReadsThePublishedStepsNotTheStateTree)
    {
        makeChords ("C..G.-a...", 700, 400);
        const auto withTree = shoot ("with-tree");

        // The tree's chord node leaves; the published steps stay until the next publication.
        auto state = engine.parameters.state;
        const auto chord = state.getChildWithName (selkor::ids::chord);
        state.removeChild (chord, nullptr);
        const auto withoutTree = shoot ("without-tree");
        state.appendChild (chord, nullptr);

        EXPECT_EQ (selkor::test::countDifferingPixels (withTree, withoutTree), 0);
        // Two blank pictures would also be equal, so the first chord must have left visible marks.
        EXPECT_GT (whiteIn (withTree, ChordPanel::blockRectangle (chords().chordGeometry(), 0, 3)), 0);
    }
}
