#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** One step of a line written into a rhythm voice: what the freezes of melodic lines and chords,
    the MONO lane's regeneration and the import of hardware tracks hand to the engine. A new
    record is a blank step; an inactive record writes a blank step whatever its other fields hold.
    A plain record of values; any thread. */
struct VoiceStep
{
    bool active = false;
    int note = -1;                    // MIDI note; -1: the voice keeps its own note
    int velocity = 0;                 // 0: the voice's velocity range
    int length = 0;                   // hundredths of a step; 0: none of its own
    bool accent = false;
    bool ratchet = false;
    int probability = 100;
    int condition = 0;                // trig condition kind
    int ratA = 1, ratB = 1;           // the A:B cycle
    bool ratNot = false;
    std::uint64_t intervals = 0;      // packed as packIntervals packs them
    int micro = 0;                    // 1/384 of a step
    int origin = 0;                   // a StepOrigin kind
    juce::String chord;
};
