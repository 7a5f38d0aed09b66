/*
 * Tests how SelkorEngine gathers MIDI device changes into one log line, on a clock the test moves
 * by hand. The fixture replaces the engine's clock and device lister, so run can play a script of
 * notifications, call the timer callback itself and note when each line appears. The tests built
 * on it check when a burst is reported and what its line names. The last test leaves the fixture
 * aside and counts ALSA messages to show that creating an engine lists the devices once.
 */
#include "SelkorEngine.h"
#include "Engine/Input/MidiDeviceListConnection.h"
#include "Standalone/AlsaMessageRoute.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/LogCapture.h"
#include "Support/MessageLoop.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

namespace
{
    /** Drives the device coalescer through a scripted burst: device lists arrive at given
        milliseconds, and the coalescer's timer ticks every 100 ms from when it starts. */
    struct SelkorEngineDevices : ::testing::Test
    {
        struct Flush
        {
            std::int64_t atMs;
            juce::String line;
        };

        // Declared before engine, which is a reference into it; members are initialised in this
        // order.
        std::unique_ptr<SelkorProcessor> processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        SelkorEngine& engine = processor->getEngine();
        selkor::test::ScopedLogCapture log;
        std::int64_t now = 0;
        juce::StringArray devices;

        SelkorEngineDevices()
        {
            SelkorEngineTestAccess::configuration (engine).monotonicClock = [this] { return now; };
            SelkorEngineTestAccess::configuration (engine).midiDeviceLister = [this] { return devices; };
            // The engine may have listed this machine's real devices while it was made; forgetting
            // them makes the scripted lists the only source of changes.
            SelkorEngineTestAccess::messageThread (engine).knownMidiDevices = {};
        }

        /** Runs until endMs: at each notification's time the lister reports its list. */
        std::vector<Flush> run (const std::vector<std::pair<std::int64_t, juce::StringArray>>& notifications, std::int64_t endMs)
        {
            std::vector<Flush> flushes;
            std::int64_t timerStartMs = -1;
            size_t next = 0;

            for (now = 0; now <= endMs; now += 10)
            {
                // Ticks come at whole multiples of 100 ms after the first notification of a burst
                // and are handled before notifications of the same moment. With a start at 0, one
                // arriving at 100 is first seen by the tick at 200.
                if (engine.deviceChangeCoalescer().isTimerRunning() && timerStartMs >= 0
                    && now > timerStartMs && (now - timerStartMs) % 100 == 0)
                {
                    const auto linesBefore = log.getLines().size();
                    SelkorEngineTestAccess::messageThread (engine).deviceChangeCoalescer.timerCallback();

                    for (auto i = linesBefore; i < log.getLines().size(); ++i)
                        if (log.getLines()[i].startsWith ("MIDI devices changed"))
                            flushes.push_back ({ now, log.getLines()[i] });

                    if (! engine.deviceChangeCoalescer().isTimerRunning())
                        timerStartMs = -1;
                }

                while (next < notifications.size() && notifications[next].first == now)
                {
                    devices = notifications[next++].second;
                    engine.noteMidiDeviceChange();

                    if (timerStartMs < 0)
                        timerStartMs = now;
                }
            }

            return flushes;
        }
    };
}

TEST_F (SelkorEngineDevices, ABurstIsReportedOnceItHasBeenQuietFor400Ms)
{
    // The last event is at 200, so the first tick with 400 ms of quiet behind it is 600.
    const auto flushes = run ({ { 0, { "A" } }, { 50, { "A" } }, { 100, { "A" } }, { 150, { "A" } }, { 200, { "A" } } }, 1500);

    ASSERT_EQ (flushes.size(), 1u);
    EXPECT_EQ (flushes[0].atMs, 600);
    EXPECT_EQ (flushes[0].line, "MIDI devices changed (5 events coalesced): A");
}

