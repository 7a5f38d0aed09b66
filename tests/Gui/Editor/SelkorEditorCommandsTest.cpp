/*
 * Runs the editor's commands by id and checks both sides of each: the row it shows (name,
 * description, key, tick, enabled or not) and what performing it changes. Rows are asked for anew
 * each time, since their texts depend on the state tree, the clipboard and the wrapper type.
 * Effects are read back from the view values, the undo description, the user settings or the steps
 * panel. A clipboard object owned by the test stands in for the system's, and has to be installed
 * in an editor before its paste rows are asked for.
 */
#include "SelkorEditor.h"

#include "Engine/Undo/TransactionName.h"
#include "Gui/Clipboard/CopyPasteManager.h"
#include "Gui/Toolbar/Top/TopToolbarPresetItems.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "SelkorProcessor.h"
#include "Service/Presets/PresetManager.h"
#include "Support/GuiSnapshot.h"
#include "Support/TestClipboard.h"
#include "Support/ModalAnswers.h"
#include "Support/OpenEditorFixture.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    // The helpers are protected because each TEST_F body becomes a class derived from this one and
    // calls them directly.
    class SelkorEditorCommands : public OpenEditorFixture
    {
    protected:
        void SetUp() override
        {
            // The base set-up has to run first: it opens the editor whose copy and paste manager
            // receives the clipboard.
            OpenEditorFixture::SetUp();
            useOwnClipboard();
        }

        // Also called by a test that reopens the editor, because the clipboard is set on the
        // editor's own manager. The pointer is shared, so text assigned through the member later
        // is what the manager reads.
        void useOwnClipboard()
        {
            clipboard = std::make_shared<TestClipboard>();
            editor->copyPasteManager().useClipboard (clipboard);
        }

        // Starts from an empty info that carries only the id, so fields the editor does not fill
        // stay empty. That is how an unknown id is recognised below.
        juce::ApplicationCommandInfo info (juce::CommandID id)
        {
            juce::ApplicationCommandInfo result (id);
            editor->getCommandInfo (id, result);
            return result;
        }

        // Performs the command directly, without a key press or menu. The result tells whether the
        // editor handled the id, not whether anything changed: a disabled or pointless command can
        // still return true.
        bool run (juce::CommandID id) { return editor->perform (juce::ApplicationCommandTarget::InvocationInfo (id)); }

        /** A view value as the engine reads it, its default while the state stores none; any
            other property as the state stores it. */
        int value (const juce::Identifier& property)
        {
            // A null pointer means the engine keeps no view value for this property, and the tree
            // is read instead with 0 as the default.
            if (const auto* cached = engine().cachedViewValue (property))
                return loadCached (*cached);

            return (int) state().getProperty (property, 0);
        }

        juce::String setting (const char* key)
        {
            auto* file = engine().settings.getUserSettings();
            // The marker text equals none of the expected settings, so a missing settings file
            // fails the comparison instead of crashing the test.
            return file != nullptr ? file->getValue (key) : juce::String ("<no settings>");
        }

        // The description belongs to the transaction that an undo would take back next, hence the
        // step just performed.
        juce::String lastUndoName() { return engine().undoManager.getUndoDescription(); }

        std::shared_ptr<TestClipboard> clipboard;
    };

    // Only the first default key counts here, and a command without one reads "none", so the
    // tables can hold plain text for both.
    juce::String keyText (const juce::ApplicationCommandInfo& info)
    {
        return info.defaultKeypresses.isEmpty() ? juce::String ("none") : info.defaultKeypresses[0].getTextDescription();
    }
}

