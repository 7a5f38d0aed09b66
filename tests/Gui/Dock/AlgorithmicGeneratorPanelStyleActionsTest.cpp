/*
 * Exercises the four style icons, Save, Delete, Reset and Reload, together with the dialogs behind
 * them. Each test selects a style in the engine, refreshes the panel, and then reads icon states
 * or presses buttons in the topmost modal window. Results are checked in the engine's current
 * style, in the files of a scratch style tree and in the captured log. Knob positions matter as
 * much as the chosen style, because Save compares them with the style's defaults.
 */
#include "Gui/Dock/AlgorithmicGeneratorPanel.h"

#include "Support/GeneratorStyleLibrary.h"
#include "Support/GuiSnapshot.h"
#include "Support/LogCapture.h"
#include "Support/MessageLoop.h"
#include "Support/ModalAnswers.h"

#include <gtest/gtest.h>

using selkor::test::GeneratorStyleFixture;
namespace modal = selkor::test::modal;

namespace
{
    /** Styles of known knob defaults beside the "lookups" scenario's. */
    struct StyleActionsFixture : GeneratorStyleFixture
    {
        StyleActionsFixture()
        {
            // Its rhythm density default of 40 is the reference point: a knob at 40 leaves nothing
            // to save, and one at 70 does.
            tree.write ("factory/rhythm/plainbeat.style.json",
                        R"({ "id": "plainbeat", "extends": "groove-base", "name": "Plain Beat", "macros": { "rhythm": { "density": 40 } } })");
            // Carries a flavour with a display name, which the proposed save name has to include.
            tree.write ("factory/melodic/acid.style.json",
                        R"({ "id": "acid-303", "name": "Acid 303", "entry": { "bass": "acid.pipe" },
                             "rules": { "acid.pipe": { "kind": "pipeline" } }, "flavours": { "squelch": { "name": "Squelch" } } })");
            loadLibrary();
            window.setSize (900, 700);
            // The panel gets a real parent, so snapshots can show it together with the window
            // around it.
            window.addAndMakeVisible (*panel);
            panel->setBounds (0, 0, 320, 640);
        }

        // A failed ASSERT can leave a dialog open, so the loop answers whatever is still modal,
        // innermost first, until none is left or one refuses. Only then is the panel taken out of
        // the window.
        ~StyleActionsFixture() override
        {
            while (modal::top() != nullptr && modal::answer (0))
                ;

            window.removeChildComponent (panel.get());
        }

        // Takes the value in the parameter's own units and converts it, so 40 means a density of
        // 40 and not a normalised position.
        void turn (const char* parameterId, float value)
        {
            engine.parameters.getParameter (parameterId)->setValueNotifyingHost (
                engine.parameters.getParameter (parameterId)->convertTo0to1 (value));
        }

        juce::Component window;
    };
}

TEST_F (StyleActionsFixture, TheSaveIconWantsSomethingToSave)
{
    show (0, 1);
    storeStyle (true, "plainbeat");
    // Puts the knob exactly on the style's default of 40, the state in which Save has nothing to
    // store.
    turn ("RHYTHM:GEN:DENSITY", 40.0f);
    panel->refresh();

    auto& save = panel->getSaveIcon();
    EXPECT_FALSE (save.isEnabled());
    EXPECT_EQ (holdsOf (save), "nothing to save yet: the knobs sit on the style's defaults, no flavour is selected and no rule was changed");
    EXPECT_TRUE (save.getTooltip().startsWith ("Save\nSaves a user PATCH"));

    turn ("RHYTHM:GEN:DENSITY", 70.0f);
    // Updating the save button alone has to be enough after a knob move; no full refresh is made
    // here.
    panel->refreshSaveButton();
    EXPECT_TRUE (save.isEnabled());
    EXPECT_EQ (holdsOf (save), "");

    // A flavour makes it a user style, in the tooltip and in the dialog.
    storeStyle (true, "groove", "dark");
    panel->refresh();
    EXPECT_TRUE (save.getTooltip().startsWith ("Save\nSaves a user STYLE"));
    panel->showSaveDialog();
    ASSERT_NE (modal::topAlertWindow(), nullptr);
    EXPECT_EQ (modal::topAlertWindow()->getName(), "Save as user style");
    EXPECT_EQ (modal::buttonTexts (*modal::topAlertWindow()), juce::StringArray ({ "Save", "Cancel" }));
    selkor::test::saveSnapshot (window, "save-dialog");
    // Cancel also closes the dialog, so no modal window is left over.
    EXPECT_TRUE (modal::pressButton ("Cancel"));
}

