/*
 * Checks the way from the bytes of a MIDI file to clips: readFile fills a ReadResult with tempo,
 * meter and a clip for each track that has notes, or returns false with a message. Stored fixtures
 * cover ordinary files, while damaged and extreme ones are built in temporary folders. A clip with
 * an enormous note also goes on through the chord, melodic and rhythm landers to see that their
 * step caps hold. The last test compares the note pairing with JUCE's own on random tracks.
 */
#include "Service/MidiImport/MidiFileReader.h"
#include "Service/MidiImport/ChordLander.h"
#include "Service/MidiImport/MelodicLander.h"
#include "Service/MidiImport/RhythmLander.h"
#include "Support/ClipText.h"
#include "Support/SmfBytes.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{
    using namespace Service::MidiImport;
    using Lines = std::vector<std::string>;

    // juce::File needs an absolute path, so the macro has to name the tests folder in full.
    juce::File fixture (const char* name)
    {
        return juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Service/MidiImport/Fixtures").getChildFile (name);
    }

    // Starts from a default result and drops the return value, so a caller has to look at error or
    // tracks. Tests that need values set beforehand call readFile themselves.
    ReadResult read (const juce::File& file)
    {
        ReadResult result;
        readFile (file, result);
        return result;
    }

    // A line reads start+length, note, velocity, release velocity, channel: "1+1 72 v90 r33 ch1"
    // is a note 72 that starts on beat 1 and lasts one beat.
    Lines notesOf (const MidiClip& clip) { return selkor::test::clipNoteLines (clip); }
}

TEST (MidiFileReader, TracksWithNotesBecomeClipsNumberedAsInTheFile)
{
    const auto result = read (fixture ("tracks.mid"));
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    EXPECT_EQ (result.trackCount, 5);
    EXPECT_DOUBLE_EQ (result.bpm, 120.0);

    struct Expected { const char* id; const char* name; double lengthBeats; Lines notes; };

    // Ids count the file's tracks from 0 and fallback names count them from 1, so import:1 is
    // "Track 2". Tracks without notes keep their number but give no clip, which leaves gaps at 0
    // and 3; only a track with a name of its own, like "Lead", escapes the fallback.
    const Expected expected[] = {
        { "import:1", "Track 2", 4.0, { "0+1 60 v100 r0 ch1", "0+1 64 v100 r0 ch1", "0+1 67 v100 r0 ch1" } },
        { "import:2", "Track 3", 4.0, { "0+0.5 50 v100 r0 ch1" } },
        { "import:4", "Lead", 4.0, { "1+1 72 v90 r33 ch1" } },
    };

    // Has to stop the test on a mismatch, since the loop below indexes result.tracks by the
    // expected count.
    ASSERT_EQ (result.tracks.size(), std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& clip = result.tracks[i];
        SCOPED_TRACE (expected[i].id);
        EXPECT_EQ (clip.id, expected[i].id);
        EXPECT_EQ (clip.name, expected[i].name);
        EXPECT_DOUBLE_EQ (clip.lengthBeats, expected[i].lengthBeats);
        EXPECT_EQ (notesOf (clip), expected[i].notes);
        EXPECT_EQ (clip.stepCount, 0);
        EXPECT_DOUBLE_EQ (clip.stepBeats, 0.25);
    }

    ASSERT_EQ (result.tracks[2].controllers.size(), 1u);
    EXPECT_EQ (result.tracks[2].controllers[0].number, 1);
    EXPECT_DOUBLE_EQ (result.tracks[2].controllers[0].beat, 1.0);
}