TEST_F (SelkorEditorCommands, ListsEveryCommandInItsOrder)
{
    juce::Array<juce::CommandID> commands;
    editor->getAllCommands (commands);
    // Both length and order are compared, so a command that is added, dropped or moved has to be
    // entered here at the same place.
    const juce::Array<juce::CommandID> expected {
        8256, 8193, 8194, 8197, 8198, 8199, 8200, 8195, 8196, 8208, 8209, 8210, 8211, 8212, 8213, 8214,
        8215, 8224, 8225, 8226, 8233, 8235, 8236, 8227, 8228, 8229, 8230, 8257, 8240, 8247, 8241, 8243,
        8244, 8245, 8246, 8272, 8239, 8296, 8297, 8298, 8291, 8293, 8299, 8294, 8295, 8292, 8258 };
    EXPECT_EQ (commands, expected);

    // Every listed command has a row, and the command manager knows each one.
    for (auto id : commands)
    {
        SCOPED_TRACE (id);
        EXPECT_TRUE (info (id).shortName.isNotEmpty());
        EXPECT_NE (editor->getCommandManager().getCommandForID (id), nullptr);
    }

    // An id outside the table stays empty and is not performed.
    EXPECT_TRUE (info (8192).shortName.isEmpty());
    EXPECT_TRUE (info (8192).defaultKeypresses.isEmpty());
    EXPECT_FALSE (run (8192));
    EXPECT_FALSE (run (0));
}

TEST_F (SelkorEditorCommands, RowsGiveNameDescriptionCategoryKeyAndTick)
{
    // The values that the table's texts and ticks depend on are fixed here, so the rows do not
    // hang on the defaults.
    auto root = state();
    root.setProperty (ids::showEditor, 1, nullptr);
    root.setProperty (ids::showAspects, 0, nullptr);
    root.setProperty (ids::showMacros, 0, nullptr);
    root.setProperty (ids::showClips, 0, nullptr);
    // 2 is the compact form of the Flow, which is why both the Flow row and its Compact Row are
    // ticked in the table.
    root.setProperty (ids::showFlowStrip, 2, nullptr);
    root.setProperty (ids::showRhythm, 0, nullptr);
    root.setProperty (ids::showChord, 0, nullptr);
    // With text that the paste rows accept, they show their normal descriptions instead of saying
    // what is missing.
    clipboard->text = "<Selkor version=\"1\"/>";

    struct Row { juce::CommandID id; const char* name; const char* description; const char* category; const char* key; bool ticked; };
    // A switch describes what the next press will do: the editor is shown, so its row is ticked
    // and says "Hide". Aspects at 0 offers the first step, one lane. Melodic is ticked because
    // rhythm and chord are both off. The two Settings commands share all their texts, but only
    // 8257 has a key.
    const Row rows[] {
        { 8193, "Copy Preset", "Copy current preset", "Edit", "ctrl + C", false },
        { 8194, "Paste Preset", "Paste preset from clipboard", "Edit", "ctrl + V", false },
        { 8197, "Paste Current Pattern", "Paste into the current pattern slot from clipboard", "Edit", "ctrl + shift + V", false },
        { 8198, "Paste Target Phrase", "Paste phrase from clipboard", "Edit", "ctrl + alt + V", false },
        { 8195, "Undo", "Undo last action", "Edit", "ctrl + Z", false },
        { 8196, "Redo", "Redo last undone action", "Edit", "ctrl + shift + Z", false },
        { 8200, "Delete Preset", "Delete current preset", "Preset", "ctrl + X", false },
        { 8208, "Previous Preset", "Load the previous preset", "Navigation", "ctrl + cursor left", false },
        { 8211, "Next Phrase", "Load the next saved phrase", "Navigation", "ctrl + cursor down", false },
        { 8212, "Next Pass", "Show the next pass of the deviation lanes (while stopped)", "Navigation", "shift + >", false },
        { 8213, "Previous Pass", "Show the previous pass of the deviation lanes (while stopped)", "Navigation", "shift + <", false },
        { 8214, "Next Page", "Turn the step grid to its next page", "Navigation", "page down", false },
        { 8215, "Previous Page", "Turn the step grid to its previous page", "Navigation", "page up", false },
        { 8224, "Editor", "Hide the editor panels", "View", "ctrl + E", true },
        { 8225, "Aspects", "Show the aspect LED rows, one lane", "View", "ctrl + L", false },
        { 8227, "Macros", "Show the macro panel", "View", "ctrl + M", false },
        { 8233, "Rhythm", "Show the rhythm sequencer", "View", "none", false },
        { 8236, "Cycle View", "Cycle the view: Melodic, Rhythm, Chord", "View", "ctrl + R", false },
        { 8243, "Double the Steps", "Double the shown sequencer's step count", "Pattern", "ctrl + ]", false },
        { 8244, "Halve the Steps", "Halve the shown sequencer's step count", "Pattern", "ctrl + [", false },
        { 8246, "Phrase Target", "Send the phrase to A, to B, or to both", "Pattern", "ctrl + T", false },
        { 8256, "Settings", "Open settings dialog", "Settings", "none", false },
        { 8257, "Settings", "Open settings dialog", "Settings", "ctrl + W", false },
        { 8258, "Audio Options", "Show audio device options", "Settings", "ctrl + O", false },
        { 8272, "Play", "The host runs the transport.", "Transport", "spacebar", false },
        { 8291, "Clips Panel", "Open the Clips panel - every sounding source as a MIDI clip to drag into a DAW", "View", "none", false },
        { 8294, "Flow", "Hide the Flow", "View", "none", true },
        { 8295, "Flow: Compact Row", "Draw the Flow as one row - the stage words with three player LEDs each - instead of the three-row band", "View", "none", true },
        { 8296, "Chord", "The chord sequencer", "View", "ctrl + 1", false },
        { 8297, "Melodic", "The melodic sequencer", "View", "ctrl + 2", true },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        const auto row = info (r.id);
        EXPECT_EQ (row.shortName, r.name);
        EXPECT_EQ (row.description, r.description);
        EXPECT_EQ (row.categoryName, r.category);
        EXPECT_EQ (keyText (row), r.key);
        // The flags are a bit set, so the tick is masked out and turned into a bool before the
        // comparison.
        EXPECT_EQ ((row.flags & juce::ApplicationCommandInfo::isTicked) != 0, r.ticked);
    }

    // Ctrl is the command modifier.
    EXPECT_TRUE (info (8225).defaultKeypresses[0].getModifiers().isCommandDown());

    // In a plug-in the transport belongs to the host.
    EXPECT_NE (info (8272).flags & juce::ApplicationCommandInfo::isDisabled, 0);
    const auto before = engine().isTransportRunning();
    // The command is shown as disabled but still reports that it was handled; what matters is that
    // the transport state stays as it was.
    EXPECT_TRUE (run (8272));
    EXPECT_EQ (engine().isTransportRunning(), before);
}

