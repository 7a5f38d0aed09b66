/*
 * Builds small clips in memory, turns them into a type 0 MIDI file through midiFileForClip, and
 * checks the bytes, the file names and the writing to disk. The bytes go two ways: hexOf spells
 * them out for exact comparison, and readThroughMido hands them to a separate MIDI reader, so the
 * writer is not judged by its own reading. That second way needs /usr/bin/python3 with mido
 * installed and a folder that takes a temporary file. The writing test also relies on /proc, so it
 * expects Linux.
 */
#include "Service/Export/MidiClipFile.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    using Lines = std::vector<std::string>;

    // Serialises in memory. A failed write is reported by EXPECT_TRUE but does not stop the
    // caller, which then compares whatever bytes were written.
    juce::MemoryBlock fileBytes (const MidiClip& clip, const TempoAndMeter& tempoAndMeter)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (midiFileForClip (clip, tempoAndMeter).writeTo (out, 0));
        return out.getMemoryBlock();
    }

    /** The bytes as upper-case hex pairs separated by spaces. */
    std::string hexOf (const juce::MemoryBlock& bytes)
    {
        juce::String text;

        // The cast to uint8 comes before the one to int, so that a byte such as FF does not become
        // a negative int and print as eight digits. Padding keeps two digits for small values: 6
        // becomes "06". With the space, byte n starts at character 3 x n, which callers use to
        // skip bytes.
        for (size_t i = 0; i < bytes.getSize(); ++i)
            text << (i > 0 ? " " : "") << juce::String::toHexString ((int) (juce::uint8) bytes[i]).paddedLeft ('0', 2).toUpperCase();

        return text.toStdString();
    }

    /** The file as python3-mido reads it: "type 0 tracks 1 tpb 960", then per message its
        absolute tick and bytes, or "meta" and the meta type. */
    Lines readThroughMido (const juce::MemoryBlock& bytes)
    {
        // This object stays in scope until the function returns, so the folder is still held while
        // python reads the file.
        const selkor::test::TemporaryFolder folder ("selkor-midi-read");
        const auto file = folder.folder.getChildFile ("clip.mid");

        // Failures in this helper come back as a single line of text, so the caller's comparison
        // fails and shows the reason among the actual lines.
        if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
            return { "the file could not be written" };

        juce::ChildProcess process;
        // The arguments are passed as a list, so the script and the path need no shell quoting.
        // After -c, sys.argv[1] is the path. Within a track, mido gives m.time as the ticks since
        // the previous message, and the script adds these up: 960 followed by a wait of 1 prints
        // as 960 and 961.
        const juce::StringArray command { "/usr/bin/python3", "-c",
            "import sys, mido\n"
            "f = mido.MidiFile(sys.argv[1])\n"
            "print('type', f.type, 'tracks', len(f.tracks), 'tpb', f.ticks_per_beat)\n"
            "tick = 0\n"
            "for m in f.tracks[0]:\n"
            "    tick += m.time\n"
            "    print(tick, 'meta ' + m.type if m.is_meta else ' '.join('%02X' % b for b in m.bytes()))\n",
            file.getFullPathName() };

        if (! process.start (command))
            return { "python3 could not be started" };

        // Reading blocks until the process has finished its output, so the exit code is asked for
        // afterwards. Error output is captured too by default, which puts a Python traceback into
        // the failure line below.
        const auto output = process.readAllProcessOutput();

        if (process.getExitCode() != 0)
            return { "python3 with mido failed: " + output.toStdString() };

        juce::StringArray lines;
        lines.addLines (output.trim());

        Lines result;

        for (const auto& line : lines)
            result.push_back (line.toStdString());

        return result;
    }

    // The parameters put channel before release, while MidiClip::Note takes release before
    // channel; the return line swaps them. So note (0.0, 1.0, 60, 100, 1, 40) is channel 1 with
    // release velocity 40.
    MidiClip::Note note (double start, double length, int key, int velocity = 100, int channel = 1, int release = 0)
    {
        return { start, length, key, velocity, release, channel };
    }

    // Fields not set here keep the defaults of MidiClip. An empty name matters to the callers: the
    // track then has no name event, and the expected events follow the time signature directly.
    MidiClip clipOf (double lengthBeats, std::vector<MidiClip::Note> notes, std::vector<MidiClip::ControllerEvent> controllers = {},
                     const juce::String& name = {})
    {
        MidiClip clip;
        clip.name = name;
        clip.lengthBeats = lengthBeats;
        clip.notes = std::move (notes);
        clip.controllers = std::move (controllers);
        return clip;
    }
}

