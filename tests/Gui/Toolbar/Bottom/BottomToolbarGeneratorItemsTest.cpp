/*
 * Checks how the training, steps and temperature items of the bottom toolbar mirror the engine and
 * write back to it. A case typically picks a view, changes an engine parameter or a slider, and
 * calls refreshForView or the training item's timerCallback by hand instead of waiting for a
 * timer. The outcome is read from the item's texts, its selkorHolds property, the user settings
 * and the undo history. Menus are caught by a MenuCapture, and the effect of a picked row is
 * checked only after the message loop has run. One case opens a whole editor; the others share the
 * toolbar fixture.
 */
#include "Gui/Toolbar/Bottom/BottomToolbarMusicalItems.h"

#include "BottomToolbarFixture.h"
#include "Engine/Undo/TransactionName.h"
#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/Toolbar/HideableToolbarButton.h"
#include "Gui/Toolbar/ToolbarFitting.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "SelkorEditor.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Service/Styles/StyleDisplayName.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace ids = selkor::ids;
using Factory = Gui::BottomToolbarItemFactory;

namespace
{
    // An unset property reads as an empty string, so a missing text fails a comparison instead of
    // crashing it.
    juce::String holdsOf (juce::Component& component) { return component.getProperties()["selkorHolds"].toString(); }

    /** The bottom row with no trained model file on disk but the ones a case writes. */
    struct GeneratorItems : selkor::test::BottomToolbarFixture
    {
        GeneratorItems()
        {
            // The models member is already constructed when this body runs, so its folder path can
            // be handed over here.
            selkor::setModelsFolderOverride (models.folder.getFullPathName());
            // Drops whatever steps the setup left behind, so undoActions reports only what the
            // case itself did.
            engine.undoManager.clearUndoHistory();
        }

        // A destructor body runs before the members are destroyed, so the override is replaced
        // while the temporary folder still exists.
        ~GeneratorItems() override { selkor::setModelsFolderOverride ({}); }

        // Looks the item up again on each call and dereferences the result, so the row must still
        // hold its training item.
        Factory::TrainingToolbarButton& training() { return *factory.itemAs<Factory::TrainingToolbarButton> (Factory::trainingId); }

        juce::String styleDisplayName (const juce::String& id)
        {
            return Service::displayNameFromId (engine.styleLoader->styleName (id));
        }

        // Reduces each undo description to the action id parsed from it, so a case can compare
        // steps without the rest of the transaction name.
        juce::StringArray undoActions()
        {
            juce::StringArray actions;

            for (const auto& step : engine.undoManager.getUndoDescriptions())
                actions.add (parseTransactionName (step).actionId);

            return actions;
        }

        selkor::test::TemporaryFolder models { "selkor-models" };
    };
}

