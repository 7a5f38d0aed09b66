/*
 * Tests the toolbar chip that shows the sync source beside a tempo slider and opens a menu for
 * choosing the source. The chip is built on a real engine, and the tests read its labels, widths,
 * menu rows and the engine's undo descriptions. What it shows depends on the engine: a standalone
 * names its source, a passive bond member shows the bond, and a plug-in shows the DAW and opens no
 * menu. Undo steps are counted before and after an action, with the open transaction sealed before
 * a new step is read.
 */
#include "Gui/Toolbar/SyncChip.h"

#include "Engine/Undo/TransactionName.h"
#include "Gui/Toolbar/BondChip.h"
#include "Selkor.h"
#include "Support/EngineFixture.h"
#include "Support/FakeBond.h"
#include "Support/DarkSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace props = selkor::componentProperties;

namespace
{
    /** A standalone engine, as the top toolbar offers the chip only there. */
    struct SyncChipTest : testing::Test
    {
        // Stops the engine's snapshot timer, which could otherwise fire while a test runs the
        // message loop.
        SyncChipTest() { SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer(); }

        juce::StringArray undoSteps() const { return engine.undoManager.getUndoDescriptions(); }

        // Returns the preferred width on a horizontal bar 28 deep and checks in passing that the
        // chip never asks to grow beyond it. The minimum is handed out only when the caller passes
        // a pointer.
        static int preferredOf (Gui::SyncChip& chip, int* minimum = nullptr)
        {
            int preferred = -1, least = -1, most = -1;
            EXPECT_TRUE (chip.getToolbarItemSizes (28, false, preferred, least, most));
            EXPECT_EQ (most, preferred);

            if (minimum != nullptr)
                *minimum = least;

            return preferred;
        }

        // Declared before the engine reference, which is initialised from it.
        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
        SelkorEngine& engine = processor->getEngine();
    };
}

TEST (SyncChipSources, ShortLabelsAndLongFormsFollowTheSourceValue)
{
    struct Case { int source; const char* shortLabel; const char* longForm; };

    // Source 3 has a long form of its own but shares the short label Int. Values outside the known
    // range, such as 4 and -1, fall back to Internal.
    for (auto c : { Case { 0, "Int", "Internal" }, Case { 1, "Link", "Ableton Link" }, Case { 2, "Ext", "Selkor port" },
                    Case { 3, "Int", "Tandrel" }, Case { 4, "Int", "Internal" }, Case { -1, "Int", "Internal" } })
    {
        SCOPED_TRACE (c.source);
        EXPECT_EQ (Gui::SyncChip::sourceShortLabel (c.source), c.shortLabel);
        EXPECT_EQ (Gui::SyncChip::sourceLongForm (c.source), c.longForm);
    }
}

TEST_F (SyncChipTest, BuildingTheChipRecordsNothingAndAnInternalSourceShowsInt)
{
    // With the key removed first, finding it afterwards would mean that building the chip had
    // stored a tempo.
    engine.getApplicationProperties().getUserSettings()->removeValue ("playback/bpm");
    const auto stepsBefore = undoSteps();
    Gui::SyncChip chip (15, engine);
    // Lets posted messages arrive first, so a late change would also show in the undo steps.
    runMessageLoopUntilIdle();

    EXPECT_EQ (undoSteps(), stepsBefore);
    EXPECT_FALSE (engine.getApplicationProperties().getUserSettings()->containsKey ("playback/bpm"));
    EXPECT_TRUE (chip.isTimerRunning());

    EXPECT_EQ (chip.getSourceLabel().getText(), "Int");
    EXPECT_EQ (chip.getSourceLabel().findColour (juce::Label::textColourId), selkor::palette::accent);
    EXPECT_EQ (chip.getSourceLabel().getProperties()[props::selkorLongForm].toString(), "Internal");
    EXPECT_EQ (chip.getTooltip(), "Sync source\nThe clock source and forwarding.");

    int minimum = 0;
    // A source part of 38, its smallest width, plus 80 for the rest of the chip.
    EXPECT_EQ (preferredOf (chip, &minimum), 118);
    EXPECT_EQ (minimum, 112);

    auto& slider = chip.getTempoSlider();
    EXPECT_EQ (slider.getMinimum(), 10.0);
    EXPECT_EQ (slider.getMaximum(), 400.0);
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.1);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearBarVertical);
    EXPECT_TRUE (slider.getVelocityBasedMode());
    EXPECT_EQ (slider.getTitle(), "BPM");
    EXPECT_EQ (slider.getTooltip(), "BPM\nSet speed of playback.");

    chip.setBounds (0, 0, 118, 28);
    saveSnapshotOnDark (chip);
}

