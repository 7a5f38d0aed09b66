#include "Service/MidiImport/MidiFileReader.h"

#include "Service/MidiImport/MidiFileScan.h"
#include "Utility/Utf8Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace Service::MidiImport
{
namespace
{
    int midiReaderChannel (int channel) noexcept { return std::clamp (channel, 1, 16); }

    juce::String midiReaderTooLarge (const juce::File& file)
    {
        return "The file is too large to import: " + file.getFileName();
    }

    /** The payload of a meta event and its length, as far as the event holds it. */
    const juce::uint8* midiReaderMetaPayload (const juce::MidiMessage& m, int& length) noexcept
    {
        length = m.getMetaEventLength();
        return m.getMetaEventData();
    }

    /** The first time signature's numerator and denominator; false for an event too short to
        hold them or a denominator exponent above 7 (a shift of 32 or more is undefined). */
    bool midiReaderTimeSignature (const juce::MidiMessage& m, int& numerator, int& denominator) noexcept
    {
        int length = 0;
        const auto* payload = midiReaderMetaPayload (m, length);

        if (length < 4 || payload[1] > 7)
            return false;

        numerator = payload[0];
        denominator = 1 << payload[1];
        return true;
    }

    /** Seconds per quarter note of a tempo event; 0 for one shorter than its three bytes. */
    double midiReaderTempo (const juce::MidiMessage& m) noexcept
    {
        int length = 0;
        midiReaderMetaPayload (m, length);
        return length >= 3 ? m.getTempoSecondsPerQuarterNote() : 0.0;
    }

    /** The note records open per channel and note: the index into the clip's notes, or -1. */
    using MidiReaderOpenNotes = std::array<std::array<int, 128>, 16>;
}

bool isMidiFileName (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    return extension == ".mid" || extension == ".midi" || extension == ".smf";
}

double beatsPerBar (int numerator, int denominator) noexcept
{
    return (numerator < 1 ? 4 : numerator) * 4.0 / (denominator < 1 ? 4 : denominator);
}

double roundUpToBars (double endBeats, double barBeats, int ticksPerQuarterNote) noexcept
{
    if (barBeats <= 0.0)
        return endBeats;

    const auto tick = 1.0 / std::max (1, ticksPerQuarterNote);
    return std::max (barBeats, barBeats * std::ceil ((endBeats - tick - 0.000000001) / barBeats));
}

juce::String metaEventText (const juce::MidiMessage& message)
{
    if (! message.isTextMetaEvent())
        return {};

    int length = 0;
    const auto* bytes = reinterpret_cast<const char*> (midiReaderMetaPayload (message, length));

    // The framework's string functions step over a broken sequence by its lead byte alone,
    // past the end of the text.
    if (length <= 0 || ! Utility::isWholeUtf8 (bytes, (size_t) length))
        return {};

    const auto text = juce::String::fromUTF8 (bytes, length);
    juce::String plain;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (const auto c = *p; c >= 0x20 && c != 0x7f && ! (c >= 0x80 && c < 0xa0))
            plain += juce::String::charToString (c);

    return plain.trim();
}

juce::String trackName (const juce::MidiMessageSequence& track)
{
    for (const auto* event : track)
        if (event->message.isTrackNameEvent())
            return metaEventText (event->message);

    return {};
}

void readTempoAndMeter (const juce::MidiFile& file, ReadResult& result)
{
    bool tempoFound = false, meterFound = false;

    for (int t = 0; t < file.getNumTracks() && ! (tempoFound && meterFound); ++t)
    {
        for (const auto* event : *file.getTrack (t))
        {
            const auto& m = event->message;

            if (! tempoFound && m.isTempoMetaEvent() && midiReaderTempo (m) > 0.0)
            {
                result.bpm = 60.0 / midiReaderTempo (m);
                tempoFound = true;
            }
            else if (! meterFound && m.isTimeSignatureMetaEvent())
            {
                int numerator = 0, denominator = 0;

                if (midiReaderTimeSignature (m, numerator, denominator) && numerator > 0)
                {
                    result.timeSigNumerator = numerator;
                    result.timeSigDenominator = denominator;
                    meterFound = true;
                }
            }

            if (tempoFound && meterFound)
                break;
        }
    }
}

bool trackToClip (const juce::MidiMessageSequence& track, int ticksPerQuarterNote, int trackNumber,
                  double barBeats, MidiClip& clip)
{
    const auto t = (double) std::max (1, ticksPerQuarterNote);

    clip.notes.clear();
    clip.controllers.clear();

    std::map<int, int> channelCounts;
    auto furthestEnd = 0.0;
    const auto lastEventBeat = track.getEndTime() / t;

    // Pairs notes as the framework's updateMatchedPairs does, in one pass: a note ends at the
    // next note-off of its channel and number, or where the same note starts again (released
    // at velocity 0), else at the track's last event.
    MidiReaderOpenNotes open;

    for (auto& channelNotes : open)
        channelNotes.fill (-1);

    const auto close = [&] (int index, double endBeat, int releaseVelocity)
    {
        auto& note = clip.notes[(size_t) index];
        note.releaseVelocity = releaseVelocity;
        note.lengthBeats = std::max (endBeat - note.startBeat, 1.0 / t);
        furthestEnd = std::max (furthestEnd, note.startBeat + note.lengthBeats);
    };

    for (const auto* event : track)
    {
        const auto& m = event->message;
        const auto beat = m.getTimeStamp() / t;
        const auto channel = midiReaderChannel (m.getChannel());
        const auto isNoteOn = m.isNoteOn();

        if (isNoteOn || m.isNoteOff())
        {
            // A file's data bytes are checked before it is parsed; a sequence from elsewhere
            // may still hold one above 127, which no table here takes.
            const auto number = m.getNoteNumber();

            if (number < 0 || number > 127 || m.getVelocity() > 127)
                continue;

            auto& openIndex = open[(size_t) channel - 1][(size_t) number];

            if (openIndex >= 0)
            {
                close (openIndex, beat, isNoteOn ? 0 : (int) m.getVelocity());
                openIndex = -1;
            }

            if (! isNoteOn)
                continue;

            MidiClip::Note note;
            note.startBeat = beat;
            note.note = number;
            note.velocity = std::clamp ((int) m.getVelocity(), 1, 127);
            note.channel = channel;
            note.lengthBeats = 1.0 / t;

            openIndex = (int) clip.notes.size();
            clip.notes.push_back (note);
            ++channelCounts[channel];
        }
        else if (MidiClip::ControllerEvent controller; controllerEventFor (m, beat, controller))
        {
            clip.controllers.push_back (controller);
        }
        else if (m.isEndOfTrackMetaEvent())
        {
            furthestEnd = std::max (furthestEnd, beat);
        }
    }

    for (const auto& channelNotes : open)
        for (const auto index : channelNotes)
            if (index >= 0)
                close (index, lastEventBeat, 0);

    if (clip.notes.empty())
        return false;

    std::stable_sort (clip.notes.begin(), clip.notes.end(), [] (const MidiClip::Note& a, const MidiClip::Note& b)
    {
        return a.startBeat != b.startBeat ? a.startBeat < b.startBeat : a.note < b.note;
    });

    // The map is ordered by channel, so on a tie the lowest channel stays.
    auto best = channelCounts.begin();

    for (auto it = channelCounts.begin(); it != channelCounts.end(); ++it)
        if (it->second > best->second)
            best = it;

    clip.channel = best->first;
    clip.lengthBeats = roundUpToBars (furthestEnd, barBeats, ticksPerQuarterNote);
    clip.id = "import:" + juce::String (trackNumber);
    return true;
}

bool readTracks (const juce::MidiFile& file, ReadResult& result)
{
    result.tracks.clear();
    result.error.clear();
    result.trackCount = file.getNumTracks();

    const auto ticks = file.getTimeFormat();

    if (ticks <= 0)
    {
        result.error = "SMPTE-timed MIDI files have no beat grid to import";
        return false;
    }

    readTempoAndMeter (file, result);
    const auto barBeats = beatsPerBar (result.timeSigNumerator, result.timeSigDenominator);

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        const auto& track = *file.getTrack (t);
        MidiClip clip;
        clip.name = trackName (track);

        if (! trackToClip (track, ticks, t, barBeats, clip))
            continue;

        if (clip.name.isEmpty())
            clip.name = "Track " + juce::String (t + 1);

        result.tracks.push_back (std::move (clip));
    }

    if (result.tracks.empty())
    {
        result.error = "The file has no notes";
        return false;
    }

    return true;
}

