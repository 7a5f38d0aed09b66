#pragma once

#include "Clap/ClapAbi.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace selkor::test
{
    class ClapOutputEventList;

    /** One MIDI message a plug-in sent, at its sample counted from the start of a run. */
    struct HostMidiEvent
    {
        std::int64_t sample = 0;
        std::vector<std::uint8_t> bytes;

        bool operator== (const HostMidiEvent& other) const { return sample == other.sample && bytes == other.bytes; }
        bool operator!= (const HostMidiEvent& other) const { return ! operator== (other); }
        bool operator< (const HostMidiEvent& other) const
        {
            return sample != other.sample ? sample < other.sample : bytes < other.bytes;
        }

        bool isNoteOn() const noexcept  { return bytes.size() == 3 && (bytes[0] & 0xf0) == 0x90 && bytes[2] > 0; }
        bool isNoteOff() const noexcept
        {
            return bytes.size() == 3 && ((bytes[0] & 0xf0) == 0x80 || ((bytes[0] & 0xf0) == 0x90 && bytes[2] == 0));
        }
    };

    using HostMidiEvents = std::vector<HostMidiEvent>;

    void PrintTo (const HostMidiEvent&, std::ostream*);

    /** How a run hands its blocks over: one after the other with no pause, as a host's offline
        export does, or each when its audio is due, as a sound card would ask for it. */
    enum class BlockPacing { asFastAsPossible, realTime };

    struct BlockRunOptions
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        std::int64_t totalSamples = 0;
        BlockPacing pacing = BlockPacing::asFastAsPossible;
    };

    /** Renders one block of a run on the run's audio thread: the block's first sample counted
        from the start of the run, its length, and the list that collects what the plug-in sent,
        at samples counted from the start of the run. */
    using RenderBlock = std::function<void (std::int64_t firstSample, int numSamples, HostMidiEvents& sent)>;

    /** Renders the blocks that cover options.totalSamples on a thread of their own while the
        calling thread keeps calling pumpMessages (its message loop) from the end of the first
        block until the last block is done, as a host's audio and message threads run side by
        side; what the caller did before the run meets the first block with no message-loop time
        in between. The run is bounded by its blocks,
        never by time: however slow either thread is, it renders exactly the blocks it covers.
        Returns what the blocks sent, sorted by sample and then bytes. */
    HostMidiEvents runBlocksBesideMessageLoop (const BlockRunOptions& options, const RenderBlock& renderBlock,
                                               const std::function<void()>& pumpMessages);

    /** Runs this process's JUCE message loop for a moment: the usual pumpMessages. */
    void pumpJuceMessageLoop();

    /** Adds every message of a block's buffer at firstSample plus its position in the block. */
    void appendMidiBuffer (const juce::MidiBuffer& block, std::int64_t firstSample, HostMidiEvents& sent);

    /** Adds the note and MIDI events a CLAP plug-in pushed in one block as MIDI bytes at
        firstSample plus their time; a CLAP note event becomes the note-on or note-off message
        of its channel, key and velocity. */
    void appendClapEvents (const ClapOutputEventList& block, std::int64_t firstSample, HostMidiEvents& sent);

    /** A CLAP transport that plays from the run's start at a steady tempo in 4/4: the position
        of the block that begins at firstSample. */
    clap::EventTransport playingClapTransport (std::int64_t firstSample, double sampleRate, double bpm);

    /** The same events with every note-off as 0x80, its channel, its note and velocity 0, so
        that hosts that spell note-offs differently compare equal. Sorted. */
    HostMidiEvents withPlainNoteOffs (HostMidiEvents events);

    /** The events written as a Standard MIDI File of one track whose tick is one sample (24000
        ticks a quarter note at 120 bpm, at 48 kHz) and read back by python3-mido, each message
        at its absolute tick, sorted. The file never passes through the framework's own reader.
        error receives why nothing was read (no python3 with mido, a failed run); empty when the
        read worked. */
    HostMidiEvents readBackThroughMido (const HostMidiEvents& events, std::string& error);
}
