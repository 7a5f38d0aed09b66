/*
 * Opens the step menu and the spice menu of the melodic grid without a pointer, reads the rows
 * they offer and runs choices from them. MenuCapture records each menu as it opens; a test then
 * either picks a row by its text path through pick() or hands an item id straight to the recorded
 * callback. The effect is read back from the engine or the lanes, and the undo actions show how
 * many edits were recorded. Tests that compare undo actions after a setup step clear the history
 * first, unless that setup is part of the expected list.
 */
#include "Support/MelodicGridFixture.h"
#include "Support/MessageLoop.h"

namespace
{
    using selkor::test::ShownMenu;

    class MelodicPanelMenus : public selkor::test::MelodicGridFixture
    {
    protected:
        // Lives as long as the fixture, which GoogleTest builds anew for each test, so count()
        // starts from 0 every time.
        selkor::test::MenuCapture capture;

        void SetUp() override { makeGrid(); }

        // Returns the most recent capture. A test that needs rows matching a changed step has to
        // open the menu again, as a recorded menu keeps what it was built with.
        ShownMenu& stepMenu (int step)
        {
            grid().showStepMenu (step, { 200, 200 });
            return capture.last();
        }

        ShownMenu& spiceMenu()
        {
            grid().showSpiceMenu ({ 100, 200 });
            return capture.last();
        }

        bool pick (ShownMenu& shown, const juce::String& path)
        {
            // The message loop runs only if the path was found, and the pick counts as done once
            // the loop is idle, so a caller can check the result on its next line.
            return capture.pick (shown, path) && selkor::test::runMessageLoopUntilIdle();
        }

        /** The texts of the top level's section headers, in order. */
        static juce::StringArray headers (const ShownMenu& shown)
        {
            juce::StringArray texts;
            for (const auto& row : shown.rows)
                if (row.depth == 0 && row.isSectionHeader)
                    texts.add (row.text);
            return texts;
        }

        /** The text of the sub-menu opener under a section header: the value the menu shows. */
        static juce::String shownUnder (const ShownMenu& shown, const juce::String& header)
        {
            // Writing the bound as i + 1 < size keeps rows[i + 1] valid and also copes with an
            // empty menu, where size() - 1 would wrap round to a huge unsigned number.
            for (size_t i = 0; i + 1 < shown.rows.size(); ++i)
                if (shown.rows[i].depth == 0 && shown.rows[i].isSectionHeader && shown.rows[i].text == header)
                    return shown.rows[i + 1].text;
            // A missing header gives a text that no menu row has, so the failed comparison names
            // the header that was looked for.
            return "<no " + header + ">";
        }

        // The builders' ids: choice base + 32 x item index + choice; the micro presets from 5120.
        static constexpr int choiceId (int itemIndex, int choice) { return 2816 + 32 * itemIndex + choice; }
        static constexpr int microPresetPlus12 = 5120 + 16;
        // A condition's id is 512 plus its number: 513 sets cnd to 1, and the menu test looks for
        // 515 and 517 in the same way.
        static constexpr int conditionFill = 512 + 1;
    };
}

//==============================================================================
TEST_F (MelodicPanelMenus, WithEveryLaneHiddenOnlyTimingAndConditionAreOffered)
{
    // Hides the whole run of lanes between the two constants, both ends included, which relies on
    // their numbers following one another.
    for (int lane = muteLane; lane <= entropyLane; ++lane)
        engine.setMelodicDeviationLaneHidden (lane, true);

    auto& shown = stepMenu (3);
    writeMenuPicture (shown, "every-lane-hidden", 0);
    // Step, Key and Octave disappear along with their lanes; the four sections left belong to
    // timing and conditions, which hiding lanes does not touch.
    EXPECT_EQ (headers (shown), juce::StringArray ({ "Micro timing", "Probability", "Condition", "Ratio" }));
    for (const auto* text : { "Mute", "Accent", "Entropy" })
        EXPECT_EQ (shown.row (text), nullptr) << text;
}

