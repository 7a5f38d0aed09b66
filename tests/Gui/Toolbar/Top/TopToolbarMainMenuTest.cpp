/*
 * Checks the main menu's rows, ticks and effects, mostly with an editor open and once with the
 * factory alone. A capture is created before the menu opens and records its rows; the test then
 * picks a row or dismisses the menu and runs the message loop so that the outcome arrives. Other
 * cases skip the menu and hand an item id straight to handleMainMenuResult.
 */
#include "Gui/Toolbar/Top/TopToolbarItemFactory.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Toolbar/BarIconButton.h"
#include "Gui/Toolbar/Top/TopToolbarFixture.h"
#include "SelkorEditor.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/ModalAnswers.h"
#include "Support/OpenEditorFixture.h"

#include <gtest/gtest.h>

using namespace selkor::test;
using Items = Gui::TopToolbarItemFactory;

namespace
{
    // Reaches the factory through the open editor, so rows that need an editor are present.
    class TopToolbarMainMenu : public OpenEditorFixture
    {
    protected:
        /** Every case keeps the row its menu opened from. */
        void TearDown() override
        {
            if (editor != nullptr)
                saveSnapshot (editor->getTopToolbar());

            // Comes last, because the snapshot above still needs the editor.
            OpenEditorFixture::TearDown();
        }

        // Looked up on each call, so it stays right after a test has opened another editor.
        Items& items() { return editor->getTopItems(); }

        // The result refers to data held by the capture, which must outlive it. The count is only
        // expected, not asserted, because gtest's asserting form cannot be used in a function that
        // returns a value.
        ShownMenu& openMenu (MenuCapture& capture)
        {
            items().showMainMenu();
            EXPECT_GE (capture.count(), 1);
            return capture.last();
        }

        // Leaves out submenu rows and writes separators as "-", so an expected list shows order
        // and grouping together.
        juce::StringArray topLevel (const ShownMenu& shown)
        {
            juce::StringArray rows;

            for (const auto& row : shown.rows)
                if (row.depth == 0)
                    rows.add (row.isSeparator ? juce::String ("-") : row.text);

            return rows;
        }

        juce::StringArray undoSteps() { return engine().undoManager.getUndoDescriptions(); }
    };
}

TEST_F (TopToolbarMainMenu, APlugInOffersSettingsButNeitherPlayStopNorOptions)
{
    MenuCapture capture;
    const auto rows = topLevel (openMenu (capture));
    EXPECT_EQ (rows, juce::StringArray ({ "Preset", "Edit", "Phrase", "View", "Rhythm", "Chord", "-", "Settings...", "-",
                                          "Tutorial", "About" }));

    for (int i = 1; i < rows.size(); ++i)
        EXPECT_FALSE (rows[i] == "-" && rows[i - 1] == "-") << "no separator twice in a row";

    // Messages left by the dismissed menu are handled here, before teardown.
    capture.dismiss();
    EXPECT_TRUE (runMessageLoopUntilIdle());
}

TEST_F (TopToolbarMainMenu, TheStandaloneAddsPlayStopAndAnOptionsRowThatIsAlwaysEnabled)
{
    // Reopens as a standalone; the other fixture tests run on the editor they are given.
    open (juce::AudioProcessor::wrapperType_Standalone);
    MenuCapture capture;
    auto& shown = openMenu (capture);
    EXPECT_EQ (topLevel (shown), juce::StringArray ({ "Preset", "Edit", "Phrase", "View", "Rhythm", "Chord", "Play/Stop", "-",
                                                       "Settings...", "-", "Options...", "Tutorial", "About" }));
    ASSERT_NE (shown.row ("Options..."), nullptr);
    EXPECT_TRUE (shown.row ("Options...")->enabled);
    capture.dismiss();
    EXPECT_TRUE (runMessageLoopUntilIdle());
}

TEST_F (TopToolbarMainMenu, ThePhraseTargetRowsFollowAndSetTheTarget)
{
    // The target numbers follow the rows: 1 ticks Generate B, and picking Generate A+B sets 2.
    editor->setPatternTarget (1);
    MenuCapture capture;
    auto& shown = openMenu (capture);
    EXPECT_TRUE (shown.row ("Phrase > Generate B")->ticked);
    EXPECT_FALSE (shown.row ("Phrase > Generate A")->ticked);
    ASSERT_TRUE (capture.pick ("Phrase > Generate A+B"));
    EXPECT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ ((int) engine().patternTarget(), 2);
}

