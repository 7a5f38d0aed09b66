/*
 * Checks that held time moves only by what a test advances, first through a component that reads
 * the system clock itself, then through the three clocks an engine has injected. Each test takes
 * readings, advances 1500 ms and expects exactly that difference, which works without tolerances
 * because the clock stands still between calls.
 */
#include "Support/EngineFixture.h"
#include "Support/FakeClock.h"
#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

namespace
{
    /** Shows how long it has been open, as a panel that times itself from the clock seam. */
    struct OpenTimeLabel final : juce::Component, juce::Timer
    {
        // The first callback runs here, so the readings are filled in before any timer tick and
        // the label starts at 0 ms.
        OpenTimeLabel() : openedAtMs (selkor::SystemClock::millisecondCounter()) { timerCallback(); }

        void timerCallback() override
        {
            counterMs = selkor::SystemClock::millisecondCounter();
            wallClockMs = selkor::SystemClock::currentTimeMillis();
            repaint();
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff222222));
            g.setColour (juce::Colour (0xffd3d3d3));
            g.setFont (juce::Font (16.0f));
            g.drawText ("Open for " + juce::String (counterMs - openedAtMs) + " ms", getLocalBounds(),
                        juce::Justification::centred);
        }

        // Unsigned like the counter, so the difference survives a wrap: opened at 4294967000 and
        // read at 1204 gives 1500.
        juce::uint32 openedAtMs = 0;
        juce::uint32 counterMs = 0;
        std::int64_t wallClockMs = 0;
    };
}

TEST (FakeClock, AComponentReadingTheClockSeesOnlyWhatTheTestAdvances)
{
    // Created before the label, whose constructor already reads the time.
    selkor::test::FakeClock clock;
    OpenTimeLabel label;
    label.setSize (240, 40);

    const auto t = label.counterMs;
    const auto wall = label.wallClockMs;
    EXPECT_EQ (t, clock.millisecondCounter());

    // A second tick without an advance must change nothing.
    label.timerCallback();
    EXPECT_EQ (label.counterMs, t);

    clock.advance (1500);
    label.timerCallback();
    EXPECT_EQ (label.counterMs, t + 1500);
    EXPECT_EQ (label.wallClockMs, wall + 1500);

    selkor::test::saveSnapshot (label, "OpenFor1500ms");
}

TEST (FakeClock, DrivesTheEnginesOwnClocksToTheSameTime)
{
    selkor::test::EngineRig rig;
    selkor::test::FakeClock clock;
    clock.drive (rig.engine);

    const auto monotonic = rig.engine.monotonicNowMs();
    const auto epoch = rig.engine.undoManager.nowMs();
    EXPECT_EQ (monotonic, (std::int64_t) clock.millisecondCounter());
    EXPECT_EQ (epoch, clock.currentTimeMillis());
    EXPECT_EQ (rig.engine.generationLedger.epochClock(), epoch);

    // One advance has to reach all three: the monotonic clock through the millisecond counter, the
    // other two through the wall clock.
    clock.advance (1500);
    EXPECT_EQ (rig.engine.monotonicNowMs(), monotonic + 1500);
    EXPECT_EQ (rig.engine.undoManager.nowMs(), epoch + 1500);
    EXPECT_EQ (rig.engine.generationLedger.epochClock(), epoch + 1500);
}
