/*
 * Tests the dice, the source switch and the trained controls, first on a bare engine and then
 * inside an open editor with a bottom toolbar. On the bare engine a click on the value die makes
 * no edit, the gate die re-seeds lanes as undo steps and the panel's temperature goes straight to
 * the engine. In the editor the value die runs the toolbar's generators and mirrors its colour,
 * face and tooltip, while temperature changes pass through the toolbar's slider. After a new view
 * is shown, a refresh call has to come before the panel is read.
 */
#include "Gui/Dock/AlgorithmicGeneratorPanel.h"

#include "Engine/Core/Labels.h"
#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"
#include "Gui/Toolbar/Bottom/BottomToolbarMusicalItems.h"
#include "Selkor.h"
#include "Support/GeneratorPanelFixture.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MouseInput.h"
#include "Support/OpenEditorFixture.h"

#include <gtest/gtest.h>

using Gui::AlgorithmicGeneratorPanel;
using View = AlgorithmicGeneratorPanel::View;
using selkor::test::GeneratorPanelFixture;
using selkor::test::GeneratorView;

namespace
{
    namespace ids = selkor::ids;

    // The point is relative to the component itself, as the mouse helpers receive the component
    // along with it.
    juce::Point<float> centreOf (const juce::Component& component)
    {
        return component.getLocalBounds().getCentre().toFloat();
    }

    /** A generator panel inside an open editor, the editor's toolbar rolls counted instead of run. */
    struct GeneratorPanelInEditor : selkor::test::OpenEditorFixture
    {
        void SetUp() override
        {
            // The base set-up has to run first, because the state, engine, toolbar and editor used
            // below come from it.
            OpenEditorFixture::SetUp();
            auto root = state();

            // With all four flags at 0 the panel starts on the melodic main line, whatever the
            // defaults are.
            for (const auto* id : { "showChord", "showRhythm", "showDeviation", "showAutomation" })
                root.setProperty (id, 0, nullptr);

            // 0 selects Algorithmic for each sequencer; tests that need Trained set the parameter
            // to 1 themselves.
            for (const auto* id : { "CHORD:SOURCE", "RHYTHM:SOURCE", "MELODIC:SOURCE" })
                engine().parameters.getParameter (id)->setValueNotifyingHost (0.0f);

            // All four generators are replaced, so one counter catches a roll whichever of them
            // the toolbar picks, and no pattern is generated. The callbacks capture the fixture by
            // pointer.
            auto& generators = toolbar().generators;
            generators.melodic = [this] (int, int, float, const juce::String&) { ++rolls; };
            generators.rhythmGrammar = [this] (std::uint64_t, int) { ++rolls; };
            generators.rhythmTrained = [this] (int, float) { ++rolls; };
            generators.chords = [this] (int, std::int64_t, int, int, int) { ++rolls; };

            panel = std::make_unique<AlgorithmicGeneratorPanel> (engine());
            // Without its own timer the panel does not update between two checks. A test that
            // needs a tick calls timerCallback itself.
            panel->stopTimer();
            // The editor becomes the panel's parent but does not own it; the unique_ptr does.
            editor->addAndMakeVisible (*panel);
            panel->setBounds (0, 0, 320, 600);
        }

        void TearDown() override
        {
            // The panel goes first, while the engine and the editor it was built on still exist.
            // Its destructor also takes it out of the editor.
            panel.reset();
            OpenEditorFixture::TearDown();
        }

        Gui::BottomToolbarItemFactory& toolbar() { return *editor->bottomToolbarFactory(); }

        // Callers assert that the result is not null before they use the slider.
        Gui::BottomToolbarItemFactory::TemperatureToolbarSlider* temperatureItem()
        {
            return toolbar().itemAs<Gui::BottomToolbarItemFactory::TemperatureToolbarSlider> (
                Gui::BottomToolbarItemFactory::temperatureId);
        }

        int rolls = 0;
        std::unique_ptr<AlgorithmicGeneratorPanel> panel;
    };
}

