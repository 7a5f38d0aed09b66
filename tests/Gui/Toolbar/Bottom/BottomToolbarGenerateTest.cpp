/*
 * Tests the Generate button of the bottom toolbar: which generator a roll reaches and with what
 * arguments, how the die, colours and texts follow the state, and what its context menu shows and
 * does. The visible view and its source setting decide the generator, while the automation and
 * deviation switches redirect the roll. Steps and temperature come from the sliders at the moment
 * of the roll. Menu choices are sent by item id or picked from a captured menu, and results are
 * read from the recorded rolls, the engine and the user settings.
 */
#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"

#include "BottomToolbarFixture.h"
#include "Engine/Core/Labels.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Toolbar/HideableToolbarButton.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    struct GenerateButton : selkor::test::BottomToolbarFixture {};
    using selkor::test::HeldModifiers;

    // A missing property reads as an empty string, so a button without the note fails the
    // comparison instead of crashing.
    juce::String holdsOf (juce::Component& component) { return component.getProperties()["selkorHolds"].toString(); }

    /** The top-level rows of a captured menu: texts, "-" for a separator. */
    juce::StringArray topLevelRows (const selkor::test::ShownMenu& shown)
    {
        // Submenu entries have a depth above 0 and are left out, so a submenu such as Steps counts
        // as one row.
        juce::StringArray rows;

        for (auto& row : shown.rows)
            if (row.depth == 0)
                rows.add (row.isSeparator ? juce::String ("-") : row.text);

        return rows;
    }
}

// A held modifier keeps the seed, but only for a real click; the same roll started as a command
// ignores the keys. Keeping is passed on as seed 0, which is why drawn seeds start at 1.
TEST_F (GenerateButton, ChordRollsDrawANewSeedUnlessAModifierKeepsIt)
{
    showView (2);
    stepsSlider().slider.setValue (32, juce::dontSendNotification);

    struct Case { int modifiers; bool fromClick; bool keepsSeed; };

    for (auto c : { Case { 0, true, false }, Case { juce::ModifierKeys::shiftModifier, true, true },
                    Case { juce::ModifierKeys::ctrlModifier, true, true },
                    Case { juce::ModifierKeys::altModifier, true, true },
                    Case { juce::ModifierKeys::shiftModifier, false, false } })
    {
        SCOPED_TRACE (juce::String (c.modifiers) + (c.fromClick ? " click" : " command"));
        rolls.clear();
        {
            // The inner scope releases the keys before the checks, so a failing ASSERT cannot
            // leave them held for later tests.
            HeldModifiers held (c.modifiers);
            factory.generate (c.fromClick);
        }

        ASSERT_EQ (rolls.size(), 1u);
        EXPECT_EQ (rolls[0].kind, "chords");
        EXPECT_EQ (rolls[0].genre, engine.chordGenre());
        EXPECT_EQ (rolls[0].steps, 32);
        EXPECT_EQ (rolls[0].rootKey, -1);
        EXPECT_EQ (rolls[0].source, -1);

        if (c.keepsSeed)
        {
            EXPECT_EQ (rolls[0].seed, 0);
        }
        else
        {
            // A drawn seed lies from 1 up to, but not including, 2^30.
            EXPECT_GE (rolls[0].seed, 1);
            EXPECT_LT (rolls[0].seed, std::int64_t (1) << 30);
        }
    }

    EXPECT_EQ (engine.steps(), 16) << "only the melodic view stores the steps";
}