// Pins the whole file byte by byte, including the track length: 7 bytes of tempo, 8 of meter, 8 of
// name and 5 of end make 28, or 1C.
TEST (MidiClipFile, AnEmptyClipIsTheHeadAndAnEndOfTrackAtItsLength)
{
    const auto bytes = fileBytes (clipOf (4.0, {}, {}, "Kick"), {});

    // Waiting times are variable-length: seven bits a byte, with the top bit set on all but the
    // last. 4 beats x 960 = 3840 = 30 x 128 + 0, hence 9E 00.
    EXPECT_EQ (hexOf (bytes), "4D 54 68 64 00 00 00 06 00 00 00 01 03 C0 "    // "MThd", format 0, 1 track, 960
                              "4D 54 72 6B 00 00 00 1C "                       // "MTrk", 28 bytes
                              "00 FF 51 03 07 A1 20 "                          // 500000 us: 120 bpm
                              "00 FF 58 04 04 02 01 60 "                       // 4/4
                              "00 FF 03 04 4B 69 63 6B "                       // "Kick"
                              "9E 00 FF 2F 00");                               // 3840 ticks later
    EXPECT_EQ (readThroughMido (bytes), (Lines { "type 0 tracks 1 tpb 960", "0 meta set_tempo", "0 meta time_signature",
                                                 "0 meta track_name", "3840 meta end_of_track" }));
}

// The tempo is stored as microseconds per beat: 60000000 / 90 rounds to 666667, or 0A 2C 2B. The
// meter's second byte is the power of two of the denominator, so 8 is written as 03 and 1 as 00.
// This is why a denominator of 5 has to move to a power of two.
TEST (MidiClipFile, TempoAndMeterBytesAtTheHead)
{
    struct Case { const char* name; TempoAndMeter tempoAndMeter; const char* head; };

    for (const auto& c : { Case { "90 bpm", { 90.0, 4, 4 }, "00 FF 51 03 0A 2C 2B 00 FF 58 04 04 02 01 60" },
                           Case { "0 bpm is 120", { 0.0, 4, 4 }, "00 FF 51 03 07 A1 20 00 FF 58 04 04 02 01 60" },
                           Case { "no number is 120", { std::nan (""), 4, 4 }, "00 FF 51 03 07 A1 20 00 FF 58 04 04 02 01 60" },
                           Case { "6/8", { 120.0, 6, 8 }, "00 FF 51 03 07 A1 20 00 FF 58 04 06 03 01 60" },
                           Case { "a denominator of 5 is written as 8", { 120.0, 3, 5 }, "00 FF 51 03 07 A1 20 00 FF 58 04 03 03 01 60" },
                           Case { "parts below 1 are 1", { 120.0, 0, 0 }, "00 FF 51 03 07 A1 20 00 FF 58 04 01 00 01 60" } })
    {
        SCOPED_TRACE (c.name);
        // The tail 87 40 is 7 x 128 + 64 = 960 ticks, the clip's one beat.
        const auto hex = hexOf (fileBytes (clipOf (1.0, {}), c.tempoAndMeter));
        // After the header (14 bytes) and the track's own head (8 bytes); no name, so the end follows.
        EXPECT_EQ (hex.substr (22 * 3), std::string (c.head) + " 87 40 FF 2F 00");
    }
}

