/*
 * Checks what one editor timer callback does, by calling it directly or through ticks(n) and then
 * reading the engine, the state tree and the widgets. Most tests follow one path: put a value or
 * request into the engine or state, run a tick, and look at what the tick wrote, showed or
 * cleared. The decisions that need no editor state, such as the switch window, the tempo threshold
 * and the LED count, are tested as static functions with tables of cases. Flags and pending values
 * are shared between engine and editor and are cleared by taking them, so a check that takes one
 * also changes it.
 */
#include "SelkorEditor.h"

#include "Engine/Core/Labels.h"
#include "Gui/MainPanel.h"
#include "Gui/Toolbar/ToggleSwitch.h"
#include "Gui/Toolbar/TopToolbarLogo.h"
#include "SelkorProcessor.h"
#include "Standalone/LaunchOptions.h"
#include "Support/FakeClock.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/OpenEditorFixture.h"
#include "Support/SelkorEngineTestAccess.h"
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

        // The node is looked up on each call, so a test that removes or replaces it sees the
        // present one, or an invalid tree when there is none.
        juce::ValueTree variantsNode() { return state().getChildWithName (ids::variants); }
    };
}

TEST_F (SelkorEditorTick, APendingLabelBecomesTheFutureVariantThroughTheUndoManager)
{
    auto& e = engine();
    ASSERT_TRUE (variantsNode().isValid());
    // Slots count 16 to a bank from zero, so 17 is 1 x 16 + 1: second bank, second slot, "B02".
    // Writing the field directly leaves the queued switch alone.
    SelkorEngineTestAccess::crossThread (e).pendingPatternLabel.store (17);
    // Both counts are taken just before the tick because earlier setup may already have raised
    // them; only the growth is checked.
    const auto count = SelkorEngineTestAccess::messageThread (e).changeReasonCount;
    const auto undoable = e.undoManager.getNumActionsInCurrentTransaction();

    editor->timerCallback();

    EXPECT_EQ (variantsNode()[ids::future].toString(), "B02");
    EXPECT_EQ (variantsNode()[ids::future].toString(), selkor::patternSlotName (17));
    EXPECT_GT (e.undoManager.getNumActionsInCurrentTransaction(), undoable);
    EXPECT_EQ (SelkorEngineTestAccess::messageThread (e).changeReason, "lanes-changed");
    EXPECT_EQ (SelkorEngineTestAccess::messageThread (e).changeReasonCount, count + 1);
    // Taking the label reads it and resets it to -1, so -1 here shows that the tick has already
    // taken it.
    EXPECT_EQ (e.takePendingPatternLabel(), -1);

    // Taken once: the next tick writes and broadcasts nothing.
    editor->timerCallback();
    EXPECT_EQ (SelkorEngineTestAccess::messageThread (e).changeReasonCount, count + 1);

    // Without a variants node nothing is written, but the broadcast still goes.
    processor->getState().removeChild (variantsNode(), nullptr);
    SelkorEngineTestAccess::crossThread (e).pendingPatternLabel.store (3);
    editor->timerCallback();
    EXPECT_FALSE (variantsNode().isValid());
    // The second tick added nothing, so the total is two broadcasts: one for slot 17 and one for
    // slot 3.
    EXPECT_EQ (SelkorEngineTestAccess::messageThread (e).changeReasonCount, count + 2);
    savePicture ("label");
}

TEST_F (SelkorEditorTick, ALiveInputRaisesThePendingLabelItQueued)
{
    auto& e = engine();
    e.variants.slotSizes[5].store (4);
    // One call raises two things: the label to show and the slot to switch to. Taking the label
    // clears the label alone, which is why the pending slot still reads 5 afterwards.
    e.queueVariantFromInput (5);
    EXPECT_EQ (e.takePendingPatternLabel(), 5);
    EXPECT_EQ (e.pendingSwitchSlot(), 5);
    EXPECT_EQ (e.takePendingPatternLabel(), -1);
}

