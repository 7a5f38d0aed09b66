/*
 * Paints the rhythm grid of a steps panel off screen and checks its pixels, its row and header
 * layout, and the areas it redraws or asks to have repainted. The pixel tests run alike: makeGrid
 * sets up the voices, engine calls change the pattern, shoot paints the grid into the shared
 * picture, and probes read that picture in panel coordinates. The picture is a still, so a change
 * made after shoot shows only after another shoot. The kept-picture and playhead tests instead
 * compare partial redraws and repaint requests with a fresh drawing and with the geometry.
 */
#include "Gui/Steps/RhythmPanel.h"
#include "SelkorEngine.h"
#include "Support/GuiSnapshot.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Models/RhythmModel.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Support/RhythmModelFixtures.h"
#include "Support/RhythmGridFixture.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    namespace ids = selkor::ids;
    using Gui::RhythmPanel;

    // Opaque ARGB. The backdrop that shoot() lays down is 0xff222222, at least 6 levels away from
    // each of the three row shades, so at the default tolerance of near() a bare spot is not taken
    // for a row.
    constexpr juce::uint32 evenRow = 0xff1c1c1c, oddRow = 0xff141414, currentRow = 0xff2a2a2a, amber = 0xffffb000;

    /** A 16-step rhythm part of 21 voices, the first few shown, in the rhythm view of a
        700 x 320 steps panel. */
    class RhythmPanelGrid : public selkor::test::RhythmGridFixture
    {
    protected:
        /** The left edge of a step as the steps panel's one formula gives it. */
        float stepX (int step)
        {
            // The result is in the steps panel's coordinates, not the grid's; at() takes the
            // grid's own position off. With the second page of 16 shown, firstStep is 16, so step
            // 19 lies three step widths into the page.
            return (float) (step - geo().firstStep) * geo().stepWidth + (float) geo().leftMargin + geo().laneColumn
                   + geo().centringOffset;
        }

        /** The grid painted, kept as the case's PNG; probes read it in the steps panel's pixels. */
        void shoot (const juce::String& caseName)
        {
            // Over the editor's dark panel colour, as the window shows it.
            picture = juce::Image (juce::Image::ARGB, grid().getWidth(), grid().getHeight(), true);
            {
                // The graphics context has a block of its own so that it is destroyed, and the
                // drawing finished, before the image is written to disk and probed.
                juce::Graphics g (picture);
                g.fillAll (juce::Colour (0xff222222));
                g.drawImageAt (selkor::test::snapshotOf (grid()), 0, 0);
            }
            EXPECT_TRUE (selkor::test::writePng (picture, selkor::test::artefactFileFor (caseName)));
        }

        /** The header column at four times the size, for a look at the icons. */
        void shootHeaderZoomed (const juce::String& caseName)
        {
            // stepsLeft() is measured in the panel while the picture begins at the grid's left
            // edge, hence the subtraction.
            const auto column = picture.getClippedImage ({ 0, 0, (int) geo().stepsLeft() - grid().getX(), picture.getHeight() });
            EXPECT_TRUE (selkor::test::writePng (column.rescaled (column.getWidth() * 4, column.getHeight() * 4,
                                                                  juce::Graphics::lowResamplingQuality),
                                                 selkor::test::artefactFileFor (caseName)));
        }

        // Reads the last picture, so shoot() has to come first. Fractions are cut off, not
        // rounded: x = 103.9 reads panel column 103.
        juce::Colour at (float x, float y)
        {
            return selkor::test::pixelAt (picture, (int) x - grid().getX(), (int) y - grid().getY());
        }

        // Takes panel coordinates, as at() does. The edges are truncated and the far ones left
        // out, so an area from x = 10.6 to 14.2 reads columns 10 to 13. An area that holds no
        // whole pixel gives 0.
        float brightestIn (juce::Rectangle<float> area)
        {
            float best = 0.0f;
            for (int y = (int) area.getY(); y < (int) area.getBottom(); ++y)
                for (int x = (int) area.getX(); x < (int) area.getRight(); ++x)
                    best = std::max (best, at ((float) x, (float) y).getBrightness());
            return best;
        }

        // Works the layout out afresh from the current geometry and rows. Fetch it again after
        // anything that moves the header's edge or the row height.
        RhythmPanel::HeaderLayout header()
        {
            const auto rows = grid().rowLayout();
            return grid().headerLayout (rows.rowHeight, geo().rowScale * geo().rowUnit, (float) geo().leftMargin,
                                        geo().stepsLeft() - (float) geo().leftMargin, rows);
        }

        // Null until the first shoot(), and replaced by each later one.
        juce::Image picture;
    };

    /** Stands in for a component's cached image, which hears of every repaint request first:
        keeps the rectangles asked for, and stops them there. */
    struct RepaintRecorder : juce::CachedComponentImage
    {
        // The vector is borrowed: it must outlive the recorder, which belongs to the component
        // once it is installed there.
        explicit RepaintRecorder (std::vector<juce::Rectangle<int>>& out) : areas (out) {}

        void paint (juce::Graphics&) override {}
        // Returning false ends the request here, so nothing travels on to the parent or a window.
        // A whole repaint comes without a rectangle and is noted as four times -1, which no real
        // area can equal.
        bool invalidateAll() override                               { areas.push_back ({ -1, -1, -1, -1 }); return false; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return false; }
        void releaseResources() override {}

        std::vector<juce::Rectangle<int>>& areas;
    };

    // Compares channel by channel and leaves alpha out. At the default of 3 the even and odd rows,
    // 8 levels apart, still count as different; the looser 10 used further down only suits telling
    // a pad or a mark from its background.
    bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }
}

