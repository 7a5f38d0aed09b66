/*
 * Runs the standalone program inside the test process and checks it from the command line to the
 * audio device: which state file opens, how a quit saves and ends, what the window's menu, alerts
 * and notice do, and which MIDI the silent device delivers. InProcessApp turns the process end and
 * the quit into fields a test can read. FastSilentClock speeds the silent device up, and
 * BlockRecorder collects on the device's thread what the test reads on its own. Some effects
 * arrive through the message loop, so tests pump it before they look. Launch options and the clock
 * are process-wide and are reset afterwards.
 */
#include "Standalone/CustomStandaloneFilterApp.h"

#include "Standalone/LaunchOptions.h"
#include "SelkorProcessor.h"
#include "Service/Patterns/RhythmStep.h"
#include "Support/HangingProcessor.h"
#include "Support/HostBlockRun.h"
#include "Support/NotePairingCheck.h"
#include "Support/StyleTree.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/MessageLoop.h"
#include "Support/ScopedWrapperType.h"
#include "Support/RhythmStateBlock.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <map>
#include <utility>

using namespace selkor::test;

namespace
{
    /** The application started in this process, its process end and quit replaced by flags.
        The process-wide launch options are empty again when it goes. */
    struct InProcessApp
    {
        InProcessApp()
        {
            app.endProcess = [this] (int status) { endedWith = status; };
            app.requestQuit = [this] { quitRequested = true; };
        }

        ~InProcessApp()
        {
            // Holder and window go first, then the loop runs whatever their destruction posted,
            // and only after that are the options emptied.
            app.pluginHolder = nullptr;
            app.mainWindow = nullptr;
            runMessageLoopUntilIdle();
            setOptions (LaunchParse());
        }

        // Needs an active holder, so it may be called only after a successful initialiseWith and
        // before shutdown. The cast to a reference throws if the holder has another kind of
        // processor.
        SelkorProcessor& processor() { return dynamic_cast<SelkorProcessor&> (*app.getActiveHolder()->processor); }
        SelkorEngine& engine()       { return processor().getEngine(); }
        Service::SettingsFile& settings() { return *app.appProperties.getUserSettings(); }

        // Declared before app so that the wrapper type is in place while app is constructed and
        // stays until app has been destroyed.
        ScopedWrapperType standalone { juce::AudioProcessor::wrapperType_Standalone };
        juce::CustomStandaloneFilterApp app;
        // Stays -1 until endProcess is called, which tells "not ended" from an end with status 0.
        int endedWith = -1;
        bool quitRequested = false;
    };