TEST_F (SelkorEditorTick, AQueuedSwitchWaitsForTheWindowBeforeThePassEnds)
{
    // msLeft is the time to the end of the pass, and -1 stands for a clock that gives no time.
    struct Case { const char* name; bool running, atOnce; double msLeft; bool goes; };
    // Stopped or at once decides before the time is looked at, so -1 ms still goes when stopped
    // but not when running. Otherwise the window is 140 to 450 ms with both ends included: 139 and
    // 451 wait.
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

TEST_F (SelkorEditorTick, AQueuedSwitchWhileStoppedHappensOnTheNextTick)
{
    auto& e = engine();
    // With the transport stopped the tick needs no time window, so a single tick is enough to see
    // the switch.
    ASSERT_FALSE (e.isTransportRunning());
    ASSERT_EQ (variantsNode()[ids::current].toString(), "A01");

    // The copy goes to a free slot and its name comes back, while the current variant stays A01.
    // Slot 0 is A01 itself, so a usable copy has index 1 or higher.
    const auto copy = e.duplicateVariantToFreeSlot();
    const auto slot = selkor::parsePatternSlotName (copy);
    ASSERT_GE (slot, 1);
    ASSERT_EQ (variantsNode()[ids::current].toString(), "A01");

    // The queue field holds eight bits, with 255 for nothing queued, so the slot index is narrowed
    // before it is stored.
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
    EXPECT_EQ (SelkorEditor::chordKeyboardColour (true).getARGB(), 0xFFA563F0u);
    EXPECT_EQ (SelkorEditor::chordKeyboardColour (false).getARGB(), 0xFFFF1AECu);

    auto& keys = editor->getKeyboard().getKeyboard();
    // The keyboard is switched on and laid out before the note and the tick, so the picture at the
    // end can include it.
    processor->getState().setProperty (ids::showKeyboard, 1, nullptr);
    editor->resized();
    engine().sentKeys().state.noteOn (14, 60, 1.0f);
    editor->timerCallback();
    // The expected colour is worked out from the engine's own answer, so the check holds whichever
    // chord source is the default.
    const auto expected = SelkorEditor::chordKeyboardColour (engine().chordSourceIsTrained());
    EXPECT_EQ (keys.getChannelColour (14), expected);

    // Set only when the key changes: another colour put there stays while the key stands.
    keys.setChannelColour (14, juce::Colours::green);
    editor->timerCallback();
    EXPECT_EQ (keys.getChannelColour (14), juce::Colours::green);

    auto* source = engine().parameters.getParameter ("CHORD:SOURCE");
    ASSERT_NE (source, nullptr);
    // The normalised value is flipped to the far end, 0 if it was above one half and 1 otherwise,
    // so the source changes from either starting state. The marker green must then be replaced.
    source->setValueNotifyingHost (source->getValue() > 0.5f ? 0.0f : 1.0f);
    editor->timerCallback();
    EXPECT_EQ (keys.getChannelColour (14), SelkorEditor::chordKeyboardColour (engine().chordSourceIsTrained()));
    EXPECT_NE (keys.getChannelColour (14), juce::Colours::green);
    savePicture ("chord colour");
}

TEST_F (SelkorEditorTick, TheKeyboardButtonTellsWhetherItIsParkedShownOrHidden)
{
    struct Case { bool parked, shown; const char* tooltip; const char* hold; };
    // Parked wins over shown: the first case has both set and gets the parked text, not the one
    // for hiding.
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
    // The lookup gives null when the row has no such item, so the test stops here instead of
    // reading through the pointer below.
    ASSERT_NE (button, nullptr);

    for (const auto shown : { true, false })
    {
        processor->getState().setProperty (ids::showKeyboard, shown ? 1 : 0, nullptr);
        editor->timerCallback();
        // Whether the keyboard is parked depends on the window height, so the editor is asked for
        // it. The same function then gives the expected texts, whose wording was checked in the
        // table above.
        const auto texts = SelkorEditor::keyboardButtonTexts (editor->isKeyboardParked(), shown);
        EXPECT_EQ (button->getTooltip(), texts.tooltip);
        EXPECT_EQ (button->getProperties()["selkorHolds"].toString(), texts.hold);
    }

    savePicture ("keyboard button");
}

TEST_F (SelkorEditorTick, TheTempoSliderFollowsOnlyARealDifferenceWhileNotHeld)
{
    // A free-standing slider is enough because followTempo works on the slider it is given. The
    // first value is set without notification, and nobody drags it, so it counts as not held.
    juce::Slider slider;
    slider.setRange (20.0, 300.0);
    slider.setValue (120.0, juce::dontSendNotification);

    // The return value says whether the slider was moved. A difference of 0.05 is ignored and the
    // old 120 stays; 0.06 is followed exactly, without rounding.
    EXPECT_FALSE (SelkorEditor::followTempo (slider, 120.05));
    EXPECT_EQ (slider.getValue(), 120.0);
    EXPECT_TRUE (SelkorEditor::followTempo (slider, 120.06));
    EXPECT_DOUBLE_EQ (slider.getValue(), 120.06);
    EXPECT_TRUE (SelkorEditor::followTempo (slider, 96.0));
    EXPECT_EQ (slider.getValue(), 96.0);
}

TEST_F (SelkorEditorTick, PageLedsCountAtLeastOneLedPerLargestPageSize)
{
    struct Case { int setting, leds; };

    // The results match 128 divided by the setting rounded down to a power of two, kept between 1
    // and 8. So 63 counts as 32 and gives 4, 100 counts as 64 and gives 2, 0 gives the upper limit
    // 8 and 512 the lower limit 1.
    for (const auto& c : { Case { 0, 8 }, Case { 15, 8 }, Case { 16, 8 }, Case { 31, 8 }, Case { 32, 4 },
                           Case { 63, 4 }, Case { 64, 2 }, Case { 100, 2 }, Case { 128, 1 }, Case { 512, 1 } })
        EXPECT_EQ (SelkorEditor::leastPageLedCount (c.setting), c.leds) << c.setting;
}

TEST_F (SelkorEditorTick, EveryTickHandsTheGridsPagesToThePageLedsAndTheirPressesReachTheGrid)
{
    // The editor part must be shown and the window large enough before the LEDs are read; the
    // visibility check below stops the test if the layout left them out.
    state().setProperty (ids::showEditor, 1, nullptr);
    editor->setSize (1400, 820);
    auto& steps = editor->getStepsPanel();
    auto& leds = editor->getBody().mainPanel().laneParams().pageLedsRow();
    steps.setPageSize (16, false);
    ASSERT_TRUE (leds.isVisible() && editor->getBody().mainPanel().laneParams().isVisible());
    // Four numbers go into one string, so a failed check prints the whole state of the LED row at
    // once.
    const auto pages = [&]
    {
        return juce::String (leds.getPageCount()) + " pages, shown " + juce::String (leds.getShownPage()) + ", playing "
               + juce::String (leds.getPlayingPage()) + ", " + juce::String (leds.getLedCount()) + " LEDs";
    };

    // A shift press ends the phrase on that page; a plain press turns to a page.
    MenuCapture menus;
    // LED indices start at zero, so 3 is the fourth page. Ending the phrase there gives four pages
    // of 16, which is 64 steps, while the row keeps its 8 LEDs for page size 16.
    leds.onShiftPress (3);
    // The grid works out its pages here and the tick then copies them to the LEDs. In the other
    // order the row would show the paging from before the press.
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
    // The capture created earlier holds the menu, so its rows can be read without a click. LED
    // index 0 is labelled as page 1.
    ASSERT_EQ (menus.count(), 1);
    EXPECT_NE (menus.last().row ("Go to page 1"), nullptr);
    // The menu is closed and the message queue emptied, so no callback of it is left waiting when
    // the fixture ends.
    menus.dismiss();
    runMessageLoopUntilIdle();
}

TEST_F (SelkorEditorTick, TheFlagsAreTakenOnce)
{
    auto& e = engine();
    // Three separate requests are raised before a single tick, which has to consume all of them.
    e.requestEditorRepaint();
    e.markStepsViewDirty();
    e.panelsRefreshPending().store (true);
    editor->timerCallback();

    // The first tick saw a count of 1.
    EXPECT_EQ (editor->tickCounter(), 1u);
    // A take returns the flag and clears it, so false means that the tick had been there first; an
    // untouched flag would give true once.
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
    // The key says whether the tour has been shown. It is set to false so that the sixtieth tick
    // finds a tour still to start, whatever the settings held before.
    settings->setValue ("show/tutorial", false);

    // A new editor counts from zero, so 59 ticks stop one short and the single callback below is
    // the sixtieth.
    ticks (59);
    EXPECT_FALSE (settings->getBoolValue ("show/tutorial", false));
    // The resize count is taken after the 59 ticks, so any growth belongs to the tick that starts
    // the tour.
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
    // The next editor reads the key from the file, so the test waits until the settings have been
    // written out. Without the wait it could read the old value and start the tour again.
    runMessageLoopUntil ([settings] { return ! settings->needsToBeSaved(); });

    // Another editor of the same settings file does not start it again.
    open (juce::AudioProcessor::wrapperType_VST3);
    // The settings are fetched anew because open() has put another engine behind engine(); the
    // earlier pointer belongs to the one before it.
    auto* again = engine().getApplicationProperties().getUserSettings();
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (again->getBoolValue ("show/tutorial", false)) << "read from the file";
    // The new editor starts its own count, so it needs 60 ticks to reach the point where a tour
    // would begin.
    ticks (60);
    EXPECT_TRUE (again->getBoolValue ("show/tutorial", false));
    EXPECT_FALSE (editor->getTutorial().isRunning());
    savePicture ("tour");
}

TEST_F (SelkorEditorTick, TheTourNeverStartsWithTheNoTutorialSwitch)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    // The options go in before the editor is opened, and the assertion after open confirms that
    // the engine has them.
    setOptions (parseCommandLine ({ "--no-audio", "--no-tutorial" }));
    // A failing ASSERT leaves the function early, so the options are reset by a guard and later
    // tests do not inherit the switch.
    const juce::ScopeGuard plainOptionsAfterwards { [] { setOptions (LaunchParse()); } };
    open (juce::AudioProcessor::wrapperType_Standalone);
    ASSERT_TRUE (engine().getLaunchOptions().noTutorial);
    auto* settings = engine().getApplicationProperties().getUserSettings();
    ASSERT_NE (settings, nullptr);
    settings->setValue ("show/tutorial", false);

    // One tick more than the sixtieth. The key staying false shows that the switch skips the whole
    // step, the writing as well as the tour.
    ticks (61);
    EXPECT_FALSE (settings->getBoolValue ("show/tutorial", false));
    EXPECT_FALSE (editor->getTutorial().isRunning());
}

