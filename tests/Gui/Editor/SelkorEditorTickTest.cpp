#include "SelkorEditor.h"

#include "Engine/Core/Labels.h"
#include "Gui/MainPanel/MainPanel.h"
#include "Gui/Manual/ManualPage.h"
#include "Gui/Manual/ManualPanel.h"
#include "Gui/Toolbar/SyncChip.h"
#include "Gui/Toolbar/ToggleSwitch.h"
#include "Gui/Toolbar/Top/TopToolbarLogo.h"
#include "SelkorProcessor.h"
#include "Service/Bond/BondPageFixture.h"
#include "Standalone/LaunchOptions.h"
#include "Support/BondedEngine.h"
#include "Support/FakeClock.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Support/OpenEditorFixture.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    class SelkorEditorTick : public OpenEditorFixture
    {
    protected:
        void savePicture (const juce::String& caseName) { saveSnapshot (*editor, caseName); }

        // Looks the child up afresh on each call, so it follows the state as it is now. Once the
        // node has been removed it returns an invalid tree, which the label test relies on.
        juce::ValueTree variantsNode() { return state().getChildWithName (ids::variants); }
    };
}

// A label number stored from the cross-thread side is turned into a slot name by the tick, which
// runs on the message thread and can therefore write the state through the undo manager and
// broadcast the change.
TEST_F (SelkorEditorTick, APendingLabelBecomesTheFutureVariantThroughTheUndoManager)
{
    auto& e = engine();
    ASSERT_TRUE (variantsNode().isValid());
    // Slot numbers count from 0 with 16 slots to a letter: 17 is 16 + 1, the second slot of the
    // second letter, hence B02 below.
    SelkorEngineTestAccess::crossThread (e).pendingPatternLabel.store (17);
    const auto count = SelkorEngineTestAccess::messageThread (e).changeReasonCount;
    // Taken before the tick, so that the growth checked afterwards proves the write went through
    // the undo manager and not past it.
    const auto undoable = e.undoManager.getNumActionsInCurrentTransaction();

    editor->timerCallback();

    EXPECT_EQ (variantsNode()[ids::future].toString(), "B02");
    EXPECT_EQ (variantsNode()[ids::future].toString(), selkor::patternSlotName (17));
    EXPECT_GT (e.undoManager.getNumActionsInCurrentTransaction(), undoable);
    EXPECT_EQ (SelkorEngineTestAccess::messageThread (e).changeReason, "lanes-changed");
    EXPECT_EQ (SelkorEngineTestAccess::messageThread (e).changeReasonCount, count + 1);
    // The tick has already taken the label, and -1 is the answer when none is pending.
    EXPECT_EQ (e.takePendingPatternLabel(), -1);

    // Taken once: the next tick writes and broadcasts nothing.
    editor->timerCallback();
    EXPECT_EQ (SelkorEngineTestAccess::messageThread (e).changeReasonCount, count + 1);

    // Without a variants node nothing is written, but the broadcast still goes.
    processor->getState().removeChild (variantsNode(), nullptr);
    SelkorEngineTestAccess::crossThread (e).pendingPatternLabel.store (3);
    editor->timerCallback();
    EXPECT_FALSE (variantsNode().isValid());
    EXPECT_EQ (SelkorEngineTestAccess::messageThread (e).changeReasonCount, count + 2);
    savePicture ("label");
}

// One call queues two things, the label for the editor to show and the slot to switch to. Taking
// the label empties it, while reading the pending slot leaves the switch queued.
TEST_F (SelkorEditorTick, ALiveInputRaisesThePendingLabelItQueued)
{
    auto& e = engine();
    e.variants.slotSizes[5].store (4);
    e.queueVariantFromInput (5);
    EXPECT_EQ (e.takePendingPatternLabel(), 5);
    EXPECT_EQ (e.pendingSwitchSlot(), 5);
    EXPECT_EQ (e.takePendingPatternLabel(), -1);
}