TEST_F (GenerateButton, EachViewRollsItsOwnGenerator)
{
    // No listener is told about these values, so they take effect through the roll, which reads
    // the sliders.
    stepsSlider().slider.setValue (24, juce::dontSendNotification);
    temperatureSlider().slider.setValue (2.5, juce::dontSendNotification);

    struct Case { int target; const char* side; };

    // Targets 0 and 1 name one side each. Target 2 rolls both phrases and passes an empty side.
    for (auto c : { Case { 0, "pattern" }, Case { 1, "antiPattern" }, Case { 2, "" } })
    {
        SCOPED_TRACE (c.target);
        showView (0);
        engine.setPatternTarget (c.target);
        rolls.clear();
        factory.generate (true);
        ASSERT_EQ (rolls.size(), 1u);
        EXPECT_EQ (rolls[0].kind, "melodic");
        EXPECT_EQ (rolls[0].side, c.side);
        EXPECT_EQ (rolls[0].steps, 24);
        EXPECT_FLOAT_EQ (rolls[0].temperature, 2.5f);
        EXPECT_EQ (rolls[0].training, engine.training());
    }

    // The melodic roll also stores the slider values in the engine.
    EXPECT_EQ (engine.steps(), 24);
    EXPECT_FLOAT_EQ (engine.temperature(), 2.5f);

    showView (1);
    stepsSlider().slider.setValue (48, juce::dontSendNotification);
    // Source 0 is the grammar, which takes a seed; source 1 is the trained generator, which takes
    // a temperature instead.
    engine.setParameterChildValue ("RHYTHM:SOURCE", 0.0f);
    rolls.clear();
    factory.generate (true);
    ASSERT_EQ (rolls.size(), 1u);
    EXPECT_EQ (rolls[0].kind, "rhythmGrammar");
    EXPECT_GE (rolls[0].seed, 1);
    EXPECT_EQ (rolls[0].steps, 48);
    EXPECT_EQ (engine.steps(), 24) << "the rhythm view keeps the melodic step count";

    engine.setParameterChildValue ("RHYTHM:SOURCE", 1.0f);
    ASSERT_TRUE (engine.rhythmSourceIsTrained());
    rolls.clear();
    factory.generate (true);
    ASSERT_EQ (rolls.size(), 1u);
    EXPECT_EQ (rolls[0].kind, "rhythmTrained");
    EXPECT_EQ (rolls[0].steps, 48);
    EXPECT_FLOAT_EQ (rolls[0].temperature, 2.5f);
}

TEST_F (GenerateButton, AutomationAndDeviationTargetsRollOnlyThemselves)
{
    showView (0);
    bind (engine.cachedValues().showAutomation, 1);
    const auto before = factory.diePose();
    factory.generate (true);
    ASSERT_EQ (rolls.size(), 1u);
    EXPECT_EQ (rolls[0].kind, "automation");
    // The die has 24 poses and wraps around, so pose 23 is followed by 0.
    EXPECT_EQ (factory.diePose(), (before + 1) % 24);
    EXPECT_EQ (factory.generateButtonColours().fill, juce::Colour (0xff9c27b0));
    EXPECT_TRUE (factory.describeGenerate().title == "Generate Automation values");

    // Automation goes off first, leaving the deviation lane as the one special target.
    bind (engine.cachedValues().showAutomation, 0);
    showView (2);
    bind (engine.cachedValues().showDeviation, 1);
    bind (engine.cachedValues().currentChordDeviation, 0);
    const auto target = engine.generationTarget();
    ASSERT_EQ (target.kind, GenerationTarget::deviationLane);

    rolls.clear();
    const auto pose = factory.diePose();
    factory.generate (true);
    // A lane roll bypasses the recorded generators and leaves the die as it is.
    EXPECT_TRUE (rolls.empty()) << "only the lane is rolled";
    EXPECT_EQ (factory.diePose(), pose);

    // Read after the roll, so the colour must follow the new seed. The absolute value keeps the
    // remainders from going negative.
    const auto seed = std::abs (engine.generationTargetSeed (target));
    // The seed spreads over hue, saturation from 0.6 and brightness from 0.7, both staying below
    // 1. Seed 2500000, for example, gives hue 0.25, saturation 0.6 and brightness 0.8.
    const auto expected = juce::Colour::fromHSV ((float) (seed % 10000000) / 10000000.0f,
                                                 (float) (seed % 400) / 1000.0f + 0.6f,
                                                 (float) (seed % 300) / 1000.0f + 0.7f, 1.0f);
    const auto colours = factory.generateButtonColours();
    EXPECT_EQ (colours.fill, expected);
    EXPECT_EQ (colours.contrast, selkor::contrastShade (expected));
    EXPECT_TRUE (factory.describeGenerate().title.startsWith ("Re-roll "));
    selkor::test::saveSnapshot (toolbar, "deviation lane");
}