TEST_F (SelkorEditorCommands, TextsFollowTheStateEachTimeTheyAreAsked)
{
    auto root = state();
    struct Case { juce::CommandID id; const juce::Identifier& property; int value; const char* description; bool ticked; };
    // The writes are kept from one case to the next. The aspects go from 1 to 2, and the Flow
    // stays at 0 through the last two cases, which the check after the loop relies on.
    const Case cases[] {
        { 8225, ids::showAspects, 1, "Show the aspect LED rows, every lane", true },
        { 8225, ids::showAspects, 2, "Hide the aspect LED rows", true },
        { 8224, ids::showEditor, 0, "Show the editor panels", false },
        { 8226, ids::showAutomation, 1, "Hide the automation lanes", true },
        { 8229, ids::showGutter, 0, "Show the gutter", false },
        { 8235, ids::showChord, 1, "Leave the chord sequencer", true },
        { 8239, ids::showAlgorithmicGenerator, 1, "Close the Generator panel", true },
        { 8293, ids::showHistory, 0, "Open the History panel - every undoable change as a list, click one to go back or forward to it", false },
        { 8299, ids::showManual, 1, "Close the Manual panel", true },
        { 8292, ids::showOrigin, 1, "Close the Credits panel", true },
        { 8294, ids::showFlowStrip, 0, "Show the Flow under the toolbar - Style, Write, Vary, Keep, Send per player, lit as it happens", false },
        { 8295, ids::showFlowStrip, 0, "The Flow is hidden.", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.value));
        // No layout or refresh is asked for between the write and the query, so the row has to be
        // worked out from the state at the moment it is asked for.
        root.setProperty (c.property, c.value, nullptr);
        const auto row = info (c.id);
        EXPECT_EQ (row.description, c.description);
        EXPECT_EQ ((row.flags & juce::ApplicationCommandInfo::isTicked) != 0, c.ticked);
    }

    EXPECT_NE (info (8295).flags & juce::ApplicationCommandInfo::isDisabled, 0) << "inactive while the flow is hidden";
    // Any shown form of the Flow makes the compact switch usable again. At 1 the Flow is shown
    // without being compact.
    root.setProperty (ids::showFlowStrip, 1, nullptr);
    EXPECT_EQ (info (8295).flags & juce::ApplicationCommandInfo::isDisabled, 0);
}