    juce::File appTestFolder (const char* name)
    {
        // Whatever already stands under this name in the home directory is deleted, so the name
        // must belong to the tests alone. Deleting first also clears what a run that stopped early
        // left behind.
        auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name);
        folder.deleteRecursively();
        folder.createDirectory();
        return folder;
    }

    /** A preset file as the program writes one: the state's XML. */
    juce::File writeStateFile (const juce::File& file, const juce::ValueTree& state)
    {
        file.replaceWithText (state.toXmlString());
        return file;
    }

    bool hatOnStepOne (SelkorEngine& engine)
    {
        // Steps count from 0, so step 1 is an odd one. Of the two fixtures only the offbeat one
        // has a hat there, and this single step tells which file was loaded.
        return getStepTrig (engine.parameters.state.getChildWithName (selkor::ids::rhythm), 2, 1);
    }

    /** A silent clock that runs as fast as the blocks are made: every reading moves it on by a
        tenth of a millisecond and every wait by the time waited (after a real millisecond). */
    struct FastSilentClock
    {
        FastSilentClock()
        {
            // Both functions hold this, so the clock has to be declared before the app whose
            // device calls them; it is then destroyed after the app. A reading adds 100
            // microseconds and returns seconds, and a wait of 5 ms adds 5000 microseconds, or
            // 0.005 s.
            juce::StandalonePluginHolder::setSilentDeviceClock ([this] { return (double) (micros += 100) / 1.0e6; },
                                                               [this] (int ms)
                                                               {
                                                                   micros += (std::int64_t) ms * 1000;
                                                                   juce::Thread::sleep (1);
                                                               });
        }

        ~FastSilentClock() { juce::StandalonePluginHolder::setSilentDeviceClock ({}, {}); }

        std::atomic<std::int64_t> micros { 0 };
    };

    /** Reads every block the processor makes on the silent device's thread, counting samples
        from the first block that holds MIDI; nothing here allocates or locks. */
    struct BlockRecorder final : SelkorProcessor::BlockObserver
    {
        struct Event { std::int64_t sample; std::uint8_t status, note, velocity; };

        void blockProcessed (const juce::AudioBuffer<float>& audio, const juce::MidiBuffer& midi) noexcept override
        {
            blocks.fetch_add (1);

            // Blocks before the first MIDI are left out of the sample count. Once counting has
            // begun, empty blocks count as well, so positions stay continuous.
            if (! counting && midi.isEmpty())
                return;

            counting = true;
            const auto first = samples.load();

            for (const auto metadata : midi)
            {
                const auto* bytes = metadata.data;
                const auto index = eventCount.load();

                // Messages that are not three bytes long are passed over, and so are events beyond
                // the array's end: the list stops growing instead of allocating on the device's
                // thread.
                if (metadata.numBytes != 3 || index >= (int) events.size())
                    continue;

                events[(size_t) index] = { first + metadata.samplePosition, bytes[0], bytes[1], bytes[2] };
                // The count goes up after the event has been written, so a reader on another
                // thread never sees a slot that is only half filled.
                eventCount.store (index + 1);

                // The mask drops the channel, so 0x92 and 0x9f both count as note-ons. Velocity 0
                // is a note-off in MIDI and must not set the origin.
                if ((bytes[0] & 0xf0) == 0x90 && bytes[2] > 0 && firstNoteOn.load() < 0)
                    firstNoteOn.store (first + metadata.samplePosition);
            }

            if (firstNoteOn.load() >= 0)
            {
                for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                {
                    const auto range = juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (channel),
                                                                                  audio.getNumSamples());
                    // Loading and then storing is enough here because only the device's thread
                    // writes the peak.
                    peak.store (std::max ({ peak.load(), std::abs (range.getStart()), std::abs (range.getEnd()) }));
                }
            }

            // Stored last: a test that sees the count reach a position can rely on the events
            // before that position being in the list.
            samples.store (first + audio.getNumSamples());
        }

        /** The events before end, counted from origin. */
        HostMidiEvents eventsBefore (std::int64_t end, std::int64_t origin = 0) const
        {
            HostMidiEvents found;

            // With an origin of 1000, an event at sample 1500 is returned at 500. An event before
            // the origin is not dropped but gets a negative position, so it would show up in a
            // comparison.
            for (int i = 0; i < eventCount.load(); ++i)
                if (events[(size_t) i].sample - origin < end)
                    found.push_back ({ events[(size_t) i].sample - origin,
                                       { events[(size_t) i].status, events[(size_t) i].note, events[(size_t) i].velocity } });

            std::sort (found.begin(), found.end());
            return found;
        }

        std::array<Event, 8192> events {};
        std::atomic<int> eventCount { 0 };
        std::atomic<int> blocks { 0 };
        std::atomic<std::int64_t> samples { 0 };
        // -1 means that no note-on has been seen; 0 is a valid position, as the count starts with
        // the first MIDI block.
        std::atomic<std::int64_t> firstNoteOn { -1 };
        std::atomic<float> peak { 0.0f };
        bool counting = false;   // the device's thread only
    };
}