//==============================================================================
TEST (GeneratorPanelDiceWords, AutomationLineAndSeedColours)
{
    EXPECT_EQ (AlgorithmicGeneratorPanel::automationLineText (0), "no automation lane is active yet - the throw has nothing to roll");
    EXPECT_EQ (AlgorithmicGeneratorPanel::automationLineText (1), "the dice roll the one active automation lane");
    EXPECT_EQ (AlgorithmicGeneratorPanel::automationLineText (3), "the dice roll all 3 active automation lanes");

    const auto zero = selkor::seedColour (0);
    // The tolerance covers the rounding of a colour stored in 8 bits per channel, where one step
    // is 1/255, about 0.004.
    EXPECT_FLOAT_EQ (zero.getHue(), 0.0f);
    EXPECT_NEAR (zero.getSaturation(), 0.6f, 0.005f);
    EXPECT_NEAR (zero.getBrightness(), 0.7f, 0.005f);
    // Only the magnitude of a seed counts, so 5 and -5 share a colour, while 5 and 150 must be
    // told apart.
    EXPECT_EQ (selkor::seedColour (5), selkor::seedColour (-5));
    EXPECT_NE (selkor::seedColour (5), selkor::seedColour (150));
}

TEST_F (GeneratorPanelFixture, TheDieFollowsItsTarget)
{
    panel->setSize (320, 600);
    activateAutomationLanes ({});

    // Each case lists what the panel must show for a view: the line naming the target, the second
    // (gate) die, whether that die rolls all lanes, and the targeted lane, with -1 for none.
    struct Case
    {
        const char* what;
        GeneratorView view;
        std::initializer_list<int> activeLanes;
        bool targetLine, twoDice, allLanes;
        int lane;
        const char* automationLine;   // null: not in automation mode
    };

    // Chord and rhythm deviation lanes get the target line but keep a single die, while the
    // melodic lane 13 also gets the gate die. In automation mode the gate die needs at least one
    // active lane. With only lane 20 active the target is 20 although the view names no lane; with
    // 12, 14 and 30 active the view's own lane 14 is the target.
    const Case cases[] = {
        { "main line", {}, {}, false, false, false, -1, nullptr },
        { "rhythm deviation lane", { 0, 1, 1, 0, 9, -1, 2, 3 }, {}, true, false, false, -1, nullptr },
        { "chord deviation lane", { 1, 0, 1, 0, -1, 2 }, {}, true, false, false, -1, nullptr },
        { "melodic deviation lane 13", { 0, 0, 1, 0, 13 }, {}, true, true, false, 13, nullptr },
        { "automation, no active lane", { 0, 0, 0, 1 }, {}, true, false, false, -1,
          "no automation lane is active yet - the throw has nothing to roll" },
        { "automation, one active lane", { 0, 0, 0, 1 }, { 20 }, true, true, true, 20,
          "the dice roll the one active automation lane" },
        { "automation, three active lanes", { 0, 0, 0, 1, 14 }, { 12, 14, 30 }, true, true, true, 14,
          "the dice roll all 3 active automation lanes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        activateAutomationLanes (c.activeLanes);
        show (c.view);
        panel->refreshDie();

        const auto target = engine.generationTarget();
        const auto& line = panel->getDieTargetLine();
        EXPECT_EQ (line.isVisible(), c.targetLine);
        // A hidden line must also be empty, so that no text of the previous target stays behind in
        // it.
        EXPECT_EQ (line.getText(), c.targetLine ? "the die rolls " + engine.describeGenerationTarget (target) : juce::String());
        EXPECT_EQ (holdsOf (line), line.getText());
        EXPECT_EQ (panel->usesGateDie(), c.twoDice);
        EXPECT_EQ (panel->getGateDie().isVisible(), c.twoDice);
        EXPECT_EQ (panel->rollsAllLanes(), c.allLanes);
        EXPECT_EQ (panel->getTargetedLane(), c.lane);
        EXPECT_TRUE (panel->getValueDie().isVisible());
        EXPECT_EQ (panel->isAutomationMode(), c.automationLine != nullptr);

        if (c.automationLine != nullptr)
        {
            EXPECT_EQ (panel->getAutomationLine().getText(), c.automationLine);
            EXPECT_TRUE (panel->getAutomationLine().isVisible());
        }

        if (c.twoDice)
        {
            // When all lanes are rolled, the die's hint says so and does not name the single
            // targeted lane.
            EXPECT_EQ (holdsOf (panel->getGateDie()),
                       c.allLanes ? juce::String ("rolls every active automation lane")
                                  : "rolls " + engine.describeGenerationTarget (target));
        }

        selkor::test::saveSnapshot (*panel, c.what);
    }
}

TEST_F (GeneratorPanelFixture, TheDiceWearTheirColours)
{
    // Without an editor the value die takes the shown sequencer's colour and the first face.
    show (0, 1);
    panel->refreshDie();
    // An algorithmic source shows an accent derived from the sequencer's colour; the trained
    // source below shows that colour unchanged.
    EXPECT_EQ (panel->getValueDieColour(), selkor::deriveAccentColour (selkor::palette::rhythm, false));
    // Both sides are wrapped in juce::String so that the text of the faces is compared.
    EXPECT_EQ (juce::String (panel->getValueDieFace()), juce::String (selkor::diceFace (0)));
    setSource ("RHYTHM:SOURCE", true);
    panel->refreshDie();
    EXPECT_EQ (panel->getValueDieColour(), selkor::palette::rhythm) << "a Trained source keeps the colour";

    // The gate die's colour follows the targeted lane's seed, by magnitude.
    show (0, 0, 1, 13);
    // The lane states begin at lane 11, so lane 13 sits at index 13 - 11 = 2. The assertion makes
    // sure that the seeds bound below go into the very state the engine hands out for this lane.
    ASSERT_EQ (engine.getLaneState (13), &engine.automationLanes.states[13 - 11]);
    auto* laneState = &engine.automationLanes.states[13 - 11];

    for (const juce::int64 seed : { (juce::int64) 0, (juce::int64) 5, (juce::int64) -5 })
    {
        bind (laneState->seed, seed);
        panel->refreshDie();
        EXPECT_EQ (panel->getGateDieColour(), selkor::seedColour (seed)) << seed;
    }

    // The last seed bound was -5, so this match with the colour of 5 shows that the sign is
    // ignored on the die as well.
    EXPECT_EQ (panel->getGateDieColour(), selkor::seedColour (5));
    panel->setSize (320, 300);
    selkor::test::saveSnapshot (*panel, "gate-die");
}

TEST_F (GeneratorPanelFixture, TheGateDieRollsItsLanes)
{
    panel->setSize (320, 600);

    // All active lanes: one "automation-generate-gates" step.
    activateAutomationLanes ({ 12, 15 });
    GeneratorView automation;
    automation.automation = 1;
    show (automation);
    panel->refreshDie();
    ASSERT_TRUE (panel->rollsAllLanes());
    // The revision is read just before the click. An increase of exactly 1 with two active lanes
    // means that both were rolled in a single undo step, not one step per lane.
    auto revision = engine.undoManager.editRevision.load();
    selkor::test::mouse::click (panel->getGateDie(), centreOf (panel->getGateDie()));
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision + 1);
    EXPECT_EQ (engine.undoManager.lastActionId, "automation-generate-gates");

    // One lane: "melodic-dice", the lane re-seeded; a right-button press is a click too.
    show (0, 0, 1, 13);
    panel->refreshDie();
    ASSERT_FALSE (panel->rollsAllLanes());
    const auto* laneState = engine.getLaneState (13);

    for (const bool right : { false, true })
    {
        SCOPED_TRACE (right ? "right button" : "left button");
        // The seed and the revision are read again for each button, since the first click has
        // already changed both.
        const auto seed = laneState->seed.get().get();
        revision = engine.undoManager.editRevision.load();

        if (right)
            selkor::test::mouse::rightClick (panel->getGateDie(), centreOf (panel->getGateDie()));
        else
            selkor::test::mouse::click (panel->getGateDie(), centreOf (panel->getGateDie()));

        EXPECT_EQ (engine.undoManager.editRevision.load(), revision + 1);
        EXPECT_EQ (engine.undoManager.lastActionId, "melodic-dice");
        // The lane state is fetched from the engine again, so the comparison uses the seed that is
        // current after the click.
        EXPECT_NE (engine.getLaneState (13)->seed.get().get(), seed);

        // The re-seed binds the state again, view values included: aim the die back at the lane.
        show (0, 0, 1, 13);
        panel->refreshDie();
        EXPECT_EQ (panel->getGateDieColour(), selkor::seedColour (engine.getLaneState (13)->seed.get().get()));
    }
}

