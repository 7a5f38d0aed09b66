/*
 * Checks when a lane chip strip shows its band of chips, how that band shares the height with the
 * steps grid, and what clicks, the lane menu and the poll for trained instruments change. The
 * fixture builds a strip on the base fixture's engine; the tests then set state through the steps
 * panel and the root properties or through simulated mouse input, and read the result back from
 * chip rows, properties, settings, undo history and hover text. Where a state set by hand should
 * show in the layout, they call resized() themselves. The strip does not exist until makeStrip()
 * has run, and the chip helpers need it.
 */
#include "Gui/Lanes/LaneChipStrip.h"
#include "SelkorEngine.h"
#include "Service/Models/RhythmModel.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Support/RhythmModelFixtures.h"
#include "Support/StepsPanelFixture.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;
    using Row = LaneChipStrip::Row;

    /** A lane chip strip of 21 rhythm voices, 700 x 300, the band shown through the editor flag. */
    class LaneChipStripView : public selkor::test::StepsPanelFixture
    {
    protected:
        // The voices, the pattern and the showEditor property are set before the strip is
        // constructed, so it starts from a complete engine state. The fixture keeps ownership; the
        // returned reference dies with the next makeStrip() call or with the fixture.
        LaneChipStrip& makeStrip (int width = 700, int height = 300)
        {
            makeRhythmVoices (21);
            engine.publishRhythmPattern (-1);
            root.setProperty (ids::showEditor, 1, nullptr);
            strip = std::make_unique<LaneChipStrip> (engine);
            strip->setBounds (0, 0, width, height);
            return *strip;
        }

        // The strip was built on the base fixture's engine, so it is released here, before the
        // base class is torn down.
        ~LaneChipStripView() override { strip.reset(); }

        /** The centre of the chip of that id in the row; (-1, -1) when there is none. */
        juce::Point<int> chipCentre (Row row, int id)
        {
            auto& chips = strip->chipRow (row);
            chips.chipBounds();
            // Walks the row pixel by pixel and asks chipAtX() what lies there. The first pixel
            // that reports the wanted id supplies the chip's bounds, so the result is in the row's
            // own coordinates and follows the layout of the moment.
            for (int x = 0; x < chips.getWidth(); ++x)
            {
                int found = -1;
                juce::Rectangle<int> bounds;
                if (chips.chipAtX (x, found, bounds) && found == id)
                    return bounds.getCentre();
            }
            return { -1, -1 };
        }

        /** Clicks the chip of that id in the row (left button). */
        void clickChip (Row row, int id)
        {
            const auto centre = chipCentre (row, id);
            // A fatal assertion leaves this helper but not the test that called it, which then
            // goes on to its own checks.
            ASSERT_GE (centre.x, 0) << "no chip " << id;
            selkor::test::mouse::click (strip->chipRow (row), centre.toFloat());
        }

        // Tests clear the flag right before an action, so that finding it set afterwards proves
        // the action raised it.
        void lowerDirtyFlag() { SelkorEngineTestAccess::crossThread (engine).stepsViewDirty.store (false); }

        // Null until makeStrip() runs; chipCentre() and clickChip() dereference it without a
        // check.
        std::unique_ptr<LaneChipStrip> strip;
    };
}

TEST_F (LaneChipStripView, TheBandShowsForTheEditorEveryAspectLaneOrOneWithAMonoLane)
{
    struct Case { int editor, aspects, mono; bool shown; };
    // The editor alone is enough, and so are two aspects. With one aspect the mono lane decides:
    // lane 3 shows the band, -1 does not. With no aspects a mono lane does not help.
    for (const auto& c : { Case { 1, 0, -1, true }, Case { 0, 2, -1, true }, Case { 0, 1, 3, true },
                           Case { 0, 1, -1, false }, Case { 0, 0, 3, false }, Case { 0, 0, -1, false } })
    {
        SCOPED_TRACE (juce::String (c.editor) + " " + juce::String (c.aspects) + " " + juce::String (c.mono));
        EXPECT_EQ (LaneChipStrip::isBandShown (c.editor, c.aspects, c.mono), c.shown);
    }

    auto& s = makeStrip();
    s.resized();
    EXPECT_TRUE (s.chipRow (Row::deviation).isVisible());
    EXPECT_FALSE (s.chipRow (Row::rhythm).isVisible());
    EXPECT_EQ (s.chipRow (Row::deviation).getHeight(), 20);
    // The band takes 20 px off the top, which leaves 300 - 20 = 280 px for the grid.
    EXPECT_EQ (s.stepsPanel().getBounds(), juce::Rectangle<int> (0, 20, 700, 280));

    // The rhythm view swaps the row; the three share the band.
    s.stepsPanel().setRhythmView (true, false);
    // The strip keeps its size, so JUCE does not call resized() of its own accord; it is called by
    // hand to lay the rows out for the new view.
    s.resized();
    EXPECT_FALSE (s.chipRow (Row::deviation).isVisible());
    EXPECT_TRUE (s.chipRow (Row::rhythm).isVisible());
    EXPECT_EQ (s.chipRow (Row::rhythm).getBounds(), s.chipRow (Row::chord).getBounds());
    selkor::test::saveSnapshot (s, "rhythm-band");

    // No editor, one aspect lane, no mono lane: no band; a mono lane brings it back.
    root.setProperty (ids::showEditor, 0, nullptr);
    root.setProperty (ids::showAspects, 1, nullptr);
    s.stepsPanel().setMonoLane (-1, false);
    s.resized();
    EXPECT_FALSE (s.chipRow (Row::rhythm).isVisible());
    EXPECT_EQ (s.stepsPanel().getBounds(), s.getLocalBounds());
    s.stepsPanel().setMonoLane (3, false);
    s.resized();
    EXPECT_TRUE (s.chipRow (Row::rhythm).isVisible());

    // A strip 12 px high: all of it for the row, none for the grid.
    s.setBounds (0, 0, 700, 12);
    // This time the height really changes, so setBounds() triggers the layout itself. The 20 px
    // band is cut to the 12 px there are, and the grid's height ends at 0 instead of going
    // negative.
    EXPECT_EQ (s.chipRow (Row::rhythm).getHeight(), 12);
    EXPECT_EQ (s.stepsPanel().getHeight(), 0);
}