//==============================================================================
TEST (CustomStandaloneFilterApp, OnlyTheFirstAbsoluteSlkFileOnTheCommandLineIsLoaded)
{
    const auto folder = appTestFolder ("app-command-line");
    const auto onEvenSteps = writeStateFile (folder.getChildFile ("even hats.slk"), rhythmStateTree());
    const auto onOddSteps = writeStateFile (folder.getChildFile ("odd.SLK"), offbeatHatStateTree());
    const auto quoted = [] (const juce::File& f) { return "\"" + f.getFullPathName() + "\""; };

    struct Case { juce::String commandLine; bool hatOnStepOneAfter; };

    // The first row also shows that an upper-case ending is accepted. False means that the
    // even-step state is still there: in the second row because that file comes first, in the last
    // three because nothing is loaded, be it for the switch, a relative or absent path, or a
    // folder.
    for (const auto& c : { Case { quoted (onOddSteps) + " " + quoted (onEvenSteps), true },
                           Case { quoted (onEvenSteps) + " " + quoted (onOddSteps), false },
                           Case { "--scan-plugins " + quoted (onOddSteps), false },
                           Case { "odd.SLK " + quoted (folder.getChildFile ("absent.slk")), false },
                           Case { quoted (folder), false } })
    {
        SCOPED_TRACE (c.commandLine);
        InProcessApp run;
        run.app.initialiseWith ({ "--no-audio" });
        ASSERT_NE (run.app.getActiveHolder(), nullptr);

        // The fresh instance starts from the even-step fixture, so only the odd one shows.
        run.app.openFilesFromCommandLine (quoted (onEvenSteps));
        ASSERT_FALSE (hatOnStepOne (run.engine()));

        run.app.openFilesFromCommandLine (c.commandLine);
        EXPECT_EQ (hatOnStepOne (run.engine()), c.hatOnStepOneAfter);
    }

    folder.deleteRecursively();
}

TEST (CustomStandaloneFilterApp, AFileWithSpacesInItsPathOpensFromTheStartsOwnArguments)
{
    const auto folder = appTestFolder ("app start arguments");
    const auto onOddSteps = writeStateFile (folder.getChildFile ("odd hats.slk"), offbeatHatStateTree());

    InProcessApp run;
    // The arguments arrive already separated, so the path goes in without quotes and its spaces
    // must not split it.
    run.app.initialiseWith ({ "--no-audio", onOddSteps.getFullPathName() });
    ASSERT_NE (run.app.getActiveHolder(), nullptr);
    EXPECT_TRUE (hatOnStepOne (run.engine()));

    folder.deleteRecursively();
}

TEST (CustomStandaloneFilterApp, AnotherInstanceFrontsTheWindowAndLoadsItsFile)
{
    const auto folder = appTestFolder ("app-another-instance");
    const auto onOddSteps = writeStateFile (folder.getChildFile ("odd.slk"), offbeatHatStateTree());

    InProcessApp run;
    run.app.initialiseWith ({ "--no-audio" });
    ASSERT_NE (run.app.mainWindow, nullptr);
    // Hidden first, so that being visible afterwards can only come from the second start.
    run.app.mainWindow->setVisible (false);
    EXPECT_FALSE (hatOnStepOne (run.engine()));

    // A second start hands over one single string, so here the path needs its quotes, and the
    // switch in front of it must not be taken for the file.
    run.app.anotherInstanceStarted ("--no-audio \"" + onOddSteps.getFullPathName() + "\"");
    EXPECT_TRUE (run.app.mainWindow->isVisible());
    EXPECT_TRUE (hatOnStepOne (run.engine()));
    folder.deleteRecursively();
}

TEST (CustomStandaloneFilterApp, AQuitRequestSavesTheStateAndWaitsForOpenModalsToClose)
{
    InProcessApp run;
    run.app.initialiseWith ({ "--no-audio" });
    // Removed so that finding the key later proves that the quit wrote it, not the start or an
    // earlier run.
    run.settings().removeValue ("filterState");

    juce::Component modal;
    modal.setSize (10, 10);
    modal.addToDesktop (0);
    modal.enterModalState (false);
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    // State saving, closing the modal and closing the audio device are done when this returns.
    // Only the quit itself is put off, and it needs the message loop to run.
    run.app.systemRequestedQuit();
    EXPECT_FALSE (run.quitRequested);
    EXPECT_TRUE (run.settings().containsKey ("filterState"));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (run.app.getActiveHolder()->deviceManager.getCurrentAudioDevice(), nullptr);

    EXPECT_TRUE (runMessageLoopUntil ([&run] { return run.quitRequested; }));
}