TEST_F (GeneratorItems, SwitchingTheRhythmSourceRenamesTheItemOnTheNextTick)
{
    selkor::test::TemporaryFolder userStyles { "selkor-user-styles" };
    // Loads the styles from the resources folder, with a temporary folder in place of the user's
    // own, so the machine's user styles do not enter the case. The new loader is empty until
    // loadStyleLibrary has run.
    engine.styleLoader = std::make_unique<Service::StyleLoader> (juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles"),
                                                                 userStyles.folder);
    engine.styleLoader->loadStyleLibrary();
    const auto styleIds = engine.styleLoader->rhythmStyleIds();
    ASSERT_FALSE (styleIds.isEmpty());
    engine.pickRhythmStyle (styleIds[0]);
    showView (1);
    factory.refreshForView();
    auto& generate = *factory.itemAs<HideableToolbarButton> (Factory::generateId);

    // stored is the letter written to the settings, text the name the button must show, and letter
    // the one spelled out in the holds text.
    struct Case { const char* stored; const char* text; const char* letter; };

    // The lower-case "b" is not taken for "B": a stored value outside the four known letters falls
    // back to "All" with the letter X.
    for (auto c : { Case { "A", "Legacy", "A" }, Case { "B", "909", "B" }, Case { "C", "808", "C" },
                    Case { "D", "606", "D" }, Case { "b", "All", "X" } })
    {
        SCOPED_TRACE (c.stored);
        engine.settings.getUserSettings()->setValue ("rhythm/trainset", c.stored);
        // Each pass returns to the algorithmic source first, so the switch to the trained one
        // below is a real change for the tick to notice.
        engine.setParameterChildValue ("RHYTHM:SOURCE", 0.0f);
        training().timerCallback();
        // The die is refreshed by hand only in this half. After the switch to the trained source
        // the tick alone has to do it, which the last expectation of the loop relies on.
        factory.refreshDieFace();

        const auto styleName = styleDisplayName (engine.currentRhythmStyleId());
        ASSERT_TRUE (styleName.isNotEmpty());
        // buttonText is the text on the inner button, while getButtonText is the item's own label,
        // so the two change independently: here a style name over "style", below a set name over
        // "training".
        EXPECT_EQ (training().buttonText(), styleName);
        EXPECT_EQ (training().getButtonText(), "style");
        EXPECT_EQ (holdsOf (generate), "engine: Algorithmic");

        engine.setParameterChildValue ("RHYTHM:SOURCE", 1.0f);
        training().timerCallback();

        EXPECT_EQ (training().buttonText(), c.text);
        EXPECT_EQ (training().getButtonText(), "training");
        EXPECT_EQ (training().button.getTitle(), "Rhythm training");
        // For the stored letter "B" this reads "909 (training B)".
        EXPECT_EQ (holdsOf (training().button), juce::String (c.text) + " (training " + c.letter + ")");
        EXPECT_EQ (holdsOf (generate), "engine: Trained") << "the tick refreshes the die with the source";
    }

    selkor::test::saveSnapshot (toolbar, "rhythm trained");
}

TEST_F (GeneratorItems, TrainedChordGenresWithoutAModelShowADashAndLeaveTheMenu)
{
    const auto rows = engine.styleLoader->chordGenreCount();
    ASSERT_GE (rows, 2);

    // Only row 0's genre has a model file.
    const auto present = engine.styleLoader->trainedGenreIndex (0);
    // Writing the text creates the file. Its content does not matter to the case, only that it is
    // there.
    ASSERT_TRUE (selkor::chordModelFile (present).replaceWithText ("model"));
    int missingRow = -1;

    // Several rows may share one trained genre, so a different row number is not enough. The
    // search takes the first row whose trained index differs from row 0's, and -1 means that none
    // was found.
    for (int row = 1; row < rows && missingRow < 0; ++row)
        if (engine.styleLoader->trainedGenreIndex (row) != present)
            missingRow = row;

    ASSERT_GE (missingRow, 0);
    const juce::String missingName (engine.styleLoader->chordGenreRow (missingRow)->name);

    showView (2);
    factory.refreshForView();
    engine.setParameterChildValue ("CHORD:SOURCE", 1.0f);
    engine.setChordGenre (missingRow);
    training().timerCallback();

    // The chosen genre stays selected although it has no model: the button shows a dash and the
    // holds text names the genre and the reason.
    EXPECT_EQ (training().buttonText(), "-");
    EXPECT_EQ (holdsOf (training().button), missingName + ": no trained bin on disk");
    EXPECT_EQ (training().button.getTitle(), "Chord training");

    selkor::test::MenuCapture capture;
    int toggles = 0;
    // The captured counter lives on this stack frame, so the callback may be called only while the
    // case runs.
    factory.onToggleGeneratorPanel = [&toggles] { ++toggles; };
    training().showMenu (nullptr, selkor::menu::Trigger::anchored);
    ASSERT_EQ (capture.count(), 1);
    const auto paths = capture.last().choicePaths();
    EXPECT_TRUE (paths.contains (juce::String (engine.styleLoader->chordGenreRow (0)->name)));
    EXPECT_FALSE (paths.contains (missingName));
    EXPECT_EQ (paths[paths.size() - 1], "Generator panel");

    ASSERT_TRUE (capture.pick ("Generator panel"));
    // The pick takes effect through the message loop, so the counter is read only after the loop
    // has drained.
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (toggles, 1);
    EXPECT_EQ (engine.chordGenre(), missingRow) << "the panel row chooses no genre";

    // An algorithmic chord source lists and names every row.
    engine.setParameterChildValue ("CHORD:SOURCE", 0.0f);
    training().timerCallback();
    EXPECT_EQ (training().buttonText(), missingName);
    EXPECT_EQ (training().getButtonText(), "style");
}