TEST_F (SelkorEditorCommands, PasteRowsTellWhatTheClipboardLacks)
{
    struct Case { const char* clipboardText; juce::CommandID id; const char* description; bool active; };
    // Text of the wrong sort names what was expected, by command: preset, pattern or phrase. Blank
    // text counts as empty, so spaces and a line break give the same message as no text. A bare
    // Selkor element is enough to make Paste Preset active.
    const Case cases[] {
        { "a shopping list", 8194, "The clipboard doesn't hold a Selkor preset.", false },
        { "a shopping list", 8197, "The clipboard doesn't hold a Selkor pattern.", false },
        { "a shopping list", 8198, "The clipboard doesn't hold a Selkor phrase.", false },
        { "", 8194, "The clipboard is empty.", false },
        { "  \n ", 8198, "The clipboard is empty.", false },
        { "<Selkor/>", 8194, "Paste preset from clipboard", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " with '" + c.clipboardText + "'");
        clipboard->text = c.clipboardText;
        const auto row = info (c.id);
        EXPECT_EQ (row.description, c.description);
        // The row must be disabled whenever its description explains why it cannot paste, so both
        // are checked together.
        EXPECT_EQ ((row.flags & juce::ApplicationCommandInfo::isDisabled) == 0, c.active);
    }
}

TEST_F (SelkorEditorCommands, TheStandaloneOwnsTheTransportAndTheSettingsKey)
{
    open (juce::AudioProcessor::wrapperType_Standalone);
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    ASSERT_TRUE (engine().isStandalone());
    // The reopened editor needs the test clipboard too, as the one installed during set-up went to
    // the editor that was open then.
    useOwnClipboard();
    // The comma key belongs to the standalone; in a plug-in the same command has Ctrl+W.
    EXPECT_EQ (keyText (info (8257)), "ctrl + ,");
    const auto play = info (8272);
    // The expected words come from the transport itself, so the test holds whether the standalone
    // starts out running or stopped.
    EXPECT_EQ (play.shortName, engine().isTransportRunning() ? "Stop" : "Play");
    EXPECT_EQ (play.description, engine().isTransportRunning() ? "Stop the transport" : "Start the transport");
    EXPECT_EQ (play.flags & juce::ApplicationCommandInfo::isDisabled, 0);
}

TEST_F (SelkorEditorCommands, NextPassMovesOnlyWhileStopped)
{
    // Passes can be stepped by hand only while the transport is stopped, so a running one would
    // make the rest meaningless.
    ASSERT_FALSE (engine().isTransportRunning());
    auto& steps = editor->getStepsPanel();
    const auto before = steps.passInfo();

    EXPECT_TRUE (run (8212));
    // The step stops at the last pass and never goes below 0. With 4 passes and the current one 0,
    // min (1, 3) gives 1; with a single pass, min (1, 0) stays at 0, and so does a count of 0,
    // thanks to the max.
    const auto expected = std::min (before.current + 1, std::max (0, before.count - 1));
    EXPECT_EQ (steps.passInfo().current, expected);
    EXPECT_TRUE (run (8213));
    // The step back must end where the test began, which also holds when there was no further pass
    // to move to.
    EXPECT_EQ (steps.passInfo().current, before.current);
}