TEST (CustomStandaloneFilterApp, TheCloseButtonAndAPlainQuitSaveTheStateAndEndWithZero)
{
    {
        // Each way of quitting gets a scope of its own, so the first app is completely gone before
        // the second one starts.
        InProcessApp run;
        run.app.initialiseWith ({ "--no-audio" });
        run.settings().removeValue ("filterState");
        run.app.mainWindow->closeButtonPressed();   // no modal: the quit request completes at once
        EXPECT_TRUE (run.quitRequested);
        EXPECT_TRUE (run.settings().containsKey ("filterState"));
    }
    {
        // A plain quit (SIGINT) goes straight to shutdown, which saves as well.
        InProcessApp run;
        run.app.initialiseWith ({ "--no-audio" });
        run.settings().removeValue ("filterState");
        run.app.shutdown();
        EXPECT_TRUE (run.settings().containsKey ("filterState"));
        EXPECT_EQ (run.endedWith, 0);
        EXPECT_EQ (run.app.getActiveHolder(), nullptr);
    }
}

TEST (CustomStandaloneFilterApp, AQuitWhileAnAudioBlockHangsEndsInTimeWithoutDeletingThatHolder)
{
    InProcessApp run;
    run.app.initialiseWith ({ "--no-audio" });
    auto* holder = run.app.getActiveHolder();
    ASSERT_NE (holder, nullptr);

    // The window's editor belongs to the program's processor, which is kept until it goes.
    auto hanging = std::make_unique<HangingProcessor>();
    auto& processor = *hanging;
    // Playing stops before the processor is exchanged, so that the player is not running the old
    // one while it is taken out of the holder.
    holder->stopPlaying();
    const auto programsProcessor = std::exchange (holder->processor, std::move (hanging));
    holder->startPlaying();
    processor.hangNextBlock = true;
    // The quit has to meet a block that already hangs; without this wait shutdown could finish
    // before the block begins.
    ASSERT_TRUE (processor.hangStarted.wait (20000));

    // The window (and its holder) is left to the process end, which comes right after.
    auto* window = run.app.mainWindow.get();
    const auto quitStarted = juce::Time::getMillisecondCounterHiRes();
    run.app.shutdown();

    // The silent device waits at most 2000 ms for the hung block; the rest of the quit has the
    // slack a loaded machine needs (half a second was once too little).
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - quitStarted, 3500.0);
    EXPECT_EQ (run.endedWith, 0);
    EXPECT_EQ (run.app.getActiveHolder(), nullptr);
    // Still hanging after the quit has returned: shutdown gave up waiting, it was not let through
    // by the block ending.
    EXPECT_TRUE (processor.isHanging.load());

    // The block is inside the holder's processor, so it must be let go and the callback must have
    // ended before the window and its holder are deleted. The app has given the window up without
    // deleting it, which leaves that to the test.
    processor.release.signal();
    ASSERT_TRUE (runMessageLoopUntil ([holder] { return ! holder->isAudioCallbackRunning(); }));
    delete window;
}

TEST (CustomStandaloneFilterApp, AFailedSaveOnQuitIsToldInOneLineAndASignalledQuitEndsWithAnError)
{
    struct Case { const char* name; bool bySignal; int status; };

    // A failed save is reported in both cases, but the exit status shows it only when a signal
    // asked for the quit; a plain quit still ends with 0.
    for (const auto& c : { Case { "plain quit", false, 0 },
                           Case { "SIGTERM", true, juce::CustomStandaloneFilterApp::quitSaveFailedStatus } })
    {
        SCOPED_TRACE (c.name);
        // Declared before run, because the app may report a line for as long as it lives.
        juce::StringArray told;
        InProcessApp run;
        run.app.reportProblem = [&told] (const juce::String& line) { told.add (line); };
        run.app.initialiseWith ({ "--no-audio" });

        // A folder holding a file where the standalone's settings file goes: no one can replace
        // it, not even a superuser, as a read-only settings folder stops an ordinary user.
        const auto file = run.settings().getFile();
        file.deleteFile();
        // Creating the child also creates its parent, which turns the settings file's path into a
        // folder that is not empty.
        ASSERT_TRUE (file.getChildFile ("keep").create());
        run.settings().removeValue ("filterState");   // the quit has a change to save

        if (c.bySignal)
        {
            // The signal goes to the test process itself, so it relies on the handler that the app
            // has set up. The request is seen only after the message loop has run.
            std::raise (SIGTERM);
            ASSERT_TRUE (runMessageLoopUntil ([&run] { return run.quitRequested; }));
        }

        run.app.shutdown();

        EXPECT_EQ (run.endedWith, c.status);
        ASSERT_EQ (told.size(), 1) << told.joinIntoString ("\n");
        EXPECT_TRUE (told[0].contains ("not saved")) << told[0];
        EXPECT_TRUE (told[0].contains (file.getFullPathName())) << told[0];
        // The folder must go, or the next case and later tests could not save their settings
        // either.
        EXPECT_TRUE (file.deleteRecursively());
    }
}

