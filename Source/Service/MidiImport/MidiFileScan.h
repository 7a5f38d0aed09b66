#pragma once

#include <cstddef>
#include <cstdint>

/** A walk over the bytes of a Standard MIDI File that finds what the framework's reader would
    make of it without making anything: its reader keeps every event, so a file is measured
    here before it is parsed. The walk takes the header, the chunks and each track's events
    exactly as juce::MidiFile::readFrom does (running status, sysex with its length bytes, meta
    events cut at the chunk's end). Plain functions; any thread; no allocation. */
namespace Service::MidiImport
{
    struct MidiFileScan
    {
        bool headerFound = false;     // "MThd" (or a RIFF file holding it) with a whole header
        std::int64_t events = 0;      // every event of every track chunk, up to just past stopAbove
        int trackWithDataAbove127 = -1; // the first track (0 for the first "MTrk") whose channel
                                        // message holds a data byte above 127; -1 when none does
    };

    /** Walks the file; counting stops once events passes stopAbove (the count is then
        stopAbove + 1). */
    MidiFileScan scanMidiFile (const void* data, std::size_t numBytes, std::int64_t stopAbove);
}
