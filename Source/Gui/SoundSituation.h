#pragma once

#include <juce_core/juce_core.h>

namespace Gui
{
    /** What makes one part's notes audible in this run, or why nothing does: where the notes
        are sent, the reason a part that could be heard is silent, and the bond marks. A plain
        value record, zero or empty in a new one; any thread may copy it. */
    struct SoundSituation
    {
        // Where the notes are sent (code).
        static constexpr int hostPlays = 0;            // to the host track
        static constexpr int loadedPlugin = 1;         // to a loaded plug-in (pluginName)
        static constexpr int pluginNotLoaded = 2;      // to a plug-in that is not loaded
        static constexpr int deviceWithPort = 3;       // to a device (deviceName) with a MIDI port (portName)
        static constexpr int deviceWithoutPort = 4;    // to a device that has no MIDI port
        static constexpr int midiPort = 5;             // to a MIDI port (portName)
        static constexpr int virtualMidiPort = 6;      // to the virtual MIDI port
        static constexpr int nothingReceiving = 7;     // no MIDI output and no plug-in
        static constexpr int nothingPlays = 10;        // standalone, not bonded, demo sound off

        // Why a part that could be heard is silent (silenceReason).
        static constexpr int notSilent = 0;
        static constexpr int transportStopped = 1;
        static constexpr int partMuted = 2;
        static constexpr int nothingWritten = 3;
        static constexpr int nothingSent = 4;          // nothing from this instance, or nothing for two bars

        // Melodic steps against the channels sent (melodicDeviceMismatch).
        static constexpr int noStepOnDeviceB = 1;      // only device B's channels are sent
        static constexpr int everyStepOnDeviceB = 2;   // only device A's channels are sent

        int code = hostPlays;
        int silenceReason = notSilent;
        int melodicDeviceMismatch = 0;
        juce::String pluginName;
        juce::String deviceName;
        juce::String portName;
        bool bonded = false;
        bool castInBond = false;
    };
}