TEST_F (RhythmPanelGrid, RowsStackFromTheBottomInDisplayOrderAndTheCurrentRowIsLit)
{
    // Voice 2 is made current so that rows 0 and 1 keep their plain shades, one of each kind.
    auto& g = makeGrid (3);
    panel->setCurrentRhythmVoice (2, false);
    ASSERT_TRUE (geo().valid);
    ASSERT_TRUE (g.isVisible());

    auto rows = g.rowLayout();
    ASSERT_TRUE (rows.valid);
    EXPECT_FALSE (rows.compact);
    ASSERT_EQ (rows.voices, std::vector<int> ({ 0, 1, 2 }));
    // y grows downwards, so the lower row has the larger top.
    EXPECT_GT (rows.rowTop (0), rows.rowTop (2)) << "the first voice is the bottom row";

    shoot ("three-voices");
    // The middle of a step without a hit, where the row's bare shade shows.
    const auto emptyCell = stepX (5) + geo().stepWidth / 2.0f;
    EXPECT_EQ (at (emptyCell, rowMiddle (0)).getARGB(), evenRow);
    EXPECT_EQ (at (emptyCell, rowMiddle (1)).getARGB(), oddRow);
    EXPECT_EQ (at (emptyCell, rowMiddle (2)).getARGB(), currentRow);
    EXPECT_EQ (at ((float) geo().leftMargin + 1.0f, rows.rowTop (2) + 2.0f).getARGB(), currentRow) << "over the header too";

    // Another order: voice 1 first, at the bottom.
    engine.reorderRhythmVoice (1, 0);
    // The layout is a value taken at one moment, so it is fetched again after the reorder.
    rows = g.rowLayout();
    ASSERT_EQ (rows.voices.front(), 1);
    shoot ("voice-one-first");
    // The shade goes with the voice, not with the position: voice 1 takes its odd shade along to
    // the bottom row, which was even before.
    EXPECT_EQ (at (emptyCell, rowMiddle (0)).getARGB(), oddRow);
}

TEST_F (RhythmPanelGrid, ACompactLaneShowsOnlyTheCurrentVoiceLabelledInItsHue)
{
    auto& g = makeGrid (3);
    panel->setCurrentRhythmVoice (1, false);
    // One row unit and 2 px are too low for three rows, which is what makes the layout compact.
    g.setBounds (g.getX(), g.getY(), g.getWidth(), (int) geo().rowUnit + 2);

    const auto rows = g.rowLayout();
    ASSERT_TRUE (rows.compact);
    EXPECT_EQ (rows.voices, std::vector<int> ({ 1 }));

    shoot ("compact");
    const auto h = header();
    const juce::Rectangle<float> labelArea (h.labelLeft, rows.rowTop (0), h.labelWidth - 3.0f, rows.rowHeight);
    // The engine keeps hues in degrees and fromHSL wants 0 to 1, so 120 becomes 0.333.
    const auto hue = juce::Colour::fromHSL ((float) engine.getVoiceHue (1) / 360.0f, 1.0f, 0.5f, 1.0f);

    // The same spot shows the current-row shade in the full layout; here the backdrop from shoot()
    // has to show through.
    EXPECT_EQ (at ((float) geo().leftMargin + 1.0f, rows.rowTop (0) + 2.0f).getARGB(), 0xff222222) << "no current-row light";
    // countPixelsNear works on the picture itself, so the rectangle needs the shift to the grid's
    // origin that at() otherwise makes.
    const auto labelPixels = labelArea.translated ((float) -g.getX(), (float) -g.getY()).getSmallestIntegerContainer();
    EXPECT_GT (selkor::test::countPixelsNear (picture, labelPixels, hue, 40), 0);
    EXPECT_EQ (selkor::test::countPixelsNear (picture, labelPixels, juce::Colours::white, 30), 0);
}

