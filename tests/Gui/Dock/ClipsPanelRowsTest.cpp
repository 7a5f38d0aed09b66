/*
 * Tests the rows of the clips panel: colours and summaries, dragging, the files behind them,
 * saving and hover help. The fixture hands each test a panel, an engine, a revision counter and a
 * list of recorded drags; rows appear once a preparation finishes, through prepareThree or a
 * direct call to finishPrepare. The tests then act on the rows and compare chips, toasts and files
 * on disk. Recorded drags build up within a test, so an unchanged size is the proof that no drag
 * began.
 */
#include "Gui/Dock/ClipsPanel.h"

#include "Support/ClipsPanelFixture.h"
#include "Support/GuiSnapshot.h"
#include "Support/LogCapture.h"
#include "Support/MouseInput.h"
#include "Support/TestProcessors.h"
#include "SelkorEditor.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    using ClipRows = selkor::test::ClipsPanelFixture;
    namespace mouse = selkor::test::mouse;

    // Brings a hue in degrees into 0 to 359 before scaling it. Adding 360 and taking the remainder
    // again handles negative input: -10 stays -10 after the first remainder, then becomes 350.
    juce::Colour clipRowsHue (int hue)
    {
        return juce::Colour::fromHSL ((float) (((hue % 360) + 360) % 360) / 360.0f, 1.0f, 0.5f, 1.0f);
    }

    /** A press at (50, 15) that moves dx pixels to the right in one step, then lets go. */
    void dragBy (juce::Component& c, float dx, int steps = 1)
    {
        mouse::drag (c, { 50.0f, 15.0f }, { 50.0f + dx, 15.0f }, steps);
    }
}

TEST_F (ClipRows, ColoursAndSummaries)
{
    auto& panel = makePanel();

    struct ColourCase { juce::String id; juce::Colour colour; };

    // Voices 0 and 3 take the hue the engine holds for them, while rhythm:25 and the bare rhythm
    // id share the fixed hue 125.
    for (const auto& c : { ColourCase { "chord", juce::Colour (0xFFA563F0) }, ColourCase { "melodicB", juce::Colour (0xFF6C6CFF) },
                           ColourCase { "melodicA", juce::Colour (0xFFFF0000) }, ColourCase { "melodic", juce::Colour (0xFFFF0000) },
                           ColourCase { "rhythm:3", clipRowsHue (engine.getVoiceHue (3)) },
                           ColourCase { "rhythm:0", clipRowsHue (engine.getVoiceHue (0)) },
                           ColourCase { "rhythm:25", clipRowsHue (125) }, ColourCase { "rhythm", clipRowsHue (125) },
                           ColourCase { "import:0", juce::Colour (0xFFFF0000) } })
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (panel.clipColour (c.id).getARGB(), c.colour.getARGB());
    }

    // Guards the table above: if voice 3 happened to have hue 125, its case could not tell the
    // engine's hue from the shared one.
    EXPECT_NE (panel.clipColour ("rhythm:3"), clipRowsHue (125));

    struct SummaryCase { int numerator, denominator; double beats; int steps, notes; juce::String text; };

    // Bars are beats divided by the bar's length in quarter notes, numerator * 4 / denominator: 6
    // / 3 gives 2 bars in 3/4, and 3 beats fill one 6/8 bar. Seven beats in 4/4 give 1.75. A 0/0
    // signature counts as 4/4, so 8 beats give 2 bars. Whole results show no decimals, others show
    // two.
    for (const auto& c : { SummaryCase { 3, 4, 6.0, 24, 6, "2 bars / 24 steps / 6 notes" },
                           SummaryCase { 4, 4, 7.0, 28, 7, "1.75 bars / 28 steps / 7 notes" },
                           SummaryCase { 4, 4, 4.0, 16, 4, "1 bar / 16 steps / 4 notes" },
                           SummaryCase { 4, 4, 6.0, 24, 6, "1.50 bars / 24 steps / 6 notes" },
                           SummaryCase { 6, 8, 3.0, 12, 3, "1 bar / 12 steps / 3 notes" },
                           SummaryCase { 0, 0, 8.0, 32, 8, "2 bars / 32 steps / 8 notes" } })
    {
        SCOPED_TRACE (c.text);
        auto result = resultOf ({ clipOf ("chord", "Chord", c.beats) });
        result.timeSigNumerator = c.numerator;
        result.timeSigDenominator = c.denominator;
        panel.finishPrepare (std::move (result));
        EXPECT_EQ (panel.clipSummary (panel.getRows()[0]), c.text);
    }
}