// The decision is a static function of three values, so its edges can be tested without a playing
// engine. While running, the window includes both ends, 140 and 450 ms: 139 is too late and 451
// too early. A stopped transport or an at-once request overrides the time, and a negative time
// while running means no switch.
TEST_F (SelkorEditorTick, AQueuedSwitchWaitsForTheWindowBeforeThePassEnds)
{
    struct Case { const char* name; bool running, atOnce; double msLeft; bool goes; };
    const Case cases[] {
        { "stopped", false, false, -1.0, true },
        { "running, at once", true, true, 2000.0, true },
        { "running, 139 ms left", true, false, 139.0, false },
        { "running, 140 ms left", true, false, 140.0, true },
        { "running, 300 ms left", true, false, 300.0, true },
        { "running, 450 ms left", true, false, 450.0, true },
        { "running, 451 ms left", true, false, 451.0, false },
        { "running, clock not running", true, false, -1.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (SelkorEditor::switchGoesNow (c.running, c.atOnce, c.msLeft), c.goes);
    }
}

// With the transport stopped there is no pass to wait for, so a queued slot becomes the current
// variant on the very next tick.
TEST_F (SelkorEditorTick, AQueuedSwitchWhileStoppedHappensOnTheNextTick)
{
    auto& e = engine();
    ASSERT_FALSE (e.isTransportRunning());
    ASSERT_EQ (variantsNode()[ids::current].toString(), "A01");

    // The duplicate only fills a free slot and leaves A01 current. Without that, the check after
    // the tick could not tell a switch from the copying itself.
    const auto copy = e.duplicateVariantToFreeSlot();
    const auto slot = selkor::parsePatternSlotName (copy);
    ASSERT_GE (slot, 1);
    ASSERT_EQ (variantsNode()[ids::current].toString(), "A01");

    // Queues the slot directly in the field the tick reads. The name is parsed back to a number
    // because the queue holds slot numbers while the state holds names.
    e.variants.futureIndex.store ((std::uint8_t) slot);
    editor->timerCallback();

    EXPECT_EQ (variantsNode()[ids::current].toString(), copy);
    EXPECT_EQ (e.pendingSwitchSlot(), -1);
    EXPECT_FALSE (e.takeSwitchAtOnce());

    // Nothing queued: the next tick switches nothing.
    e.switchVariant ("A01", 0);
    ASSERT_EQ (variantsNode()[ids::current].toString(), "A01");
    editor->timerCallback();
    EXPECT_EQ (variantsNode()[ids::current].toString(), "A01");
    savePicture ("switch");
}

TEST_F (SelkorEditorTick, TheChordColourFollowsTheChordSourceOnChannelFourteen)
{
    // The two colours are pinned as literal values here. The later checks compare with the
    // function's own result, so they would not notice if the colours themselves changed.
    EXPECT_EQ (SelkorEditor::chordKeyboardColour (true).getARGB(), 0xFFA563F0u);
    EXPECT_EQ (SelkorEditor::chordKeyboardColour (false).getARGB(), 0xFFFF1AECu);

    auto& keys = editor->getKeyboard().getKeyboard();
    // The keyboard is shown and laid out before the tick, and a key is then marked as sent on
    // channel 14, the channel whose colour is checked.
    processor->getState().setProperty (ids::showKeyboard, 1, nullptr);
    editor->resized();
    engine().sentKeys().state.noteOn (14, 60, 1.0f);
    editor->timerCallback();
    // Asks the engine which source is set instead of assuming a default, so the test holds
    // whichever way the parameter starts.
    const auto expected = SelkorEditor::chordKeyboardColour (engine().chordSourceIsTrained());
    EXPECT_EQ (keys.getChannelColour (14), expected);

    // Set only when the key changes: another colour put there stays while the key stands.
    keys.setChannelColour (14, juce::Colours::green);
    editor->timerCallback();
    EXPECT_EQ (keys.getChannelColour (14), juce::Colours::green);

    auto* source = engine().parameters.getParameter ("CHORD:SOURCE");
    ASSERT_NE (source, nullptr);
    // Flips the parameter to the other end of its 0 to 1 range: a value above 0.5 goes to 0,
    // anything else to 1. Either way the source changes, and the next tick has to replace the
    // green.
    source->setValueNotifyingHost (source->getValue() > 0.5f ? 0.0f : 1.0f);
    editor->timerCallback();
    EXPECT_EQ (keys.getChannelColour (14), SelkorEditor::chordKeyboardColour (engine().chordSourceIsTrained()));
    EXPECT_NE (keys.getChannelColour (14), juce::Colours::green);
    savePicture ("chord colour");
}

// The texts come from a static function of two flags. The first part checks its wording, the
// second checks that a tick puts its result on the real button.
TEST_F (SelkorEditorTick, TheKeyboardButtonTellsWhetherItIsParkedShownOrHidden)
{
    struct Case { bool parked, shown; const char* tooltip; const char* hold; };
    const Case cases[] {
        { true, true, "Keyboard\nParked: the window is too short. Press to bring it back now.", "parked" },
        { false, true, "Keyboard\nHide the keyboard", "shown" },
        { false, false, "Keyboard\nShow the keyboard", "hidden" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hold);
        const auto texts = SelkorEditor::keyboardButtonTexts (c.parked, c.shown);
        EXPECT_EQ (texts.tooltip, c.tooltip);
        EXPECT_EQ (texts.hold, c.hold);
    }

    // The row holds its keyboard button once the window is wide enough for it.
    editor->setSize (1500, editor->getHeight());
    auto* button = editor->getBottomItems().item (Gui::BottomToolbarItemFactory::keyboardId);
    ASSERT_NE (button, nullptr);

    for (const auto shown : { true, false })
    {
        processor->getState().setProperty (ids::showKeyboard, shown ? 1 : 0, nullptr);
        editor->timerCallback();
        // The parked flag is read from the editor after the tick, because whether the keyboard
        // fits depends on the window's height. The expected text then agrees with the button in
        // both cases.
        const auto texts = SelkorEditor::keyboardButtonTexts (editor->isKeyboardParked(), shown);
        EXPECT_EQ (button->getTooltip(), texts.tooltip);
        // The button also carries the state as a property, a short word that can be read without
        // parsing the tooltip.
        EXPECT_EQ (button->getProperties()["selkorHolds"].toString(), texts.hold);
    }

    savePicture ("keyboard button");
}

TEST_F (SelkorEditorTick, TheTempoSliderFollowsOnlyARealDifferenceWhileNotHeld)
{
    juce::Slider slider;
    // No interval is given, so the slider does not snap to steps and can hold 120.06 exactly.
    slider.setRange (20.0, 300.0);
    slider.setValue (120.0, juce::dontSendNotification);

    EXPECT_FALSE (SelkorEditor::followTempo (slider, 120.05));
    EXPECT_EQ (slider.getValue(), 120.0);
    EXPECT_TRUE (SelkorEditor::followTempo (slider, 120.06));
    EXPECT_DOUBLE_EQ (slider.getValue(), 120.06);
    EXPECT_TRUE (SelkorEditor::followTempo (slider, 96.0));
    EXPECT_EQ (slider.getValue(), 96.0);
}

// The expected counts equal 128 divided by the setting rounded down to a power of two, kept
// between 1 and 8. For example, 100 rounds down to 64 and gives 2 LEDs, 0 and 15 stay at 8, and
// 512 still gets one LED.
TEST_F (SelkorEditorTick, PageLedsCountAtLeastOneLedPerLargestPageSize)
{
    struct Case { int setting, leds; };

    for (const auto& c : { Case { 0, 8 }, Case { 15, 8 }, Case { 16, 8 }, Case { 31, 8 }, Case { 32, 4 },
                           Case { 63, 4 }, Case { 64, 2 }, Case { 100, 2 }, Case { 128, 1 }, Case { 512, 1 } })
        EXPECT_EQ (SelkorEditor::leastPageLedCount (c.setting), c.leds) << c.setting;
}

// Covers both directions: ticks copy page count, shown page, playing page and LED count from the
// grid to the LED row, and the row's press callbacks change the grid. Presses are made by calling
// the callbacks directly.
TEST_F (SelkorEditorTick, EveryTickHandsTheGridsPagesToThePageLedsAndTheirPressesReachTheGrid)
{
    state().setProperty (ids::showEditor, 1, nullptr);
    editor->setSize (1400, 820);
    auto& steps = editor->getStepsPanel();
    auto& leds = editor->getBody().mainPanel().laneParams().pageLedsRow();
    steps.setPageSize (16, false);
    ASSERT_TRUE (leds.isVisible() && editor->getBody().mainPanel().laneParams().isVisible());
    // Puts the four numbers into one string, so that a failing check shows the whole state of the
    // row at once.
    const auto pages = [&]
    {
        return juce::String (leds.getPageCount()) + " pages, shown " + juce::String (leds.getShownPage()) + ", playing "
               + juce::String (leds.getPlayingPage()) + ", " + juce::String (leds.getLedCount()) + " LEDs";
    };

    // A shift press ends the phrase on that page; a plain press turns to a page.
    MenuCapture menus;
    // Page numbers count from 0, so ending the phrase on page 3 gives four pages. Paging is
    // updated before the tick so that the tick has the new numbers to hand on. With the transport
    // stopped, the playing page is -1.
    leds.onShiftPress (3);
    steps.updatePaging();
    ticks (1);
    EXPECT_EQ (steps.geometry().pageCount, 4);
    EXPECT_EQ (pages(), "4 pages, shown 0, playing -1, 8 LEDs");

    leds.onPagePress (2);
    steps.updatePaging();
    ticks (1);
    EXPECT_EQ (steps.geometry().currentPage, 2);
    EXPECT_EQ (pages(), "4 pages, shown 2, playing -1, 8 LEDs");

    // Pages of 32 steps: two pages, and room for four LEDs.
    steps.setPageSize (32, false);
    steps.updatePaging();
    ticks (1);
    EXPECT_EQ (pages(), "2 pages, shown 1, playing -1, 4 LEDs");
    savePicture ("two pages of 32");

    // A right press opens the grid's pager menu for that LED.
    leds.onContextPress (0);
    ASSERT_EQ (menus.count(), 1);
    // The LED index counts from 0 but the menu's wording from 1, so LED 0 offers page 1.
    EXPECT_NE (menus.last().row ("Go to page 1"), nullptr);
    menus.dismiss();
    // Lets messages left over from the dismissed menu be delivered while the editor still exists.
    runMessageLoopUntilIdle();
}

// Raises three requests at once and checks that a single tick takes them. The take calls clear
// what they report, so each one is asked only once after a tick.
TEST_F (SelkorEditorTick, TheFlagsAreTakenOnce)
{
    auto& e = engine();
    e.requestEditorRepaint();
    e.markStepsViewDirty();
    e.panelsRefreshPending().store (true);
    editor->timerCallback();

    // The first tick saw a count of 1.
    EXPECT_EQ (editor->tickCounter(), 1u);
    EXPECT_FALSE (e.takeStepsViewDirty());
    EXPECT_FALSE (e.takePanelsRefresh());

    // The panels' refresh asks the next tick for one repaint, which takes it.
    editor->timerCallback();
    EXPECT_FALSE (e.takeEditorRepaint());
}

//==============================================================================
TEST_F (SelkorEditorTick, TheSixtiethTickStartsTheTourOncePerSettingsFile)
{
    auto* settings = engine().getApplicationProperties().getUserSettings();
    ASSERT_NE (settings, nullptr);
    settings->setValue ("show/tutorial", false);

    // Stops one tick short, so the checks below pin the start to the sixtieth tick itself. The
    // layout count is taken here to show that starting the tour also lays the editor out again.
    ticks (59);
    EXPECT_FALSE (settings->getBoolValue ("show/tutorial", false));
    const auto layouts = editor->getResizeCount();

    EXPECT_FALSE (editor->getTutorial().isRunning());
    editor->timerCallback();
    EXPECT_TRUE (settings->getBoolValue ("show/tutorial", false));
    EXPECT_GT (editor->getResizeCount(), layouts);
    EXPECT_TRUE (editor->getTutorial().isRunning()) << "the tour starts from its first step";
    EXPECT_EQ (editor->getTutorial().getStepIndex(), 0);
    EXPECT_FALSE (editor->getTutorial().isPaused());
    savePicture ("tourStarted");
    editor->getTutorial().stop();
    EXPECT_TRUE (settings->getBoolValue ("show/tutorial", false)) << "the tour's end keeps what was written before it";
    // The next editor reads the settings from the file, so the pending save has to finish first.
    // Otherwise the flag read there could still be the old one.
    runMessageLoopUntil ([settings] { return ! settings->needsToBeSaved(); });

    // Another editor of the same settings file does not start it again.
    open (juce::AudioProcessor::wrapperType_VST3);
    auto* again = engine().getApplicationProperties().getUserSettings();
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (again->getBoolValue ("show/tutorial", false)) << "read from the file";
    ticks (60);
    EXPECT_TRUE (again->getBoolValue ("show/tutorial", false));
    EXPECT_FALSE (editor->getTutorial().isRunning());
    savePicture ("tour");
}

// The switch has to leave the settings flag untouched as well as keep the tour from starting, so
// that a later launch without the switch can still show the tour.
TEST_F (SelkorEditorTick, TheTourNeverStartsWithTheNoTutorialSwitch)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    // The options are set before the editor is opened, because the engine's launch options are
    // checked straight after opening.
    setOptions (parseCommandLine ({ "--no-audio", "--no-tutorial" }));
    // The options outlive this test. The guard puts the plain ones back even when an ASSERT leaves
    // the function early.
    const juce::ScopeGuard plainOptionsAfterwards { [] { setOptions (LaunchParse()); } };
    open (juce::AudioProcessor::wrapperType_Standalone);
    ASSERT_TRUE (engine().getLaunchOptions().noTutorial);
    auto* settings = engine().getApplicationProperties().getUserSettings();
    ASSERT_NE (settings, nullptr);
    settings->setValue ("show/tutorial", false);

    ticks (61);
    EXPECT_FALSE (settings->getBoolValue ("show/tutorial", false));
    EXPECT_FALSE (editor->getTutorial().isRunning());
}