TEST_F (SelkorEditorTick, EverySixthTickTheVeilLooksAtTheShownPart)
{
    std::vector<int> asked;
    // The provider is replaced by one that notes which part it was asked about and answers with a
    // default situation.
    editor->getVeil().situationProvider = [&asked] (int part)
    {
        asked.push_back (part);
        return Gui::SoundSituation();
    };

    struct Case { const char* name; int rhythm, chord, part; };
    // Part 0 is melodic, 1 rhythm and 2 chord. With both flags set, chord wins.
    const Case cases[] { { "melodic", 0, 0, 0 }, { "rhythm", 1, 0, 1 }, { "chord", 0, 1, 2 }, { "chord over rhythm", 1, 1, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->getState().setProperty (ids::showRhythm, c.rhythm, nullptr);
        processor->getState().setProperty (ids::showChord, c.chord, nullptr);
        // The list is emptied after the properties are set, so questions caused by the change
        // itself do not count.
        asked.clear();
        // Brings the count to one short of a multiple of six: from 0 or 6 that is five ticks, and
        // from a remainder of 5 it is none.
        ticks (5 - (int) (editor->tickCounter() % 6));
        EXPECT_TRUE (asked.empty()) << "the veil waits for a sixth tick";

        editor->timerCallback();
        ASSERT_EQ (editor->tickCounter() % 6, 0u);
        ASSERT_FALSE (asked.empty());
        // The last question is compared, since one tick may ask more than once.
        EXPECT_EQ (asked.back(), c.part);
    }
}

TEST_F (SelkorEditorTick, ARunningSwitchGoesInsideTheWindowBeforeThePassEndsOrAtOnce)
{
    auto& e = engine();
    // At 48000 Hz the 4800 samples per step set below last 100 ms, which turns steps left into
    // round times.
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    const auto copy = e.duplicateVariantToFreeSlot();
    const auto slot = selkor::parsePatternSlotName (copy);
    ASSERT_GE (slot, 1);

    // The largest case leaves 8 steps, so a shorter pattern would make the position below
    // negative.
    const auto steps = (std::int64_t) e.getPatternStepsAtLeastOne (true, nullptr);
    ASSERT_GE (steps, 8);

    // 100 ms a step: the pass ends (steps - position) x 100 ms after the step starts.
    const auto playAt = [&] (std::int64_t stepsLeft)
    {
        // The transport is not started; the fields it would keep are set by hand. With 16 steps
        // and 4 left, the position is 12.
        SelkorEngineTestAccess::crossThread (e).enginePlaying.store (true);
        SelkorEngineTestAccess::clockMarkers (e).stepInPattern.store (0);
        SelkorEngineTestAccess::clockMarkers (e).totalSteps.store ((std::int32_t) (steps - stepsLeft));
        e.melodicSequencer.currentStep = 0;
        e.melodicSequencer.samplesPerStep = 4800;
        // The step is anchored at the present sample position, so none of it has passed yet and 4
        // steps left means 400 ms.
        e.melodicSequencer.anchorTime = SelkorEngineTestAccess::audioThread (e).samplePosition;
    };

    struct Case { const char* name; std::int64_t stepsLeft; bool atOnce, goes; };
    // The window is the 140 to 450 ms of the static test: 400 and 200 ms are inside, 500 and 100
    // ms outside. A whole pass left goes only when at once is set.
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
        // The name is checked as well, so a false return is accepted when A01 is already current,
        // as it is in the first case.
        ASSERT_TRUE (e.switchVariant ("A01", 0) || variantsNode()[ids::current].toString() == "A01");
        playAt (c.stepsLeft);
        EXPECT_NEAR (e.msUntilPatternEnd(), 100.0 * (double) c.stepsLeft, 0.5);

        e.variants.futureIndex.store ((std::uint8_t) slot);
        e.variants.switchNow.store (c.atOnce ? 1 : 0);
        editor->timerCallback();

        EXPECT_EQ (variantsNode()[ids::current].toString(), c.goes ? copy : juce::String ("A01"));
        EXPECT_EQ (e.pendingSwitchSlot(), c.goes ? -1 : slot) << "a waiting switch stays queued";

        // Playing is turned off and the queue emptied with 255, because a waiting switch would
        // otherwise carry over into the next case.
        SelkorEngineTestAccess::crossThread (e).enginePlaying.store (false);
        e.variants.futureIndex.store (255);
    }
}