TEST_F (SelkorEditorCommands, CycleViewGoesMelodicRhythmChordMelodic)
{
    auto root = state();
    root.setProperty (ids::showRhythm, 0, nullptr);
    root.setProperty (ids::showChord, 0, nullptr);
    // The properties were written straight into the tree, so the panel is told to take its view
    // from them before the cycle starts.
    editor->getStepsPanel().restoreViewState();
    ASSERT_EQ (editor->getStepsPanel().viewIndex(), 0);

    // View 0 is melodic, 1 rhythm and 2 chord. The fourth press goes past the wrap, which proves
    // the cycle carries on and leaves the rhythm view up for the snapshot.
    const int expected[] { 1, 2, 0, 1 };

    for (auto view : expected)
    {
        EXPECT_TRUE (run (8236));
        EXPECT_EQ (editor->getStepsPanel().viewIndex(), view);
    }

    saveSnapshot (*editor, "rhythm view after the cycle");
}

TEST_F (SelkorEditorCommands, AspectsCycleThroughTheEditorAndItsModes)
{
    auto root = state();
    // Starts from the one position where both the editor and the aspects are off, so that five
    // presses walk the full round and end there again.
    root.setProperty (ids::showEditor, 0, nullptr);
    root.setProperty (ids::showAspects, 0, nullptr);
    // Lays the editor out with the two values just written, before the first press is measured
    // against them.
    editor->resized();

    struct Step { const char* label; int editorShown, mode; };
    // One command moves two values. With the editor hidden the mode goes 1, 2; then the editor
    // opens and the mode starts over at 1, 2; the last press turns both off.
    const Step steps[] {
        { "mono lane", 0, 1 },
        { "all lanes", 0, 2 },
        { "editor, mono lane", 1, 1 },
        { "editor, all lanes", 1, 2 },
        { "off", 0, 0 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.label);
        // Each press needs a transaction of its own, or the steps would merge and the name could
        // not be told apart by press.
        engine().undoManager.beginNewTransaction();
        EXPECT_TRUE (run (8225));
        EXPECT_EQ (value (ids::showEditor), s.editorShown);
        EXPECT_EQ (value (ids::showAspects), s.mode);
        // The transaction name is the action id, a bar and then the label, so
        // "view-toggle-aspects|off" yields the label "off" for the last step.
        EXPECT_TRUE (lastUndoName().startsWith ("view-toggle-aspects|")) << lastUndoName();
        EXPECT_EQ (parseTransactionName (lastUndoName()).label, s.label);
        // The same two values are also written to the user settings, where they are stored as
        // text.
        EXPECT_EQ (setting ("show/aspects"), juce::String (s.mode));
        EXPECT_EQ (setting ("show/editor"), juce::String (s.editorShown));
    }
}

TEST_F (SelkorEditorCommands, ShowHideCommandsAreNamedViewStepsThatKeepTheCoreWidth)
{
    struct Case { juce::CommandID id; const juce::Identifier& property; const char* actionId; const char* settingsKey; };
    const Case cases[] {
        { 8224, ids::showEditor, "view-toggle-editor", "show/editor" },
        { 8227, ids::showMacros, "view-toggle-macros", "show/macros" },
        { 8229, ids::showGutter, "view-toggle-gutter", "show/gutter" },
    };

    // A fixed, roomy size, so that the widths compared below start from the same window on every
    // run.
    editor->setSize (1400, 800);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.actionId);

        // Two passes toggle each view there and back, so both directions are tested whatever the
        // view starts as, and the next case finds it restored.
        for (auto pass = 0; pass < 2; ++pass)
        {
            // Both readings must come before the command, as it changes the value and may resize
            // the window.
            const auto wasShown = value (c.property) != 0;
            const auto coreWidth = editor->coreWidth();
            engine().undoManager.beginNewTransaction();
            EXPECT_TRUE (run (c.id));
            EXPECT_EQ (value (c.property), wasShown ? 0 : 1);
            // Cuts off the label after the bar, so the action id is compared exactly and not just
            // as a prefix.
            EXPECT_EQ (lastUndoName().upToFirstOccurrenceOf ("|", false, false), c.actionId);
            EXPECT_EQ (parseTransactionName (lastUndoName()).label, wasShown ? "off" : "on");
            EXPECT_EQ (setting (c.settingsKey), wasShown ? "0" : "1");

            // The macro panel, 8227, is left out of the width comparison; for the editor panels
            // and the gutter the core has to stay as wide as before.
            if (c.id != 8227)
            {
                EXPECT_EQ (editor->coreWidth(), coreWidth);
            }
        }
    }

    saveSnapshot (*editor, "after the show-hide passes");
}