TEST_F (MelodicPanelMenus, TheStepMenuListsTheShownLanesKeyAndOctave)
{
    store (4, keyLane, 14);     // written from a transposed row: shown clamped
    store (4, octaveLane, 1);
    store (4, accentLane, 1);

    auto& shown = stepMenu (4);
    writeMenuPicture (shown, "step-menu", 1);
    EXPECT_EQ (headers (shown), juce::StringArray ({ "Step", "Key", "Octave", "Micro timing", "Probability", "Condition", "Ratio" }));
    // 14 is clamped to 11 and so reads B. Taken modulo 12 it would be 2 and read D.
    EXPECT_EQ (shownUnder (shown, "Key"), "B");
    EXPECT_EQ (shownUnder (shown, "Octave"), "+1");
    ASSERT_NE (shown.row ("Accent"), nullptr);
    EXPECT_TRUE (shown.row ("Accent")->ticked);
    EXPECT_FALSE (shown.row ("Slide")->ticked);

    // Choices run from the last to the first; the condition section offers PRE but not NEI.
    const auto keys = shown.choicePaths();
    EXPECT_LT (keys.indexOf ("B > B"), keys.indexOf ("B > C"));
    EXPECT_NE (shown.rowWithId (512 + 3), nullptr) << "PRE";
    EXPECT_EQ (shown.rowWithId (512 + 5), nullptr) << "NEI";
    // JUCE reports a dismissed menu with the result 0, so this closes the menu without a choice.
    shown.callback (0);
}

TEST_F (MelodicPanelMenus, MuteInvertsTheStoredValueWhateverTheTickShows)
{
    // The second argument is the probability. At 0 the step stays silent although its mute lane
    // still holds 0, so the tick and the stored value can differ.
    engine.setMelodicTrigCondition (5, 0, 0, 1, 1, false);     // the condition alone silences the step
    ASSERT_EQ (stored (5, muteLane), 0);

    ASSERT_TRUE (pick (stepMenu (5), "Mute"));
    EXPECT_EQ (stored (5, muteLane), 1);
    ASSERT_TRUE (pick (stepMenu (5), "Mute"));
    EXPECT_EQ (stored (5, muteLane), 0);
    // The history was not cleared here, so the condition set at the start comes first, followed by
    // one action for each of the two picks.
    EXPECT_EQ (undoActions().joinIntoString (" "), "melodic-trig-condition melodic-step-menu-aspect melodic-step-menu-aspect");
}

TEST_F (MelodicPanelMenus, KeyAndOctaveChoicesLandOnTheSideTheStepPlays)
{
    struct Case { bool sideB; };
    for (const auto c : { Case { false }, Case { true } })
    {
        SCOPED_TRACE (c.sideB ? "phrase B" : "phrase A");
        const auto step = c.sideB ? 7 : 6;
        store (step, phraseLane, c.sideB ? 1 : 0);
        store (step, keyLane, 5, c.sideB);

        // The first part of the path is the value the menu shows now and the second the new
        // choice: octave 0 opens the list in which +1 is picked. In the same way the stored key 5
        // shows as F.
        ASSERT_TRUE (pick (stepMenu (step), "0 > +1"));
        EXPECT_EQ (stored (step, octaveLane, c.sideB), 1);
        ASSERT_TRUE (pick (stepMenu (step), "F > C"));
        EXPECT_EQ (stored (step, keyLane, c.sideB), 0);

        EXPECT_EQ (stored (step, octaveLane, ! c.sideB), 0) << "the other side is left alone";
        EXPECT_EQ (stored (step, keyLane, ! c.sideB), 0);
    }
}

TEST_F (MelodicPanelMenus, ARotatedLaneTakesTheValueOnTheStoredStepThatPlays)
{
    struct Case { int rotation, step, stored; };
    // The rotation is a percentage of the 16 steps, rounded to whole steps and subtracted with a
    // wrap. 25 % is 4 steps, so step 5 plays stored step 1 and step 2 plays 2 - 4 + 16 = 14. 10 %
    // is 1.6, rounded to 2, so step 3 plays stored step 1; cutting it off to 1 would give 2.
    for (const auto c : { Case { 0, 5, 5 }, Case { 25, 5, 1 }, Case { 25, 2, 14 }, Case { 50, 0, 8 }, Case { 10, 3, 1 } })
    {
        SCOPED_TRACE (juce::String (c.rotation) + " at " + juce::String (c.step));
        bind (engine.melodicSequencer.laneParameters[accentLane].values[LaneSettingsRecord::rotationSetting], c.rotation);
        EXPECT_EQ (grid().laneStepOfAspect (c.step, accentLane), c.stored);

        ASSERT_TRUE (pick (stepMenu (c.step), "Accent"));
        EXPECT_EQ (stored (c.stored, accentLane), 1);
        // Clears the accent, so the next case's pick turns one on instead of off.
        store (c.stored, accentLane, 0);
    }
}