TEST_F (StyleActionsFixture, TheRegisterAloneDoesNotMakeAChordStyleWorthSaving)
{
    // The library does not know the copied file until it is loaded again, which is why loadLibrary
    // follows.
    tree.copyShipped ("chord/pop-chords.style.json");
    loadLibrary();
    // The genre is set by row, so the id is looked up first; a negative row means the style was
    // not loaded.
    const auto row = engine.styleLoader->chordGenreIndex ("pop-chords");
    ASSERT_GE (row, 0);
    engine.setChordGenre (row);

    // The seven character knobs on the style's own values.
    const auto defaults = engine.styleLoader->resolvedDocument ("pop-chords")["macros"]["chord"];

    for (const auto* knob : { "flow", "surprise", "richness", "sparseness", "suspension", "smoothness", "natural" })
        turn (("CHORD:GEN:" + juce::String (knob).toUpperCase()).toRawUTF8(), (float) defaults[knob]);

    turn ("CHORD:GEN:REGISTER", 2.0f);
    show (1, 0);
    panel->refresh();
    EXPECT_FALSE (panel->getSaveIcon().isEnabled());

    // The same check with a character knob moved: now there is something to save, so the disabled
    // icon above was not simply stuck.
    turn ("CHORD:GEN:FLOW", 85.0f);
    panel->refreshSaveButton();
    EXPECT_TRUE (panel->getSaveIcon().isEnabled());
}

TEST_F (StyleActionsFixture, IconsSayWhyTheyCannotAct)
{
    show (0, 1);
    storeStyle (true, "plainbeat");
    panel->refresh();

    EXPECT_FALSE (panel->getDeleteIcon().isEnabled());
    EXPECT_EQ (holdsOf (panel->getDeleteIcon()), "nothing to delete: this is a factory style, not one of yours");
    EXPECT_FALSE (panel->getResetIcon().isEnabled());
    EXPECT_EQ (holdsOf (panel->getResetIcon()), "nothing to reset: this style carries no user patch");
    EXPECT_TRUE (panel->getReloadIcon().isEnabled());
    EXPECT_EQ (panel->getReloadIcon().getTooltip(), "Reload\nRe-reads the style files and the user patches from disk.");

    // A trained source, or the die aimed off the main line: all four inert, saying why.
    struct Case { const char* what; selkor::test::GeneratorView view; bool trained; };

    for (const auto& c : { Case { "trained", { 0, 1 }, true }, Case { "automation lanes", { 0, 1, 0, 1 }, false } })
    {
        SCOPED_TRACE (c.what);
        setSource ("RHYTHM:SOURCE", c.trained);
        show (c.view);
        panel->refresh();
        // Built from the panel's own reason, so the icons and the panel must give the same
        // explanation in both cases.
        const auto reason = "inert while " + panel->inertReason();

        for (auto* icon : panel->getStyleIcons())
        {
            EXPECT_FALSE (icon->isEnabled()) << icon->getName();
            EXPECT_EQ (holdsOf (*icon), reason) << icon->getName();
        }
    }

    // The loop ended on the automation case, so the panel still reports that reason here.
    EXPECT_EQ (panel->inertReason(), "the die is aimed at the automation lanes");
    setSource ("RHYTHM:SOURCE", false);
}

