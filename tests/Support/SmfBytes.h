#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Standard MIDI Files written byte by byte, for fixtures the framework's writer would not
    make (damaged events, lone status bytes, the longest deltas). */
namespace selkor::test
{
    /** "MThd" (format 0 for one track, else 1; ticks a quarter note), then one "MTrk" chunk per
        track holding exactly the bytes given. */
    inline juce::MemoryBlock smfBytes (const std::vector<std::vector<juce::uint8>>& tracks, int ticksPerQuarterNote = 96)
    {
        juce::MemoryOutputStream out;
        out.write ("MThd", 4);
        out.writeIntBigEndian (6);
        out.writeShortBigEndian ((short) (tracks.size() == 1 ? 0 : 1));
        out.writeShortBigEndian ((short) tracks.size());
        out.writeShortBigEndian ((short) ticksPerQuarterNote);

        for (const auto& track : tracks)
        {
            out.write ("MTrk", 4);
            out.writeIntBigEndian ((int) track.size());
            out.write (track.data(), track.size());
        }

        return out.getMemoryBlock();
    }
}