TEST_F (SyncChipTest, ChoosingTheSourceItAlreadyHasRecordsNoStep)
{
    Gui::SyncChip chip (15, engine);
    const auto stepsBefore = undoSteps();

    MenuCapture capture;
    chip.showPopover();
    ASSERT_EQ (capture.count(), 1);
    EXPECT_EQ (capture.last().rows[0].text, "Sync");
    // 8193 is the id of the Internal row. The passive member test finds the same row greyed out.
    const auto* internal = capture.last().rowWithId (8193);
    ASSERT_NE (internal, nullptr);
    EXPECT_TRUE (internal->enabled);
    EXPECT_TRUE (internal->ticked);
    EXPECT_NE (capture.last().row ("Bond > Start bond"), nullptr);

    ASSERT_TRUE (capture.pick ("Internal"));
    runMessageLoopUntilIdle();
    EXPECT_EQ (undoSteps(), stepsBefore);

    // An id the chip does not know is reported as not handled, while a known one counts as handled
    // even when it changes nothing.
    EXPECT_FALSE (chip.handlePopoverResult (4242));
    EXPECT_TRUE (chip.handlePopoverResult (8200));   // no port receives clock: nothing to stop
}

TEST (SyncChipSetting, ChoosingAnotherSourceIsOneNamedStep)
{
    // The standalone program keeps its source at Internal, so a plug-in's chip shows the step.
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    Gui::SyncChip chip (15, engine);
    // Counted after the chip is built, so only the choice itself can add a step.
    const auto stepsBefore = engine.undoManager.getUndoDescriptions().size();

    chip.setSyncSource (1);
    EXPECT_EQ (engine.getSyncType(), 1);
    // Closes the open transaction, so the choice stands as a finished step of its own.
    engine.undoManager.sealCurrentTransaction();
    const auto steps = engine.undoManager.getUndoDescriptions();
    ASSERT_EQ (steps.size(), stepsBefore + 1);
    const auto step = parseTransactionName (steps[steps.size() - 1]);
    EXPECT_EQ (step.actionId, "sync-set-type");
    EXPECT_EQ (step.label, "Ableton Link");

    // Choosing Link a second time must leave the count alone, as the engine already has that
    // source.
    chip.setSyncSource (1);
    engine.undoManager.sealCurrentTransaction();
    EXPECT_EQ (engine.undoManager.getUndoDescriptions().size(), stepsBefore + 1);
}