TEST_F (StyleActionsFixture, IconsStandRightToLeft)
{
    // The row's right edge is 10 + 112 = 122. Icons of 25 px with gaps of 4 step left by 29,
    // giving x 97, 68, 39 and 10, so Save lands exactly on the left edge. Vertically, (30 - 25) /
    // 2 puts them 2 px down, at y 22.
    panel->layoutStyleActions ({ 10, 20, 112, 30 });
    EXPECT_EQ (panel->getReloadIcon().getBounds(), juce::Rectangle<int> (122 - 25, 22, 25, 25));
    EXPECT_EQ (panel->getResetIcon().getBounds(), juce::Rectangle<int> (122 - 54, 22, 25, 25));
    EXPECT_EQ (panel->getDeleteIcon().getBounds(), juce::Rectangle<int> (122 - 83, 22, 25, 25));
    EXPECT_EQ (panel->getSaveIcon().getBounds(), juce::Rectangle<int> (122 - 112, 22, 25, 25));

    panel->layoutStyleActions ({ 0, 0, 300, 20 });
    EXPECT_EQ (panel->getReloadIcon().getWidth(), 20) << "capped at the row's height";
    // Three gaps of 4 px use 12 of the 16, which leaves 4 px, one for each icon.
    panel->layoutStyleActions ({ 0, 0, 16, 20 });
    EXPECT_EQ (panel->getReloadIcon().getWidth(), 1);
}

TEST_F (StyleActionsFixture, SavingPassesTheNameToTheViewTheDialogOpenedIn)
{
    show (0, 0);
    storeStyle (false, "acid-303");
    panel->refresh();
    EXPECT_EQ (panel->proposedSaveName(), "Acid 303 (mine)");
    // No refresh follows, so the proposed name has to be worked out from the stored style at the
    // time of the call.
    storeStyle (false, "acid-303", "squelch");
    EXPECT_EQ (panel->proposedSaveName(), "Acid 303 Squelch (mine)");

    show (0, 1);
    storeStyle (true, "plainbeat");
    turn ("RHYTHM:GEN:DENSITY", 70.0f);
    panel->refresh();
    panel->showSaveDialog();
    auto* dialog = modal::topAlertWindow();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save as user patch");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Plain Beat (mine)");
    // The surrounding spaces must be trimmed; the saved style is expected to be called "My Beat".
    dialog->getTextEditor ("name")->setText ("  My Beat  ");

    show (0, 0);   // the view changes while the dialog is open
    ASSERT_TRUE (modal::pressButton ("Save"));
    // Saving selects the new style under an id of its own, so the current rhythm style is no
    // longer "plainbeat".
    const auto saved = engine.currentRhythmStyleId();
    EXPECT_NE (saved, "plainbeat");
    EXPECT_TRUE (engine.styleLoader->isUserStyle (saved));
    EXPECT_EQ (engine.styleLoader->styleName (saved), "My Beat");
    // The melodic style stays as it was, although the melodic view was showing when Save was
    // pressed.
    EXPECT_EQ (engine.currentMelodicStyleId(), "acid-303");

    // A refused save shows a second alert and logs the error.
    show (0, 1);
    panel->refresh();
    panel->showSaveDialog();
    ASSERT_NE (modal::topAlertWindow(), nullptr);
    // A name of nothing but spaces is refused, which is the simplest way to reach the error path.
    modal::topAlertWindow()->getTextEditor ("name")->setText ("   ");
    // Capturing starts right before the press, so the lines searched below come from this attempt.
    selkor::test::ScopedLogCapture log;
    ASSERT_TRUE (modal::pressButton ("Save"));
    // The save dialog is gone or covered by now, so the topmost window has to be the warning.
    auto* error = modal::topAlertWindow();
    ASSERT_NE (error, nullptr);
    EXPECT_EQ (error->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (modal::buttonTexts (*error), juce::StringArray ({ "OK" }));
    // Either wording is accepted, because the test is about the error being logged and not about
    // which kind of save it was.
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("save as user style: ")
                 || log.getLines().joinIntoString ("\n").contains ("save as user patch: "))
        << log.getLines().joinIntoString ("\n");
    selkor::test::saveSnapshot (window, "save-refused");
    EXPECT_TRUE (modal::pressButton ("OK"));
}