TEST_F (RhythmPanelGrid, CellsPastAVoicesOwnLengthAreParkedBehindAnAmberBar)
{
    auto& g = makeGrid (2);
    // With voice 1 current, row 0 keeps the even shade that the mix for the parked cell starts
    // from.
    panel->setCurrentRhythmVoice (1, false);
    // Steps 2 and 10 lie on either side of the length of 8, so the same kind of hit is seen once
    // live and once parked.
    engine.setVoiceSteps (0, 8);
    engine.setRhythmStepTrig (0, 2, true);
    engine.setRhythmStepTrig (0, 10, true);
    ASSERT_EQ (engine.getZoomedVoiceLength (0, nullptr), 8);

    shoot ("own-length-8");
    const auto y = rowMiddle (0);
    // Step 8 is the first one past the end, so its left edge is where the bar stands.
    const auto bar = at (stepX (8), y);
    EXPECT_TRUE (near (bar, juce::Colour (amber), 2)) << bar.toDisplayString (true);

    // An empty parked cell: the even row under 45 % black.
    const auto parked = at (stepX (12) + geo().stepWidth / 2.0f, y);
    // Level 28 of the even row under 45 % black comes to about 15.
    EXPECT_TRUE (near (parked, juce::Colour (evenRow).interpolatedWith (juce::Colours::black, 0.45f), 2)) << parked.toDisplayString (true);

    // The parked hit is faint, the live one is not.
    const auto live = at (stepX (2) + geo().stepWidth / 2.0f, y + 6.0f).getBrightness();
    const auto faint = at (stepX (10) + geo().stepWidth / 2.0f, y + 6.0f).getBrightness();
    EXPECT_GT (faint, parked.getBrightness());
    // The margin of 0.2 keeps a parked hit that is only slightly dimmer from passing.
    EXPECT_GT (live, faint + 0.2f);
    (void) g;
}

TEST_F (RhythmPanelGrid, ALongHitEndsWhereTheNextHitCutsIt)
{
    auto& g = makeGrid (1);
    engine.setRhythmStepTrig (0, 0, true);
    engine.setRhythmStepTrig (0, 2, true);
    engine.setRhythmStepTrig (0, 8, true);
    // 300 stands for three steps. From step 0 the hit would cover steps 0, 1 and 2, but the hit at
    // 2 leaves it only the first two. From step 8 nothing is in the way up to the end of step 10.
    engine.setRhythmStepLength (0, 0, 300);
    engine.setRhythmStepLength (0, 8, 300);

    shoot ("long-hit-cut");
    const auto y = rowMiddle (0) + 6.0f;
    // The only voice is the current one without being chosen, so its background is the lit shade.
    const auto background = juce::Colour (currentRow);

    EXPECT_FALSE (near (at (stepX (1) + geo().stepWidth / 2.0f, y), background)) << "the hit covers step 1";
    EXPECT_TRUE (near (at (stepX (2) - 2.0f, y), background)) << "and ends before step 2";
    EXPECT_GT (at (stepX (2) + 1.0f, y).getBrightness(), 0.6f) << "the cut line";

    // Uncut, the hit at step 8 reaches over three steps.
    EXPECT_FALSE (near (at (stepX (10) + geo().stepWidth / 2.0f, y), background));
    // The hit at step 8 reaches two steps past its own and ends before step 11 of 16, so no part
    // has to come round at the start.
    EXPECT_GE (g.longNoteOverflow(), 2);
    EXPECT_FALSE (g.longNotesWrap());
}