// The row index is the stored training number: row 0 is the random choice, and picking row 10
// stores 10. The button shows just the leading letter of the row, while the holds text keeps the
// whole of it.
TEST_F (GeneratorItems, MelodicTrainingRowsSpellTheStyleOutAndAChoiceIsStored)
{
    showView (0);
    engine.setParameterChildValue ("MELODIC:SOURCE", 1.0f);
    training().timerCallback();

    selkor::test::MenuCapture capture;
    training().showMenu (nullptr, selkor::menu::Trigger::anchored);
    ASSERT_EQ (capture.count(), 1);
    const auto paths = capture.last().choicePaths();
    ASSERT_EQ (paths.size(), 21);
    EXPECT_EQ (paths[0], "Any - random style");
    EXPECT_EQ (paths[10], "L - Alberti bass");
    EXPECT_EQ (paths[20], "Z - Non-acid combined");
    EXPECT_FALSE (paths.contains ("Generator panel"));

    ASSERT_TRUE (capture.pick ("L - Alberti bass"));
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (engine.training(), 10);
    // The default of -1 is no valid row, so a setting that was never written cannot pass for a
    // stored one.
    EXPECT_EQ (engine.settings.getUserSettings()->getIntValue ("generator/training", -1), 10);
    EXPECT_EQ (training().buttonText(), "L");
    EXPECT_EQ (holdsOf (training().button), "L - Alberti bass");
    EXPECT_EQ (training().button.getTitle(), "Training");
}

// The item has two texts: item.button carries the value, and the item's own button text is the
// label. The label can raise the reported widths above those the value needs, so both are tested
// together first and the value alone afterwards.
TEST_F (GeneratorItems, ShortTextsWidenTheTrainingItemToTheirButton)
{
    constexpr int depth = 44;
    auto& item = training();
    const auto label = selkor::toolbar::measureLabelWidth ("training", depth);

    struct Case { const char* text; };

    for (auto c : { Case { "808" }, Case { "-" }, Case { "Legacy" } })
    {
        SCOPED_TRACE (c.text);
        item.button.setButtonText (c.text);
        int preferred = 0, minimum = 0, maximum = 0;
        ASSERT_TRUE (item.getToolbarItemSizes (depth, false, preferred, minimum, maximum));
        // The second argument asks about a vertical toolbar. Returning false tells the toolbar
        // that the item cannot be shown there.
        EXPECT_FALSE (item.getToolbarItemSizes (depth, true, preferred, minimum, maximum));

        auto ownMinimum = 30;

        // Only texts of up to three characters widen the minimum. At depth 44 the margin is 44 *
        // 0.08 = 3.52, rounded to 4, so the item needs the button width plus 2 * 4 + 2 = 10.
        // "Legacy" has six characters and keeps the minimum of 30.
        if (juce::String (c.text).length() <= 3)
            ownMinimum = juce::jmax (30, selkor::LookAndFeel_V4::buttonWidthForText (item.button, c.text, 22)
                                             + 2 * juce::roundToInt (depth * 0.08) + 2);

        const auto ownPreferred = juce::jmax (50, ownMinimum);
        EXPECT_EQ (preferred, juce::jmax (ownPreferred, label));
        // The minimum is only bounded, not fixed: it may not fall below what the value needs nor
        // rise above the larger of that and the label.
        EXPECT_GE (minimum, ownMinimum);
        EXPECT_LE (minimum, juce::jmax (ownMinimum, label));
        EXPECT_GE (maximum, preferred);
    }

    // Without the label the widths are the text's own: a three-letter text needs more than 30.
    item.setButtonText ({});
    item.button.setButtonText ("808");
    int preferred = 0, minimum = 0, maximum = 0;
    item.getToolbarItemSizes (depth, false, preferred, minimum, maximum);
    // The same margin of 4 on both sides plus 2, now with no label that could hide a width that is
    // too small.
    EXPECT_EQ (minimum, juce::jmax (30, selkor::LookAndFeel_V4::buttonWidthForText (item.button, "808", 22) + 2 * 4 + 2));
    item.button.setButtonText ("Legacy");
    item.getToolbarItemSizes (depth, false, preferred, minimum, maximum);
    EXPECT_EQ (minimum, 30);
    EXPECT_EQ (preferred, 50);
    EXPECT_EQ (maximum, 70);
}

