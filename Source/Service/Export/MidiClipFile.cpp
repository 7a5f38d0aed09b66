/*
 * Turns a clip into a one-track MIDI file and puts it on disk. Beats become ticks through
 * beatsToTicks, and midiFileForClip fills one sequence in a fixed order: tempo, meter and name at
 * tick 0, then the sorted notes and controller events, then the end of track, which goes last
 * because it looks at what is already there. writeMidiFile renders the finished object in memory
 * before it touches the target. The two name functions only build strings and do not look at the
 * disk.
 */
#include "Service/Export/MidiClipFile.h"

#include "Service/JsonFileWriting.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    int midiClipFileChannel (int channel) noexcept { return std::clamp (channel, 1, 16); }

    /** The time signature's bytes: JUCE's fixed clocks (1, 96) and the smallest power of two
        not below the denominator. */
    juce::MidiMessage midiClipFileMeter (int numerator, int denominator)
    {
        // The numerator is stored in one byte, hence 255. A denominator of 6 is written as 8, and
        // 0 or less counts as 1.
        return juce::MidiMessage::timeSignatureMetaEvent (std::clamp (numerator, 1, 255), std::max (1, denominator));
    }
}

std::int32_t beatsToTicks (double beats) noexcept
{
    const auto ticks = std::nearbyint (beats * midiClipTicksPerQuarterNote);

    // Written as a negated comparison so that NaN lands here too; casting NaN or an out-of-range
    // double to an integer is undefined.
    if (! (ticks > (double) std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();

    return (std::int32_t) std::min (ticks, (double) std::numeric_limits<std::int32_t>::max());
}

void addTempoAndMeter (juce::MidiMessageSequence& sequence, const TempoAndMeter& tempoAndMeter,
                       const juce::String& trackName)
{
    // Infinity passes the first test, so it needs the second; NaN already fails the first.
    const auto bpm = tempoAndMeter.bpm > 0.0 && std::isfinite (tempoAndMeter.bpm) ? tempoAndMeter.bpm : 120.0;
    // The file stores microseconds per quarter note in three bytes: 120 bpm gives 500000. Anything
    // slower than about 3.58 bpm is held at the largest value, 16777215.
    const auto microseconds = std::clamp (std::round (60000000.0 / bpm), 1.0, (double) 0xffffff);

    sequence.addEvent (juce::MidiMessage::tempoMetaEvent ((int) microseconds), 0.0);
    sequence.addEvent (midiClipFileMeter (tempoAndMeter.timeSigNumerator, tempoAndMeter.timeSigDenominator), 0.0);

    if (trackName.isNotEmpty())
        sequence.addEvent (juce::MidiMessage::textMetaEvent (3, trackName), 0.0);
}

void addClipEvents (juce::MidiMessageSequence& sequence, const MidiClip& clip)
{
    std::vector<ClipEvent> events;
    events.reserve (clip.notes.size() * 2 + clip.controllers.size());
    std::int32_t order = 0;

    // JUCE's writer measures each delta from the previous event's tick, even a negative one, so
    // a note before 0 would move every later event, the tempo included: such ticks go to 0.
    const auto tickOf = [] (double beats) { return std::max (0, beatsToTicks (beats)); };

    for (const auto& note : clip.notes)
    {
        const auto channel = midiClipFileChannel (note.channel);
        const auto key = std::clamp (note.note, 0, 127);
        const auto on = tickOf (note.startBeat);
        // The end is taken from the unclamped start, so a note pulled early keeps its real end:
        // start -0.01 and length 0.25 give on 0 and off 230, not 240.
        const auto off = std::max (beatsToTicks (note.startBeat + note.lengthBeats), on + 1);

        // Velocity stays at 1 or more because a note-on with velocity 0 means note-off in MIDI.
        events.push_back ({ on, 1, order, juce::MidiMessage::noteOn (channel, key, (juce::uint8) std::clamp (note.velocity, 1, 127)) });
        events.push_back ({ off, 0, order + 1,
                            juce::MidiMessage::noteOff (channel, key, (juce::uint8) std::clamp (note.releaseVelocity, 0, 127)) });
        order += 2;
    }

    for (const auto& c : clip.controllers)
    {
        const auto channel = midiClipFileChannel (c.channel);
        // Fits the 7-bit messages; pitch bend clamps the raw value to its own 14-bit range below.
        const auto value = std::clamp (c.value, 0, 127);
        using Kind = MidiClip::ControllerKind;

        const auto message = c.kind == Kind::ControlChange   ? juce::MidiMessage::controllerEvent (channel, std::clamp (c.number, 0, 127), value)
                           : c.kind == Kind::ProgramChange   ? juce::MidiMessage::programChange (channel, value)
                           : c.kind == Kind::ChannelPressure ? juce::MidiMessage::channelPressureChange (channel, value)
                                                             : juce::MidiMessage::pitchWheel (channel, std::clamp (c.value, 0, 16383));
        events.push_back ({ tickOf (c.beat), 1, order++, message });
    }

    // Note-offs must come first at a shared tick. When one note ends and the same key starts again
    // at tick 240, the reverse order would let the old note-off silence the new note.
    std::stable_sort (events.begin(), events.end(), [] (const ClipEvent& a, const ClipEvent& b)
    {
        if (a.tick != b.tick)
            return a.tick < b.tick;

        if (a.kind != b.kind)
            return a.kind < b.kind;

        return a.order < b.order;
    });

    // addEvent places an event after those with an equal time stamp, so the sorted order survives.
    for (const auto& e : events)
        sequence.addEvent (e.message, (double) e.tick);
}

void addEndOfTrack (juce::MidiMessageSequence& sequence, double lengthBeats)
{
    auto tick = (double) beatsToTicks (lengthBeats);

    if (sequence.getNumEvents() > 0)
        tick = std::max (tick, sequence.getEndTime());

    // JUCE adds its own end of track at the last event unless the sequence holds one.
    sequence.addEvent (juce::MidiMessage::endOfTrack(), std::max (0.0, tick));
}

juce::MidiFile midiFileForClip (const MidiClip& clip, const TempoAndMeter& tempoAndMeter)
{
    juce::MidiFile file;
    // Must be the same factor beatsToTicks uses, or the whole clip would play at the wrong speed.
    file.setTicksPerQuarterNote (midiClipTicksPerQuarterNote);

    juce::MidiMessageSequence track;
    addTempoAndMeter (track, tempoAndMeter, clip.name);
    addClipEvents (track, clip);
    addEndOfTrack (track, clip.lengthBeats);
    file.addTrack (track);
    return file;
}

bool writeMidiFile (const juce::MidiFile& file, int format, const juce::File& target, juce::String& error)
{
    if (target.getFullPathName().isEmpty())
    {
        error = "No file name.";
        return false;
    }

    const auto folder = target.getParentDirectory();

    // A folder that already exists counts as success.
    if (! folder.createDirectory())
    {
        error = "Cannot create " + folder.getFullPathName();
        return false;
    }

    juce::MemoryOutputStream bytes;

    if (! file.writeTo (bytes, format))
    {
        error = "Cannot write " + target.getFullPathName();
        return false;
    }

    switch (Service::replaceFileWithData (target, bytes.getMemoryBlock()))
    {
        case Service::FileReplaceOutcome::replaced:   return true;
        case Service::FileReplaceOutcome::notWritten: error = "Cannot write " + target.getFullPathName(); return false;
        case Service::FileReplaceOutcome::notMoved:   error = "Cannot replace " + target.getFullPathName(); return false;
    }

    return false;
}

juce::String clipFileName (const juce::String& baseName, const MidiClip& clip)
{
    // "Bank/Lead" with a clip named "Bass" gives "Lead - Bass.mid"; an empty prefix leaves just
    // the clip's name.
    const auto slash = baseName.lastIndexOfChar ('/');
    const auto prefix = (slash >= 0 ? baseName.substring (slash + 1) : baseName).trim();
    const auto name = (prefix.isNotEmpty() ? prefix + " - " + clip.name : clip.name).trim();
    // The extension is added after the name is made legal, so shortening a long name cannot cut it
    // off.
    return juce::File::createLegalFileName (name) + ".mid";
}

juce::String uniqueClipFileName (const juce::String& baseName, const MidiClip& clip, const juce::StringArray& namesInUse)
{
    const auto first = clipFileName (baseName, clip);
    const auto stem = first.dropLastCharacters (4);
    auto name = first;

    // The list is only read here, so the caller must add the returned name before asking for the
    // next one.
    for (int n = 2; namesInUse.contains (name, true); ++n)
        name = stem + " " + juce::String (n) + ".mid";

    return name;
}