TEST_F (SelkorEditorTick, EachTickShowsTheFillFlagOnTheTopRowAndRunsTheLogosActivity)
{
    auto& top = editor->getTopItems();
    // The row hands out its items by a general type. The cast gives null for a missing or
    // different item, which the assertion below catches.
    auto* fill = dynamic_cast<Gui::ToggleSwitch*> (top.item (Gui::TopToolbarItemFactory::fillSwitchId));
    auto* logo = top.getLogo();
    ASSERT_NE (fill, nullptr);
    ASSERT_NE (logo, nullptr);

    // The flag is flipped only if it is on, so the test starts from off in either case.
    if (engine().fillActive())
        engine().flipFillActive();

    ticks (1);
    EXPECT_FALSE (fill->shownOn());

    engine().flipFillActive();
    ticks (1);
    EXPECT_TRUE (fill->shownOn()) << "within one tick";

    // The job counts as running until finish() is called, so the logo is looked at in between. The
    // job and the flag are both put back at the end.
    auto job = engine().clipRenderStatus.beginJob ("Preparing clips", 1, 1);
    ticks (1);
    EXPECT_TRUE (logo->isShowingActivity());
    saveSnapshot (editor->getTopToolbar(), "fill on and a job running");
    job.finish();
    engine().flipFillActive();
}