TEST_F (GeneratorItems, OneRhythmDragIsOneLengthStepAndSoIsOneSetValue)
{
    showView (1);
    factory.refreshForView();
    auto& steps = stepsSlider();
    ASSERT_EQ (steps.slider.getValue(), engine.getPatternLength());
    ASSERT_EQ (engine.getPatternLength(), 16);

    // The drag is bracketed by hand because setValue alone does not count as one. Both changes
    // inside the brackets have to end up in a single undo step, even though the length finishes at
    // the 16 it started from.
    steps.dragStarted();
    // The synchronous notification runs the slider's listeners before setValue returns, so the
    // engine can be read on the next line.
    steps.slider.setValue (32, juce::sendNotificationSync);
    EXPECT_EQ (engine.getPatternLength(), 32);
    steps.slider.setValue (16, juce::sendNotificationSync);
    steps.dragEnded();
    EXPECT_EQ (engine.getPatternLength(), 16);
    EXPECT_EQ (undoActions(), juce::StringArray ("rhythm-length")) << undoActions().joinIntoString (",");

    // Outside a drag one setValue forms a step of its own, so the history now holds the same
    // action id twice rather than a merged step.
    steps.slider.setValue (24, juce::sendNotificationSync);
    EXPECT_EQ (engine.getPatternLength(), 24);
    EXPECT_EQ (undoActions(), juce::StringArray ({ "rhythm-length", "rhythm-length" }));
    EXPECT_EQ (engine.steps(), 16) << "the rhythm length is not the next melodic roll's";

    juce::String word;
    // Returns the length of the sequencer on show and writes that sequencer's name into word.
    EXPECT_EQ (Gui::shownSequencerLength (engine, word), 24);
    EXPECT_EQ (word, "rhythm");
}

TEST_F (GeneratorItems, TheMelodicViewStoresTheStepsOfTheNextRoll)
{
    showView (0);
    factory.refreshForView();
    // One change has to reach three places: the engine's step count, the stored setting and the
    // melodic pattern, which has one child for each step.
    stepsSlider().slider.setValue (40, juce::sendNotificationSync);

    EXPECT_EQ (engine.steps(), 40);
    EXPECT_EQ (engine.settings.getUserSettings()->getIntValue ("generator/steps", -1), 40);
    EXPECT_EQ (getMelodicPattern (engine.parameters.state).getNumChildren(), 40);

    juce::String word;
    EXPECT_EQ (Gui::shownSequencerLength (engine, word), 40);
    EXPECT_EQ (word, "melodic");
}