TEST_F (MelodicPanelMenus, MicroTimingIsRecordedOnlyWhenItChanges)
{
    // Puts step 9 on phrase B, so the preset has to land on side 1 and leave side 0 at 0.
    store (9, phraseLane, 1);
    engine.undoManager.clearUndoHistory();

    stepMenu (9).callback (microPresetPlus12);
    EXPECT_EQ (engine.getMelodicStepMicro (9, 1), 12) << "on the side the step plays";
    EXPECT_EQ (engine.getMelodicStepMicro (9, 0), 0);
    EXPECT_EQ (undoActions(), juce::StringArray ({ "melodic-micro" }));
    EXPECT_EQ (lastUndoLabel(), "step 10");

    stepMenu (9).callback (microPresetPlus12);
    EXPECT_EQ (undoActions(), juce::StringArray ({ "melodic-micro" })) << "the same value again records nothing";
}

TEST_F (MelodicPanelMenus, AConditionChoiceStartsFromTheConditionTheMenuOpenedWith)
{
    engine.setMelodicTrigCondition (2, 60, 0, 1, 1, false);
    // The menu is built while the probability is 60, and its callback holds on to that condition.
    auto& shown = stepMenu (2);

    // The step changes while the menu shows; the choice still applies to what was shown.
    engine.setMelodicTrigCondition (2, 30, 0, 1, 1, false);
    engine.undoManager.clearUndoHistory();
    shown.callback (conditionFill);

    const auto condition = engine.getMelodicTrigCondition (2);
    // The choice replaces the condition number and takes the rest from what was shown: 60 comes
    // back, not the 30 set in between.
    EXPECT_EQ (condition.prob, 60);
    EXPECT_EQ (condition.cnd, 1);
    EXPECT_EQ (undoActions(), juce::StringArray ({ "melodic-trig-condition" }));
    EXPECT_EQ (lastUndoLabel(), "step 3");

    // A dismissal and an id no builder gave change nothing.
    engine.undoManager.clearUndoHistory();
    stepMenu (2).callback (0);
    stepMenu (2).callback (9999);
    // choiceId (40, 0) is 2816 + 32 * 40 = 4096. It lies within the numbers used for choices,
    // below the micro presets at 5120, but belongs to no item of this menu.
    stepMenu (2).callback (choiceId (40, 0));
    EXPECT_TRUE (undoActions().isEmpty());
}

TEST_F (MelodicPanelMenus, AStepOutsideThePhraseOpensNoMenu)
{
    // These are the index just before the phrase, the first one past its 16 steps and one far
    // beyond.
    for (const auto step : { -1, 16, 200 })
    {
        grid().showStepMenu (step, { 10, 10 });
        EXPECT_EQ (capture.count(), 0) << step;
    }
}

