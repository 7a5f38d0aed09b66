#include "Engine/Input/MidiDeviceListConnection.h"

#include <gtest/gtest.h>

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