TEST_F (GeneratorItems, AnAutomationLaneFollowingARhythmVoiceShowsItsLengthAndTakesNoEdit)
{
    engine.setVoiceSteps (4, 8);
    juce::ValueTree laneNode ("automation:automat1");
    laneNode.setProperty (ids::sequencer, 20, nullptr);   // rhythm voice 4's clock
    // Makes the lane's sequencer number read from laneNode, so the lane takes its clock, and with
    // it its length, from the rhythm voice and not from itself.
    engine.automationLanes.lanes[0].numbers[AutomationLaneRecord::sequencerNumber].referTo (laneNode, ids::sequencer, nullptr);

    showView (0);
    bind (engine.cachedValues().showAutomation, 1);
    bind (engine.cachedValues().showDeviation, 0);
    bind (engine.cachedValues().focusLane, 11);
    factory.refreshForView();
    // Clears the history after the bindings and the refresh, so the final check covers only the
    // attempted drag.
    engine.undoManager.clearUndoHistory();

    auto& steps = stepsSlider();
    juce::String word;
    const auto laneLength = Gui::shownSequencerLength (engine, word);
    EXPECT_EQ (word, "automation");
    EXPECT_EQ (laneLength, engine.automationLanes.automationLaneLength (11));
    EXPECT_EQ (steps.slider.getValue(), laneLength);
    EXPECT_TRUE (Gui::automationLengthIsForeign (engine));

    // Noted before the drag, to show that the refused edit does not land in the melodic pattern
    // instead.
    const auto melodicSteps = getMelodicPattern (engine.parameters.state).getNumChildren();
    steps.dragStarted();
    steps.slider.setValue (64, juce::sendNotificationSync);
    steps.dragEnded();
    EXPECT_EQ (engine.steps(), 16);
    EXPECT_EQ (getMelodicPattern (engine.parameters.state).getNumChildren(), melodicSteps);
    EXPECT_TRUE (undoActions().isEmpty());
}

TEST_F (GeneratorItems, TemperatureHoldsSayWhichGeneratorsIgnoreIt)
{
    auto& temperature = temperatureSlider();

    // The melodic view comes last, because it is the one whose holds text is the number itself;
    // the engine and settings checks after the loop then follow a pass in which the slider is in
    // use.
    struct Case { int view; const char* holds; };

    for (auto c : { Case { 1, "not used by the rhythm generator" }, Case { 2, "not used by the chord generator" },
                    Case { 0, "2.5" } })
    {
        SCOPED_TRACE (c.view);
        showView (c.view);
        factory.refreshForView();
        temperature.slider.setValue (2.5, juce::sendNotificationSync);
        EXPECT_EQ (holdsOf (temperature.slider), c.holds);
    }

    EXPECT_FLOAT_EQ (engine.temperature(), 2.5f);
    EXPECT_DOUBLE_EQ (engine.settings.getUserSettings()->getDoubleValue ("generator/temperature", 0.0), 2.5);
    EXPECT_EQ (temperature.slider.getTextFromValue (2.5), "2.5");
}