TEST_F (RhythmPanelGrid, AHitOnlyADeviationLanePlaysIsAnOutline)
{
    auto& g = makeGrid (1);
    engine.setRhythmStepTrig (0, 0, true);
    engine.setRhythmStepTrig (0, 4, true);

    // After this, step 1 sounds although no hit is stored there. The two assertions below pin that
    // premise down, since the outline means nothing without it.
    reverseTriggerLane (0);

    ASSERT_FALSE (engine.liveRhythmStepFlag (0, 0, 1));
    ASSERT_NE (engine.rhythmHitKindAt (0, 1), 0);

    shoot ("generated-outline");
    const auto y = rowMiddle (0) + 6.0f;
    const auto middle = at (stepX (1) + geo().stepWidth / 2.0f, y);
    EXPECT_TRUE (near (middle, juce::Colour (currentRow), 6)) << "no fill: " << middle.toDisplayString (true);
    // The box spans 2 to 6 px from the step's left edge and so takes in the pad's edge, 4 px in,
    // while the probe above reads the pad's middle.
    EXPECT_GT (brightestIn ({ stepX (1) + 2.0f, y - 2.0f, 4.0f, 4.0f }), 0.3f) << "an edge";
    (void) g;
}

TEST_F (RhythmPanelGrid, ButtonsOfAVoiceWithoutHitsAndTheDieOfAnUntrainedInstrumentAreDimmed)
{
    // A training set that knows BD, SD, CH and OH.
    selkor::test::TemporaryFolder models { "selkor-rhythm-grid-models" };
    // The override and the training set reach beyond this test, so both are undone at its end. The
    // model has to be in the folder before the set is chosen.
    selkor::setModelsFolderOverride (models.folder.getFullPathName());
    const auto& fixtures = selkor::test::RhythmModelFixtures::get();
    ASSERT_TRUE (fixtures.written) << fixtures.writerOutput;
    ASSERT_TRUE (fixtures.file ("voice.bin").copyFileTo (selkor::rhythmModelFile ("X")));
    engine.setRhythmTrainingSet ("X");

    auto& g = makeGrid (3);
    panel->setCurrentRhythmVoice (2, false);
    // The three voices separate the two causes of dimming: voice 0 has hits and a known
    // instrument, voice 1 a known instrument but no hits, voice 2 hits but an unknown instrument.
    engine.setRhythmStepTrig (0, 0, true);
    engine.setRhythmStepTrig (2, 0, true);
    engine.setVoiceInstrument (0, "BD");
    engine.setVoiceInstrument (1, "SD");
    engine.setVoiceInstrument (2, "No such drum");
    ASSERT_TRUE (engine.voiceHasStoredTrigs (0));
    ASSERT_FALSE (engine.voiceHasStoredTrigs (1));
    ASSERT_TRUE (engine.isInstrumentTrained ("BD"));
    ASSERT_TRUE (engine.isInstrumentTrained ("SD"));
    ASSERT_FALSE (engine.isInstrumentTrained ("No such drum"));

    shoot ("dimmed-header");
    shootHeaderZoomed ("dimmed-header-zoomed");

    // How far the brightest pixel of an icon's box stands above the row's own background: the
    // same icon at full alpha and at a quarter.
    const auto h = header();
    const auto rows = g.rowLayout();
    // Rows differ in shade, and row 2 is lit as the current one. Taking each row's own background
    // off makes their icons comparable. Full alpha against a quarter gives a ratio near 4, so the
    // factor of 2 in the checks leaves room for smoothed edges.
    const auto contrast = [&] (int row, juce::Rectangle<float> box)
    {
        const auto background = at ((float) geo().leftMargin + 1.0f, rows.rowTop (row) + 3.0f).getBrightness();
        return brightestIn (box) - background;
    };
    const auto button = [&] (int row, int k)
    {
        // The die comes first and the buttons follow without gaps: button 0 is centred half a
        // button width to the right of the die, button 3 three and a half.
        const auto cx = (float) geo().leftMargin + h.dieSize + ((float) k + 0.5f) * h.buttonWidth;
        return contrast (row, juce::Rectangle<float> (h.buttonWidth, rows.rowHeight - 8.0f).withCentre ({ cx, rowMiddle (row) }));
    };
    const auto die = [&] (int row)
    {
        // The mean: the pips keep some light on a dimmed die.
        const auto box = juce::Rectangle<float> (h.dieSize, h.dieSize).withCentre ({ (float) geo().leftMargin + h.dieSize / 2.0f, rowMiddle (row) });
        const auto background = at ((float) geo().leftMargin + 1.0f, rows.rowTop (row) + 3.0f).getBrightness();
        float sum = 0.0f;
        int count = 0;
        for (int y = (int) box.getY(); y < (int) box.getBottom(); ++y)
            for (int x = (int) box.getX(); x < (int) box.getRight(); ++x, ++count)
                sum += at ((float) x, (float) y).getBrightness() - background;
        // The max guards the division should the die's box hold no pixel.
        return sum / (float) std::max (1, count);
    };

    // Narrower buttons would leave too few pixels for a fair comparison.
    ASSERT_GT (h.buttonWidth, 3.0f);
    // Button 0, continue, is left out here because it depends on the training set and is checked
    // on its own below.
    for (int k : { 1, 2, 3 })
    {
        SCOPED_TRACE (k);
        EXPECT_GT (button (0, k), 2.0f * button (1, k)) << "mutate, sound and clear follow the hits";
        EXPECT_GT (button (2, k), 2.0f * button (1, k)) << "and not the training set";
    }
    EXPECT_GT (button (1, 0), 2.0f * button (2, 0)) << "continue follows the training set";
    EXPECT_GT (button (0, 0), 2.0f * button (2, 0));
    EXPECT_GT (die (0), 2.0f * die (2));
    EXPECT_GT (die (1), 2.0f * die (2));

    selkor::setModelsFolderOverride ({});
    settings().removeValue ("rhythm/trainset");
}