TEST_F (SelkorEditorCommands, AViewShownByDefaultIsTickedAndItsFirstToggleHidesIt)
{
    // A state that stores neither: the gutter and the macros show by default.
    for (const auto* property : { &ids::showGutter, &ids::showMacros })
    {
        SCOPED_TRACE (property->toString());
        // Removing the property is not the same as setting 0: with nothing stored the default
        // applies, and for these two the default is shown.
        state().removeProperty (*property, nullptr);
        editor->relayout();
        const auto command = *property == ids::showGutter ? 8229 : 8227;

        EXPECT_TRUE ((info (command).flags & juce::ApplicationCommandInfo::isTicked) != 0);
        EXPECT_TRUE (run (command));
        // Read straight from the tree with -1 as the fallback, because the value helper would hide
        // the difference. A toggle that stored nothing gives -1, one that mistook the missing
        // value for hidden gives 1, and only a real hide gives 0.
        EXPECT_EQ ((int) state().getProperty (*property, -1), 0) << "the click hides what shows";
        EXPECT_FALSE ((info (command).flags & juce::ApplicationCommandInfo::isTicked) != 0);
    }
}

TEST_F (SelkorEditorCommands, AutomationAndDeviationLanesShowOneAtATime)
{
    auto root = state();
    auto& steps = editor->getStepsPanel();
    // Starts with deviation on and automation off, so the first command has something to switch
    // off.
    steps.setShowAutomation (false, false);
    steps.setShowDeviation (true, false);

    EXPECT_TRUE (run (8226));
    EXPECT_EQ (value (ids::showAutomation), 1);
    EXPECT_EQ (value (ids::showDeviation), 0) << "automation on hides deviation";

    EXPECT_TRUE (run (8228));
    EXPECT_EQ (value (ids::showDeviation), 1);
    EXPECT_EQ (value (ids::showAutomation), 0) << "deviation on hides automation";

    // The two exclude each other but neither is required: switching off the one that shows leaves
    // both at 0.
    EXPECT_TRUE (run (8228));
    EXPECT_EQ (value (ids::showDeviation), 0);
    EXPECT_EQ (value (ids::showAutomation), 0) << "turning one off leaves the other off";
}

TEST_F (SelkorEditorCommands, PhraseTargetCyclesAndIsWritten)
{
    // Begins at 0, so that three presses go through both other targets and wrap round to the
    // start.
    engine().setPatternTarget (0);

    for (auto expected : { 1, 2, 0 })
    {
        EXPECT_TRUE (run (8246));
        EXPECT_EQ (engine().patternTarget(), expected);
        EXPECT_EQ (setting ("pattern/target"), juce::String (expected));
    }

    // Out of range or unchanged: nothing happens, the setting included.
    auto* file = engine().settings.getUserSettings();
    ASSERT_NE (file, nullptr);
    // A marker no target would ever write. Were the setting rewritten with the same number the
    // value would look right, but the marker would be gone.
    file->setValue ("pattern/target", "untouched");
    // Targets run from 0 to 2, so 3 is out of range, and 0 is the one already set after the full
    // cycle above.
    editor->setPatternTarget (3);
    editor->setPatternTarget (0);
    EXPECT_EQ (engine().patternTarget(), 0);
    EXPECT_EQ (setting ("pattern/target"), "untouched");

    // The bottom toolbar's phrase target choice goes through the editor.
    editor->getBottomItems().choosePatternTarget (2);
    EXPECT_EQ (engine().patternTarget(), 2);
    EXPECT_EQ (setting ("pattern/target"), "2");
}