TEST (MidiFileReader, TempoMeterAndLengths)
{
    // Reset first: the reader writes only what the file has.
    ReadResult sixEight;
    sixEight.bpm = 99.0;
    ASSERT_TRUE (readFile (fixture ("six_eight.mid"), sixEight));
    EXPECT_DOUBLE_EQ (sixEight.bpm, 99.0) << "no tempo event: the caller's value stays";
    EXPECT_EQ (sixEight.timeSigNumerator, 6);
    EXPECT_EQ (sixEight.timeSigDenominator, 8);
    EXPECT_DOUBLE_EQ (sixEight.tracks[0].lengthBeats, 9.0) << "7 beats in bars of 3";

    const auto lengths = read (fixture ("lengths.mid"));
    ASSERT_EQ (lengths.tracks.size(), 4u);
    struct Case { const char* name; double beats; };
    // A clip is as long as the whole bars it needs, with one tick of tolerance: one tick past beat
    // 8 still gives 8 beats, two ticks open another bar of 4. An end of track event counts towards
    // the length as well as the notes do.
    const Case cases[] = { { "ends on beat 8", 8.0 }, { "one tick after", 8.0 }, { "two ticks after", 12.0 },
                           { "an end of track at beat 16", 16.0 } };

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_DOUBLE_EQ (lengths.tracks[i].lengthBeats, cases[i].beats) << cases[i].name;

    struct BarCase { double end, bar; int ticks; double beats; };

    // The tolerance is measured in ticks, so it depends on the ticks per beat handed in: at 480,
    // an end of 4 + 1/480 stays at one bar and 4 + 2/480 becomes 8 beats. A bar length of 0 cannot
    // be divided by, so the end comes back as it is.
    for (auto c : { BarCase { 0.1, 4.0, 480, 4.0 }, BarCase { 4.0 + 1.0 / 480.0, 4.0, 480, 4.0 },
                    BarCase { 4.0 + 2.0 / 480.0, 4.0, 480, 8.0 }, BarCase { 5.0, 0.0, 480, 5.0 } })
        EXPECT_DOUBLE_EQ (roundUpToBars (c.end, c.bar, c.ticks), c.beats) << c.end << " " << c.bar;

    struct MeterCase { int numerator, denominator; double beats; };

    // Beats are quarter notes, so a bar is numerator x 4 / denominator: 7/8 gives 28 / 8 = 3.5. A
    // meter of 0/0 falls back to 4 beats.
    for (auto c : { MeterCase { 4, 4, 4.0 }, MeterCase { 6, 8, 3.0 }, MeterCase { 7, 8, 3.5 }, MeterCase { 0, 0, 4.0 } })
        EXPECT_DOUBLE_EQ (beatsPerBar (c.numerator, c.denominator), c.beats) << c.numerator << "/" << c.denominator;
}

TEST (MidiFileReader, NotesPairAsTheFileEndsThem)
{
    const auto result = read (fixture ("pairing.mid"));
    ASSERT_EQ (result.tracks.size(), 3u);
    // A note with no end of its own runs to the last event of its track, here beat 3.
    EXPECT_EQ (notesOf (result.tracks[0]), (Lines { "0+3 60 v100 r0 ch1" })) << "to the track's last event";
    // A note is never shorter than one tick, and 1/480 of a beat prints as 0.00208333.
    EXPECT_EQ (notesOf (result.tracks[1]), (Lines { "1+0.00208333 61 v100 r0 ch1" })) << "one tick";
    EXPECT_EQ (notesOf (result.tracks[2]), (Lines { "0+1 62 v100 r0 ch1", "1+1 62 v80 r0 ch1" }));
}

TEST (MidiFileReader, TheClipTakesTheChannelOfMostNotes)
{
    const auto result = read (fixture ("channels.mid"));
    ASSERT_EQ (result.tracks.size(), 2u);
    EXPECT_EQ (result.tracks[0].channel, 1) << "three each: the lower channel";
    EXPECT_EQ (result.tracks[1].channel, 10);
}

TEST (MidiFileReader, FilesThatCannotBeImportedSayWhy)
{
    const selkor::test::TemporaryFolder temporary ("selkor-midi-import");
    const auto noise = temporary.folder.getChildFile ("noise.mid");
    std::vector<char> bytes (300);
    // The fixed seed yields the same 300 bytes on every run, so the refusal can be repeated.
    std::mt19937 random (7);

    for (auto& b : bytes)
        b = (char) (random() & 0xff);

    ASSERT_TRUE (noise.replaceWithData (bytes.data(), bytes.size()));

    const auto missing = temporary.folder.getChildFile ("gone.mid");

    struct Case { const char* name; juce::File file; juce::String error; };

    // Messages are compared whole, so rewording one in the reader fails here. A missing file is
    // named by its full path, a file of the wrong format by its name alone.
    for (const auto& c : { Case { "a missing file", missing, "File not found: " + missing.getFullPathName() },
                           Case { "random bytes", noise, "Not a Standard MIDI File: noise.mid" },
                           Case { "an SMPTE division with notes", fixture ("smpte.mid"), "SMPTE-timed MIDI files have no beat grid to import" },
                           Case { "no notes", fixture ("no_notes.mid"), "The file has no notes" } })
    {
        SCOPED_TRACE (c.name);
        ReadResult result;
        // A track left from an earlier read must be gone after a failure, or the caller could
        // import it under the new file's name.
        result.tracks.push_back ({});
        EXPECT_FALSE (readFile (c.file, result));
        EXPECT_EQ (result.error, c.error);
        EXPECT_TRUE (result.tracks.empty());
    }
}