TEST (CustomStandaloneFilterApp, ABadSwitchEndsWithTwoBeforeAnythingIsBuilt)
{
    InProcessApp run;
    run.app.initialiseWith ({ "--audio", "48000/7" });
    // endProcess returns here instead of ending the process, so the two checks below also show
    // that the start itself stops after a bad switch.
    EXPECT_EQ (run.endedWith, 2);
    EXPECT_EQ (run.app.getActiveHolder(), nullptr);
    EXPECT_EQ (run.app.mainWindow, nullptr);
}

//==============================================================================
TEST (StandaloneFilterWindow, TheOptionsMenuHoldsItsFourItemsWithSeparatorsAfterTheFirstAndThird)
{
    auto menu = juce::StandaloneFilterWindow::buildOptionsMenu();
    juce::StringArray rows;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // The item numbers are part of the expected rows because handleOptionsMenuResult acts on
        // the number, not on the text or the position.
        rows.add (item.isSeparator ? juce::String ("-") : juce::String (item.itemID) + " " + item.text);
    }

    EXPECT_EQ (rows, juce::StringArray ({ "1 Audio/MIDI Settings...", "-", "2 Save to a file...",
                                          "3 Open a saved file...", "-", "4 Reset to defaults" }));
}

TEST (StandaloneFilterWindow, ResetToDefaultsRemovesTheSavedStateAndBuildsAFreshProcessor)
{
    InProcessApp run;
    run.app.initialiseWith ({ "--no-audio" });
    auto& window = *run.app.mainWindow;
    run.app.getActiveHolder()->savePluginState();
    ASSERT_TRUE (run.settings().containsKey ("filterState"));
    // Set after the save, so the marker is in the running processor alone. Its absence later
    // proves a new processor, while the settings key has to be checked separately.
    run.processor().getState().setProperty ("resetMarker", true, nullptr);

    window.handleOptionsMenuResult (4);

    EXPECT_FALSE (run.settings().containsKey ("filterState"));
    EXPECT_FALSE (run.processor().getState().hasProperty ("resetMarker"));
    EXPECT_NE (window.getContentComponent(), nullptr);
    // The player must have been given the new processor; one still pointing at the old would play
    // an object that has been replaced.
    EXPECT_EQ (run.app.getActiveHolder()->player.getCurrentProcessor(), &run.processor());
}

TEST (StandaloneFilterWindow, FailedFileChoicesShowTheirAlertsAndChangeNothing)
{
    const auto folder = appTestFolder ("window-files");
    InProcessApp run;
    run.app.initialiseWith ({ "--no-audio" });
    auto& holder = *run.app.getActiveHolder();
    juce::StringArray alerts;
    // Collects the alerts instead of showing them, so no window waits for a click and the wording
    // can be compared.
    holder.showWarning = [&alerts] (const juce::String& title, const juce::String& message)
    {
        alerts.add (title + " / " + message);
    };

    juce::MemoryBlock before;
    run.processor().getStateInformation (before);
    // No such file was ever created. The complete state is compared before and after, so a load
    // that fails halfway would be noticed too.
    holder.loadStateFromChosenFile (folder.getChildFile ("unreadable.bin"));
    juce::MemoryBlock after;
    run.processor().getStateInformation (after);
    EXPECT_EQ (after, before);

    // A folder stands where the file should go: the write fails and the folder keeps its file.
    const auto inTheWay = folder.getChildFile ("in-the-way");
    inTheWay.createDirectory();
    inTheWay.getChildFile ("kept.txt").replaceWithText ("kept");
    holder.saveStateToChosenFile (inTheWay);
    EXPECT_EQ (inTheWay.getChildFile ("kept.txt").loadFileAsString(), "kept");

    EXPECT_EQ (alerts, juce::StringArray ({ "Error whilst loading / Couldn't read from the specified file!",
                                            "Error whilst saving / Couldn't write to the specified file!" }));
    // The chosen path is remembered even though writing to it failed.
    EXPECT_EQ (run.settings().getValue ("lastStateFile"), inTheWay.getFullPathName());
    folder.deleteRecursively();
}