TEST_F (SelkorEditorCommands, DeletePresetAsksOnlyForANamedPresetAndNoModal)
{
    editor->setVisible (true);
    editor->addToDesktop (0);
    auto& presets = *engine().presetManager;
    // Makes sure there is no current name, whatever the fixture loaded, so the first press has
    // nothing to ask about.
    presets.clearCurrentPresetName();

    // The command still counts as handled although it opens no question.
    EXPECT_TRUE (run (8200));
    EXPECT_EQ (modal::topAlertWindow(), nullptr) << "no preset name, no question";

    const auto path = presets.savePreset ("Keeper");
    ASSERT_TRUE (path.isNotEmpty());
    EXPECT_TRUE (run (8200));
    auto* window = modal::topAlertWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Delete Preset '" + presets.currentPresetName() + "'");
    saveSnapshot (*editor, "delete question");

    // A second press while the question is open asks nothing more.
    EXPECT_TRUE (run (8200));
    // Comparing the pointers shows that the top window is the first question itself and not a
    // second one laid over it.
    EXPECT_EQ (modal::topAlertWindow(), window);

    ASSERT_TRUE (modal::pressButton ("Cancel"));
    EXPECT_TRUE (juce::File (path).existsAsFile());
    // Cancel kept the preset, so the test removes its own file.
    juce::File (path).deleteFile();
    editor->removeFromDesktop();
}

TEST_F (SelkorEditorCommands, PreviousAndNextPresetDoWhatTheToolbarButtonsDo)
{
    auto& presets = *engine().presetManager;
    // Three presets make sure that the previous, current and next names differ; with two, a step
    // in either direction would land on the same one.
    for (const auto* name : { "Keys A", "Keys B", "Keys C" })
        ASSERT_TRUE (presets.savePreset (name).isNotEmpty());

    // Read after saving, so the list holds the new presets. The start is wherever the last saved
    // one stands in it.
    const auto names = presets.listPresetFiles();
    const auto start = names.indexOf (presets.currentPresetName());
    ASSERT_GE (start, 0);
    // Wraps an index at both ends. With three names, -1 becomes (-1 + 3) % 3 = 2 and 3 becomes 6 %
    // 3 = 0. The size is added first because in C++ the remainder of a negative number is negative
    // and would index outside the list.
    const auto at = [&names] (int index) { return names[(index + names.size()) % names.size()]; };
    auto* box = editor->getTopItems().itemAs<Gui::TopToolbarItemFactory::PresetListToolbarComboBox> (
        Gui::TopToolbarItemFactory::presetListId);
    ASSERT_NE (box, nullptr);

    // Ctrl+Right and Ctrl+Left, through the key mappings as a press would go.
    auto* keys = editor->getCommandManager().getKeyMappings();
    ASSERT_NE (keys, nullptr);
    const auto ctrl = juce::ModifierKeys::commandModifier;
    ASSERT_TRUE (keys->keyPressed (juce::KeyPress (juce::KeyPress::rightKey, ctrl, 0), editor.get()));
    EXPECT_EQ (presets.currentPresetName(), at (start + 1));
    EXPECT_EQ (box->getButton().getButtonText(), at (start + 1)) << "the preset box follows, as after a click";
    saveSnapshot (editor->getTopToolbar(), "next preset by key");

    // Two presses to the left: the first undoes the step made above, the second goes one before
    // the start.
    ASSERT_TRUE (keys->keyPressed (juce::KeyPress (juce::KeyPress::leftKey, ctrl, 0), editor.get()));
    ASSERT_TRUE (keys->keyPressed (juce::KeyPress (juce::KeyPress::leftKey, ctrl, 0), editor.get()));
    EXPECT_EQ (presets.currentPresetName(), at (start - 1));

    // The buttons themselves step the same way: the commands are their clicks.
    auto* next = dynamic_cast<juce::Button*> (editor->getTopItems().item (Gui::TopToolbarItemFactory::nextPresetId));
    ASSERT_NE (next, nullptr);
    // Calls the click handler itself, so the step happens at once and not by way of a mouse event.
    next->onClick();
    EXPECT_EQ (presets.currentPresetName(), at (start));
    EXPECT_TRUE (run (8209));
    EXPECT_EQ (presets.currentPresetName(), at (start + 1));

    // A row without the preset buttons (the toolbar emptied) does nothing and fails nothing.
    editor->getTopItems().forgetItems();
    editor->getTopToolbar().clear();
    // The command acts through the buttons; with none to click it still reports true and the
    // preset stays the same.
    EXPECT_TRUE (run (8208));
    EXPECT_EQ (presets.currentPresetName(), at (start + 1));
}