TEST_F (SyncChipTest, APassiveMemberShowsTheBondInsteadOfASource)
{
    auto& bond = installFakeBond (engine);
    bondWith (engine, bond, "Studio", 2, 0);
    ASSERT_TRUE (engine.isPassiveStandaloneMember());

    Gui::SyncChip chip (15, engine);
    auto& label = chip.getSourceLabel();
    // The label may take up to 104 px: the source part's upper limit of 122 less 18 of padding.
    EXPECT_EQ (label.getText(), Gui::BondChip::composeLabel (juce::Font (11.0f), "Studio", "2", 104.0f));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::white.withAlpha (0.55f));
    EXPECT_EQ (chip.getTooltip(), "Sync source\nTempo follows the bond's DAW.");
    EXPECT_EQ (chip.getProperties()[props::selkorHolds].toString(), "Studio\n2 Selkors in this bond");
    EXPECT_FALSE (label.getProperties().contains (props::selkorLongForm));

    // The text width is rounded up, given 18 px of padding and kept between 38 and 122. A text of
    // 60.2 px gives 61 + 18 = 79, while one of 10 px gives 28 and is raised to 38.
    const auto width = juce::jlimit (38, 122, (int) std::ceil (juce::Font (11.0f).getStringWidthFloat (label.getText())) + 18);
    EXPECT_EQ (chip.sourceWidth(), width);
    EXPECT_EQ (preferredOf (chip), width + 80);

    MenuCapture capture;
    chip.showPopover();
    ASSERT_EQ (capture.count(), 1);
    const auto* internal = capture.last().rowWithId (8193);
    ASSERT_NE (internal, nullptr);
    // The bond sets the tempo here, so Internal is neither ticked nor open to choice; the tick is
    // on the bond's row instead.
    EXPECT_FALSE (internal->enabled);
    EXPECT_FALSE (internal->ticked);
    const auto* bondRow = capture.last().row ("Studio");
    ASSERT_NE (bondRow, nullptr);
    EXPECT_TRUE (bondRow->ticked);

    chip.setBounds (0, 0, width + 80, 28);
    saveSnapshotOnDark (chip);
}

TEST_F (SyncChipTest, MovingTheSliderStoresTheTempoAsOneStep)
{
    Gui::SyncChip chip (15, engine);
    runMessageLoopUntilIdle();
    const auto stepsBefore = undoSteps().size();

    // The synchronous notification runs the slider's listeners before setValue returns, so the
    // stored tempo can be read straight away.
    chip.getTempoSlider().setValue (120.3, juce::sendNotificationSync);

    EXPECT_NEAR (engine.getApplicationProperties().getUserSettings()->getDoubleValue ("playback/bpm"), 120.3, 1e-4);
    EXPECT_NEAR (engine.getBpm(), 120.3, 1e-4);
    engine.undoManager.sealCurrentTransaction();
    const auto steps = undoSteps();
    ASSERT_EQ (steps.size(), stepsBefore + 1);
    const auto step = parseTransactionName (steps[steps.size() - 1]);
    EXPECT_EQ (step.actionId, "tempo-set");
    // The step's label carries the tempo with one decimal, matching the slider's interval of 0.1.
    EXPECT_EQ (step.label, "120.3");
}

TEST_F (SyncChipTest, ACollapsedChipTakesNoRoom)
{
    Gui::SyncChip chip (15, engine);
    chip.setCollapsed (true);
    // Starting at -1 makes sure the zeros come from the call. Collapsing also hides the chip, and
    // undoing it must bring back both the visibility and the full width of 118.
    int preferred = -1, minimum = -1, maximum = -1;
    EXPECT_TRUE (chip.getToolbarItemSizes (28, false, preferred, minimum, maximum));
    EXPECT_EQ (preferred, 0);
    EXPECT_EQ (minimum, 0);
    EXPECT_EQ (maximum, 0);
    EXPECT_FALSE (chip.isVisible());

    chip.setCollapsed (false);
    EXPECT_TRUE (chip.isVisible());
    EXPECT_EQ (preferredOf (chip), 118);
}

TEST (SyncChipInAHost, APlugInShowsDawAndOpensNothing)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    Gui::SyncChip chip (15, engine);

    EXPECT_EQ (chip.getSourceLabel().getText(), "DAW");
    EXPECT_FALSE (chip.getSourceLabel().getProperties().contains (props::selkorLongForm));
    EXPECT_EQ (chip.getTooltip(), "Sync source\nTempo follows the DAW.");
    // The host decides the tempo, so this chip neither polls nor has a bond menu, and showPopover
    // returns without opening anything.
    EXPECT_FALSE (chip.isTimerRunning());
    EXPECT_EQ (chip.getBondMenu(), nullptr);

    MenuCapture capture;
    chip.showPopover();
    EXPECT_EQ (capture.count(), 0);

    chip.setBounds (0, 0, 118, 28);
    saveSnapshotOnDark (chip);
}