TEST (StandaloneFilterWindow, ItsPositionIsStoredWhenItGoesAndRestoredInsideTheDisplay)
{
    // No app is built here, so the test sets the wrapper type and the launch options itself and
    // has to empty the options again at its end.
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    setOptions (parseCommandLine ({ "--no-audio" }));
    // Outlives both windows: the first writes its position here as it is destroyed, and the second
    // reads it on construction.
    juce::PropertySet settings;
    const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    {
        juce::StandaloneFilterWindow window ("Selkor", juce::Colour (0xff1a1a1a),
                                             std::make_unique<juce::StandalonePluginHolder> (&settings, false));
        window.setTopLeftPosition (display.getX() + 3, display.getY() + 5);
    }

    EXPECT_EQ (settings.getIntValue ("windowX"), display.getX() + 3);
    EXPECT_EQ (settings.getIntValue ("windowY"), display.getY() + 5);

    // Far off the display in both directions, as after a screen has been removed; the window must
    // still open with its top left corner inside.
    settings.setValue ("windowX", 100000);
    settings.setValue ("windowY", -100000);
    {
        juce::StandaloneFilterWindow window ("Selkor", juce::Colour (0xff1a1a1a),
                                             std::make_unique<juce::StandalonePluginHolder> (&settings, false));
        EXPECT_TRUE (display.contains (window.getBounds().getTopLeft())) << window.getBounds().toString();
    }

    runMessageLoopUntilIdle();
    setOptions (LaunchParse());
}

TEST (StandaloneFilterWindow, TheFeedbackNoticeShowsOnlyWhileInputIsMutedAndALoopIsPossible)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    setOptions (parseCommandLine ({ "--no-audio" }));
    struct Case { short inputs; bool muted; bool shown; };

    // A feedback loop needs an input, so with 0 inputs the notice stays away even when muted. With
    // one input it depends on the mute alone.
    for (auto c : { Case { 1, true, true }, Case { 1, false, false }, Case { 0, true, false } })
    {
        SCOPED_TRACE (juce::String (c.inputs) + (c.muted ? " muted" : " open"));
        juce::PropertySet settings;
        juce::Array<juce::StandalonePluginHolder::PluginInOuts> channels;
        channels.add ({ c.inputs, 2 });
        juce::StandaloneFilterWindow window ("Selkor", juce::Colour (0xff1a1a1a),
                                             std::make_unique<juce::StandalonePluginHolder> (&settings, false, juce::String(),
                                                                                             nullptr, channels));
        auto* content = dynamic_cast<juce::StandaloneFilterWindow::MainContentComponent*> (window.getContentComponent());
        ASSERT_NE (content, nullptr);
        window.pluginHolder->getMuteInputValue().setValue (c.muted);
        // The change of the value reaches the content through the message loop. A timeout is not
        // checked here, because the next line then fails with the state it found.
        runMessageLoopUntil ([&] { return content->isNotificationShown() == c.shown; }, 2000);
        EXPECT_EQ (content->isNotificationShown(), c.shown);
        EXPECT_EQ (content->getNotificationArea().isVisible(), c.shown);

        if (c.shown)
        {
            auto& area = content->getNotificationArea();
            EXPECT_EQ (area.getHeight(), 30);
            EXPECT_EQ (area.notification.getText(), "Audio input is muted to avoid feedback loop");
            // The notice adds its height to the content; it does not cover part of the editor.
            EXPECT_EQ (content->getHeight(), content->getEditor()->getHeight() + 30);

            // One pixel in the bottom row and one near the top are enough to tell the edge line
            // from the fill.
            const auto image = area.createComponentSnapshot (area.getLocalBounds(), true, 1.0f);
            EXPECT_EQ (image.getPixelAt (1, area.getHeight() - 1).getARGB(), 0xffb8860bu);
            EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xfffafad2u);
        }
    }

    runMessageLoopUntilIdle();
    setOptions (LaunchParse());
}

