/*
 * Checks how the editor follows the state tree: which edits mark the preset as modified, which
 * parts of the step grid repaint, and what the preset and phrase boxes show. A tree calls its
 * listeners during the write, so most results are read right after setting a property, without
 * running the message loop. Reports from the engine and the following of macros are held back for
 * the first 120 timer ticks, so those tests call the timer themselves. Many writes pass no undo
 * manager, to keep the history out of the result.
 */
#include "SelkorEditor.h"

#include "Gui/Steps/MelodicPanel.h"
#include "Gui/Toolbar/Bottom/PhraseToolbarItems.h"
#include "Gui/Toolbar/Top/TopToolbarPresetItems.h"
#include "SelkorProcessor.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Presets/PresetManager.h"
#include "Support/FakeClock.h"
#include "Support/GuiSnapshot.h"
#include "Support/MessageLoop.h"
#include "Support/OpenEditorFixture.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    class SelkorEditorListening : public OpenEditorFixture {};

    // Finds the child of that type or adds one, so a second call gives the same child and not a
    // duplicate. The returned ValueTree is a handle on the shared node: writing to it changes the
    // state.
    juce::ValueTree listeningChild (juce::ValueTree parent, const char* type)
    {
        auto child = parent.getChildWithName (type);

        if (! child.isValid())
        {
            child = juce::ValueTree (type);
            parent.appendChild (child, nullptr);
        }

        return child;
    }
}

TEST_F (SelkorEditorListening, OnlyPresetChangesMarkThePresetModified)
{
    auto root = state();
    // These trees hang in no state. marksPresetModified decides from the tree's type, its id, the
    // property's name and the macro flag, so loose ones will do.
    juce::ValueTree step ("step"), variants ("variants"), param ("PARAM"), unified ("unifiedLocal"), lane ("lane");
    param.setProperty ("id", "MACRO:3", nullptr);
    juce::ValueTree laneParam ("PARAM");
    // Same type and same property as the macro above; only the id differs, which is why global
    // macros do not excuse this one.
    laneParam.setProperty ("id", "OCTAVE:THRESHOLD", nullptr);

    // The last two columns are the globalMacros argument and the expected answer. The same macro
    // value marks the preset when macros belong to it (false, true) and does not when they are
    // global (true, false).
    struct Case { const char* name; juce::ValueTree tree; const char* property; bool globalMacros, marks; };
    const Case cases[] {
        { "seed", lane, "seed", true, false },
        { "iteration", lane, "iteration", true, false },
        { "impact", lane, "impact", true, false },
        { "presetName", lane, "presetName", true, false },
        { "a step's value", step, "value", true, false },
        { "a step's length", step, "length", true, true },
        { "the current variant", variants, "current", true, false },
        { "the future variant", variants, "future", true, true },
        { "a user scale key", lane, "userScaleKey7", true, false },
        { "a global macro", param, "value", true, false },
        { "a macro of the preset", param, "value", false, true },
        { "a lane parameter", laneParam, "value", true, true },
        { "the root", root, "bpm", true, false },
        { "this instance's own", unified, "primary", true, false },
        { "any other", lane, "steps", true, true },
    };

    for (const auto& c : cases)
    {
        // Names the case in a failure message, as all cases share one expectation.
        SCOPED_TRACE (c.name);
        EXPECT_EQ (SelkorEditor::marksPresetModified (c.tree, c.property, c.globalMacros), c.marks);
    }
}

TEST_F (SelkorEditorListening, AnEditMarksOnceUntilTheEngineClearsItButNeverWhileLoading)
{
    auto& e = engine();
    e.setPresetModified (false);
    auto lane = listeningChild (state(), "listeningLane");

    lane.setProperty ("seed", 4, nullptr);
    // Neither adding the child nor writing its seed marks the preset.
    EXPECT_FALSE (e.isPresetModified());

    {
        // Raises the engine's quiet counter by one, as a load would, and puts the old value back
        // at the end of the block. It counts up instead of being set to 1, so that it can nest.
        const juce::ScopedValueSetter<std::int32_t> loading (e.quietDepth(), e.quietDepth() + 1);
        lane.setProperty ("steps", 12, nullptr);
        EXPECT_FALSE (e.isPresetModified());
    }

    // 13 and not 12 again: an unchanged value calls no listener and could not mark anything.
    lane.setProperty ("steps", 13, nullptr);
    EXPECT_TRUE (e.isPresetModified());

    // A new preset clears it, and so does a load.
    e.newPreset();
    EXPECT_FALSE (e.isPresetModified());

    // Fetched again because a new preset may have replaced the tree; a write to the old handle
    // might then reach no listener.
    lane = listeningChild (state(), "listeningLane");
    lane.setProperty ("steps", 14, nullptr);
    ASSERT_TRUE (e.isPresetModified());
    juce::MemoryBlock saved;
    // Loads the instance's own saved state, so the mark goes because of the load and not because
    // the contents differ.
    processor->getStateInformation (saved);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FALSE (e.isPresetModified());
}