TEST_F (TopToolbarMainMenu, OwnRowsAreOneNamedUndoStepEach)
{
    struct Case { int itemId; const char* step; const char* label; };

    // Handles messages still waiting from the opening, so they cannot add to the history once it
    // is cleared.
    runMessageLoopUntilIdle();

    for (auto c : { Case { 26, "rhythm-map|", "|TR-909|" }, Case { 10202, "melodic-scale-source|", "|Chord Loose|" },
                    Case { 10211, "chord-source|", "|Trained|" } })
    {
        SCOPED_TRACE (c.step);
        engine().undoManager.clearUndoHistory();
        items().handleMainMenuResult (c.itemId);
        // Closes the step, so its description can be read as a finished one.
        engine().undoManager.beginNewTransaction();
        const auto steps = undoSteps();
        ASSERT_FALSE (steps.isEmpty());
        EXPECT_TRUE (steps[0].startsWith (c.step)) << steps[0];

        int named = 0;

        // Other steps may be present, but exactly one may carry the row's prefix: neither split in
        // two nor missing.
        for (const auto& step : steps)
            named += step.startsWith (c.step) ? 1 : 0;

        EXPECT_EQ (named, 1) << "one step";
        EXPECT_TRUE (steps[0].contains (c.label)) << steps[0];
    }

    // The last id handled was 10211, which changes the chord source without opening the panel.
    // 10210 at the end does open it.
    EXPECT_FALSE (editor->isSidePanelVisible()) << "Trained leaves the generator panel shut";
    EXPECT_EQ (engine().currentRhythmKit(), 3);
    const auto* scale = engine().parameters.getParameter ("SCALE:SOURCE");
    const auto* source = engine().parameters.getParameter ("CHORD:SOURCE");
    // The parameter stores a value from 0 to 1, so it is converted back to its choice index and
    // rounded against float error.
    EXPECT_EQ (juce::roundToInt (scale->convertFrom0to1 (scale->getValue())), 2);
    EXPECT_EQ (juce::roundToInt (source->convertFrom0to1 (source->getValue())), 1);

    // The choices were made by id, so the ticks show that the menu reads the engine's state when
    // it opens.
    MenuCapture capture;
    auto& shown = openMenu (capture);
    EXPECT_TRUE (shown.row ("Rhythm > Maps > TR-909")->ticked);
    EXPECT_TRUE (shown.row ("Chord > Melodic Scale Source > Chord Loose")->ticked);
    EXPECT_TRUE (shown.row ("Chord > Generate Source > Trained")->ticked);
    capture.dismiss();
    EXPECT_TRUE (runMessageLoopUntilIdle());

    items().handleMainMenuResult (10210);
    EXPECT_TRUE (runMessageLoopUntilIdle());
    EXPECT_TRUE (editor->isSidePanelVisible()) << "Algorithmic opens the generator panel";
}

TEST_F (TopToolbarMainMenu, CleanupAsksAndDoesNothingWhileAModalIsOpen)
{
    items().handleMainMenuResult (12);
    auto* confirm = modal::topAlertWindow();
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->getName(), "Cleanup Phrases");
    saveSnapshot (*confirm, "cleanup");

    // The same id again while the question is open: the top window must still be the first one.
    items().handleMainMenuResult (12);
    EXPECT_EQ (modal::topAlertWindow(), confirm) << "no second confirmation";
    ASSERT_TRUE (modal::pressButton ("OK"));
    EXPECT_EQ (modal::top(), nullptr);
}

TEST_F (TopToolbarMainMenu, ARightClickOnTheMenuButtonOpensTheSameMenu)
{
    auto* button = dynamic_cast<BarIconButton*> (items().item (Items::menuId));
    ASSERT_NE (button, nullptr);
    MenuCapture capture;
    // Fetches the button's context action and calls it at once, which stands in for the right
    // click.
    selkor::contextOpenerOf (*button)();
    ASSERT_EQ (capture.count(), 1);
    const auto rows = topLevel (capture.last());
    EXPECT_EQ (rows[0], "Preset");
    EXPECT_EQ (rows[rows.size() - 1], "About");
    capture.dismiss();
    ASSERT_TRUE (runMessageLoopUntilIdle());
}

TEST (TopToolbarMainMenuAlone, WithoutAnEditorOnlyRhythmChordAndAboutRemain)
{
    TopToolbarRig rig;
    MenuCapture capture;
    // Opened before any row is built, so the menu does not depend on a menu button.
    rig.factory.showMainMenu();
    ASSERT_EQ (capture.count(), 1);
    juce::StringArray rows;

    for (const auto& row : capture.last().rows)
        if (row.depth == 0)
            rows.add (row.isSeparator ? juce::String ("-") : row.text);

    EXPECT_EQ (rows, juce::StringArray ({ "Rhythm", "Chord", "-", "About" }));
    rig.build (1700, 40);
    saveSnapshotOnDark (rig.toolbar, "row without an editor");
    // With no editor to act on it, the choice ends as the same pending word that a click on the
    // logo leaves.
    ASSERT_TRUE (capture.pick ("About"));
    EXPECT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ (rig.factory.pendingCommand, "about");
}