TEST (MidiFileReader, MidiFileNames)
{
    struct Case { const char* name; bool midi; };

    // Only the last extension counts and its case does not matter. The files need not exist; the
    // working directory just makes the paths absolute.
    for (auto c : { Case { "a.MID", true }, Case { "b.smf", true }, Case { "c.midi", true }, Case { "c.mid.txt", false },
                    Case { "mid", false } })
        EXPECT_EQ (isMidiFileName (juce::File::getCurrentWorkingDirectory().getChildFile (c.name)), c.midi) << c.name;
}

//==============================================================================
TEST (MidiFileReaderRobustness, BrokenAndOversizedFilesAreRefusedWithoutACrash)
{
    const selkor::test::TemporaryFolder temporary ("selkor-midi-robust");
    juce::MemoryBlock good;
    ASSERT_TRUE (fixture ("tracks.mid").loadFileAsData (good));

    // Uses EXPECT_TRUE because an ASSERT needs a function that returns void, and this one returns
    // the file.
    const auto write = [&] (const char* name, const void* data, size_t size)
    {
        const auto file = temporary.folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (data, size));
        return file;
    };

    // A chunk cut short, and a chunk whose length runs past the end of the file.
    const auto truncated = write ("truncated.mid", good.getData(), good.getSize() - 9);
    // The header chunk takes 14 bytes and the track's mark four more, so byte 18 is the highest
    // byte of the track's big-endian length.
    auto longer = good;
    longer[14 + 4] = (char) 0x7f;   // the first track's length: 0x7f000000 and more
    const auto pastTheEnd = write ("long.mid", longer.getData(), longer.getSize());

    for (const auto& file : { truncated, pastTheEnd })
    {
        SCOPED_TRACE (file.getFileName());
        ReadResult result;
        EXPECT_FALSE (readFile (file, result));
        EXPECT_FALSE (result.error.isEmpty());
    }

    // Over the size cap, refused before reading: a valid head followed by padding.
    juce::MemoryBlock huge (good);
    // One byte over the cap; the true fills the added space with zeros.
    huge.setSize ((size_t) maxImportFileBytes + 1, true);
    const auto big = write ("big.mid", huge.getData(), huge.getSize());

    // Over the event cap: one track of 200,001 events, small enough in bytes.
    juce::MidiMessageSequence many;

    // The <= makes one event more than the cap allows. Velocities alternate between 100 and 0, and
    // a note-on with velocity 0 counts as a note-off, so the track is a plain run of notes one
    // tick long.
    for (int i = 0; i <= maxImportEvents; ++i)
        many.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) (i % 2 == 0 ? 100 : 0)), (double) i);

    juce::MidiFile manyFile;
    manyFile.setTicksPerQuarterNote (96);
    manyFile.addTrack (many);
    juce::MemoryOutputStream manyBytes;
    ASSERT_TRUE (manyFile.writeTo (manyBytes, 0));
    // Both caps report the same message, so the bytes must be shown to fit; only then does the
    // refusal prove that events are counted.
    ASSERT_LT ((juce::int64) manyBytes.getDataSize(), maxImportFileBytes);
    const auto crowded = write ("crowded.mid", manyBytes.getData(), manyBytes.getDataSize());

    for (const auto& file : { big, crowded })
    {
        SCOPED_TRACE (file.getFileName());
        ReadResult result;
        EXPECT_FALSE (readFile (file, result));
        EXPECT_EQ (result.error, "The file is too large to import: " + file.getFileName());
    }
}