TEST_F (SelkorEngineDevices, AStreamOfNotificationsIsReportedEvery2000Ms)
{
    std::vector<std::pair<std::int64_t, juce::StringArray>> stream;

    for (std::int64_t t = 0; t < 4500; t += 300)
        stream.push_back ({ t, { "Pad " + juce::String (t / 300) } });

    const auto flushes = run (stream, 4500);

    ASSERT_GE (flushes.size(), 2u);
    // Gaps of 300 ms never reach the quiet time, so the 2000 ms limit ends the burst. It holds the
    // events at 0, 300 and so on to 1800, seven in all.
    EXPECT_EQ (flushes[0].atMs, 2000);
    EXPECT_TRUE (flushes[0].line.startsWith ("MIDI devices changed (7 events coalesced): Pad 0, Pad 1")) << flushes[0].line;
    // The second burst starts with the event at 2100 and ends 2000 ms later. Pad 6 was the last
    // list of the first burst, so its removal is named after the arrival of Pad 7.
    EXPECT_EQ (flushes[1].atMs, 4100);
    EXPECT_TRUE (flushes[1].line.startsWith ("MIDI devices changed (7 events coalesced): Pad 7, Pad 6")) << flushes[1].line;
}

TEST_F (SelkorEngineDevices, TheLineListsEachChangedNameOnceWithoutTheProgramsOwnPorts)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::int64_t, juce::StringArray>> notifications;
        juce::String line;   // empty: nothing reported
    };

    const Case cases[] {
        { "one event", { { 0, { "A" } } }, "MIDI devices changed (1 event): A" },
        { "own ports and blank names", { { 0, { "A" } }, { 100, { "A", "B" } }, { 200, { "A", "B", "Selkor 3", " " } } },
          "MIDI devices changed (3 events coalesced): A, B" },
        { "added and removed in one burst", { { 0, { "A" } }, { 100, {} } }, "MIDI devices changed (2 events coalesced): A" },
        { "only the program's own", { { 0, { "Selkor", "Selkor Kestrin" } } }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        devices = {};
        // Each case starts with nothing known, since an A remembered from the case before would
        // not count as a change.
        SelkorEngineTestAccess::messageThread (engine).knownMidiDevices = {};
        const auto flushes = run (c.notifications, 1500);

        if (c.line.isEmpty())
        {
            EXPECT_TRUE (flushes.empty());
            continue;
        }

        ASSERT_EQ (flushes.size(), 1u);
        EXPECT_EQ (flushes[0].line, c.line);
    }
}

TEST_F (SelkorEngineDevices, AnEngineDestroyedDuringABurstReportsNothing)
{
    devices = { "A" };
    engine.noteMidiDeviceChange();
    ASSERT_TRUE (engine.deviceChangeCoalescer().isTimerRunning());

    // engine refers into the processor, so after this only the log may be looked at.
    processor.reset();
    EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());

    for (const auto& line : log.getLines())
        EXPECT_FALSE (line.startsWith ("MIDI devices changed")) << line;
}

TEST (SelkorEngineDevicesAtLoad, AnEngineListsTheMidiDevicesOnce)
{
    // Without a MIDI sequencer every listing has the ALSA library complain, which counts them.
    selkor::test::ScopedFrameworkLogCapture log;
    AlsaMessageRoute route;
    const auto alsaMessages = [&]
    {
        // Queued lines are written first so that they are in the log when it is counted; the
        // messages not shown are added from their own counter.
        route.writeQueuedLines();
        return (std::int64_t) log.starting ("[alsa] ").size() + AlsaMessageRoute::unshownMessageCount();
    };

    const auto before = alsaMessages();
    const auto keys = MidiDeviceListConnection::systemDeviceKeys();
    const auto oneListing = alsaMessages() - before;

    // With a count of zero, one listing and two would look the same.
    if (oneListing == 0)
        GTEST_SKIP() << "this machine has a MIDI sequencer: listing it leaves no trace to count";

    const auto beforeLoad = alsaMessages();
    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (alsaMessages() - beforeLoad, oneListing) << "one listing: the known names and the watcher's first list";

    // The names it knows are those of that one listing, each once.
    auto names = MidiDeviceListConnection::deviceNamesOf (keys);
    // False keeps case significant, so names that differ only in case both stay.
    names.removeDuplicates (false);
    EXPECT_EQ (SelkorEngineTestAccess::messageThread (processor->getEngine()).knownMidiDevices, names);
}