//==============================================================================
namespace
{
    /** An editor of a fresh plug-in instance, its bottom row built, deleted before its processor. */
    struct OpenEditor : testing::Test
    {
        OpenEditor()
        {
            // The cast gives null if the processor creates another kind of editor, so a case must
            // check the pointer before using it.
            editor.reset (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
        }

        ~OpenEditor() override
        {
            // The picture has to be taken while the editor still exists. The check also covers a
            // case that failed because no editor was made.
            if (editor != nullptr)
                selkor::test::saveSnapshot (*editor);

            editor.reset();
        }

        // Declared before the editor: members are built in this order and destroyed in reverse, so
        // the processor outlives the editor.
        std::unique_ptr<SelkorProcessor> processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        std::unique_ptr<SelkorEditor> editor;
    };
}

TEST_F (OpenEditor, GeneratorSettingsMoveTheTrainingItemAndTheTemperatureSlider)
{
    ASSERT_NE (editor, nullptr);
    auto& engine = processor->getEngine();
    auto* factory = editor->bottomToolbarFactory();
    auto* training = factory->itemAs<Factory::TrainingToolbarButton> (Factory::trainingId);
    auto* temperature = factory->itemAs<Factory::TemperatureToolbarSlider> (Factory::temperatureId);
    auto* steps = factory->itemAs<Factory::StepsToolbarSlider> (Factory::stepsId);

    if (training == nullptr || temperature == nullptr || steps == nullptr)
        GTEST_SKIP() << "this editor builds no bottom row";

    EXPECT_TRUE (editor->hoverBubbleManager().isRegistered (steps->slider));

    engine.setParameterChildValue ("MELODIC:SOURCE", 1.0f);
    training->timerCallback();
    engine.setGeneratorTraining (40);   // beyond the list: clamped to its last row
    // Temperature is written straight onto the melodic pattern, without an undo manager, whereas
    // training and steps go through the engine's setters. All three are expected in the items
    // after syncGeneratorSettings.
    getMelodicPattern (engine.parameters.state).setProperty (ids::temperature, 3.5, nullptr);
    engine.setGeneratorSteps (20);
    engine.syncGeneratorSettings();

    EXPECT_EQ (training->getSelection(), 20);
    EXPECT_EQ (training->buttonText(), "Z");
    EXPECT_DOUBLE_EQ (temperature->slider.getValue(), 3.5);
    EXPECT_EQ (holdsOf (temperature->slider), "3.5");
    EXPECT_EQ (steps->slider.getValue(), 20);
}

// Follows the same button through three menus. With an algorithmic source the menu has one row
// more than there are genres or styles, while the trained rhythm menu has just its sets.
TEST_F (GeneratorItems, StyleMenusPickTheStyleOrGenreOfTheShownSequencer)
{
    selkor::test::TemporaryFolder userStyles { "selkor-user-styles" };
    engine.styleLoader = std::make_unique<Service::StyleLoader> (juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles"),
                                                                 userStyles.folder);
    engine.styleLoader->loadStyleLibrary();
    selkor::test::MenuCapture capture;

    // Chord view, algorithmic: every genre row, then the panel row.
    showView (2);
    engine.setParameterChildValue ("CHORD:SOURCE", 0.0f);
    factory.refreshForView();
    training().timerCallback();
    training().showMenu (nullptr, selkor::menu::Trigger::anchored);
    ASSERT_EQ (capture.count(), 1);
    const juce::String secondRow (engine.styleLoader->chordGenreRow (1)->name);
    EXPECT_EQ (capture.last().choicePaths().size(), engine.styleLoader->chordGenreCount() + 1);
    ASSERT_TRUE (capture.pick (secondRow));
    selkor::test::runMessageLoopUntilIdle();
    // The engine stores the genre as its row number, so the second row gives 1.
    EXPECT_EQ (engine.chordGenre(), 1);
    EXPECT_EQ (training().buttonText(), secondRow);
    EXPECT_EQ (holdsOf (training().button), secondRow);

    // Rhythm view, algorithmic: the rhythm styles by their display names.
    showView (1);
    engine.setParameterChildValue ("RHYTHM:SOURCE", 0.0f);
    factory.refreshForView();
    training().timerCallback();
    const auto styleIds = engine.styleLoader->rhythmStyleIds();
    ASSERT_GE (styleIds.size(), 2);
    training().showMenu (nullptr, selkor::menu::Trigger::contextClick);
    // The capture counts menus over the whole case, so this is the second one and not the first of
    // the rhythm view.
    ASSERT_EQ (capture.count(), 2);
    const auto paths = capture.last().choicePaths();
    EXPECT_EQ (paths.size(), styleIds.size() + 1);
    EXPECT_EQ (paths[1], styleDisplayName (styleIds[1]));
    ASSERT_TRUE (capture.pick (styleDisplayName (styleIds[1])));
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (engine.currentRhythmStyleId(), styleIds[1]);
    // The tick brings the button text up to date with the picked style before it is read.
    training().timerCallback();
    EXPECT_EQ (training().buttonText(), styleDisplayName (styleIds[1]));
    EXPECT_EQ (training().button.getTitle(), "Rhythm style");

    // Rhythm view, trained: the five sets and nothing else; a pick stores the set's letter.
    engine.setParameterChildValue ("RHYTHM:SOURCE", 1.0f);
    training().timerCallback();
    training().showMenu (nullptr, selkor::menu::Trigger::anchored);
    // Comparing the complete list also proves that no panel row is added here.
    EXPECT_EQ (capture.last().choicePaths(), juce::StringArray ({ "Legacy", "909", "808", "606", "All" }));
    ASSERT_TRUE (capture.pick ("606"));
    selkor::test::runMessageLoopUntilIdle();
    // The menu shows "606" but the engine keeps the letter, the same pairing the renaming case
    // checks in the other direction.
    EXPECT_EQ (engine.getRhythmTrainingSet(), "D");
    EXPECT_EQ (training().buttonText(), "606");
}
