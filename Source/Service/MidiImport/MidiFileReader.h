#pragma once

#include "Service/Export/MidiClip.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Reading Standard MIDI Files (format 0 or 1, ticks per quarter note) into one MidiClip per
    track that holds notes, with the file's first tempo and time signature. Plain functions,
    synchronous on the caller's thread (the message thread); nothing is thrown. */
namespace Service::MidiImport
{
    /** What reading a file yields. bpm and the meter are written only when the file has them,
        so callers reset the record before reading. */
    struct ReadResult
    {
        std::vector<MidiClip> tracks;          // tracks with notes, in file order
        double bpm = 120.0;
        std::int32_t timeSigNumerator = 4;
        std::int32_t timeSigDenominator = 4;
        std::int32_t trackCount = 0;           // every track of the file, with or without notes
        juce::String error;                    // empty on success
    };

    /** Files above this size are refused before they are read. */
    constexpr juce::int64 maxImportFileBytes = 8 * 1024 * 1024;

    /** Files with more events than this, over all their tracks, are refused before they are
        parsed. */
    constexpr int maxImportEvents = 200000;

    /** ".mid", ".midi" or ".smf", in any case. */
    bool isMidiFileName (const juce::File& file);

    /** Reads file into result (tracks and error cleared first); true when a clip was made, else
        error says why in one line. A file over the size or event cap, or holding a note,
        velocity or controller byte above 127, is refused before it is parsed. */
    bool readFile (const juce::File& file, ReadResult& result);

    /** readFile's work on a parsed file. */
    bool readTracks (const juce::MidiFile& file, ReadResult& result);

    /** One track's events (notes unpaired: they are paired here in one pass, as the framework's
        updateMatchedPairs pairs them) into clip: notes, controllers, channel, lengthBeats and
        id; a note event with a byte above 127 is left out. False when the track holds no note. */
    bool trackToClip (const juce::MidiMessageSequence& track, int ticksPerQuarterNote, int trackNumber,
                      double beatsPerBar, MidiClip& clip);

    /** numerator x 4 / denominator, each taken as 4 when below 1. */
    double beatsPerBar (int numerator, int denominator) noexcept;

    /** Whole bars covering end, at least one; an end at most one tick past a bar line starts no
        bar. end itself when beatsPerBar is not positive. */
    double roundUpToBars (double endBeats, double beatsPerBar, int ticksPerQuarterNote) noexcept;

    /** The first tempo and time signature over the tracks in file order, into result; the
        fields the file lacks keep their values. A tempo event shorter than 3 bytes, a time
        signature shorter than 4 or with a denominator above 2^7 counts as absent. */
    void readTempoAndMeter (const juce::MidiFile& file, ReadResult& result);

    /** The text of a text meta event (a name, a lyric, a marker), trimmed and without control
        characters; empty for any other message and for bytes that are not whole UTF-8. */
    juce::String metaEventText (const juce::MidiMessage& message);

    /** The text of the track's first track-name event (see metaEventText), else empty. */
    juce::String trackName (const juce::MidiMessageSequence& track);
}