//==============================================================================
TEST (StandaloneEndToEnd, TheSilentDevicesThreadPlaysTheSavedStateThroughHolderPlayerAndProcessor)
{
    // Two seconds at 120 bpm: two passes of the fixture's 16 steps.
    constexpr std::int64_t twoSeconds = 2 * 48000;

    for (const auto& arguments : { juce::StringArray ({ "--no-audio" }),
                                   juce::StringArray ({ "--no-audio", "--audio", "48000/64" }) })
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        // Clock and recorder come before the app and so are destroyed after it, when no device
        // thread can use them any more.
        FastSilentClock clock;
        BlockRecorder recorder;
        InProcessApp run;
        // Has to be stored before initialiseWith, since the start is what loads the saved state.
        run.settings().setValue ("filterState", rhythmStateBlock().toBase64Encoding());

        run.app.initialiseWith (arguments);
        ASSERT_NE (run.app.mainWindow, nullptr);
        auto* holder = run.app.getActiveHolder();
        auto* device = holder->deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getName(), "No output (--no-audio)");
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), arguments.size() > 1 ? 64 : 512);

        // A start below 256 samples is raised to the floor by a posted check: let it happen
        // before playing, so the run does not straddle a device restart.
        runMessageLoopUntilIdle();
        runMessageLoopUntilIdle();
        // Fetched again because raising the block size from 64 to 256 restarts the device, and the
        // earlier pointer may no longer be valid.
        device = holder->deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        const auto blockSize = device->getCurrentBufferSizeSamples();
        EXPECT_EQ (blockSize, arguments.size() > 1 ? 256 : 512);

        // The tempo reaches the audio side with the tick's snapshot, before the clock starts.
        run.engine().setDemoSoundEnabled (true);
        run.engine().setTempo (120.0);
        run.engine().onSnapshotTick();
        runMessageLoopUntilIdle();
        // Set before play, so that the block with the first note is not missed.
        run.processor().setBlockObserver (&recorder);
        run.engine().play();

        // The clock starts on its own step grid, inside a block: the table counts from step 0.
        EXPECT_TRUE (runMessageLoopUntil ([&recorder]
                                          {
                                              const auto origin = recorder.firstNoteOn.load();
                                              // The wait is measured from the first note, not from
                                              // the start: with an origin of 5000 it ends at
                                              // 101000 samples.
                                              return origin >= 0 && recorder.samples.load() >= origin + twoSeconds;
                                          }, 60000))
            << recorder.blocks.load() << " blocks";
        const auto origin = recorder.firstNoteOn.load();

        run.engine().stop();
        // The 4096 samples leave time for the stop to reach the device's thread. After them
        // another 24000, half a second at 48000, are watched for notes that should not come.
        const auto stoppedAt = recorder.samples.load() + 4096;
        EXPECT_TRUE (runMessageLoopUntil ([&] { return recorder.samples.load() >= stoppedAt + 24000; }, 60000));

        // The blocks came from the device's thread, never from here; the observer goes first.
        holder->deviceManager.closeAudioDevice();
        run.processor().setBlockObserver (nullptr);

        EXPECT_EQ (withPlainNoteOffs (recorder.eventsBefore (twoSeconds, origin)), rhythmStateEvents (0, twoSeconds));
        // Allows two blocks and 6000 samples: 7024 for blocks of 512 and 6512 for blocks of 256.
        EXPECT_LT (origin, blockSize * 2 + 6000);

        // Without an origin the positions are those of the recorder's own count, the same count
        // that stoppedAt was read from.
        for (const auto& event : recorder.eventsBefore (std::numeric_limits<std::int64_t>::max()))
            EXPECT_FALSE (event.sample >= stoppedAt && event.isNoteOn()) << event.sample;

        EXPECT_TRUE (run.engine().isDemoSoundEnabled());
        // Above 0 shows that the demo sound reached the output; the upper limit keeps it clear of
        // full scale.
        EXPECT_GT (recorder.peak.load(), 0.0f);
        EXPECT_LE (recorder.peak.load(), 0.75f);
    }
}