TEST_F (ClipRows, ADragStartsOnceFromSixPixelsAndOnlyFromAUsableRow)
{
    auto& panel = makePanel();
    prepareThree();
    auto& chip = *panel.chipAt (1);
    selkor::test::saveSnapshot (panel, "three-rows");

    dragBy (chip, 5.0f);
    EXPECT_TRUE (drags.empty());

    dragBy (chip, 6.0f);
    ASSERT_EQ (drags.size(), 1u);
    ASSERT_EQ (drags[0].size(), 1);
    EXPECT_EQ (drags[0][0], juce::URL (panel.getRows()[1].file).toString (false));

    dragBy (chip, 40.0f, 8);   // one press, many moves: one drag
    // One entry came from the six-pixel drag, so the eight moves added just one more.
    EXPECT_EQ (drags.size(), 2u);

    EXPECT_FLOAT_EQ (chip.drawOpacity(), 1.0f);
    chip.getIncludeToggle().setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (panel.getRows()[1].included);
    EXPECT_FLOAT_EQ (chip.drawOpacity(), 0.45f);
    EXPECT_EQ (chip.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    dragBy (chip, 20.0f);
    EXPECT_EQ (drags.size(), 2u);
    selkor::test::saveSnapshot (panel, "one-unticked");

    // Out of date: every row dims and none drags although the files are still there.
    ++revision;
    panel.timerCallback();
    auto& first = *panel.chipAt (0);
    EXPECT_TRUE (panel.getRows()[0].file.existsAsFile());
    EXPECT_FLOAT_EQ (first.drawOpacity(), 0.45f);
    EXPECT_FLOAT_EQ (panel.getDragAllChip().drawOpacity(), 0.45f);
    EXPECT_EQ (first.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    dragBy (first, 20.0f);
    dragBy (panel.getDragAllChip(), 20.0f);
    EXPECT_EQ (drags.size(), 2u);
    selkor::test::saveSnapshot (panel, "out-of-date-rows");
}

TEST_F (ClipRows, DragAllHandsOverEveryTickedRowWithAFile)
{
    auto& panel = makePanel();
    EXPECT_EQ (panel.getDragAllChip().text(), "Drag all");
    dragBy (panel.getDragAllChip(), 20.0f);
    EXPECT_TRUE (drags.empty());

    prepareThree();
    EXPECT_EQ (panel.getDragAllChip().text(), "Drag all (3)");
    // Deleting the file behind the panel's back drops the count from 3 to 2 with no refresh in
    // between, so the text has to depend on the files as they are on disk.
    ASSERT_TRUE (panel.getRows()[2].file.deleteFile());
    EXPECT_EQ (panel.getDragAllChip().text(), "Drag all (2)");
    EXPECT_FLOAT_EQ (panel.chipAt (2)->drawOpacity(), 0.45f);

    dragBy (panel.getDragAllChip(), 6.0f);
    ASSERT_EQ (drags.size(), 1u);
    EXPECT_EQ (drags[0], Gui::ClipsPanel::dragItemsFor ({ panel.getRows()[0].file.getFullPathName(),
                                                          panel.getRows()[1].file.getFullPathName() }));
    selkor::test::saveSnapshot (panel, "drag-all-two");

    // Items travel as file URLs, so the space in the folder name must arrive as %20, and turning
    // the URL back into a local file must yield the row's own path.
    for (const auto& item : drags[0])
    {
        EXPECT_TRUE (item.startsWith ("file:///")) << item;
        EXPECT_TRUE (item.contains ("Selkor%20Clips")) << item;
        EXPECT_FALSE (item.contains (" ")) << item;
        // The item's position can serve as a row index because the missing file belongs to the
        // last row; rows 0 and 1 keep their places.
        EXPECT_EQ (juce::URL (item).getLocalFile().getFullPathName(),
                   panel.getRows()[(size_t) drags[0].indexOf (item)].file.getFullPathName());
    }

    // Row 2 is still ticked but has lost its file, so unticking the other two leaves nothing to
    // drag.
    panel.setIncluded (0, false);
    panel.setIncluded (1, false);
    dragBy (panel.getDragAllChip(), 20.0f);
    EXPECT_EQ (drags.size(), 1u);
    EXPECT_EQ (panel.getDragAllChip().text(), "Drag all");
}

TEST_F (ClipRows, ACutOffNameRegistersAHoverZone)
{
    auto& panel = makePanel (360, 420);   // wide enough for the summaries
    const juce::String longName ("Rhythm voice with a very long name that cannot fit");
    panel.finishPrepare (resultOf ({ clipOf ("rhythm:0", longName), clipOf ("rhythm:1", "Kick") }));

    auto& cut = *panel.chipAt (0);
    auto& fits = *panel.chipAt (1);
    selkor::test::saveSnapshot (panel, "long-name");
    // The returned image is dropped: the call is made to paint the chip before its hover zones are
    // read.
    selkor::test::snapshotOf (fits);

    const auto cutZones = cut.getHoverZones().find (-1);
    ASSERT_NE (cutZones, cut.getHoverZones().end());
    ASSERT_EQ (cutZones->second.size(), 1u);
    EXPECT_EQ (cutZones->second[0].text, longName);

    const auto info = cut.hoverInfoAt (cutZones->second[0].area.getCentre());
    EXPECT_EQ (info.lines, juce::StringArray (longName));
    EXPECT_EQ (info.area, cutZones->second[0].area);
    EXPECT_TRUE (cut.hoverInfoAt ({ 2, 2 }).lines.isEmpty());

    const auto fitZones = fits.getHoverZones().find (-1);
    EXPECT_TRUE (fitZones == fits.getHoverZones().end() || fitZones->second.empty());
}

TEST_F (ClipRows, EachPreparationWritesItsOwnFolderOfUniquelyNamedFiles)
{
    auto& panel = makePanel();
    prepareThree();
    // Two clips share the name Kick, which forces the panel to find distinct file names. The
    // second is 4 beats long so that the files can be told apart by length below.
    panel.finishPrepare (resultOf ({ clipOf ("rhythm:0", "Kick"), clipOf ("rhythm:1", "Kick", 4.0) }));

    const auto folder = panel.getTempFolder();
    EXPECT_TRUE (folder.getChildFile ("render-1").isDirectory());
    EXPECT_TRUE (folder.getChildFile ("render-2").isDirectory());
    EXPECT_EQ (folder.getParentDirectory().getFileName().upToFirstOccurrenceOf ("-", false, false), "Selkor Clips");
    EXPECT_EQ (folder.getFileName().length(), 8);
    EXPECT_TRUE (folder.getFileName().containsOnly ("0123456789abcdef"));

    const auto& rows = panel.getRows();
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_NE (rows[0].file, rows[1].file);
    EXPECT_TRUE (rows[0].file.existsAsFile());
    EXPECT_TRUE (rows[1].file.existsAsFile());
    EXPECT_EQ (rows[0].file.getParentDirectory(), folder.getChildFile ("render-2"));

    // Each file holds its own clip: the second one is the shorter.
    juce::FileInputStream first (rows[0].file), second (rows[1].file);
    juce::MidiFile a, b;
    ASSERT_TRUE (a.readFrom (first));
    ASSERT_TRUE (b.readFrom (second));
    EXPECT_GT (a.getLastTimestamp(), b.getLastTimestamp());
}

TEST_F (ClipRows, AFailedWriteLeavesTheRowWithoutAFile)
{
    auto& panel = makePanel();
    // A plain file now holds the name the first preparation needs for its folder, so the directory
    // cannot be created.
    ASSERT_TRUE (panel.getTempFolder().getChildFile ("render-1").replaceWithText ("in the way"));

    selkor::test::ScopedLogCapture log;
    prepareThree();

    ASSERT_EQ (panel.getRows().size(), 3u);

    // The rows survive the failure and carry an empty File, which also keeps them out of the drag
    // count and includedFiles.
    for (const auto& row : panel.getRows())
        EXPECT_EQ (row.file, juce::File()) << row.clip.id;

    // One line per row: the failure is logged for each of the three clips, not once per
    // preparation.
    EXPECT_EQ (log.countLinesContaining ("ClipsPanel: Cannot create"), 3);
    EXPECT_EQ (panel.getDragAllChip().text(), "Drag all");
    EXPECT_TRUE (panel.includedFiles().isEmpty());
}

TEST_F (ClipRows, SaveAllCopiesTheTickedFilesAndSaysSo)
{
    selkor::test::TemporaryFolder place ("selkor-clips-save");
    auto& panel = makePanel();
    juce::File chosen;
    int asked = 0;
    // Replaces the folder dialog with an immediate answer. It captures chosen by reference, so
    // each later assignment changes the next answer.
    panel.chooseSaveFolder = [&] (std::function<void (const juce::File&)> answer) { ++asked; answer (chosen); };

    struct Refusal { const char* name; std::function<void()> setUp; juce::String message; };

    // The order matters because the cases share one panel. The first needs it unprepared, the
    // second makes its rows stale, and the third prepares again so that only the missing ticks are
    // left as the reason.
    for (const auto& c : { Refusal { "nothing prepared", [] {}, "Press Prepare first." },
                           Refusal { "out of date", [&] { prepareThree(); ++revision; panel.timerCallback(); },
                                     "The clips are out of date: press Prepare." },
                           Refusal { "nothing ticked", [&] { prepareThree(); for (size_t i = 0; i < 3; ++i) panel.setIncluded (i, false); },
                                     "No clip is included." } })
    {
        SCOPED_TRACE (c.name);
        engine.takeToasts();
        c.setUp();
        panel.saveAll();
        const auto toasts = engine.takeToasts();
        ASSERT_EQ (toasts.size(), 1u);
        EXPECT_EQ (toasts[0].kind, Toast::warning);
        EXPECT_EQ (toasts[0].title, "Nothing to save");
        EXPECT_EQ (toasts[0].message, c.message);
        // Still 0: a refusal comes before the folder question is asked.
        EXPECT_EQ (asked, 0);
    }

    // Ticks are kept by clip id and outlast a preparation, so without this the next rows would
    // start unticked and there would be no files to save.
    for (size_t i = 0; i < 3; ++i)
        panel.setIncluded (i, true);

    prepareThree();
    const auto files = panel.includedFiles();
    ASSERT_EQ (files.size(), 3);

    // Into a folder that does not exist yet.
    chosen = place.folder.getChildFile ("new folder");
    ASSERT_FALSE (chosen.exists());
    panel.saveAll();

    auto toasts = engine.takeToasts();
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].kind, Toast::success);
    EXPECT_EQ (toasts[0].title, "Clips saved");
    EXPECT_EQ (toasts[0].message, "3 of 3 clips written to " + chosen.getFullPathName());

    for (const auto& path : files)
        EXPECT_TRUE (chosen.getChildFile (juce::File (path).getFileName()).hasIdenticalContentTo (juce::File (path))) << path;

    // Again over the same names: replaced without asking.
    ASSERT_TRUE (chosen.getChildFile (juce::File (files[1]).getFileName()).replaceWithText ("old"));
    panel.saveAll();
    toasts = engine.takeToasts();
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].kind, Toast::success);
    EXPECT_TRUE (chosen.getChildFile (juce::File (files[1]).getFileName()).hasIdenticalContentTo (juce::File (files[1])));

    // A copy that cannot land (a folder with content holds the name) lowers the count.
    ASSERT_TRUE (chosen.getChildFile (juce::File (files[2]).getFileName()).deleteFile());
    ASSERT_TRUE (chosen.getChildFile (juce::File (files[2]).getFileName()).createDirectory());
    ASSERT_TRUE (chosen.getChildFile (juce::File (files[2]).getFileName()).getChildFile ("inside").replaceWithText ("x"));
    // The other two copies still go through: one failure does not end the save, it turns the toast
    // from success into a warning.
    panel.saveAll();
    toasts = engine.takeToasts();
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].kind, Toast::warning);
    EXPECT_EQ (toasts[0].message, "2 of 3 clips written to " + chosen.getFullPathName());

    // A folder that cannot be made.
    const auto blocker = place.folder.getChildFile ("a file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    chosen = blocker.getChildFile ("clips");
    panel.saveAll();
    toasts = engine.takeToasts();
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].kind, Toast::error);
    EXPECT_EQ (toasts[0].title, "Save failed");
    EXPECT_EQ (toasts[0].message, "Cannot create " + chosen.getFullPathName());

    // No folder chosen: nothing happens.
    chosen = juce::File();
    panel.saveAll();
    EXPECT_TRUE (engine.takeToasts().empty());
}