TEST_F (RhythmPanelGrid, ACellStartsAtTheStepColumnOfTheSharedGeometry)
{
    auto& g = makeGrid (1, 32);
    engine.setRhythmStepTrig (0, 3, true);
    engine.setRhythmStepTrig (0, 19, true);

    for (const auto page : { 0, 1 })
    {
        SCOPED_TRACE (page);
        // The page size comes first, since the page number counts in it, and updatePaging() brings
        // the geometry up to date before it is read.
        panel->setPageSize (16, false);
        panel->showPage (page, true);
        panel->updatePaging();
        ASSERT_EQ (geo().firstStep, 16 * page);
        shoot ("cell-left-page" + juce::String (page + 1));

        // Steps 3 and 19 stand in the same column of their pages, as 19 - 16 = 3, so both pages
        // must give the same distance from the step's edge.
        const auto step = page == 0 ? 3 : 19;
        const auto y = rowMiddle (0) + 6.0f;
        // One pixel into the step is still the gap before the pad, so this is the row's own
        // colour.
        const auto background = at (stepX (step) + 1.0f, y);
        // Stays -1 if the scan finds no pad, which is far enough from any step's edge to fail the
        // check below.
        int firstPainted = -1;
        for (int x = (int) stepX (step) + 1; x < (int) stepX (step + 1); ++x)
            if (! near (at ((float) x, y), background, 10))
            {
                firstPainted = x;
                break;
            }
        // The step's edge may fall between pixels while the scan runs on whole ones, hence the
        // half pixel and the tolerance of 1.
        EXPECT_NEAR ((float) firstPainted, stepX (step) + 3.5f, 1.0f) << "the pad's edge, 4 px in";
    }
    (void) g;
}

