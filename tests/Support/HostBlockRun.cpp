/*
 * Drives a plug-in block by block on a second thread while the calling thread dispatches messages,
 * and gathers what was sent into one list of MIDI messages that tests can compare. The append
 * functions, one for JUCE buffers and one for CLAP event lists, shift positions within a block to
 * samples of the whole run. Sorting by sample and then bytes gives such lists one common order. A
 * list can then have its note-offs made uniform, or go out to a MIDI file and come back through a
 * Python process.
 */
#include "Support/HostBlockRun.h"
#include "Support/ClapTestHost.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <thread>

namespace selkor::test
{
void PrintTo (const HostMidiEvent& event, std::ostream* out)
{
    *out << "@" << event.sample << std::hex;

    // The width applies to one output only, so it is set again for each byte; the cast prints a
    // number instead of a character. A note-on at sample 480 reads "@480 90 3c 64".
    for (auto byte : event.bytes)
        *out << " " << std::setw (2) << std::setfill ('0') << (int) byte;

    *out << std::dec;
}

HostMidiEvents runBlocksBesideMessageLoop (const BlockRunOptions& options, const RenderBlock& renderBlock,
                                           const std::function<void()>& pumpMessages)
{
    HostMidiEvents sent;
    // These two flags are all the threads share while the run lasts; sent belongs to the audio
    // thread until the join.
    std::atomic<bool> firstBlockDone { false }, finished { false };

    std::thread audioThread ([&]
    {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();

        // The block size must be above zero, or first would never advance.
        for (std::int64_t first = 0; first < options.totalSamples; first += options.blockSize)
        {
            // The last block may be shorter: 1000 samples in blocks of 512 give 512 and then 488.
            const auto length = (int) std::min<std::int64_t> (options.blockSize, options.totalSamples - first);

            // A sound card asks for a block when the one before it has played.
            if (options.pacing == BlockPacing::realTime)
                std::this_thread::sleep_until (start + std::chrono::duration_cast<Clock::duration> (
                                                           std::chrono::duration<double> ((double) first / options.sampleRate)));

            renderBlock (first, length, sent);
            firstBlockDone.store (true);
        }

        finished.store (true);
    });

    // Whatever the caller did just before (a restore, say) meets the first block before any
    // message-loop time: that is the order a host gives when it renders right after a load.
    while (! finished.load())
    {
        // pumpMessages has to return regularly, because finished is read only between its calls. A
        // run of no samples never calls it.
        if (firstBlockDone.load())
            pumpMessages();
        else
            std::this_thread::yield();
    }

    // Only after the join may this thread touch sent.
    audioThread.join();
    std::sort (sent.begin(), sent.end());
    return sent;
}

void pumpJuceMessageLoop()
{
    // Two milliseconds at a time, so the caller soon gets to look at its own end condition again.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}

void appendMidiBuffer (const juce::MidiBuffer& block, std::int64_t firstSample, HostMidiEvents& sent)
{
    for (const auto metadata : block)
        sent.push_back ({ firstSample + metadata.samplePosition,
                          std::vector<std::uint8_t> (metadata.data, metadata.data + metadata.numBytes) });
}

void appendClapEvents (const ClapOutputEventList& block, std::int64_t firstSample, HostMidiEvents& sent)
{
    for (size_t i = 0; i < block.size(); ++i)
    {
        // Events of types other than the three handled below are passed over.
        const auto& header = block[i];
        const auto sample = firstSample + (std::int64_t) header.time;

        if (header.type == clap::eventNoteOn || header.type == clap::eventNoteOff)
        {
            const auto& note = block.as<clap::EventNote> (i);
            // The channel goes into the low four bits: a note-on of channel 2 becomes 0x92.
            // Velocity is scaled from 0..1 to 0..127, so 0.5 gives 63.5 and rounds to 64.
            const auto status = (std::uint8_t) ((header.type == clap::eventNoteOn ? 0x90 : 0x80) | (note.channel & 0x0f));
            const auto velocity = (std::uint8_t) juce::jlimit (0, 127, (int) std::lround (note.velocity * 127.0));
            sent.push_back ({ sample, { status, (std::uint8_t) (note.key & 0x7f), velocity } });
        }
        else if (header.type == clap::eventMidi)
        {
            const auto& midi = block.as<clap::EventMidi> (i);
            // A CLAP MIDI event has room for three bytes even when the message is shorter. A
            // program change (0xc0) keeps two, so the unused byte cannot upset a comparison.
            const auto size = (size_t) juce::MidiMessage::getMessageLengthFromFirstByte (midi.data[0]);
            sent.push_back ({ sample, std::vector<std::uint8_t> (midi.data, midi.data + std::min<size_t> (size, 3)) });
        }
    }
}

clap::EventTransport playingClapTransport (std::int64_t firstSample, double sampleRate, double bpm)
{
    clap::EventTransport transport {};
    transport.header = { sizeof (clap::EventTransport), 0, clap::coreEventSpaceId, clap::eventTransport, 0 };
    transport.flags = clap::transportHasTempo | clap::transportHasBeatsTimeline | clap::transportHasSecondsTimeline
                    | clap::transportHasTimeSignature | clap::transportIsPlaying;

    // Sample 120000 at 48 kHz and 120 bpm is 2.5 s or 5 beats, which lies in bar 1, whose start is
    // beat 4. Bars count from 0, and the beat and second positions are fixed-point numbers scaled
    // by their CLAP factors.
    const auto seconds = (double) firstSample / sampleRate;
    const auto beats = seconds * bpm / 60.0;
    transport.songPosBeats = (clap::BeatTime) std::llround (beats * clap::beatTimeFactor);
    transport.songPosSeconds = (clap::SecTime) std::llround (seconds * clap::secTimeFactor);
    transport.tempo = bpm;
    transport.barNumber = (std::int32_t) (beats / 4.0);
    transport.barStart = (clap::BeatTime) std::llround ((double) transport.barNumber * 4.0 * clap::beatTimeFactor);
    transport.timeSignatureNumerator = 4;
    transport.timeSignatureDenominator = 4;
    return transport;
}

HostMidiEvents withPlainNoteOffs (HostMidiEvents events)
{
    for (auto& event : events)
        if (event.isNoteOff())
            event.bytes = { (std::uint8_t) (0x80 | (event.bytes[0] & 0x0f)), event.bytes[1], 0 };

    // The new bytes can change the order within a sample: a note-off spelt 0x90 becomes 0x80 and
    // now sorts before the note-ons there.
    std::sort (events.begin(), events.end());
    return events;
}

HostMidiEvents readBackThroughMido (const HostMidiEvents& events, std::string& error)
{
    // 24000 ticks a quarter at 500000 microseconds a quarter: 48000 ticks a second.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);

    for (const auto& event : events)
        track.addEvent (juce::MidiMessage (event.bytes.data(), (int) event.bytes.size(), (double) event.sample));

    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (24000);
    file.addTrack (track);

    const auto midiFile = juce::File::createTempFile (".mid");
    HostMidiEvents read;

    {
        // The inner scope closes the stream, so the file is complete before Python opens it.
        juce::FileOutputStream out (midiFile);

        if (! out.openedOk() || ! file.writeTo (out))
        {
            error = "the MIDI file could not be written";
            return read;
        }
    }

    const auto python = juce::File ("/usr/bin/python3").existsAsFile() ? juce::String ("/usr/bin/python3")
                                                                          : juce::String ("python3");
    juce::ChildProcess process;
    // Prints one line a message, the absolute tick and then the bytes in decimal, such as "480 144
    // 60 100". Delta times of meta events are added too, though those events are not printed. A
    // failed assert ends the script with a non-zero exit code.
    const juce::StringArray command { python, "-c",
        "import sys, mido\n"
        "f = mido.MidiFile(sys.argv[1])\n"
        "assert f.ticks_per_beat == 24000 and len(f.tracks) == 1\n"
        "tick = 0\n"
        "for m in f.tracks[0]:\n"
        "    tick += m.time\n"
        "    if not m.is_meta: print(tick, m.bytes()[0], *m.bytes()[1:])\n",
        midiFile.getFullPathName() };

    if (! process.start (command))
    {
        error = "python3 could not be started";
        midiFile.deleteFile();
        return read;
    }

    // Reads until the process closes its output, so the file is no longer needed afterwards and
    // the exit code can be asked for.
    const auto output = process.readAllProcessOutput();
    midiFile.deleteFile();

    if (process.getExitCode() != 0)
    {
        error = "python3 with mido failed: " + output.toStdString();
        return read;
    }

    juce::StringArray lines;
    lines.addLines (output);
    lines.removeEmptyStrings();

    for (const auto& line : lines)
    {
        auto fields = juce::StringArray::fromTokens (line, " ", "");
        HostMidiEvent event;
        // The first field is the tick, which equals the sample number the event was written with.
        event.sample = fields[0].getLargeIntValue();

        for (int i = 1; i < fields.size(); ++i)
            event.bytes.push_back ((std::uint8_t) fields[i].getIntValue());

        read.push_back (event);
    }

    std::sort (read.begin(), read.end());
    return read;
}
}