TEST_F (SelkorEditorListening, AnEngineEditMarksOnlyAfterTheSettlingTicks)
{
    auto& e = engine();
    e.setPresetModified (false);

    // Calling the timer directly takes no real time. After 120 calls a report is still ignored;
    // the 121st lets the next one count. Edits to the tree itself do not wait for this, as the
    // test above shows.
    for (int i = 0; i < 120; ++i)
        editor->timerCallback();

    e.notifyPresetModified ("pattern-load");
    EXPECT_FALSE (e.isPresetModified());

    editor->timerCallback();
    e.notifyPresetModified ("pattern-load");
    EXPECT_TRUE (e.isPresetModified());
    saveSnapshot (*editor, "settled");
}

TEST_F (SelkorEditorListening, TheNewPresetPromptNamesThePatternsItEmpties)
{
    // The cases vary two things: one name gives "1 pattern" and three give "3 patterns", and an
    // empty preset name leaves out the part about the link.
    struct Case { juce::StringArray names; const char* preset; const char* message; };
    const Case cases[] {
        { { "A01 (current)" }, "",
          "This empties 1 pattern (A01 (current)).\nUndo brings it all back. New Pattern starts over the shown pattern only." },
        { { "A01 (current)", "A02", "C05" }, "",
          "This empties 3 patterns (A01 (current), A02, C05).\nUndo brings it all back. New Pattern starts over the shown pattern only." },
        { { "A01 (current)" }, "Factory\\Dusk",
          "This empties 1 pattern (A01 (current)) and drops the link to preset 'Factory\\Dusk'.\nUndo brings it all back. New Pattern starts over the shown pattern only." },
        { { "A01 (current)", "A02", "C05" }, "Mine",
          "This empties 3 patterns (A01 (current), A02, C05) and drops the link to preset 'Mine'.\nUndo brings it all back. New Pattern starts over the shown pattern only." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SelkorEditor::newPresetMessage (c.names, c.preset), c.message);

    // Ties the labels made up above to the engine, which writes the current pattern the same way.
    EXPECT_TRUE (engine().listVariantLabels().contains ("A01 (current)"));
}

TEST_F (SelkorEditorListening, FollowingAMacroWaitsForTheSettlingTicksAndFlipsOnASecondActivation)
{
    // Time stands still except for advance(), so the 1000 ms window is tested without waiting.
    FakeClock clock;
    auto macro = state().getChildWithProperty ("id", "MACRO:2");
    ASSERT_TRUE (macro.isValid());
    // A target is a lane's name and an aspect with a colon between them. The calls below pass 1
    // for MACRO:2, as they count macros from zero.
    macro.setProperty ("target", "octave:THRESHOLD", nullptr);

    const auto& values = engine().cachedValues();
    editor->followMacroTarget (1, true, 1);
    // 6 is the focusLane value that following "octave" leads to, so anything else means the view
    // has not moved.
    EXPECT_NE (loadCached (values.focusLane), 6) << "no view change in the first 120 ticks";

    // One call past the 120 settling ticks.
    for (int i = 0; i < 121; ++i)
        editor->timerCallback();

    editor->followMacroTarget (1, true, 0);
    EXPECT_NE (loadCached (values.focusLane), 6) << "only kind 1 follows";

    editor->followMacroTarget (1, true, 1);
    EXPECT_EQ (loadCached (values.focusLane), 6);
    EXPECT_EQ (loadCached (values.showAutomation), 0);
    // Read after the first activation that counted, as the value the second one has to flip.
    const auto deviation = loadCached (values.showDeviation);

    // 400 ms is inside the 1000 ms window; the 1500 ms further down are outside it, counted from
    // the latest activation.
    clock.advance (400);
    editor->followMacroTarget (1, true, 1);
    EXPECT_NE (loadCached (values.showDeviation), deviation) << "a second activation within 1000 ms flips";

    clock.advance (1500);
    const auto flipped = loadCached (values.showDeviation);
    editor->followMacroTarget (1, true, 1);
    EXPECT_EQ (loadCached (values.showDeviation), flipped) << "after 1000 ms it does not";

    // An automation lane on the shown clock: shown, with its deviation unless the aspect is
    // the baseline.
    const auto lane = engine().automationLanes.assignAutomationLane (engine().shownSequencerClock());
    // Automation lanes are numbered from 11 and named from 1, so lane 11 is "automat1"; a lower
    // number would give a name that no lane has.
    ASSERT_GE (lane, 11);
    macro.setProperty ("target", "automat" + juce::String (lane - 10) + ":BASELINE", nullptr);
    clock.advance (1500);
    editor->followMacroTarget (1, true, 1);
    EXPECT_EQ (loadCached (values.shownAutomationLane), lane);
    EXPECT_EQ (loadCached (values.showAutomation), 1);
    EXPECT_EQ (loadCached (values.showDeviation), 0);

    // An unknown lane name must leave the view as it was. The clock moves on first, so a repeated
    // activation cannot be what changes it.
    macro.setProperty ("target", "nolane:VALUE", nullptr);
    clock.advance (1500);
    editor->followMacroTarget (1, true, 1);
    EXPECT_EQ (loadCached (values.shownAutomationLane), lane);
    EXPECT_EQ (loadCached (values.showDeviation), 0);
    saveSnapshot (*editor, "macro target");
}

TEST_F (SelkorEditorListening, ABroadcastAfterTheEditorIsGoneDoesNothing)
{
    editor->changeListenerCallback (&editor->getTopItems());
    // The callback has posted its message by now, and the message finds its editor gone when the
    // loop runs.
    editor.reset();
    EXPECT_TRUE (runMessageLoopUntilIdle());
}

TEST_F (SelkorEditorListening, AStepEditRepaintsOnlyThatStepsColumns)
{
    auto& steps = editor->getStepsPanel();
    // Brings the grid's geometry up to date; the expected rectangle below is worked out from it.
    steps.updatePaging();
    ASSERT_TRUE (steps.geometry().valid);

    auto pattern = state().getChildWithName (ids::melodic).getChildWithName (ids::pattern);
    ASSERT_GT (pattern.getNumChildren(), 3);

    std::vector<std::pair<const juce::Component*, juce::Rectangle<int>>> redraws;
    // Records each redraw request with its component and area, so the test need not look at
    // pixels.
    steps.onRedraw = [&redraws] (const juce::Component& c, juce::Rectangle<int> area) { redraws.push_back ({ &c, area }); };

    // The property's name means nothing to a step; any change to the step should cause the
    // repaint.
    pattern.getChild (2).setProperty ("listeningEdit", 1, nullptr);
    ASSERT_FALSE (redraws.empty());

    const auto& grid = steps.melodicGrid();
    // The edited step is child 2, but the area is asked for with 1 and 4: the repaint reaches
    // beyond the step's own column.
    const auto expected = Gui::StepsPanel::columnRectangle (steps.geometry(), 1, 4, grid.getHeight());
    auto gridRepaints = 0;

    for (const auto& [component, area] : redraws)
    {
        // Other components may redraw as well. What counts is that the panel as a whole does not,
        // and that the grid does so once, with exactly this area.
        EXPECT_NE (component, &steps) << "no full repaint for one step";

        if (component == &grid)
        {
            ++gridRepaints;
            EXPECT_EQ (area, expected);
        }
    }

    EXPECT_EQ (gridRepaints, 1);
    // The callback holds a reference to the local list, so it is removed before the list goes and
    // before the snapshot draws again.
    steps.onRedraw = nullptr;
    saveSnapshot (*editor, "step edit");
}

TEST_F (SelkorEditorListening, AVoiceStepEditRepaintsThatVoice)
{
    auto& steps = editor->getStepsPanel();
    auto rhythm = engine().editableRhythmTree();
    steps.setRhythmView (true, false);
    // The order matters: the view is switched, laid out, and then paged, so that the geometry
    // checked next belongs to the rhythm view.
    editor->resized();
    steps.updatePaging();
    ASSERT_TRUE (steps.geometry().valid);

    juce::ValueTree voice;

    // Finds the voice by its index property and not by its place among the children; a child
    // without one reads as -1 and cannot match.
    for (const auto& child : rhythm)
        if (child.hasType (ids::voice) && (int) child.getProperty (ids::index, -1) == 3)
            voice = child;

    ASSERT_TRUE (voice.isValid());
    auto pattern = voice.getChildWithName (ids::pattern);
    ASSERT_GT (pattern.getNumChildren(), 0);

    pattern.getChild (0).setProperty ("listeningEdit", 1, nullptr);
    // The edit was made on a step; the voice's number comes from the tree that the step's pattern
    // belongs to.
    EXPECT_EQ (steps.drawnPlayhead().lastEditedVoice, 3);

    // A step that is no voice's names none.
    auto loose = juce::ValueTree ("pattern");
    loose.appendChild (juce::ValueTree ("step"), nullptr);
    auto looseStep = loose.getChild (0);
    // The loose step is not in the state, so the editor would not hear of a change to it; the
    // listener is called by hand. The voice noted before has to stay.
    editor->valueTreePropertyChanged (looseStep, ids::index);
    EXPECT_EQ (steps.drawnPlayhead().lastEditedVoice, 3);
    saveSnapshot (*editor, "voice edit");
}

TEST_F (SelkorEditorListening, ThePresetBoxMarksAPastedPresetUntilItIsSavedOrAnotherLoads)
{
    auto& presets = *engine().presetManager;
    // "Mine" is saved last and so becomes the current preset; "Other" is there to be loaded at the
    // end. The name is then read back from the manager, as it need not be the text passed in.
    ASSERT_TRUE (presets.savePreset ("Other").isNotEmpty());
    ASSERT_TRUE (presets.savePreset ("Mine").isNotEmpty());
    const auto mine = presets.currentPresetName();
    auto* box = editor->getTopItems().itemAs<Gui::TopToolbarItemFactory::PresetListToolbarComboBox> (
        Gui::TopToolbarItemFactory::presetListId);
    ASSERT_NE (box, nullptr);
    // Reads the button each time it is called, so one lambda serves before and after every change.
    const auto shown = [box] { return box->getButton().getButtonText(); };

    // Past the settling ticks, so that the paste's own report counts as well as its edits.
    ticks (121);
    ASSERT_EQ (shown(), mine);

    // A voice pasted into the current preset.
    engine().editableRhythmTree();
    // A deep copy, so setting the note below does not touch the state. The mark can come from the
    // paste alone, which puts the copy's voice 2 on voice 5.
    auto source = state().createCopy();
    auto voice = getVoice (source.getChildWithName (ids::rhythm), 2);
    ASSERT_TRUE (voice.isValid());
    voice.setProperty (ids::note, 41, nullptr);
    editor->copyPasteManager().pasteVoice (source, 2, 5);
    EXPECT_TRUE (engine().isPresetModified());
    EXPECT_EQ (shown(), mine + " *");
    saveSnapshot (editor->getTopToolbar(), "pasted into the current preset");

    // Menus and refreshes keep the mark while it stands.
    editor->getTopItems().refreshPresetList();
    EXPECT_EQ (shown(), mine + " *");

    // Saved: gone.
    ASSERT_TRUE (presets.savePreset (mine).isNotEmpty());
    // The box is read again after a tick has let the editor take in the save.
    ticks (1);
    EXPECT_EQ (shown(), mine);

    // Changed again, then another preset loaded: gone as well.
    editor->copyPasteManager().pasteVoice (source, 2, 6);
    ASSERT_EQ (shown(), mine + " *");
    const auto names = presets.listPresetFiles();
    // Picks any preset but the current one: if that is first in the list, the second, otherwise
    // the first. Two were saved above, so index 1 exists.
    const auto other = names[names.indexOf (mine) == 0 ? 1 : 0];
    presets.loadPresetFile (other);
    ticks (1);
    EXPECT_FALSE (engine().isPresetModified());
    EXPECT_EQ (shown(), other);
    saveSnapshot (editor->getTopToolbar(), "another preset loaded");
}

TEST_F (SelkorEditorListening, ThePhraseBoxFollowsThePatternNameWhereverItChanges)
{
    using PhraseBox = Gui::BottomToolbarItemFactory::PatternListToolbarComboBox;
    auto* box = editor->getBottomItems().itemAs<PhraseBox> (Gui::BottomToolbarItemFactory::phraseListId);
    ASSERT_NE (box, nullptr);
    const auto shown = [box] { return box->button.getButtonText(); };
    // With target 0 the box shows the name kept at the root of the state, which is the one this
    // test writes.
    editor->getBottomItems().choosePatternTarget (0);
    state().removeProperty (ids::patternName, nullptr);
    // Removing a property that is not there calls no listener, so the text is brought up to date
    // by hand. "Phrases" is what the box shows without a name.
    box->updateText();
    ASSERT_EQ (shown(), "Phrases");

    // Written by whatever loads or saves a phrase, then taken back by undo.
    engine().undoManager.beginNewTransaction();
    state().setProperty (ids::patternName, "Selkor - Night bass", &engine().undoManager);
    // The box leaves out the "Selkor - " in front. The text is there as soon as the property is
    // written, with no message loop in between.
    EXPECT_EQ (shown(), "Night bass");
    saveSnapshot (editor->getBottomToolbar(), "phrase named");

    engine().undo();
    // The property did not exist before the step, so undo takes it away again and it reads as an
    // empty text.
    EXPECT_EQ (state()[ids::patternName].toString(), "");
    EXPECT_EQ (shown(), "Phrases");

    // A change below the root is not the loaded phrase's name.
    auto melodic = state().getChildWithName (ids::melodic);
    ASSERT_TRUE (melodic.isValid());
    // The same property name one level down: the editor has to look at which tree changed, not
    // just at the name.
    melodic.setProperty (ids::patternName, "Selkor - Elsewhere", nullptr);
    EXPECT_EQ (shown(), "Phrases");
    melodic.removeProperty (ids::patternName, nullptr);

    // A state put in place whole (the box missed every change meanwhile) is read again.
    state().setProperty (ids::patternName, "Selkor - Kept", nullptr);
    // The write above has already updated the box. A wrong text is put in by hand, because
    // otherwise the check below would pass even if the redirect did nothing.
    box->button.setButtonText ("stale");
    // The listener takes its tree by non-const reference, so it needs a named variable.
    auto root = state();
    editor->valueTreeRedirected (root);
    EXPECT_EQ (shown(), "Kept");
}

TEST_F (SelkorEditorListening, ARolledPhraseIsTheCurrentPhraseInTheBox)
{
    using PhraseBox = Gui::BottomToolbarItemFactory::PatternListToolbarComboBox;
    auto* box = editor->getBottomItems().itemAs<PhraseBox> (Gui::BottomToolbarItemFactory::phraseListId);
    ASSERT_NE (box, nullptr);
    editor->getBottomItems().choosePatternTarget (0);
    // An older name is put in first, so the test can tell a box that follows the roll from one
    // that keeps what it had.
    state().setProperty (ids::patternName, "Selkor - Earlier", nullptr);
    ASSERT_EQ (box->button.getButtonText(), "Earlier");

    // What a roll does once it has written phrase A: store it as a file and name the side.
    auto phrase = getMelodicPattern (state());
    ASSERT_TRUE (phrase.isValid());
    ASSERT_GT (phrase.getNumChildren(), 0);
    // A fixed time stamp makes the name predictable, since the phrase is named after it.
    phrase.setProperty (ids::generated, "2025-03-07T14:05:09.123+01:00", nullptr);
    engine().storeAndNameGeneratedPattern (1);

    EXPECT_EQ (phrase[ids::name].toString(), "Selkor - 2025-03-07 14.05.09.12 A");
    EXPECT_EQ (state()[ids::patternName].toString(), "Selkor - 2025-03-07 14.05.09.12 A");
    // The box shortens a rolled phrase's name to month, day, hour and minute, while its list keeps
    // the full name.
    EXPECT_EQ (box->button.getButtonText(), "03-07 14:05") << "the new phrase, not the one loaded before";
    EXPECT_TRUE (box->phraseNames().contains ("Selkor - 2025-03-07 14.05.09.12 A"));
    saveSnapshot (editor->getBottomToolbar(), "rolled phrase");
}