TEST_F (RhythmPanelGrid, NotesChordsAccentsMicroTimingAndConditionsMarkTheirPads)
{
    auto& g = makeGrid (1, 16, 1100, 320);   // steps wide enough for legible badges
    for (const auto step : { 0, 2, 4, 8, 12 })
        engine.setRhythmStepTrig (0, step, true);

    engine.setRhythmStepNote (0, 0, 60);                           // "C3"
    engine.setRhythmStepNote (0, 4, 60);
    const int triad[] { 4, 7 };
    engine.setRhythmStepIntervals (0, 4, ChordShape::fromIntervals (triad, 2));
    // Micro-timing counts in 384ths of a step, so 96 is a quarter of a step late.
    engine.setRhythmStepMicro (0, 2, 96);                          // late: an arrow at the right
    engine.setRhythmStepFlag (0, "accent", 8, true);
    engine.setRhythmTrigCondition (0, 12, 50, Utility::Trig::kindNotFill, 3, 4, true);
    // Lane 1 is the accent's. The premise is that it fires at step 8 before its line is looked
    // for.
    ASSERT_TRUE (engine.rhythmLaneFiresAt (0, 1, 8));

    shoot ("notes-chords-marks");
    const auto rows = g.rowLayout();
    const auto padTop = rows.rowTop (0) + 4.0f;
    const auto sw = geo().stepWidth;
    // The pad leaves 4 px free on each side, so a pad of 44 px needs a step of at least 52 px.
    ASSERT_GE (sw - 8.0f, 44.0f) << "badges need a pad of 44 px";
    const auto background = juce::Colour (currentRow);

    // The accent: a 3 px line along the row's top over the pad.
    EXPECT_FALSE (near (at (stepX (8) + sw / 2.0f, padTop - 3.0f), background, 10));
    EXPECT_TRUE (near (at (stepX (2) + sw / 2.0f, padTop - 3.0f), background, 10)) << "no accent on step 2";

    // The micro-timing arrow sits at the pad's right edge, on its middle line.
    const auto middle = rows.rowTop (0) + rows.rowHeight / 2.0f;
    // From the left edge of step 3, 4 px back is the right edge of step 2's pad and 4 px more is
    // inside the arrow. Step 0 is read at the same spot as the measure without an arrow.
    const auto arrow = at (stepX (3) - 4.0f - 4.0f, middle).getBrightness();
    const auto noArrow = at (stepX (1) - 4.0f - 4.0f, middle).getBrightness();
    EXPECT_GT (arrow, noArrow + 0.1f);

    // The badges: something in the top-left and bottom-right corners of step 12's pad, not of step 2's.
    const auto corner = [&] (int step, bool top)
    {
        // Both boxes lie inside the pad. In a step of 52 px the right one begins 30 px in and ends
        // at 45, 3 px short of the pad's right edge at 48.
        const auto x = stepX (step) + 4.0f + (top ? 3.0f : sw - 8.0f - 18.0f);
        const auto y = top ? padTop + 1.0f : rows.rowTop (0) + rows.rowHeight - 4.0f - 12.0f;
        return brightestIn ({ x, y, 15.0f, 10.0f });
    };
    EXPECT_GT (corner (12, true), corner (2, true) + 0.1f);
    EXPECT_GT (corner (12, false), corner (2, false) + 0.1f);
}