//==============================================================================
TEST_F (MelodicPanelMenus, EachSpiceChoiceRunsItsCommands)
{
    // Spicing everything needs rhythm voices with hits to work on, so two voices of 16 steps are
    // prepared and published before their hits are set.
    makeRhythmVoices (2);
    root.getChildWithName (selkor::ids::rhythm).setProperty (selkor::ids::steps, 16, nullptr);
    engine.publishRhythmPattern (-1);
    for (int v = 0; v < 2; ++v)
        for (const auto s : { 0, 2, 4, 6, 10, 14 })   // off-beat hits too: a backbone voice keeps its beats clean
            engine.setRhythmStepTrig (v, s, true);

    struct Case { int id; const char* actions; };
    // The two last choices act on every lane: one action for each of the two rhythm voices, then
    // one for the phrase. The others touch the phrase alone.
    const Case cases[] { { 2304, "melodic-trig-spice" }, { 2305, "melodic-trig-spice" }, { 2323, "melodic-trig-spice" },
                         { 2306, "melodic-trig-reroll" }, { 2307, "melodic-trig-clear" },
                         { 2308, "rhythm-trig-spice rhythm-trig-spice melodic-trig-spice" },
                         { 2309, "rhythm-trig-clear rhythm-trig-clear melodic-trig-clear" } };

    writeMenuPicture (spiceMenu(), "spice-menu", 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // One condition on each lane, so a clear has something to clear.
        engine.clearMelodicTrigConditions();
        engine.setMelodicTrigCondition (1, 50, 0, 1, 1, false);
        for (int v = 0; v < 2; ++v)
            engine.setRhythmTrigCondition (v, 4, 50, 0, 1, 1, false);
        // Setting up the conditions is itself an edit, so the history is cleared after it and
        // directly before the choice.
        engine.undoManager.clearUndoHistory();
        spiceMenu().callback (c.id);
        EXPECT_EQ (undoActions().joinIntoString (" "), c.actions);
    }

    engine.undoManager.clearUndoHistory();
    spiceMenu().callback (0);
    // 2310 is the number right after the last command in the table, so it must fall through
    // without an edit.
    spiceMenu().callback (2310);
    EXPECT_TRUE (undoActions().isEmpty());
}

TEST_F (MelodicPanelMenus, WithoutARhythmPatternSpiceEverythingSpicesThePhrase)
{
    // Passing no undo manager keeps the removal out of the undo history, which the last check
    // expects to hold just the spice action.
    root.removeChild (root.getChildWithName (selkor::ids::rhythm), nullptr);
    ASSERT_EQ (engine.countRhythmVoices(), 0);

    ASSERT_TRUE (pick (spiceMenu(), "Spice all voices + phrase"));
    EXPECT_EQ (undoActions(), juce::StringArray ({ "melodic-trig-spice" }));
}

TEST_F (MelodicPanelMenus, StraighteningIsOfferedOnlyWhileAStepIsOffTheGrid)
{
    EXPECT_EQ (spiceMenu().row ("Straighten the phrase"), nullptr);

    // One offset anywhere in the phrase is enough to bring up the row, here -24 on side 1 of step
    // 11.
    engine.setMelodicStepMicro (11, -24, 1);
    auto& shown = spiceMenu();
    writeMenuPicture (shown, "spice-menu-with-straighten", 0);
    engine.undoManager.clearUndoHistory();
    ASSERT_TRUE (pick (shown, "Straighten the phrase"));
    EXPECT_EQ (engine.getMelodicStepMicro (11, 1), 0);
    EXPECT_EQ (undoActions(), juce::StringArray ({ "melodic-micro-clear" }));
    // With the offset back at 0 a newly opened menu drops the row again.
    EXPECT_EQ (spiceMenu().row ("Straighten the phrase"), nullptr);
}

TEST_F (MelodicPanelMenus, PastePhraseIsOfferedOnlyWhenTheClipboardHasRows)
{
    // The grid asks this function for the rows of its paste sub-menu, and an empty menu makes the
    // whole entry disappear.
    grid().phrasePasteMenu = [] { return juce::PopupMenu(); };
    EXPECT_EQ (spiceMenu().row ("Paste phrase"), nullptr);

    // Counts how often the pasted row's action runs. The lambdas hold a reference to it, so it has
    // to outlive the menu.
    auto pasted = 0;
    grid().phrasePasteMenu = [&pasted]
    {
        juce::PopupMenu rows;
        selkor::menu::addActionItem (rows, "Phrase A", 0, [&pasted] { ++pasted; }, true);
        return rows;
    };
    auto& shown = spiceMenu();
    writeMenuPicture (shown, "spice-menu-with-paste", 1);
    ASSERT_NE (shown.row ("Paste phrase"), nullptr);
    ASSERT_TRUE (pick (shown, "Paste phrase > Phrase A"));
    EXPECT_EQ (pasted, 1);
}