// Replaces the veil's source of information with a recorder, so each question and the part it was
// about can be seen. Parts are 0 for melodic, 1 for rhythm and 2 for chord, and chord wins when
// both views are on.
TEST_F (SelkorEditorTick, EverySixthTickTheVeilLooksAtTheShownPart)
{
    std::vector<int> asked;
    editor->getVeil().situationProvider = [&asked] (int part)
    {
        asked.push_back (part);
        return Gui::SoundSituation();
    };

    struct Case { const char* name; int rhythm, chord, part; };
    const Case cases[] { { "melodic", 0, 0, 0 }, { "rhythm", 1, 0, 1 }, { "chord", 0, 1, 2 }, { "chord over rhythm", 1, 1, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->getState().setProperty (ids::showRhythm, c.rhythm, nullptr);
        processor->getState().setProperty (ids::showChord, c.chord, nullptr);
        // Cleared after the properties are set, so that only questions asked during ticks count.
        asked.clear();
        // Brings the counter to one short of a multiple of six. From 0 that takes 5 ticks, and the
        // single tick below makes 6; from 6 it takes 5 again, up to 11.
        ticks (5 - (int) (editor->tickCounter() % 6));
        EXPECT_TRUE (asked.empty()) << "the veil waits for a sixth tick";

        editor->timerCallback();
        ASSERT_EQ (editor->tickCounter() % 6, 0u);
        ASSERT_FALSE (asked.empty());
        EXPECT_EQ (asked.back(), c.part);
    }
}

// The same window as in the table test, this time measured from the engine's own clock markers. At
// 100 ms a step, 5 steps left are too early, 4 and 2 lie inside, and 1 is too late. The at-once
// case goes with 8 steps left.
TEST_F (SelkorEditorTick, ARunningSwitchGoesInsideTheWindowBeforeThePassEndsOrAtOnce)
{
    auto& e = engine();
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    const auto copy = e.duplicateVariantToFreeSlot();
    const auto slot = selkor::parsePatternSlotName (copy);
    ASSERT_GE (slot, 1);

    const auto steps = (std::int64_t) e.getPatternStepsAtLeastOne (true, nullptr);
    // The cases go back as far as 8 steps before the end. A shorter pattern would make the
    // position computed below negative.
    ASSERT_GE (steps, 8);

    // 100 ms a step: the pass ends (steps - position) x 100 ms after the step starts.
    const auto playAt = [&] (std::int64_t stepsLeft)
    {
        SelkorEngineTestAccess::crossThread (e).enginePlaying.store (true);
        SelkorEngineTestAccess::clockMarkers (e).stepInPattern.store (0);
        SelkorEngineTestAccess::clockMarkers (e).totalSteps.store ((std::int32_t) (steps - stepsLeft));
        e.melodicSequencer.currentStep = 0;
        e.melodicSequencer.samplesPerStep = 4800;
        e.melodicSequencer.anchorTime = SelkorEngineTestAccess::audioThread (e).samplePosition;
    };

    struct Case { const char* name; std::int64_t stepsLeft; bool atOnce, goes; };
    const Case cases[] {
        { "a whole pass left", 8, false, false },
        { "500 ms left", 5, false, false },
        { "400 ms left", 4, false, true },
        { "200 ms left", 2, false, true },
        { "100 ms left", 1, false, false },
        { "at once", 8, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from A01. A switch that reports success and a state that is already
        // there both count, because a waiting case never left A01.
        ASSERT_TRUE (e.switchVariant ("A01", 0) || variantsNode()[ids::current].toString() == "A01");
        playAt (c.stepsLeft);
        EXPECT_NEAR (e.msUntilPatternEnd(), 100.0 * (double) c.stepsLeft, 0.5);

        e.variants.futureIndex.store ((std::uint8_t) slot);
        e.variants.switchNow.store (c.atOnce ? 1 : 0);
        editor->timerCallback();

        EXPECT_EQ (variantsNode()[ids::current].toString(), c.goes ? copy : juce::String ("A01"));
        EXPECT_EQ (e.pendingSwitchSlot(), c.goes ? -1 : slot) << "a waiting switch stays queued";

        // Stops the engine and overwrites the slot that a waiting case leaves queued, so nothing
        // is carried into the next case or past the end of the loop.
        SelkorEngineTestAccess::crossThread (e).enginePlaying.store (false);
        e.variants.futureIndex.store (255);
    }
}

// The tick reads both values from the engine, so changing the engine and ticking once must be
// enough to move the switch and the logo.
TEST_F (SelkorEditorTick, EachTickShowsTheFillFlagOnTheTopRowAndRunsTheLogosActivity)
{
    auto& top = editor->getTopItems();
    auto* fill = dynamic_cast<Gui::ToggleSwitch*> (top.item (Gui::TopToolbarItemFactory::fillSwitchId));
    auto* logo = top.getLogo();
    ASSERT_NE (fill, nullptr);
    ASSERT_NE (logo, nullptr);

    // Brings the flag to a known off state first, since flipping is relative and the checks below
    // expect off, then on.
    if (engine().fillActive())
        engine().flipFillActive();

    ticks (1);
    EXPECT_FALSE (fill->shownOn());

    engine().flipFillActive();
    ticks (1);
    EXPECT_TRUE (fill->shownOn()) << "within one tick";

    auto job = engine().clipRenderStatus.beginJob ("Preparing clips", 1, 1);
    ticks (1);
    EXPECT_TRUE (logo->isShowingActivity());
    saveSnapshot (editor->getTopToolbar(), "fill on and a job running");
    job.finish();
    engine().flipFillActive();
}

//==============================================================================
namespace
{
    /** Counts the slider's change messages, synchronous and asynchronous alike. */
    struct SliderChanges : juce::Slider::Listener
    {
        // Registers itself for its own lifetime, so the slider must outlive it. Asynchronous
        // messages are counted only once the message loop has run, which is why the tests run it
        // before reading the count.
        explicit SliderChanges (juce::Slider& s) : slider (s) { slider.addListener (this); }
        ~SliderChanges() override { slider.removeListener (this); }
        void sliderValueChanged (juce::Slider*) override { ++count; }

        juce::Slider& slider;
        int count = 0;
    };

    /** The standalone program's window with its sync chip, and a MIDI clock fed on a held clock. */
    class SelkorEditorTempoFollow : public OpenEditorFixture
    {
    protected:
        void SetUp() override
        {
            open (juce::AudioProcessor::wrapperType_Standalone);
            // From here on the engine's time moves only when nowMs does. The measured tempo then
            // depends on the numbers fed in and not on how fast the test runs.
            SelkorEngineTestAccess::configuration (engine()).highResolutionClock = [this] { return nowMs; };
            chip = editor->getTopItems().itemAs<Gui::SyncChip> (Gui::TopToolbarItemFactory::syncChipId);
            ASSERT_NE (chip, nullptr);
            ASSERT_TRUE (runMessageLoopUntilIdle()) << "the chip's own start-up notification goes first";

            // The standalone program stores sync type 0 in its state whatever is written there;
            // the engine's cached source reads a node of the test's own instead.
            syncTypeNode.setProperty (ids::value, 0, nullptr);
            SelkorEngineTestAccess::crossThread (engine()).cachedValues.syncType.referTo (syncTypeNode, ids::value, nullptr);
        }

        juce::Slider& slider() { return chip->getTempoSlider(); }
        // The cached value listens to this node, so the engine sees the new source at once,
        // without a tick.
        void setSyncSource (int source) { syncTypeNode.setProperty (ids::value, source, nullptr); }

        /** Clock ticks at the tempo for the time, the editor ticking every 100 ms meanwhile. */
        void feedClock (double bpm, double seconds)
        {
            // A MIDI clock sends 24 messages per quarter note: at 100 bpm that is 60000 / 2400 =
            // 25 ms between them.
            const auto tickMs = 60000.0 / (bpm * 24.0);

            for (double elapsed = 0.0; elapsed < seconds * 1000.0; elapsed += tickMs)
            {
                nowMs += tickMs;
                engine().handleMidiInput (SelkorEngine::MidiInputSource::clock, juce::MidiMessage::midiClock());

                // True for the first clock message in each stretch of 100 ms. At 25 ms apart that
                // is elapsed 0, 100, 200 and so on, so 2 seconds make 80 messages and 20 editor
                // ticks.
                if (std::fmod (elapsed, 100.0) < tickMs)
                    ticks (1);
            }
        }

        double nowMs = 10000.0;
        Gui::SyncChip* chip = nullptr;
        juce::ValueTree syncTypeNode { "scratch" };
    };
}

// The measured tempo may only be shown. The state's tempo and the undo descriptions are noted
// beforehand, so that a value written back as if the user had moved the slider would be noticed.
TEST_F (SelkorEditorTempoFollow, UnderAMidiClockTheSliderShowsTheMeasuredTempoWithoutAChangeMessage)
{
    setSyncSource (2);
    ASSERT_EQ (engine().getSyncType(), 2);
    slider().setValue (120.0, juce::dontSendNotification);
    const auto stateTempo = engine().getBpm();
    const auto stepsBefore = engine().undoManager.getUndoDescriptions();
    SliderChanges changes (slider());

    engine().handleMidiInput (SelkorEngine::MidiInputSource::clock, juce::MidiMessage::midiStart());
    feedClock (100.0, 2.0);
    ticks (1);

    EXPECT_NEAR (engine().measuredClockTempo(), 100.0, 0.01);
    // Looser than the check on the measurement, because the slider ignores very small differences
    // and may rest a little beside the measured value.
    EXPECT_NEAR (slider().getValue(), 100.0, 0.1);
    ASSERT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ (changes.count, 0) << "moved without a change message";
    EXPECT_EQ (engine().getBpm(), stateTempo) << "nothing was written back as the user's tempo";
    EXPECT_EQ (engine().undoManager.getUndoDescriptions(), stepsBefore) << "and no tempo step recorded";
    chip->refresh();
    editor->refreshTransportControls();
    saveSnapshot (editor->getTopToolbar(), "midi clock at 100 bpm");
}

// The tempo is measured once, while source 0 is set, and then stays at 100 because the held clock
// does not move. Setting the slider to 90 before each tick leaves a gap that following would
// clearly close.
TEST_F (SelkorEditorTempoFollow, AHeldSliderStaysAndAnotherSyncSourceLeavesItAlone)
{
    engine().handleMidiInput (SelkorEngine::MidiInputSource::clock, juce::MidiMessage::midiStart());
    feedClock (100.0, 1.0);
    ASSERT_NEAR (engine().measuredClockTempo(), 100.0, 0.01);

    // Sources that are no MIDI clock: the slider keeps what it shows.
    for (const auto source : { 0, 1, 3 })
    {
        SCOPED_TRACE (source);
        setSyncSource (source);
        slider().setValue (90.0, juce::dontSendNotification);
        ticks (1);
        EXPECT_EQ (slider().getValue(), 90.0);
    }

    // Held by the mouse: it stays until it is let go.
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    const auto centre = slider().getLocalBounds().getCentre().toFloat();
    {
        DesktopMouse pointer;
        ASSERT_TRUE (pointer.press (slider(), centre));
        // The argument includes child components. The press lands on the value box, a child of the
        // slider, so a hold test that looked at the slider alone would miss it.
        ASSERT_TRUE (slider().isMouseButtonDown (true));
        ASSERT_FALSE (slider().isMouseButtonDown()) << "the value box over the bar takes the press itself";
        setSyncSource (2);
        slider().setValue (90.0, juce::dontSendNotification);
        ticks (1);
        EXPECT_EQ (slider().getValue(), 90.0) << "not moved under the mouse";
        ASSERT_TRUE (pointer.release (slider(), centre));
    }

    slider().setValue (90.0, juce::dontSendNotification);
    ticks (1);
    EXPECT_NEAR (slider().getValue(), 100.0, 0.1);
    editor->removeFromDesktop();
}

// No tick runs here: setting the property alone moves the slider. The cases build on each other,
// as 97.04 is ignored only because the slider already stands at 97.0.
TEST_F (SelkorEditorTempoFollow, ATempoChangeInTheStateMovesTheSliderUnlessTheChangeIsTiny)
{
    // A loaded preset or a host's tempo reaches the state: the slider shows it, without a message.
    SliderChanges changes (slider());
    struct Case { double stateTempo, shown; };

    for (const auto& c : { Case { 97.0, 97.0 }, Case { 97.04, 97.0 }, Case { 133.3, 133.3 } })
    {
        SCOPED_TRACE (c.stateTempo);
        state().setProperty (ids::bpm, c.stateTempo, nullptr);
        EXPECT_NEAR (slider().getValue(), c.shown, 1.0e-6);
    }

    ASSERT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ (changes.count, 0);
}

//==============================================================================
TEST (SelkorEditorTickBond, TheFlowStripShowsTheEnginesRoleAndEmitMaskWhileBondedAndNoneAlone)
{
    BondPageFixture fixture;
    BondedEngine first (fixture, juce::AudioProcessor::wrapperType_VST3);
    ASSERT_EQ (first.engine.startBond ("Band"), 0);
    BondedEngine second (fixture, juce::AudioProcessor::wrapperType_VST3);
    ASSERT_EQ (second.engine.joinExistingBond (first.bus().getGroupId()), 0);

    // Melodic channel 1 and rhythm channel 16, where those parts play: the melodic and rhythm role bits.
    constexpr std::uint64_t emit = (std::uint64_t { 0x1 } << 16) | (std::uint64_t { 0x8000 } << 32);
    second.engine.setBondEmit (emit);
    ASSERT_EQ (second.engine.getBondEmit(), emit);
    ASSERT_EQ (second.engine.getBondRole(), 2 | 4);

    std::unique_ptr<SelkorEditor> editor;
    {
        ScopedWrapperType scope (juce::AudioProcessor::wrapperType_VST3);
        editor.reset (dynamic_cast<SelkorEditor*> (second.processor->createEditorIfNeeded()));
    }
    ASSERT_NE (editor, nullptr);
    // With the timer stopped, only the calls below tick the editor.
    editor->stopTimer();
    auto& strip = editor->getFlowStrip();

    editor->timerCallback();
    EXPECT_EQ (strip.bondRole(), second.engine.getBondRole());
    EXPECT_EQ (strip.getEmitMask(), second.engine.getBondEmit());
    saveSnapshot (strip, "bonded melodic and rhythm");

    // Cast anew: the next tick follows.
    second.engine.setBondRoleBits (1);
    editor->timerCallback();
    EXPECT_EQ (strip.bondRole(), 1);
    EXPECT_EQ (strip.getEmitMask(), SelkorEngine::emitMaskForRole (1));

    // Alone again: no role, every part sent.
    second.engine.leaveBond();
    ASSERT_FALSE (second.engine.isBonded());
    editor->timerCallback();
    EXPECT_EQ (strip.bondRole(), 0);
    EXPECT_EQ (strip.getEmitMask(), Gui::noBondEmitMask);
    saveSnapshot (strip, "alone");

    // The editor goes first, while the processor it belongs to still exists.
    editor.reset();
    first.engine.leaveBond();
}

//==============================================================================
namespace
{
    /** A page that shows itself as a white box and loads nothing. */
    struct BlankManualPage : Gui::ManualPage
    {
        struct View : juce::Component
        {
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
        };

        juce::Component& getComponent() override { return view; }
        void goToUrl (const juce::String&) override {}
        // The callback is dropped, so a caller that waits for a script's result gets none from
        // this page.
        void runScript (const juce::String&, Gui::ManualScriptCallback) override {}

        View view;
    };
}

// Follows the page's visibility and the area the banners avoid through four changes: dialog up,
// dialog gone, tour running, tour ended. Each takes effect on the next tick.
TEST_F (SelkorEditorTick, WhileAModalOrTheTourCoversTheWindowTheManualPageHidesAndTheBannersKeepClearOfIt)
{
    TemporaryFolder manualFolder;
    ASSERT_TRUE (manualFolder.folder.getChildFile ("MANUAL.html").replaceWithText ("<html><body><h1 id=\"intro\">Intro</h1></body></html>"));
    auto& manual = editor->getBody().manualPanel();
    BlankManualPage* page = nullptr;
    // The services are replaced before the panel is opened, since opening it is what creates the
    // page. The panel owns the page, and the pointer kept here only observes it.
    manual.services.manualFolder = manualFolder.folder;
    manual.services.createPage = [&page]() -> std::unique_ptr<Gui::ManualPage>
    {
        auto made = std::make_unique<BlankManualPage>();
        page = made.get();
        return made;
    };

    editor->setSize (1500, 760);
    // A component counts as showing only inside a visible window on the desktop, which the check
    // on the page's view needs.
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    editor->openSidePanel (ids::showManual, "manual", nullptr, true);
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (page->view.isShowing());

    ticks (1);
    // Converted to the editor's coordinates, the ones the banners' avoid area is compared in. It
    // is kept to check that the same area comes back later.
    const auto pageArea = editor->getLocalArea (&page->view, page->view.getLocalBounds());
    ASSERT_FALSE (pageArea.isEmpty());
    auto& toasts = editor->getToasts();
    EXPECT_EQ (toasts.getAvoidArea(), pageArea);
    EXPECT_LE (toasts.bannerColumnX() + Gui::ToastLayer::Banner::width, pageArea.getX()) << "the banners stand left of the page";

    // A dialog of the editor's own is up: the page gives way and the banners have the window.
    struct Dialog : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff444444));
            g.setColour (juce::Colours::white);
            g.drawText ("A dialog of the editor's own", getLocalBounds(), juce::Justification::centred);
        }
    } dialog;
    dialog.setBounds (300, 200, 400, 200);
    editor->addAndMakeVisible (dialog);
    dialog.enterModalState (false);
    ticks (1);
    EXPECT_FALSE (page->view.isVisible());
    EXPECT_TRUE (toasts.getAvoidArea().isEmpty());
    saveSnapshot (*editor, "a dialog over the manual");

    dialog.exitModalState (0);
    editor->removeChildComponent (&dialog);
    ticks (1);
    EXPECT_TRUE (page->view.isVisible()) << "back once the dialog has gone";
    EXPECT_EQ (toasts.getAvoidArea(), pageArea);
    {
        FakeClock clock;
        toasts.show ({ Toast::information, "Saved", "The banner stands left of the page." });

        // Time stands still unless moved by hand. Each round advances it by one banner interval
        // and then runs the callback, so twenty intervals have passed before the banner's position
        // is read.
        for (int i = 0; i < 20; ++i)
        {
            clock.advance (Gui::ToastLayer::tickIntervalMs);
            toasts.timerCallback();
        }

        ASSERT_EQ (toasts.getNumBanners(), 1);
        EXPECT_LE (toasts.getBanner (0)->getRight(), pageArea.getX());
    }
    saveSnapshot (*editor, "the manual page back");

    // The tour's veil and bubbles would show behind the page: it gives way for the tour too.
    Gui::TutorialOverlay::Step step;
    step.title = "Over the manual";
    editor->getTutorial().start ({ step });
    ticks (1);
    EXPECT_FALSE (page->view.isVisible()) << "hidden while the tour runs";
    saveSnapshot (*editor, "the tour over the manual");
    editor->getTutorial().stop();
    ticks (1);
    EXPECT_TRUE (page->view.isVisible()) << "back once the tour has ended";
    editor->removeFromDesktop();
}
