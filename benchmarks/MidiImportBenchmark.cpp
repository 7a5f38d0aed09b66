#include "Service/MidiImport/ChordLander.h"
#include "Service/MidiImport/MelodicLander.h"
#include "Service/MidiImport/MidiFileReader.h"
#include "Service/MidiImport/RhythmLander.h"
#include "Support/SmfBytes.h"

#include <benchmark/benchmark.h>

namespace
{
    /** A 16-track file of 10,000 notes (625 a track, a sixteenth apart, chords of three on
        every fourth step), written once into the temporary folder. */
    struct MidiImportBench
    {
        MidiImportBench()
        {
            juce::MidiFile midi;
            midi.setTicksPerQuarterNote (480);

            for (int t = 0; t < 16; ++t)
            {
                juce::MidiMessageSequence track;

                for (int n = 0; n < 625; ++n)
                {
                    const auto tick = (double) n * 120.0 + (n % 3 == 0 ? 0.0 : 7.0);
                    const auto key = 36 + (n * 7 + t) % 48;
                    track.addEvent (juce::MidiMessage::noteOn (1 + t % 16, key, (juce::uint8) (60 + n % 60)), tick);
                    track.addEvent (juce::MidiMessage::noteOff (1 + t % 16, key), tick + 100.0);
                }

                midi.addTrack (track);
            }

            juce::FileOutputStream out (file.getFile());
            midi.writeTo (out, 1);
        }

        juce::TemporaryFile file { ".mid" };
    };
}

static void readSixteenTracksOfTenThousandNotes (benchmark::State& state)
{
    MidiImportBench bench;

    for (auto _ : state)
    {
        Service::MidiImport::ReadResult result;
        Service::MidiImport::readFile (bench.file.getFile(), result);
        benchmark::DoNotOptimize (result.tracks.size());
    }
}
BENCHMARK (readSixteenTracksOfTenThousandNotes)->Unit (benchmark::kMillisecond);

// The three landers over every track of the same file, a 128-step grid each.
static void landSixteenTracksEachWay (benchmark::State& state)
{
    MidiImportBench bench;
    Service::MidiImport::ReadResult result;
    Service::MidiImport::readFile (bench.file.getFile(), result);

    for (auto _ : state)
    {
        size_t records = 0;

        for (const auto& clip : result.tracks)
        {
            Service::MidiImport::RhythmStats rhythm;
            Service::MidiImport::MelodicStats melodic;
            Service::MidiImport::ChordStats chord;
            records += landRhythm (clip, {}, rhythm).size();
            records += landMelodic (clip, {}, melodic).size();
            records += landChords (clip, {}, chord).size();
        }

        benchmark::DoNotOptimize (records);
    }
}
BENCHMARK (landSixteenTracksEachWay)->Unit (benchmark::kMillisecond);

namespace
{
    /** The largest file the reader takes: one track of note-ons of one note up to the event
        cap (with its end of track), written once. Each note ends where the next one starts,
        which the framework's own pairing did in quadratic time. ticksApart 0 puts them all on
        one tick. */
    struct LargestMidiFile
    {
        explicit LargestMidiFile (int ticksApart)
        {
            std::vector<juce::uint8> track;

            for (int i = 0; i < Service::MidiImport::maxImportEvents - 1; ++i)
                for (const auto byte : { i == 0 ? 0 : ticksApart, 0x90, 60, 100 })
                    track.push_back ((juce::uint8) byte);

            for (const auto byte : { 0x00, 0xff, 0x2f, 0x00 })
                track.push_back ((juce::uint8) byte);

            const auto bytes = selkor::test::smfBytes ({ track });
            file.getFile().replaceWithData (bytes.getData(), bytes.getSize());
        }

        juce::TemporaryFile file { ".mid" };
    };
}

// Reading the file and landing its one track each of the three ways; goal 0.2 s on one core.
static void readAndLandTheLargestFileTheReaderTakes (benchmark::State& state)
{
    const LargestMidiFile largest ((int) state.range (0));

    for (auto _ : state)
    {
        Service::MidiImport::ReadResult result;

        if (! Service::MidiImport::readFile (largest.file.getFile(), result) || result.tracks.size() != 1)
        {
            state.SkipWithError (("not read: " + result.error).toRawUTF8());
            return;
        }

        Service::MidiImport::RhythmStats rhythm;
        Service::MidiImport::MelodicStats melodic;
        Service::MidiImport::ChordStats chord;
        size_t records = landRhythm (result.tracks[0], {}, rhythm).size();
        records += landMelodic (result.tracks[0], {}, melodic).size();
        records += landChords (result.tracks[0], {}, chord).size();
        benchmark::DoNotOptimize (records);
    }
}
BENCHMARK (readAndLandTheLargestFileTheReaderTakes)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