// Compares pictures as well as pose numbers: the first roll must change the button visibly, and
// after a full round of 24 no pixel may differ.
TEST_F (GenerateButton, TwentyFourRollsBringTheDieBack)
{
    showView (0);
    const auto first = factory.diePose();
    const auto firstPicture = selkor::test::snapshotOf (*factory.item (4));

    for (int roll = 0; roll < 24; ++roll)
    {
        factory.generate (true);

        if (roll == 0)
            EXPECT_GT (selkor::test::countDifferingPixels (firstPicture, selkor::test::snapshotOf (*factory.item (4))), 0)
                << "a roll turns the die";
    }

    EXPECT_EQ (factory.diePose(), first);
    EXPECT_EQ (selkor::test::countDifferingPixels (firstPicture, selkor::test::snapshotOf (*factory.item (4))), 0);
}

// A trained source shows the plain colour of its view, and an algorithmic one shows the accent
// derived from it.
TEST_F (GenerateButton, ColoursAndTextsFollowTheTargetAndSource)
{
    showView (1);
    engine.setParameterChildValue ("RHYTHM:SOURCE", 0.0f);
    factory.refreshForView();
    auto& button = *factory.itemAs<HideableToolbarButton> (4);

    EXPECT_EQ (factory.generateButtonColours().fill,
               selkor::deriveAccentColour (juce::Colour::fromHSL (125.0f / 360.0f, 1.0f, 0.5f, 1.0f), false));
    EXPECT_TRUE (button.getTooltip().startsWith ("Generate Rhythm\n"));
    EXPECT_TRUE (button.getTooltip().endsWith (" Undo or the History panel takes it back."));
    EXPECT_EQ (holdsOf (button), "engine: Algorithmic");
    selkor::test::saveSnapshot (toolbar, "rhythm algorithmic");

    engine.setParameterChildValue ("RHYTHM:SOURCE", 1.0f);
    // Refreshing the die face alone is enough to update the note after a change of source; the
    // view did not change.
    factory.refreshDieFace();
    EXPECT_EQ (factory.generateButtonColours().fill, juce::Colour::fromHSL (125.0f / 360.0f, 1.0f, 0.5f, 1.0f));
    EXPECT_EQ (holdsOf (button), "engine: Trained");

    showView (0);
    engine.setParameterChildValue ("MELODIC:SOURCE", 0.0f);
    engine.setPatternTarget (2);
    factory.refreshForView();
    EXPECT_EQ (holdsOf (button), "engine: Algorithmic (the melodic style)\nphrases A and B");
    EXPECT_EQ (factory.generateButtonColours().fill, selkor::deriveAccentColour (juce::Colour (0xffff0000), false));
    selkor::test::saveSnapshot (toolbar, "melodic algorithmic");

    showView (2);
    factory.refreshForView();
    const auto chordFill = factory.generateButtonColours().fill;
    // The chord source is not set here, so the expected colour is chosen by whatever the engine
    // starts with.
    EXPECT_EQ (chordFill, engine.chordSourceIsTrained() ? juce::Colour (0xffa563f0)
                                                        : selkor::deriveAccentColour (juce::Colour (0xffa563f0), false));
    EXPECT_EQ (factory.generateButtonColours().contrast, selkor::contrastShade (chordFill));
    EXPECT_TRUE (button.getTooltip().startsWith ("Generate Chord progression\n"));
    selkor::test::saveSnapshot (toolbar, "chord");
}