TEST_F (SelkorEditorCommands, KeysReachTheirCommandsThroughTheKeyMappings)
{
    auto* keys = editor->getCommandManager().getKeyMappings();
    ASSERT_NE (keys, nullptr);
    const auto ctrl = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;

    struct Case { juce::KeyPress key; juce::CommandID command; };
    // Looks the keys up without pressing them, so nothing is performed. Letters, symbols, shifted
    // keys and keys without a modifier are all represented, since each is built differently as a
    // KeyPress.
    const Case cases[] {
        { juce::KeyPress ('l', ctrl, 0), 8225 },
        { juce::KeyPress ('x', ctrl, 0), 8200 },
        { juce::KeyPress ('z', ctrl | shift, 0), 8196 },
        { juce::KeyPress ('>', shift, 0), 8212 },
        { juce::KeyPress (juce::KeyPress::pageDownKey), 8214 },
        { juce::KeyPress (']', ctrl, 0), 8243 },
        { juce::KeyPress ('w', ctrl, 0), 8257 },
        { juce::KeyPress ('3', ctrl, 0), 8298 },
        { juce::KeyPress (juce::KeyPress::spaceKey), 8272 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (keys->findCommandForKeyPress (c.key), c.command) << c.key.getTextDescription();

    // JUCE returns 0 when no command has the key.
    EXPECT_EQ (keys->findCommandForKeyPress (juce::KeyPress (',', ctrl, 0)), 0) << "a plug-in's settings key is Ctrl+W";

    // A press runs the command at once.
    const auto before = value (ids::showEditor);
    EXPECT_TRUE (keys->keyPressed (juce::KeyPress ('e', ctrl, 0), editor.get()));
    EXPECT_EQ (value (ids::showEditor), before != 0 ? 0 : 1);
}

TEST_F (SelkorEditorCommands, TheKeyboardRowSaysWhenTheKeyboardIsParked)
{
    state().setProperty (ids::showKeyboard, 1, nullptr);
    // Tall enough for the keyboard to fit. The width stays at 1140 below, so that the height alone
    // decides about parking.
    editor->setSize (1140, 700);
    ASSERT_FALSE (editor->isKeyboardParked());
    EXPECT_EQ (info (8230).description, "Hide the keyboard");
    EXPECT_NE (info (8230).flags & juce::ApplicationCommandInfo::isTicked, 0);

    // At a height of 320 the keyboard no longer fits and is parked: its property stays at 1, but
    // it is not displayed. The row therefore needs a third text besides show and hide.
    editor->setSize (1140, 320);
    ASSERT_TRUE (editor->isKeyboardParked());
    EXPECT_EQ (info (8230).description, "Keyboard parked - the window is too short; press to bring it back now");
    saveSnapshot (*editor, "keyboard parked");

    const auto height = editor->getHeight();
    // While parked, the press does not toggle the property. It makes the window taller, and the
    // value is still 1 afterwards; an ordinary toggle would have set it to 0 and hidden the
    // keyboard for good.
    EXPECT_TRUE (run (8230));
    EXPECT_GT (editor->getHeight(), height) << "pressed while parked, it gets its room back";
    EXPECT_EQ (value (ids::showKeyboard), 1);

    // Once the property itself is 0 the keyboard is hidden and not parked, so the row goes back to
    // offering to show it.
    state().setProperty (ids::showKeyboard, 0, nullptr);
    EXPECT_EQ (info (8230).description, "Show the keyboard");
}