TEST_F (StyleActionsFixture, TheSaveDialogsNameFieldTakesReturnAsSaveAndEscapeAsCancel)
{
    show (0, 1);
    storeStyle (true, "plainbeat");
    turn ("RHYTHM:GEN:DENSITY", 70.0f);
    panel->refresh();

    struct Case { int key; bool saved; };

    // Escape has to come first. Return saves and moves the current style off "plainbeat", after
    // which the Escape check could not pass.
    for (auto c : { Case { juce::KeyPress::escapeKey, false }, Case { juce::KeyPress::returnKey, true } })
    {
        SCOPED_TRACE (c.key);
        panel->showSaveDialog();
        auto* dialog = modal::topAlertWindow();
        ASSERT_NE (dialog, nullptr);
        auto* field = dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        field->setText ("Keyed Beat");

        modal::typeKey (*field, juce::KeyPress (c.key));
        // The key must close the dialog by itself, without a button press.
        EXPECT_EQ (modal::top(), nullptr);
        EXPECT_EQ (engine.currentRhythmStyleId() != "plainbeat", c.saved);
    }

    EXPECT_EQ (engine.styleLoader->styleName (engine.currentRhythmStyleId()), "Keyed Beat");
}

TEST_F (StyleActionsFixture, DeletingAUserStyleAsksFirst)
{
    show (0, 1);
    storeStyle (true, "mine-rules");
    panel->refresh();
    ASSERT_TRUE (panel->getDeleteIcon().isEnabled());

    panel->showDeleteDialog();
    auto* dialog = modal::topAlertWindow();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getAlertType(), juce::MessageBoxIconType::QuestionIcon);
    EXPECT_EQ (dialog->getName(), "Delete user style");
    EXPECT_EQ (modal::buttonTexts (*dialog), juce::StringArray ({ "Delete", "Cancel" }));
    selkor::test::saveSnapshot (window, "delete-dialog");

    ASSERT_TRUE (modal::pressButton ("Cancel"));
    // Cancelling must leave the file on disk, which shows that opening the dialog deletes nothing.
    EXPECT_TRUE (tree.user.getChildFile ("mine-rules.style.json").existsAsFile());

    panel->showDeleteDialog();
    ASSERT_TRUE (modal::pressButton ("Delete"));
    EXPECT_FALSE (tree.user.getChildFile ("mine-rules.style.json").existsAsFile());
    // With its file gone the style cannot stay selected, so the engine has to move to another one.
    EXPECT_NE (engine.currentRhythmStyleId(), "mine-rules");

    // A factory style offers no delete dialog at all.
    storeStyle (true, "plainbeat");
    panel->refresh();
    // Calls the method directly, past the disabled icon, so the refusal has to sit in the method
    // itself.
    panel->showDeleteDialog();
    EXPECT_EQ (modal::top(), nullptr);
}

TEST_F (StyleActionsFixture, ResetRemovesThePatchAndReloadRollsNothing)
{
    show (0, 1);
    storeStyle (true, "groove");
    panel->refresh();
    ASSERT_TRUE (tree.user.getChildFile ("groove.user.json").existsAsFile());
    ASSERT_TRUE (panel->getResetIcon().isEnabled());
    // Lowers the flag first, so finding it raised afterwards proves that the reset asked for the
    // rebuild.
    SelkorEngineTestAccess::crossThread (engine).snapshotRebuildRequested.store (false);

    panel->getResetIcon().onClick();
    EXPECT_FALSE (tree.user.getChildFile ("groove.user.json").existsAsFile());
    EXPECT_TRUE (engine.snapshotRebuildRequested().load());
    EXPECT_FALSE (panel->getResetIcon().isEnabled()) << "no patch left to reset";

    selkor::test::ScopedLogCapture log;
    // Taken after the reset, so the comparison below covers the reload alone.
    const auto revision = engine.undoManager.editRevision.load();
    SelkorEngineTestAccess::crossThread (engine).snapshotRebuildRequested.store (false);
    panel->getReloadIcon().onClick();
    // Matches a whole log line. The status text is read after the reload, so it describes the
    // freshly loaded library.
    EXPECT_TRUE (log.getLines().contains ("AlgorithmicGeneratorPanel: " + engine.styleLoader->statusText()))
        << log.getLines().joinIntoString ("\n");
    // An unchanged revision means that the reload left no undoable edit behind, even though it
    // asks for a snapshot rebuild.
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision);
    EXPECT_TRUE (engine.snapshotRebuildRequested().load());
    selkor::test::saveSnapshot (*panel, "after-reset");
}