// The rhythm menu has neither phrase rows nor a temperature row, both of which the melodic menu
// adds. The fill row belongs to rhythm alone.
TEST_F (GenerateButton, TheRhythmMenuHasOneSeparatorAndNoTemperature)
{
    selkor::test::MenuCapture capture;
    showView (1);
    engine.setParameterChildValue ("RHYTHM:SOURCE", 0.0f);
    factory.showGenerateContextMenu (factory.item (4));
    ASSERT_EQ (capture.count(), 1);

    EXPECT_EQ (topLevelRows (capture.last()),
               (juce::StringArray { "Generate", "-", "Steps", "-", "Algorithmic (style)", "Trained", "Fills as FILL condition" }));
    EXPECT_TRUE (capture.last().rowWithId (74)->enabled);
    EXPECT_TRUE (capture.last().rowWithId (72)->ticked);

    // The open menu is dismissed before the next one is shown, so that the last capture is the one
    // just requested.
    capture.dismiss();
    engine.setParameterChildValue ("RHYTHM:SOURCE", 1.0f);
    factory.showGenerateContextMenu (nullptr);
    EXPECT_FALSE (capture.last().rowWithId (74)->enabled) << "fills are the algorithmic generator's";

    capture.dismiss();
    showView (0);
    temperatureSlider().slider.setValue (2.5, juce::dontSendNotification);
    engine.setPatternTarget (1);
    factory.showGenerateContextMenu (nullptr);
    EXPECT_EQ (topLevelRows (capture.last()),
               (juce::StringArray { "Generate", "-", "Generate A", "Generate B", "Generate A+B", "-", "Steps",
                                    "Temperature", "-", "Algorithmic (style)", "Trained" }));
    // Item 11 stands for pattern target 1, and temperature 2.5 falls in the band of item 32.
    EXPECT_TRUE (capture.last().rowWithId (11)->ticked);
    EXPECT_TRUE (capture.last().rowWithId (32)->ticked);
    EXPECT_FALSE (capture.last().rowWithId (31)->ticked);

    // Choosing "Generate" rolls.
    rolls.clear();
    ASSERT_TRUE (capture.pick ("Generate"));
    // The pick is delivered through the message loop, so the roll is counted after it has run dry.
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (rolls.size(), 1u);
}

// The rows set 1, 2, 3 and 5, and the band limits 1.5, 2.5 and 4 are the midpoints between them.
// The nearest row is ticked, and a tie goes to the higher one: 3.9 ticks item 32 and 4.0 ticks
// item 33.
TEST_F (GenerateButton, TemperatureRowsTickByTheirBands)
{
    selkor::test::MenuCapture capture;
    showView (0);

    struct Case { double temperature; int tickedId; };

    // The slider moves in tenths.
    for (auto c : { Case { 1.0, 30 }, Case { 1.4, 30 }, Case { 1.5, 31 }, Case { 2.4, 31 }, Case { 2.5, 32 },
                    Case { 3.9, 32 }, Case { 4.0, 33 }, Case { 5.0, 33 } })
    {
        SCOPED_TRACE (c.temperature);
        temperatureSlider().slider.setValue (c.temperature, juce::dontSendNotification);
        factory.showGenerateContextMenu (nullptr);

        for (int itemId = 30; itemId <= 33; ++itemId)
            EXPECT_EQ (capture.last().rowWithId (itemId)->ticked, itemId == c.tickedId) << itemId;

        capture.dismiss();
    }
}