TEST_F (LaneChipStripView, TheLongestRowSetsThePreferredLengthAndTheLabelsAndColoursFollowTheirTables)
{
    auto& s = makeStrip();
    ASSERT_EQ (engine.rhythmVoiceOrder().size(), 21u);
    ASSERT_EQ (engine.rhythmDeviationLaneOrder().size(), 4u);
    // The sizes asserted above, 21 and 4, add up to the 25 in this sum, which comes to 366. If
    // either order changes length, the assertions stop the test before this comparison.
    EXPECT_EQ (s.preferredLength(), 14 * 25 + 12 + 4);

    struct Label { const char* name; const char* chip; };
    // Only the name with a single digit after AUX is shortened here. Two digits or a letter after
    // it leave the name whole, and an empty name still gets a readable label.
    for (const auto& c : { Label { "AUX7", "A7" }, Label { "AUX12", "AUX12" }, Label { "", "None" }, Label { "AUXB", "AUXB" },
                           Label { "SD", "SD" } })
        EXPECT_EQ (LaneChipStrip::rhythmVoiceChipLabel (c.name), juce::String (c.chip)) << c.name;

    EXPECT_EQ (LaneChipStrip::chordChipColour (-1), juce::Colour (0xffd07be0));
    EXPECT_EQ (LaneChipStrip::chordChipColour (0), LaneChipStrip::chordChipColour (-1));
    EXPECT_EQ (LaneChipStrip::chordChipColour (9), juce::Colour (0xffe06a6a));
    EXPECT_EQ (LaneChipStrip::chordChipColour (5), LaneChipStrip::chordChipColour (9));
    EXPECT_EQ (fixedLaneName (7), "Phrase");
    // A lane without a fixed name gives empty text.
    EXPECT_EQ (fixedLaneName (11), "");
}

TEST_F (LaneChipStripView, AFocusedDeviationChipOpensAndClosesTheEditorAndAnotherMovesTheFocus)
{
    auto& s = makeStrip();
    s.stepsPanel().setFocusLane (2, false);
    s.stepsPanel().setShowDeviation (false, false);
    s.resized();

    // The first click on the chip that already has the focus opens the editor (1), the second
    // closes it (0), so the order of the two values matters.
    for (const auto expected : { 1, 0 })
    {
        lowerDirtyFlag();
        clickChip (Row::deviation, 2);
        EXPECT_EQ (value (ids::showDeviation), expected);
        // The fallback of -1 differs from both expected values, so a setting that was never
        // written cannot pass for a closed editor.
        EXPECT_EQ (settings().getIntValue ("show/deviation", -1), expected);
        EXPECT_TRUE (engine.stepsViewDirty().load());
    }

    clickChip (Row::deviation, 5);
    // A click on a chip without the focus moves the focus lane and the mono lane together.
    EXPECT_EQ (value (ids::focusLane), 5);
    EXPECT_EQ (value (ids::monoLane), 5);
    selkor::test::saveSnapshot (s, "deviation-focus-5");
}