// At one tick the order is note-offs, then note-ons, then controllers, with the end of track last.
// A note-off placed after a note-on of the same key would silence the new note at once.
TEST (MidiClipFile, EventsComeInTickOrderNoteOffsFirst)
{
    using Kind = MidiClip::ControllerKind;

    struct Case { const char* name; MidiClip clip; Lines events; };

    // Some numbers behind the lines: 0.0001 beats round to 0 ticks, so the end is pushed from 960
    // to 961. The early note runs from -48 to 240; its start is raised to 0 while its end stays at
    // 240. Pitch bend 12345 is 96 x 128 + 57, sent low part first as 39 60, and 20000 is held at
    // 16383, 7F 7F. A note-on velocity of 0 is raised to 1, because MIDI reads a note-on with
    // velocity 0 as a note-off. Channels 0 and 17 become 1 and 16.
    const Case cases[] = {
        { "a note of zero ticks ends one tick later",
          clipOf (2.0, { note (1.0, 0.0001, 60) }),
          { "960 90 3C 64", "961 80 3C 00", "1920 meta end_of_track" } },
        { "abutting notes of one key: the note-off first",
          clipOf (2.0, { note (0.0, 1.0, 60, 100, 1, 40), note (1.0, 1.0, 60, 90) }),
          { "0 90 3C 64", "960 80 3C 28", "960 90 3C 5A", "1920 80 3C 00", "1920 meta end_of_track" } },
        { "a control change at a note-on's tick comes after it",
          clipOf (1.0, { note (0.5, 0.5, 64) }, { { 0.5, Kind::ControlChange, 2, 74, 99 }, { 0.0, Kind::PitchBend, 3, 0, 12345 } }),
          { "0 E2 39 60", "480 90 40 64", "480 B1 4A 63", "960 80 40 00", "960 meta end_of_track" } },
        { "a note before 0 is written at 0 and nothing after it moves",
          clipOf (2.0, { note (-0.05, 0.3, 36), note (1.0, 0.5, 38) }),
          { "0 90 24 64", "240 80 24 00", "960 90 26 64", "1440 80 26 00", "1920 meta end_of_track" } },
        { "the end of track never comes before the last note-off",
          clipOf (1.0, { note (0.0, 2.0, 60) }),
          { "0 90 3C 64", "1920 80 3C 00", "1920 meta end_of_track" } },
        { "every value is clamped into its range",
          clipOf (1.0, { note (0.0, 0.5, 200, 0, 0, 300) },
                  { { 0.25, Kind::ProgramChange, 17, 0, 200 }, { 0.25, Kind::ChannelPressure, 1, 0, -5 },
                    { 0.25, Kind::PitchBend, 1, 0, 20000 }, { 0.25, Kind::ControlChange, 1, 300, 300 } }),
          { "0 90 7F 01", "240 CF 7F", "240 D0 00", "240 E0 7F 7F", "240 B0 7F 7F", "480 80 7F 7F",
            "960 meta end_of_track" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The clips here have no name and use the default tempo and meter, so these three lines
        // open the expected reading of each case.
        auto expected = Lines { "type 0 tracks 1 tpb 960", "0 meta set_tempo", "0 meta time_signature" };
        expected.insert (expected.end(), c.events.begin(), c.events.end());
        EXPECT_EQ (readThroughMido (fileBytes (c.clip, {})), expected);
    }
}

// Exact halves go to the even neighbour: 0.5 to 0, 1.5 and 2.5 both to 2, 3.5 to 4. Negative beats
// stay negative here (-0.05 gives -48); raising a start to 0 happens when the file is built.
TEST (MidiClipFile, TicksRoundHalvesToEven)
{
    struct Case { double beats; std::int32_t ticks; };

    for (auto c : { Case { 0.0, 0 }, Case { 1.0, 960 }, Case { 0.5 / 960.0, 0 }, Case { 1.5 / 960.0, 2 },
                    Case { 2.5 / 960.0, 2 }, Case { 3.5 / 960.0, 4 }, Case { -0.5 / 960.0, 0 }, Case { -0.05, -48 } })
    {
        SCOPED_TRACE (c.beats);
        EXPECT_EQ (beatsToTicks (c.beats), c.ticks);
    }
}

// The preset contributes the part after its slash. When that part is empty or blank, the " - "
// goes too.
TEST (MidiClipFile, FileNamesTakeThePresetAndTheClip)
{
    struct Case { const char* name; juce::String baseName, clipName, fileName; };

    const auto longName = juce::String::repeatedString ("x", 200);

    for (const auto& c : { Case { "a folder part goes", "Factory/Deep Night", "Melodic A", "Deep Night - Melodic A.mid" },
                           Case { "no preset", "", "Melodic A", "Melodic A.mid" },
                           Case { "only spaces after the slash", "Factory/  ", "Chord", "Chord.mid" },
                           Case { "a colon goes", "Set: One", "Kick", "Set One - Kick.mid" },
                           Case { "a long name is cut as the framework cuts it", "", longName,
                                  juce::File::createLegalFileName (longName) + ".mid" } })
    {
        SCOPED_TRACE (c.name);
        MidiClip clip;
        clip.name = c.clipName;
        EXPECT_EQ (clipFileName (c.baseName, clip), c.fileName);
    }

    // Shows that the long name above really is cut. The extension is added after the cut, so that
    // file name has 132 characters.
    EXPECT_EQ (juce::File::createLegalFileName (longName).length(), 128);
}

// The second clip of a name gets 2, not 1. The loop adds each result to the used names itself, and
// the next call counts on from there.
TEST (MidiClipFile, ClipsLabelledAlikeGetNumberedFileNames)
{
    MidiClip kick;
    kick.name = "Kick";
    juce::StringArray used;

    for (const auto* expected : { "Deep Night - Kick.mid", "Deep Night - Kick 2.mid", "Deep Night - Kick 3.mid" })
    {
        const auto name = uniqueClipFileName ("Factory/Deep Night", kick, used);
        EXPECT_EQ (name, expected);
        used.add (name.toUpperCase());   // case does not make a name free
    }
}

// Success must leave exactly the expected bytes and no stray file; failure must return false, name
// the obstacle and leave what was there alone.
TEST (MidiClipFile, WritingReplacesTheTargetOrSaysWhyNot)
{
    const selkor::test::TemporaryFolder temporary ("selkor-midi-write");
    const auto file = midiFileForClip (clipOf (4.0, { note (0.0, 1.0, 60) }, {}, "Bass"), {});
    juce::MemoryOutputStream expected;
    ASSERT_TRUE (file.writeTo (expected, 0));

    // A new file in folders that do not exist, then over an existing file.
    const auto target = temporary.folder.getChildFile ("a/b/Bass.mid");

    // The same target serves both rounds: the first has to create a and b, the second finds the
    // file left by the first.
    for (const auto* what : { "a new file", "an existing file" })
    {
        SCOPED_TRACE (what);
        // A marker text, since an empty string could not show whether a successful call had
        // cleared the error.
        juce::String error = "before";
        EXPECT_TRUE (writeMidiFile (file, 0, target, error));
        EXPECT_EQ (error, "before") << "the error is left as it was";

        juce::MemoryBlock written;
        ASSERT_TRUE (target.loadFileAsData (written));
        EXPECT_EQ (written, expected.getMemoryBlock());
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
            << "no temporary file left";
    }

    // Root may write anywhere; a file in the folder's place and /proc stop everyone.
    const auto blocking = temporary.folder.getChildFile ("plain");
    ASSERT_TRUE (blocking.replaceWithText ("plain"));
    const auto folderInPlace = temporary.folder.getChildFile ("taken.mid");
    // Creating the inner file also creates taken.mid as a folder. As it is not empty, it cannot be
    // swapped for a file.
    ASSERT_TRUE (folderInPlace.getChildFile ("inside.txt").create());
    const juce::File unwritable ("/proc/version");
    const auto before = unwritable.loadFileAsString();

    struct Case { const char* name; juce::File target; juce::String error; };

    // The cases fail at successive stages: no path, no parent folder, no file to write, no
    // replacement. The "Cannot create" message names the parent folder, the later two name the
    // target.
    for (const auto& c : { Case { "no file name", juce::File(), "No file name." },
                           Case { "a file where the folder should be", blocking.getChildFile ("x.mid"),
                                  "Cannot create " + blocking.getFullPathName() },
                           Case { "a folder that takes no new file", unwritable, "Cannot write /proc/version" },
                           Case { "a folder in the target's place", folderInPlace,
                                  "Cannot replace " + folderInPlace.getFullPathName() } })
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        EXPECT_FALSE (writeMidiFile (file, 0, c.target, error));
        EXPECT_EQ (error, c.error);
    }

    EXPECT_EQ (unwritable.loadFileAsString(), before) << "the old file is untouched";
    EXPECT_EQ (blocking.loadFileAsString(), "plain");
    EXPECT_TRUE (folderInPlace.getChildFile ("inside.txt").existsAsFile());
    EXPECT_EQ (temporary.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 3)
        << "a, plain and taken.mid: no temporary file left";
}