TEST_F (GenerateButton, MenuChoicesSetStepsTemperatureAndSources)
{
    auto& file = *engine.settings.getUserSettings();
    int panelOpenings = 0;
    // The panel is expected to open when an algorithmic source is chosen, not a trained one; the
    // counter below follows that.
    factory.onOpenGeneratorPanel = [&] { ++panelOpenings; };

    struct StepsCase { int itemId, steps; };

    for (auto c : { StepsCase { 20, 8 }, StepsCase { 21, 16 }, StepsCase { 22, 32 }, StepsCase { 23, 64 }, StepsCase { 24, 128 } })
    {
        SCOPED_TRACE (c.itemId);
        showView (1);
        // None of the choices gives 5, so any write to the engine's steps from the rhythm view
        // would show.
        engine.setGeneratorSteps (5);
        factory.performGenerateMenuChoice (c.itemId);
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_EQ ((int) stepsSlider().slider.getValue(), c.steps);
        EXPECT_EQ (engine.steps(), 5) << "the rhythm view leaves the generator steps";

        // The same choice in the melodic view reaches both the engine and the saved setting.
        showView (0);
        factory.performGenerateMenuChoice (c.itemId);
        EXPECT_EQ (engine.steps(), c.steps);
        EXPECT_EQ (file.getIntValue ("generator/steps"), c.steps);
    }

    struct TemperatureCase { int itemId; float temperature; };

    for (auto c : { TemperatureCase { 30, 1.0f }, TemperatureCase { 31, 2.0f }, TemperatureCase { 32, 3.0f },
                    TemperatureCase { 33, 5.0f } })
    {
        SCOPED_TRACE (c.itemId);
        factory.performGenerateMenuChoice (c.itemId);
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_FLOAT_EQ (engine.temperature(), c.temperature);
        EXPECT_FLOAT_EQ ((float) file.getDoubleValue ("generator/temperature"), c.temperature);
        EXPECT_FLOAT_EQ ((float) temperatureSlider().slider.getValue(), c.temperature);
    }

    rolls.clear();
    stepsSlider().slider.setValue (40, juce::dontSendNotification);
    // Item 60 rolls chords even though the melodic view is showing, with a newly drawn seed and
    // the steps from the slider.
    factory.performGenerateMenuChoice (60);
    ASSERT_EQ (rolls.size(), 1u);
    EXPECT_EQ (rolls[0].kind, "chords");
    EXPECT_GE (rolls[0].seed, 1);
    EXPECT_EQ (rolls[0].steps, 40);

    // Item 71 selects the trained chord source and leaves the panel closed; item 70 returns to the
    // algorithmic one and opens it.
    factory.performGenerateMenuChoice (71);
    EXPECT_EQ (choiceOf ("CHORD:SOURCE"), 1);
    EXPECT_EQ (panelOpenings, 0);
    factory.performGenerateMenuChoice (70);
    EXPECT_EQ (choiceOf ("CHORD:SOURCE"), 0);
    EXPECT_EQ (panelOpenings, 1);

    for (auto itemId : { 72, 75 })
    {
        SCOPED_TRACE (itemId);
        // Cleared before each choice, so a set flag must come from the choice just made.
        engine.panelsRefreshPending().store (false);
        factory.performGenerateMenuChoice (itemId);
        EXPECT_TRUE (engine.panelsRefreshPending().load());
    }

    // One opening from item 70 and one each from 72 and 75, the algorithmic rows for rhythm and
    // melodic.
    EXPECT_EQ (panelOpenings, 3);
    EXPECT_EQ (choiceOf ("RHYTHM:SOURCE"), 0);
    EXPECT_EQ (choiceOf ("MELODIC:SOURCE"), 0);

    // Item 74 toggles the condition, so the check is made against the value read beforehand.
    const auto fills = engine.rhythmFillCondition();
    factory.performGenerateMenuChoice (74);
    EXPECT_EQ (engine.rhythmFillCondition(), ! fills);

    rolls.clear();
    const auto steps = engine.steps();

    // 0 is what JUCE reports for a menu closed without a choice, and 99 belongs to no row. Neither
    // may change anything.
    for (auto nothing : { 0, 99 })
        factory.performGenerateMenuChoice (nothing);

    EXPECT_TRUE (rolls.empty());
    EXPECT_EQ (engine.steps(), steps);
    EXPECT_EQ (panelOpenings, 3);
}

TEST_F (GenerateButton, PhraseRowsOfTheMenuOnlyChooseTheTarget)
{
    int chosen = -1;
    // With the hook set, the choice is handed over as a target number, and no roll follows.
    factory.onSetPatternTarget = [&] (int target) { chosen = target; };
    showView (0);
    factory.performGenerateMenuChoice (11);
    EXPECT_EQ (chosen, 1);
    EXPECT_TRUE (rolls.empty());

    // Without the hook the factory sets the target in the engine itself: item 12 gives 2 and item
    // 11 gives 1.
    factory.onSetPatternTarget = nullptr;
    factory.performGenerateMenuChoice (12);
    EXPECT_EQ (engine.patternTarget(), 2);
    factory.performGenerateMenuChoice (11);
    // The roll then uses the stored target 1, which is the "antiPattern" side.
    factory.generate (true);
    ASSERT_EQ (rolls.size(), 1u);
    EXPECT_EQ (rolls[0].side, "antiPattern");
}