//==============================================================================
TEST_F (RhythmPanelGrid, TheKeptPictureRedrawsWhatChangedAsAFreshDrawingWouldDrawIt)
{
    auto& g = makeGrid (3);
    panel->setCurrentRhythmVoice (2, false);

    for (const auto step : { 0, 3, 6, 9, 12 })
        engine.setRhythmStepTrig (0, step, true);

    engine.setRhythmStepTrig (1, 4, true);
    engine.setRhythmStepLength (0, 9, 250);

    const auto snapshot = [&g] { return selkor::test::snapshotOf (g); };
    const auto samePixels = [] (const juce::Image& a, const juce::Image& b)
    {
        // Checked first, since the loops below read both images over the size of the first.
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    };

    // The first snapshot may still have to draw everything; only the second can show that an
    // unchanged panel redraws nothing.
    snapshot();
    snapshot();
    EXPECT_TRUE (g.lastRedrawnArea().isEmpty()) << "an unchanged panel copies its picture";

    struct Case
    {
        const char* name;
        std::function<void()> change;
        // False makes no demand on the extent: the area may be the whole panel, but need not be.
        bool onlyPart;   // less than the whole panel is redrawn
    };

    // The cases build on each other, as nothing is reset between them: the chord needs the note
    // set before it, and the playhead can only step on once the transport runs. Reordering them
    // changes what they test.
    const std::vector<Case> cases {
        { "a hit struck", [&] { engine.setRhythmStepTrig (0, 1, true); }, true },
        { "a hit made longer", [&] { engine.setRhythmStepLength (0, 3, 200); }, true },
        { "a hit made shorter again, cut by the next", [&] { engine.setRhythmStepLength (0, 9, 120); }, true },
        { "an accent", [&] { engine.setRhythmStepFlag (0, "accent", 6, true); }, true },
        { "a ratchet", [&] { engine.setRhythmStepFlag (0, "ratchet", 12, true); }, true },
        { "a note", [&] { engine.setRhythmStepNote (0, 0, 62); }, true },
        { "a chord on it", [&] { const int triad[] { 3, 7 }; engine.setRhythmStepIntervals (0, 0, ChordShape::fromIntervals (triad, 2)); }, true },
        { "micro-timing", [&] { engine.setRhythmStepMicro (0, 6, -96); }, true },
        { "a condition", [&] { engine.setRhythmTrigCondition (0, 3, 40, Utility::Trig::kindNotFill, 1, 2, false); }, true },
        { "a hit's own colour", [&] { engine.setStepHue (0, 12, 120, nullptr); }, true },
        { "the voice's colour", [&] { engine.setVoiceHue (0, 200); }, true },
        { "the voice's name, which widens the header", [&] { engine.setVoiceLabel (0, "Kick drum"); }, false },
        { "the voice muted", [&] { engine.setRhythmVoiceMuted (1, true); }, true },
        { "a shorter voice", [&] { engine.setVoiceSteps (0, 10); }, true },
        { "another current voice", [&] { panel->setCurrentRhythmVoice (0, false); }, false },
        { "the transport running at step 5", [&] { setPlaying (true, 5); }, false },
        { "the playhead a step on", [&] { setPlaying (true, 6); }, true },
        { "the transport stopped", [&] { setPlaying (false); }, false },
        { "another size", [&] { panel->setSize (panel->getWidth() - 40, panel->getHeight()); panel->updatePaging(); panel->resized(); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change();
        const auto kept = snapshot();
        // Copied now, because the fresh drawing below replaces the grid's record of what it
        // redrew.
        const auto redrawn = g.lastRedrawnArea();
        EXPECT_FALSE (redrawn.isEmpty()) << "the change is seen";

        if (c.onlyPart)
        {
            EXPECT_FALSE (redrawn.containsRectangle (g.getLocalBounds())) << "only what changed is redrawn";
        }

        // Dropping the kept picture forces a full drawing to compare with. That drawing is then
        // the one the next case starts from, so an error in one case does not carry over.
        g.forgetPicture();
        const auto fresh = snapshot();
        EXPECT_TRUE (samePixels (kept, fresh)) << "the kept picture is a fresh drawing";
    }

    shoot ("kept-picture");
}

//==============================================================================
TEST_F (RhythmPanelGrid, APlayheadMoveRepaintsTwoColumnsOrTheRowsWhosePassChanged)
{
    auto& g = makeGrid (3);

    // False tells the caller to repaint the whole lane itself; true means the grid has dealt with
    // the move. A playhead coming from nowhere, -1, has no column to clear.
    EXPECT_FALSE (g.repaintStepRange (-1, 2));
    g.setLengthDrag (1, 4);
    EXPECT_FALSE (g.repaintStepRange (2, 3)) << "a running length drag";
    g.setLengthDrag (-1, 0);

    std::vector<juce::Rectangle<int>> requested;
    // The grid takes ownership of the recorder, which writes into the local vector, so it is
    // removed at the end of the test while that vector still exists.
    g.setCachedComponentImage (new RepaintRecorder (requested));
    requested.clear();   // installing it asks for a whole repaint
    ASSERT_TRUE (g.repaintStepRange (4, 5));
    const auto rows = g.rowLayout();
    // A reference to the grid's own list, so the checks further down see the result of each later
    // call.
    const auto& areas = g.lastRepaintedAreas();
    // One area for the column the playhead leaves and one for the column it enters.
    ASSERT_EQ (areas.size(), 2u) << "one column each, the rows merged";
    EXPECT_EQ (requested, areas) << "what it reports is what it asked for";
    for (int i = 0; i < 2; ++i)
    {
        // Each column is 2 px wider on both sides than its step, and given in the grid's own
        // coordinates.
        EXPECT_NEAR ((float) areas[(size_t) i].getX(), stepX (4 + i) - 2.0f - (float) g.getX(), 1.0f);
        EXPECT_NEAR ((float) areas[(size_t) i].getWidth(), geo().stepWidth + 4.0f, 1.5f);
        EXPECT_NEAR ((float) areas[(size_t) i].getHeight(), rows.rowHeight * 3.0f, 1.5f);
    }

    // Voice 1 ends at 4: 3 -> 4 starts its next pass, so its whole row.
    engine.setVoiceSteps (1, 4);
    ASSERT_TRUE (g.repaintStepRange (3, 4));
    // A whole row also takes in the header and is therefore wider than its 16 steps.
    const auto wide = std::count_if (areas.begin(), areas.end(), [&] (auto r) { return r.getWidth() > (int) (geo().stepWidth * 16.0f); });
    EXPECT_EQ (wide, 1);
    // Row 1 is repainted as a whole and lies between rows 0 and 2, so their columns cannot be
    // merged: 1 + 2 × 2 = 5.
    EXPECT_EQ (areas.size(), 1u + 4u) << "the other two rows are not neighbours: two columns each";

    // Hidden, or without voices: nothing to do, and nothing for the caller either.
    g.setVisible (false);
    EXPECT_TRUE (g.repaintStepRange (4, 5));
    EXPECT_TRUE (areas.empty());
    g.setVisible (true);
    makeRhythmVoices (0);
    engine.publishRhythmPattern (-1);
    // Showing the grid again asks for repaints of its own, which must not count against the call
    // below.
    requested.clear();
    EXPECT_TRUE (g.repaintStepRange (4, 5));
    EXPECT_TRUE (areas.empty());
    EXPECT_TRUE (requested.empty());
    g.setCachedComponentImage (nullptr);
}

TEST_F (RhythmPanelGrid, WithoutAValidGeometryThePlayheadAsksForTheWholeLane)
{
    auto& g = makeGrid (2);
    // Shows that the same move is handled with the shared geometry, so the two refusals below come
    // from the geometry alone.
    ASSERT_TRUE (g.repaintStepRange (1, 2));

    const Gui::StepsPanel::Geometry invalid;
    const auto* shared = g.geometry;
    g.geometry = &invalid;
    EXPECT_FALSE (g.repaintStepRange (1, 2));
    g.geometry = nullptr;
    EXPECT_FALSE (g.repaintStepRange (1, 2));
    shoot ("no-geometry");
    // With tolerance 0 the whole picture must still be the backdrop from shoot().
    EXPECT_EQ (selkor::test::countPixelsNear (picture, picture.getBounds(), juce::Colour (0xff222222), 0),
               picture.getWidth() * picture.getHeight()) << "nothing painted";
    // Hands the panel's geometry back, so the grid is whole again when the fixture takes it down.
    g.geometry = shared;
}

TEST_F (RhythmPanelGrid, TheShownVoicesInDisplayOrderAreEachOthersNeighbours)
{
    for (const auto voiceThreePlays : { false, true })
    {
        SCOPED_TRACE (voiceThreePlays);
        auto& g = makeGrid (21);
        // With all but 3 and 7 hidden, the voice shown before 7 is 3, although 6 comes before it
        // by number.
        for (int v = 0; v < 21; ++v)
            if (v != 3 && v != 7)
                engine.setRhythmVoiceHidden (v, true);
        ASSERT_EQ (engine.visibleRhythmVoices(), std::vector<int> ({ 3, 7 }));

        engine.setRhythmStepTrig (3, 0, true);
        engine.setRhythmStepTrig (6, 0, true);
        engine.setRhythmStepTrig (7, 0, true);
        // A neighbour's result counts where it has a condition: "1ST" passes on the first pass, 0 % never.
        const auto plays = [this] (int voice, bool on)
        { engine.setRhythmTrigCondition (voice, 0, on ? 100 : 0, on ? Utility::Trig::kindFirst : 0, 1, 1, false); };
        plays (3, voiceThreePlays);
        // Voice 6 always does the opposite of voice 3. Were the hidden voice taken as the
        // neighbour, the result would be the reverse in both rounds.
        plays (6, ! voiceThreePlays);
        engine.setRhythmTrigCondition (7, 0, 100, Utility::Trig::kindNeighbour, 1, 1, false);
        setPlaying (true, 0);

        shoot (voiceThreePlays ? "neighbour-plays" : "neighbour-silent");
        // The overlay marks a hit that stays silent, so voice 7 carries it just when voice 3 does
        // not play.
        EXPECT_EQ (engine.voiceMuteOverlayAt (7, 0, 16, -1), ! voiceThreePlays);
        setPlaying (false);
        (void) g;
    }
}