// A bare engine has no toolbar to roll through, so neither mouse button may leave an edit behind:
// the revision stays the same after both clicks.
TEST_F (GeneratorPanelFixture, WithoutAnEditorTheValueDieOnlyRefreshes)
{
    panel->setSize (320, 600);
    const auto revision = engine.undoManager.editRevision.load();
    selkor::test::mouse::click (panel->getValueDie(), centreOf (panel->getValueDie()));
    selkor::test::mouse::rightClick (panel->getValueDie(), centreOf (panel->getValueDie()));
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision);
}

//==============================================================================
TEST_F (GeneratorPanelFixture, TheSourceSwitchFollowsViewSourceAndTarget)
{
    struct Case { const char* what; GeneratorView view; const char* trainedId; int key; bool enabled; };

    // The key packs three facts: 20 times the sequencer (chord 0, rhythm 1, melodic 2), plus 2
    // when the source is Trained, plus 1 when the switch is enabled. Trained rhythm gives 20 + 2 +
    // 1 = 23, and a melodic deviation lane gives 40 because the switch is disabled there.
    const Case cases[] = {
        { "chord, algorithmic", { 1, 0 }, nullptr, 0 * 20 + 0 + 1, true },
        { "rhythm, trained", { 0, 1 }, "RHYTHM:SOURCE", 1 * 20 + 2 + 1, true },
        { "melodic, algorithmic", {}, nullptr, 2 * 20 + 0 + 1, true },
        { "melodic deviation lane", { 0, 0, 1, 0, 9 }, nullptr, 2 * 20 + 0 + 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Every source is set in every case, so a Trained choice from the case before does not
        // leak in. The null test comes first, so a missing trainedId is never compared as a
        // string.
        for (const auto* id : { "CHORD:SOURCE", "RHYTHM:SOURCE", "MELODIC:SOURCE" })
            setSource (id, c.trainedId != nullptr && juce::String (id) == c.trainedId);

        show (c.view);
        panel->refreshSourceSwitch();
        EXPECT_EQ (panel->getSourceKey(), c.key);
        EXPECT_EQ (panel->getTrainedButton().getToggleState(), c.trainedId != nullptr);
        EXPECT_EQ (panel->getAlgorithmicButton().getToggleState(), c.trainedId == nullptr);

        for (auto* c2 : std::initializer_list<juce::Component*> { &panel->getTrainedButton(), &panel->getAlgorithmicButton(),
                                                                 &panel->getSourceLabel() })
            EXPECT_EQ (c2->isEnabled(), c.enabled);

        // The hint is filled only while the switch is disabled, and must be empty again once it is
        // usable.
        const auto expectedHolds = c.enabled ? juce::String()
                                             : "inert while the die is aimed at "
                                                   + engine.describeGenerationTarget (engine.generationTarget());
        EXPECT_EQ (holdsOf (panel->getTrainedButton()), expectedHolds);
        EXPECT_EQ (holdsOf (panel->getAlgorithmicButton()), expectedHolds);
    }
}

TEST_F (GeneratorPanelFixture, ChoosingASourceWritesTheShownSequencersParameter)
{
    panel->setSize (320, 600);
    show (0, 1);
    panel->refresh();
    // The flag is cleared after the refresh, so the value read below can only have been set by the
    // click.
    SelkorEngineTestAccess::crossThread (engine).snapshotRebuildRequested.store (false);

    // The handler is called directly. No refresh follows, so it has to store the parameter and
    // switch the layout by itself.
    panel->getTrainedButton().onClick();
    EXPECT_EQ (engine.parameters.getRawParameterValue ("RHYTHM:SOURCE")->load(), 1.0f);
    EXPECT_EQ (engine.parameters.getRawParameterValue ("MELODIC:SOURCE")->load(), 0.0f);
    EXPECT_TRUE (engine.snapshotRebuildRequested().load());
    EXPECT_TRUE (panel->isTrainedMode());
    EXPECT_TRUE (panel->getTrainingButton().isVisible());
    EXPECT_TRUE (panel->getTemperatureSlider().isVisible());
    EXPECT_FALSE (panel->getStyleButton().isVisible());
    EXPECT_FALSE (panel->getKnobsViewport().isVisible());
    selkor::test::saveSnapshot (*panel, "rhythm-trained");

    panel->getAlgorithmicButton().onClick();
    EXPECT_EQ (engine.parameters.getRawParameterValue ("RHYTHM:SOURCE")->load(), 0.0f);
    EXPECT_FALSE (panel->isTrainedMode());

    // Chords without a model file: the switch shows Trained, the layout stays algorithmic.
    show (1, 0);
    panel->refresh();
    panel->getTrainedButton().onClick();
    EXPECT_EQ (engine.parameters.getRawParameterValue ("CHORD:SOURCE")->load(), 1.0f);
    // The toggle follows the stored parameter, while isTrainedMode also depends on a model being
    // there. The two may therefore differ, and the style button and knobs stay in reach.
    EXPECT_TRUE (panel->getTrainedButton().getToggleState());
    EXPECT_FALSE (panel->isTrainedMode());
    EXPECT_TRUE (panel->getStyleButton().isVisible());
    EXPECT_TRUE (panel->getKnobsViewport().isVisible());
    selkor::test::saveSnapshot (*panel, "chord-trained-without-model");
}

TEST_F (GeneratorPanelFixture, WithoutAToolbarThePanelTemperatureWritesTheEngine)
{
    // Synchronous notification runs the slider's handler before setValue returns, so the engine
    // can be read on the next line.
    panel->getTemperatureSlider().setValue (3.2, juce::sendNotificationSync);
    EXPECT_NEAR (engine.temperature(), 3.2f, 1.0e-4f);
}

//==============================================================================
TEST_F (GeneratorPanelInEditor, TheValueDieRollsWhatTheToolbarRolls)
{
    panel->refreshDie();
    EXPECT_EQ (panel->getValueDieColour(), toolbar().generateButtonColours().fill);
    EXPECT_EQ (juce::String (panel->getValueDieFace()), juce::String (selkor::diceFace (toolbar().diePose())));
    EXPECT_EQ (panel->getValueDie().getTooltip(),
               toolbar().describeGenerate().title + "\n" + toolbar().describeGenerate().body);

    // The roll changes the toolbar's pose, and the panel's face is then compared without a refresh
    // in between, so the click itself has to update the panel.
    const auto poseBefore = toolbar().diePose();
    selkor::test::mouse::click (panel->getValueDie(), centreOf (panel->getValueDie()));
    EXPECT_EQ (rolls, 1);
    EXPECT_NE (toolbar().diePose(), poseBefore);
    EXPECT_EQ (juce::String (panel->getValueDieFace()), juce::String (selkor::diceFace (toolbar().diePose())))
        << "the panel's die shows the toolbar's new face";

    // A right-button press opens the toolbar's Generate menu and rolls nothing.
    selkor::test::MenuCapture menus;
    selkor::test::mouse::rightClick (panel->getValueDie(), centreOf (panel->getValueDie()));
    EXPECT_EQ (menus.count(), 1);
    EXPECT_NE (menus.last().row ("Generate"), nullptr);
    EXPECT_EQ (rolls, 1);
    menus.dismiss();
    selkor::test::saveSnapshot (*panel, "in-editor");
}

TEST_F (GeneratorPanelInEditor, TheTrainedControlsMirrorTheToolbar)
{
    auto* item = temperatureItem();
    ASSERT_NE (item, nullptr);
    // The set-up leaves the melodic view showing, so this is the source that decides whether the
    // panel is in trained mode.
    engine().parameters.getParameter ("MELODIC:SOURCE")->setValueNotifyingHost (1.0f);
    panel->refresh();
    ASSERT_TRUE (panel->isTrainedMode());

    // A toolbar change reaches the panel in one tick; a difference of 0.001 or less is not copied.
    item->slider.setRange (1.0, 5.0, 0.0);
    // No notification is sent, so the panel can learn of the new value only from the tick that
    // follows.
    item->slider.setValue (2.5, juce::dontSendNotification);
    panel->timerCallback();
    EXPECT_DOUBLE_EQ (panel->getTemperatureSlider().getValue(), 2.5);
    // The panel's slider must not snap either. Otherwise 2.5009 could be copied and rounded back
    // to 2.5, and the check would pass for the wrong reason. The difference here is 0.0009, just
    // under the limit.
    panel->getTemperatureSlider().setRange (1.0, 5.0, 0.0);
    item->slider.setValue (2.5009, juce::dontSendNotification);
    panel->timerCallback();
    EXPECT_DOUBLE_EQ (panel->getTemperatureSlider().getValue(), 2.5);

    auto* training = toolbar().itemAs<Gui::BottomToolbarItemFactory::TrainingToolbarButton> (Gui::BottomToolbarItemFactory::trainingId);
    ASSERT_NE (training, nullptr);
    EXPECT_EQ (panel->getTrainingButton().getButtonText(), training->buttonText());

    // A panel change goes through the toolbar's slider, which stores it once.
    int stores = 0;
    // The original handler is kept and called inside the counting one, so the value still reaches
    // the engine. A count of 1 shows that the change does not bounce between the two sliders and
    // get stored twice.
    auto storeInToolbar = item->slider.onValueChange;
    item->slider.onValueChange = [&stores, storeInToolbar] { ++stores; storeInToolbar(); };
    panel->getTemperatureSlider().setValue (4.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (item->slider.getValue(), 4.0);
    EXPECT_EQ (stores, 1);
    EXPECT_NEAR (engine().temperature(), 4.0f, 1.0e-4f);
    selkor::test::saveSnapshot (*panel, "trained-in-editor");
}