bool readFile (const juce::File& file, ReadResult& result)
{
    result.tracks.clear();
    result.error.clear();

    if (! file.existsAsFile())
    {
        result.error = "File not found: " + file.getFullPathName();
        return false;
    }

    // The framework reads up to 200 MB and keeps every event: a dropped file is refused by size
    // before it is read, and by its event count before it is parsed.
    if (file.getSize() > maxImportFileBytes)
    {
        result.error = midiReaderTooLarge (file);
        return false;
    }

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
    {
        result.error = "Cannot open: " + file.getFullPathName();
        return false;
    }

    // At most one byte past the cap: the size may have grown since it was asked, and a device
    // or pipe reports none.
    juce::MemoryBlock bytes;

    if ((juce::int64) stream.readIntoMemoryBlock (bytes, (ssize_t) maxImportFileBytes + 1) > maxImportFileBytes)
    {
        result.error = midiReaderTooLarge (file);
        return false;
    }

    const auto scan = scanMidiFile (bytes.getData(), bytes.getSize(), maxImportEvents);

    if (scan.events > maxImportEvents)
    {
        result.error = midiReaderTooLarge (file);
        return false;
    }

    // A status byte where a note, velocity or controller value belongs: the framework would
    // take it as a value of 128 or more.
    if (scan.trackWithDataAbove127 >= 0)
    {
        result.error = "The file is damaged (a note or controller value above 127 in track "
                     + juce::String (scan.trackWithDataAbove127 + 1) + "): " + file.getFileName();
        return false;
    }

    juce::MemoryInputStream bytesStream (bytes, false);
    juce::MidiFile parsed;

    if (! parsed.readFrom (bytesStream, false))
    {
        result.error = "Not a Standard MIDI File: " + file.getFileName();
        return false;
    }

    return readTracks (parsed, result);
}
}