TEST_F (LaneChipStripView, HidingTheSelectedChordLaneFromItsMenuIsOneStepAndLaysTheGridOut)
{
    auto& s = makeStrip();
    s.stepsPanel().setChordView (true, false);
    s.stepsPanel().setCurrentChordDeviation (3, false);
    s.resized();
    ASSERT_TRUE (s.chipRow (Row::chord).isVisible());

    // The undo steps and layouts are counted before the menu opens, so the checks below measure
    // just what hiding the lane adds.
    const auto steps = engine.undoManager.getUndoDescriptions().size();
    const auto layouts = s.stepsPanel().layoutCount();
    lowerDirtyFlag();

    // The capture has to exist before the right click, or the menu that click opens would not be
    // caught.
    selkor::test::MenuCapture capture;
    selkor::test::mouse::rightClick (s.chipRow (Row::chord), chipCentre (Row::chord, 3).toFloat());
    ASSERT_EQ (capture.count(), 1);
    EXPECT_NE (capture.last().row ("Select Invert"), nullptr) << "no editor text of its own";
    ASSERT_TRUE (capture.pick ("Hide lane"));
    // Lets posted messages run before the results are read.
    selkor::test::runMessageLoopUntilIdle();

    EXPECT_TRUE (engine.isChordDeviationLaneHidden (3));
    EXPECT_EQ (engine.undoManager.getUndoDescriptions().size(), steps + 1);
    EXPECT_EQ (engine.undoManager.lastActionId, "chord-dev-hide");
    // At least one more layout is required, not exactly one, whereas the undo history must grow by
    // exactly one step.
    EXPECT_GT (s.stepsPanel().layoutCount(), layouts);
    EXPECT_TRUE (engine.stepsViewDirty().load());

    // The hidden lane keeps its chip: chipCentre() still finds id 3, and the hover text is where
    // the state is spelled out.
    const auto info = s.hoverInfoAt (Row::chord, chipCentre (Row::chord, 3));
    EXPECT_EQ (info.title, "Invert lane");
    EXPECT_TRUE (info.lines.contains ("hidden"));
    selkor::test::saveSnapshot (s.chipRow (Row::chord), "chord-lane-struck");
}

TEST_F (LaneChipStripView, AVoiceOutsideTheTrainingSetIsDimmedAfterOnePoll)
{
    selkor::test::TemporaryFolder models { "selkor-lane-chip-models" };
    selkor::setModelsFolderOverride (models.folder.getFullPathName());
    const auto& fixtures = selkor::test::RhythmModelFixtures::get();
    ASSERT_TRUE (fixtures.written) << fixtures.writerOutput;
    ASSERT_TRUE (fixtures.file ("voice.bin").copyFileTo (selkor::rhythmModelFile ("X")));           // BD, SD, CH, OH
    ASSERT_TRUE (fixtures.file ("full-with-all.bin").copyFileTo (selkor::rhythmModelFile ("B")));   // BD, SD, CH, AC
    engine.setRhythmTrainingSet ("X");

    auto& s = makeStrip();
    // OH is in set X but not in set B, so changing the set alone turns this voice from trained to
    // untrained.
    engine.setVoiceInstrument (0, "OH");
    s.stepsPanel().setRhythmView (true, false);
    s.resized();
    auto& chips = s.chipRow (Row::rhythm);
    // The timer callback is called directly, so one poll happens at a known moment and the test
    // need not wait for the timer.
    chips.timerCallback();

    ASSERT_EQ (engine.getVoiceInstrument (0), "OH");
    ASSERT_TRUE (engine.isInstrumentTrained ("OH"));
    // The centre is taken once and used again after the set changes, so both hover checks look at
    // the same spot.
    const auto centre = chipCentre (Row::rhythm, 0);
    ASSERT_GE (centre.x, 0);
    EXPECT_FALSE (s.hoverInfoAt (Row::rhythm, centre).lines.contains ("instrument unavailable"));
    const auto before = selkor::test::snapshotOf (chips);
    selkor::test::saveSnapshot (chips, "trained");

    // Another set, without the open hat: one poll later the chip is dim and says why.
    engine.setRhythmTrainingSet ("B");
    ASSERT_EQ (engine.getRhythmTrainingSet(), "B");
    chips.timerCallback();
    const auto info = s.hoverInfoAt (Row::rhythm, centre);
    EXPECT_EQ (info.title, "OH voice");
    EXPECT_TRUE (info.lines.contains ("instrument unavailable"));
    // Any differing pixel will do: the check proves that the chip's look changed, while the hover
    // text above gives the reason.
    EXPECT_GT (selkor::test::countDifferingPixels (before, selkor::test::snapshotOf (chips)), 0);
    selkor::test::saveSnapshot (chips, "untrained");

    EXPECT_EQ (s.hoverInfoAt (Row::rhythm, { -5, 5 }).title, "") << "outside every chip";

    // Takes back the folder override and the stored training set, so that later tests do not start
    // from this test's models.
    selkor::setModelsFolderOverride ({});
    settings().removeValue ("rhythm/trainset");
}
