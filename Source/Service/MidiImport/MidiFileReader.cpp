#include "Service/MidiImport/MidiFileReader.h"

#include <algorithm>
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

    int midiReaderEventCount (const juce::MidiFile& file)
    {
        auto events = 0;

        for (int t = 0; t < file.getNumTracks(); ++t)
            events += file.getTrack (t)->getNumEvents();

        return events;
    }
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

juce::String trackName (const juce::MidiMessageSequence& track)
{
    for (const auto* event : track)
        if (event->message.isTrackNameEvent())
            return event->message.getTextFromTextMetaEvent().trim();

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

            if (! tempoFound && m.isTempoMetaEvent() && m.getTempoSecondsPerQuarterNote() > 0.0)
            {
                result.bpm = 60.0 / m.getTempoSecondsPerQuarterNote();
                tempoFound = true;
            }
            else if (! meterFound && m.isTimeSignatureMetaEvent())
            {
                int numerator = 0, denominator = 0;
                m.getTimeSignatureInfo (numerator, denominator);

                if (numerator > 0 && denominator > 0)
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
    juce::MidiMessageSequence paired (track);
    paired.updateMatchedPairs();

    clip.notes.clear();
    clip.controllers.clear();

    std::map<int, int> channelCounts;
    auto furthestEnd = 0.0;
    const auto lastEventBeat = paired.getEndTime() / t;

    for (const auto* event : paired)
    {
        const auto& m = event->message;
        const auto beat = m.getTimeStamp() / t;
        const auto channel = midiReaderChannel (m.getChannel());

        if (m.isNoteOn())
        {
            MidiClip::Note note;
            note.startBeat = beat;
            note.note = m.getNoteNumber();
            note.velocity = std::clamp ((int) m.getVelocity(), 1, 127);
            note.channel = channel;

            const auto* off = event->noteOffObject;
            note.releaseVelocity = off != nullptr ? (int) off->message.getVelocity() : 0;
            const auto end = off != nullptr ? off->message.getTimeStamp() / t : lastEventBeat;
            note.lengthBeats = std::max (end - beat, 1.0 / t);

            clip.notes.push_back (note);
            ++channelCounts[channel];
            furthestEnd = std::max (furthestEnd, note.startBeat + note.lengthBeats);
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

    // JUCE reads up to 200 MB and pairs notes in quadratic time at worst: a dropped file is
    // refused by size before it is read and by its event count before its notes are paired.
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

    juce::MidiFile parsed;

    if (! parsed.readFrom (stream, false))
    {
        result.error = "Not a Standard MIDI File: " + file.getFileName();
        return false;
    }

    if (midiReaderEventCount (parsed) > maxImportEvents)
    {
        result.error = midiReaderTooLarge (file);
        return false;
    }

    return readTracks (parsed, result);
}
}