TEST (StandaloneEndToEnd, APatternGeneratedWithFixedSeedsPlaysAllThreePartsWithTheirNoteOffs)
{
    constexpr std::int64_t fourSeconds = 4 * 48000;
    constexpr int chordChannel = 3, rhythmChannel = 16;   // the parts' default channels

    FastSilentClock clock;
    BlockRecorder recorder;
    InProcessApp run;
    // A state left by an earlier test would replace the fresh instance's own melodic line.
    run.settings().removeValue ("filterState");
    // Without the first-start greeting, which mutes the rhythm and chord parts.
    run.app.initialiseWith ({ "--no-audio", "--no-greet-with-content" });
    ASSERT_NE (run.app.getActiveHolder(), nullptr);

    // The rhythm comes from the generation fixtures' "gen-timing" style (a kick and a hat).
    auto& engine = run.engine();
    StyleTree styles;
    juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Fixtures/RhythmGeneration").copyDirectoryTo (styles.root);
    styles.copyShipped ("style.schema.json");
    styles.factory.getChildFile ("chord").createDirectory();
    // The style folders must be complete before this point, because the library is read from them
    // in the next call and the rhythm generation below looks its style up by name.
    engine.styleLoader = std::make_unique<Service::StyleLoader> (styles.factory, styles.user);
    engine.styleLoader->loadStyleLibrary();

    // The melodic line is the fresh instance's own; chords and rhythm come from fixed seeds.
    engine.generateChords (2, 7, 16, 0, 0);
    engine.generateRhythmGrammar (3, 16, "gen-timing");
    runMessageLoopUntilIdle();

    engine.setTempo (120.0);
    engine.onSnapshotTick();
    runMessageLoopUntilIdle();
    run.processor().setBlockObserver (&recorder);
    engine.play();
    EXPECT_TRUE (runMessageLoopUntil ([&recorder] { return recorder.samples.load() >= fourSeconds; }, 60000));
    engine.stop();
    // Half a second more is recorded after the stop, so that the note-offs of notes still sounding
    // get into the list.
    const auto stoppedAt = recorder.samples.load();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return recorder.samples.load() >= stoppedAt + 24000; }, 60000));
    run.app.getActiveHolder()->deviceManager.closeAudioDevice();
    run.processor().setBlockObserver (nullptr);

    std::map<int, int> noteOnsByChannel;
    juce::MidiBuffer all;

    for (const auto& event : recorder.eventsBefore (std::numeric_limits<std::int64_t>::max()))
    {
        // The low four bits hold the channel counted from 0, so 0x92 is channel 3 and 0x9f channel
        // 16.
        if (event.isNoteOn())
            ++noteOnsByChannel[(event.bytes[0] & 0x0f) + 1];

        // Positions count from the start of the recording, which makes the whole run look like a
        // single long block to the pairing check.
        all.addEvent (event.bytes.data(), 3, (int) event.sample);
    }

    std::string counts;
    for (const auto& [channel, count] : noteOnsByChannel)
        counts += std::to_string (channel) + ":" + std::to_string (count) + " ";

    EXPECT_GT (noteOnsByChannel[chordChannel], 0) << counts;
    EXPECT_GT (noteOnsByChannel[rhythmChannel], 0) << counts;
    // Reading a missing channel with [] above adds it with a count of 0. The size and count() then
    // rise together, so the difference is still the number of other channels.
    EXPECT_GT ((int) noteOnsByChannel.size() - (noteOnsByChannel.count (chordChannel) + noteOnsByChannel.count (rhythmChannel)), 0)
        << "no melodic notes: " << counts;

    NotePairingCheck pairing;
    pairing.block (0, all);
    // Tells the check where the recording ended, so that a note without its note-off by then can
    // be reported.
    pairing.stopped (recorder.samples.load());
    EXPECT_TRUE (pairing.passed()) << pairing.report();
}