TEST (MidiFileReaderRobustness, HostileEventsAreReadSafelyOrRefusedWithOneLine)
{
    using Bytes = std::vector<juce::uint8>;
    const selkor::test::TemporaryFolder temporary ("selkor-midi-hostile");

    // A format-0 file, 96 ticks a quarter note: the events, then a note of one beat and an end.
    const auto fileOf = [&] (const char* name, const Bytes& events)
    {
        Bytes track (events);

        // The closing note carries its own status bytes, so it reads the same whatever running
        // status the case's events leave behind. It also gives each readable case a note, without
        // which the file would be refused as empty.
        for (auto byte : { 0x00, 0x90, 0x40, 0x64, 0x60, 0x80, 0x40, 0x00, 0x00, 0xff, 0x2f, 0x00 })
            track.push_back ((juce::uint8) byte);

        const auto bytes = selkor::test::smfBytes ({ track });
        const auto file = temporary.folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    };

    const auto damaged = [] (const char* name) { return "The file is damaged (a note or controller value above 127 in track 1): " + juce::String (name); };

    // An empty error means the file must be read, and then the fields after it are compared. For a
    // refused file they are not looked at.
    struct Case { const char* name; Bytes events; juce::String error; const char* trackName; int numerator, denominator; double bpm; };

    // A name that is not valid UTF-8, or is cut inside a character, is dropped whole for "Track
    // 1"; control characters and outer spaces are only stripped. A meter or tempo event that is
    // too short, or a meter exponent of 0xff, leaves the earlier value, while exponent 3 gives 2^3
    // = 8. A note, velocity, release velocity or controller value with its top bit set refuses the
    // whole file, under running status too.
    const Case cases[] {
        { "fc.mid", { 0x00, 0xff, 0x03, 0x01, 0xfc }, {}, "Track 1", 4, 4, 99.0 },
        { "control.mid", { 0x00, 0xff, 0x03, 0x07, 0x01, 'L', 'e', 'a', 'd', 0x07, ' ' }, {}, "Lead", 4, 4, 99.0 },
        { "cut-name.mid", { 0x00, 0xff, 0x03, 0x02, 'a', 0xc3 }, {}, "Track 1", 4, 4, 99.0 },
        { "meter-one-byte.mid", { 0x00, 0xff, 0x58, 0x01, 0x06 }, {}, "Track 1", 4, 4, 99.0 },
        { "meter-exponent.mid", { 0x00, 0xff, 0x58, 0x04, 0x06, 0xff, 0x18, 0x08 }, {}, "Track 1", 4, 4, 99.0 },
        { "meter-six-eight.mid", { 0x00, 0xff, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08 }, {}, "Track 1", 6, 8, 99.0 },
        { "tempo-one-byte.mid", { 0x00, 0xff, 0x51, 0x01, 0x07 }, {}, "Track 1", 4, 4, 99.0 },
        { "bc.mid", { 0x00, 0x90, 0xbc, 0x64 }, damaged ("bc.mid"), "", 4, 4, 99.0 },
        { "velocity.mid", { 0x00, 0x90, 0x3c, 0xc8 }, damaged ("velocity.mid"), "", 4, 4, 99.0 },
        { "release.mid", { 0x00, 0x90, 0x3c, 0x64, 0x00, 0x80, 0x3c, 0xa0 }, damaged ("release.mid"), "", 4, 4, 99.0 },
        { "controller.mid", { 0x00, 0xb0, 0x07, 0x64, 0x00, 0x07, 0xff }, damaged ("controller.mid"), "", 4, 4, 99.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ReadResult result;
        // No case sets this tempo, so finding it afterwards shows that the short tempo event was
        // ignored.
        result.bpm = 99.0;
        const auto read = readFile (fileOf (c.name, c.events), result);
        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (read, c.error.isEmpty());

        if (! read)
            continue;

        ASSERT_EQ (result.tracks.size(), 1u);
        EXPECT_EQ (result.tracks[0].name, c.trackName);
        EXPECT_EQ (result.timeSigNumerator, c.numerator);
        EXPECT_EQ (result.timeSigDenominator, c.denominator);
        EXPECT_DOUBLE_EQ (result.bpm, c.bpm);

        for (const auto& note : result.tracks[0].notes)
        {
            EXPECT_GE (note.note, 0);
            EXPECT_LE (note.note, 127);
            EXPECT_LE (note.releaseVelocity, 127);
        }
    }
}

TEST (MidiFileReaderRobustness, ANoteHeldForTheLongestDeltaLandsWithinTheGrid)
{
    // A delta of 0x0FFFFFFF ticks at 1 tick a quarter note: a note of 2.7 x 10^8 beats.
    const selkor::test::TemporaryFolder temporary ("selkor-midi-long");
    // The bytes ff ff ff 7f hold seven bits each, the most that a delta of four bytes can carry.
    // The last argument sets 1 tick a quarter note, so ticks and beats are the same number.
    const auto bytes = selkor::test::smfBytes ({ { 0x00, 0x90, 0x3c, 0x64, 0xff, 0xff, 0xff, 0x7f, 0x80, 0x3c, 0x00,
                                                   0x00, 0xff, 0x2f, 0x00 } }, 1);
    const auto file = temporary.folder.getChildFile ("long.mid");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    ReadResult result;
    ASSERT_TRUE (readFile (file, result)) << result.error;
    ASSERT_EQ (result.tracks.size(), 1u);
    ASSERT_EQ (result.tracks[0].notes.size(), 1u);
    EXPECT_DOUBLE_EQ (result.tracks[0].notes[0].lengthBeats, (double) 0x0fffffff);

    // A lander that sized its steps from this length would ask for about a billion of them at a
    // quarter of a beat each. Each one has to stop at its grid's maxSteps instead.
    ChordStats chordStats;
    const auto chords = landChords (result.tracks[0], ChordGrid {}, chordStats);
    ASSERT_EQ (chords.size(), 1u);
    EXPECT_EQ (chords[0].length, ChordGrid {}.maxSteps);

    MelodicStats melodicStats;
    EXPECT_EQ (landMelodic (result.tracks[0], MelodicGrid {}, melodicStats).size(), (size_t) MelodicGrid {}.maxSteps);

    RhythmStats rhythmStats;
    const auto lanes = landRhythm (result.tracks[0], RhythmGrid {}, rhythmStats);
    ASSERT_EQ (lanes.size(), 1u);
    EXPECT_LE (rhythmStats.steps, RhythmGrid {}.maxSteps);
}

TEST (MidiFileReader, NotesPairAsTheFrameworksMatchedPairsDo)
{
    // The framework's pairing, kept here as the reference: each note-on ends at the next
    // note-off of its channel and number, or where it starts again.
    const auto reference = [] (const juce::MidiMessageSequence& track)
    {
        // Works on a copy because updateMatchedPairs changes the sequence: where a note starts
        // again while sounding, it inserts a note-off at that time.
        juce::MidiMessageSequence paired (track);
        paired.updateMatchedPairs();
        Lines lines;

        for (const auto* event : paired)
        {
            // isNoteOn is false for velocity 0, so such an event only ends a note here.
            if (! event->message.isNoteOn())
                continue;

            const auto start = event->message.getTimeStamp() / 96.0;
            const auto end = event->noteOffObject != nullptr ? event->noteOffObject->message.getTimeStamp() / 96.0
                                                             : paired.getEndTime() / 96.0;
            MidiClip clip;
            clip.notes.push_back ({});
            auto& note = clip.notes.back();
            note.startBeat = start;
            // The same minimum of one tick as in the reader, at 96 ticks a beat.
            note.lengthBeats = std::max (end - start, 1.0 / 96.0);
            note.note = event->message.getNoteNumber();
            note.velocity = event->message.getVelocity();
            note.releaseVelocity = event->noteOffObject != nullptr ? event->noteOffObject->message.getVelocity() : 0;
            note.channel = event->message.getChannel();
            lines.push_back (notesOf (clip).front());
        }

        // Notes that start together may come out in another order, so both sides are sorted and
        // only their content is compared.
        std::sort (lines.begin(), lines.end());
        return lines;
    };

    std::mt19937 random (5);

    for (int round = 0; round < 200; ++round)
    {
        juce::MidiMessageSequence track;
        double time = 0.0;

        for (int i = 0; i < 40; ++i)
        {
            // Steps of 0, 24 or 48 ticks put about a third of the events at the same time as the
            // one before, where the order of note-ons and note-offs decides the pairing.
            time += (double) (random() % 3) * 24.0;
            // Two channels and three numbers give just six different notes for 40 events, so notes
            // often start again before they end.
            const auto channel = 1 + (int) (random() % 2);
            const auto number = 60 + (int) (random() % 3);
            // About one note-on in four gets velocity 0 and so acts as a note-off.
            const auto velocity = (juce::uint8) (random() % 4 == 0 ? 0 : 1 + random() % 127);

            if (random() % 2 == 0)
                track.addEvent (juce::MidiMessage::noteOn (channel, number, velocity), time);
            else
                track.addEvent (juce::MidiMessage::noteOff (channel, number, velocity), time);
        }

        // Notes still sounding must run to this event, ten ticks after the last note event. Its
        // controller number 61 is also a note number in use, so pairing that ignored the kind of
        // event would go wrong here.
        track.addEvent (juce::MidiMessage::controllerEvent (1, 61, 5), time + 10.0);

        MidiClip clip;

        // False means that no clip came out, which is right only when the reference finds no notes
        // either.
        if (! trackToClip (track, 96, 0, 4.0, clip))
        {
            EXPECT_TRUE (reference (track).empty());
            continue;
        }

        auto lines = notesOf (clip);
        std::sort (lines.begin(), lines.end());
        SCOPED_TRACE (round);
        ASSERT_EQ (lines, reference (track));
    }
}
