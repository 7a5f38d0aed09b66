#include "Engine/Input/MidiDeviceListConnection.h"

#include "Support/FakeClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    struct FakeDevices
    {
        juce::StringArray current { "in A", "out B" };
        int changes = 0;

        MidiDeviceListConnection connect()
        {
            return MidiDeviceListConnection::make ([this] { ++changes; }, [this] { return current; });
        }
    };
}

TEST (MidiDeviceListConnection, CallsBackOnlyWhenTheDeviceListChanged)
{
    FakeDevices devices;
    auto connection = devices.connect();
    ASSERT_TRUE (connection.isActive());

    connection.checkNow();
    EXPECT_EQ (devices.changes, 0);

    devices.current.add ("in C");
    connection.checkNow();
    connection.checkNow();
    EXPECT_EQ (devices.changes, 1);

    devices.current.remove (0);
    connection.checkNow();
    EXPECT_EQ (devices.changes, 2);
}

TEST (MidiDeviceListConnection, AResetOrEmptyConnectionNeverCallsBack)
{
    FakeDevices devices;
    auto connection = devices.connect();
    connection.reset();
    EXPECT_FALSE (connection.isActive());

    devices.current.clear();
    connection.checkNow();
    EXPECT_EQ (devices.changes, 0);

    MidiDeviceListConnection empty;
    EXPECT_FALSE (empty.isActive());
    empty.checkNow();
}

TEST (MidiDeviceListConnection, MovingKeepsOneWatcher)
{
    FakeDevices devices;
    MidiDeviceListConnection kept;
    kept = devices.connect();

    devices.current.add ("out D");
    kept.checkNow();
    EXPECT_EQ (devices.changes, 1);
}

TEST (MidiDeviceListConnection, AMidiSystemThatCannotBeOpenedIsPolledEveryFewSecondsAndAtOnceWhenAsked)
{
    // Every listing of a MIDI system that cannot be opened has the ALSA library print a line.
    selkor::test::FakeClock clock;
    juce::StringArray current;
    std::vector<juce::uint32> listedAtMs;
    int changes = 0;
    auto connection = MidiDeviceListConnection::make ([&] { ++changes; }, [&]
    {
        listedAtMs.push_back (clock.millisecondCounter());
        return current;
    });

    const auto startMs = clock.millisecondCounter();
    const auto tickForSeconds = [&] (int seconds)
    {
        for (int tick = 0; tick < seconds; ++tick)
        {
            clock.advance (MidiDeviceListConnection::pollIntervalMs);
            connection.pollIfDue();
        }
    };

    tickForSeconds (20);
    ASSERT_EQ (listedAtMs.size(), 5u) << "at start, then every 5 s";

    for (size_t i = 1; i < listedAtMs.size(); ++i)
        EXPECT_EQ (listedAtMs[i] - listedAtMs[i - 1], (juce::uint32) MidiDeviceListConnection::unavailablePollIntervalMs);

    // A device menu opens two seconds after the last poll: the lists are read at once, and the
    // next poll waits its full interval from then.
    tickForSeconds (2);
    connection.checkNow();
    EXPECT_EQ (listedAtMs.size(), 6u);
    EXPECT_EQ (listedAtMs.back() - startMs, 22000u);
    tickForSeconds (4);
    EXPECT_EQ (listedAtMs.size(), 6u);
    tickForSeconds (1);
    EXPECT_EQ (listedAtMs.size(), 7u);
    EXPECT_EQ (changes, 0);

    // Once the system opens it lists its own ports: the next slow poll sees them, and from
    // then on the lists are compared every second.
    current = { "in System Announce", "out System Timer" };
    tickForSeconds (5);
    EXPECT_EQ (changes, 1);
    const auto listingsWhileOpen = listedAtMs.size();
    tickForSeconds (3);
    EXPECT_EQ (listedAtMs.size(), listingsWhileOpen + 3);
}

TEST (MidiDeviceListConnection, AListingInHandIsTheFirstOneAndIsNotTakenAgain)
{
    selkor::test::FakeClock clock;
    juce::StringArray current { "in A\t1", "out B\t2" };
    int listings = 0, changes = 0;
    auto connection = MidiDeviceListConnection::make ([&] { ++changes; }, [&]
    {
        ++listings;
        return current;
    }, current);

    ASSERT_TRUE (connection.isActive());
    EXPECT_EQ (listings, 0) << "the caller listed already";

    // The next poll waits its interval from the listing handed over, then compares with it.
    connection.pollIfDue();
    EXPECT_EQ (listings, 0);
    clock.advance (MidiDeviceListConnection::pollIntervalMs);
    connection.pollIfDue();
    EXPECT_EQ (listings, 1);
    EXPECT_EQ (changes, 0);

    current.add ("in C\t3");
    connection.checkNow();
    EXPECT_EQ (changes, 1);

    // A listing handed over that differs from what the lister finds is a change at once.
    auto stale = MidiDeviceListConnection::make ([&] { ++changes; }, [&] { return current; }, juce::StringArray { "in A\t1" });
    stale.checkNow();
    EXPECT_EQ (changes, 2);
}

TEST (MidiDeviceListConnection, DeviceNamesComeFromTheKeysInTheirOrder)
{
    const juce::StringArray keys { "in Pad\t20:0", "in Two Words\tid", "out Pad\t20:0", "out Tab\tIn Name\tx", "out Bare\t" };
    EXPECT_EQ (MidiDeviceListConnection::deviceNamesOf (keys),
               juce::StringArray ({ "Pad", "Two Words", "Pad", "Tab\tIn Name", "Bare" }));
    EXPECT_TRUE (MidiDeviceListConnection::deviceNamesOf ({}).isEmpty());

    // What the system lists, named the same way the keys are.
    const auto systemKeys = MidiDeviceListConnection::systemDeviceKeys();
    const auto names = MidiDeviceListConnection::deviceNamesOf (systemKeys);
    ASSERT_EQ (names.size(), systemKeys.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_TRUE (systemKeys[i].contains (" " + names[i] + "\t")) << systemKeys[i];
}