TEST_F (ClipRows, DestroyingThePanelRemovesOnlyItsOwnFolders)
{
    auto& panel = makePanel();
    prepareThree();
    prepareThree();

    // Copied by value before the panel goes, since the local reference dangles after the reset.
    const auto folder = panel.getTempFolder();
    const auto parent = folder.getParentDirectory();
    // Lies beside the panel's folder under the same parent, where too broad a delete would take it
    // along.
    const auto neighbour = parent.getChildFile ("neighbour-" + folder.getFileName());
    ASSERT_TRUE (neighbour.createDirectory());
    ASSERT_TRUE (neighbour.getChildFile ("keep.mid").replaceWithText ("x"));
    ASSERT_EQ (panel.getRenderFolders().size(), 2u);

    // The this-> is needed because the local reference hides the fixture's owning pointer of the
    // same name.
    host->removeChildComponent (this->panel.get());
    this->panel.reset();

    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (parent.isDirectory());
    EXPECT_TRUE (neighbour.getChildFile ("keep.mid").existsAsFile());
    neighbour.deleteRecursively();
}

TEST_F (ClipRows, RowsRegisterWithTheirEditorsHoverHelp)
{
    auto editorProcessor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    std::unique_ptr<SelkorEditor> editor (dynamic_cast<SelkorEditor*> (editorProcessor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);

    auto& panel = makePanel();
    prepareThree();
    EXPECT_FALSE (editor->hoverBubbleManager().isRegistered (*panel.chipAt (0)));

    host->removeChildComponent (&panel);
    editor->addAndMakeVisible (panel);
    // Prepares again after the move, so that the checked rows are made while the panel sits inside
    // the editor.
    prepareThree();
    EXPECT_TRUE (editor->hoverBubbleManager().isRegistered (*panel.chipAt (0)));
    EXPECT_TRUE (editor->hoverBubbleManager().isRegistered (*panel.chipAt (2)));

    // The panel goes first, while the editor and its hover manager still exist; the editor goes
    // before its processor.
    editor->removeChildComponent (&panel);
    this->panel.reset();
    editor.reset();
}
