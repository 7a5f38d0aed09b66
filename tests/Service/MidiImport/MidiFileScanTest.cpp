/*
 * Holds scanMidiFile, which counts events and finds the first track with a data byte above 127
 * from the raw bytes, to what JUCE's MidiFile makes of the same bytes. Small tracks written by
 * hand fix the expected numbers and the edges where a track stops. Thousands of random changes to
 * the stored fixtures then check that both readings still agree.
 */
#include "Service/MidiImport/MidiFileScan.h"
#include "Support/SmfBytes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
    using Service::MidiImport::scanMidiFile;

    // A file that cannot be loaded gives an empty block, which the size check in the robustness
    // test catches.
    juce::MemoryBlock fixture (const char* name)
    {
        juce::MemoryBlock bytes;
        juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Service/MidiImport/Fixtures").getChildFile (name).loadFileAsData (bytes);
        return bytes;
    }

    /** What the framework's reader makes of the bytes: its event count, and the first track
        (by index) holding a channel message with a data byte above 127; -2 when it refuses. */
    struct FrameworkReading
    {
        bool read = false;
        std::int64_t events = 0;
        int trackWithDataAbove127 = -1;
    };

    FrameworkReading readWithTheFramework (const void* data, size_t size)
    {
        // The false makes the stream use the caller's bytes without copying them, so they must
        // outlive the read.
        juce::MemoryInputStream stream (data, size, false);
        juce::MidiFile file;
        FrameworkReading reading;
        // The false keeps the framework from adding note-offs of its own, which would raise the
        // event count above what the file holds.
        reading.read = file.readFrom (stream, false);

        for (int t = 0; t < file.getNumTracks(); ++t)
        {
            for (const auto* event : *file.getTrack (t))
            {
                ++reading.events;
                const auto* raw = event->message.getRawData();
                const auto size = event->message.getRawDataSize();

                // Statuses from 0xf0 up are left out because sysex and meta contents may hold
                // bytes above 127. The size checks matter for short messages: a program change has
                // one data byte and no raw[2].
                if (raw[0] < 0xf0 && reading.trackWithDataAbove127 < 0
                    && ((size > 1 && raw[1] >= 0x80) || (size > 2 && raw[2] >= 0x80)))
                    reading.trackWithDataAbove127 = t;
            }
        }

        return reading;
    }
}

TEST (MidiFileScan, CountsEventsAndFindsDataAbove127AsTheFrameworkReadsThem)
{
    using Bytes = std::vector<juce::uint8>;
    const Bytes end { 0x00, 0xff, 0x2f, 0x00 };
    // The second note event has no status byte and reuses 0x90. With the program change and the
    // sysex that makes four events, and five with the end of track.
    const Bytes notes { 0x00, 0x90, 0x3c, 0x64, 0x10, 0x3c, 0x00, 0x00, 0xc0, 0x05, 0x00, 0xf0, 0x03, 0x43, 0x12, 0xf7 };

    struct Case { const char* name; juce::MemoryBlock file; std::int64_t events; int badTrack; };

    const auto join = [] (Bytes a, const Bytes& b) { a.insert (a.end(), b.begin(), b.end()); return a; };

    // Tracks count from 0 and -1 means no bad byte. An end of track is an event too, so the second
    // file has 1 + 2 = 3. A track that breaks off keeps what was counted before: the overlong meta
    // event still counts as one, while a data byte without a status or a delta of five bytes adds
    // nothing.
    const Case cases[] {
        { "notes, running status, a program change and a sysex", selkor::test::smfBytes ({ join (notes, end) }), 5, -1 },
        { "a note byte of 0xBC in the second track", selkor::test::smfBytes ({ end, join ({ 0x00, 0x90, 0xbc, 0x64 }, end) }), 3, 1 },
        { "a release velocity of 0x90 under running status", selkor::test::smfBytes ({ join ({ 0x00, 0x80, 0x3c, 0x40, 0x00, 0x3c, 0x90 }, end) }), 3, 0 },
        { "a status byte with no status before it stops the track", selkor::test::smfBytes ({ Bytes { 0x00, 0x3c, 0x40 } }), 0, -1 },
        { "a meta event longer than its track", selkor::test::smfBytes ({ Bytes { 0x00, 0xff, 0x03, 0x7f, 0x41 } }), 1, -1 },
        { "a delta of five bytes stops the track", selkor::test::smfBytes ({ Bytes { 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3c, 0x64 } }), 0, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto scan = scanMidiFile (c.file.getData(), c.file.getSize(), 1000);
        const auto framework = readWithTheFramework (c.file.getData(), c.file.getSize());
        EXPECT_TRUE (scan.headerFound);
        EXPECT_EQ (scan.events, c.events);
        EXPECT_EQ (scan.events, framework.events);
        EXPECT_EQ (scan.trackWithDataAbove127, c.badTrack);
        EXPECT_EQ (scan.trackWithDataAbove127, framework.trackWithDataAbove127);
    }

    const auto many = selkor::test::smfBytes ({ join (notes, end), join (notes, end) });
    // The file has 10 events, yet the count ends at 7: a caller can tell that a cap is passed by
    // events > cap without a full scan.
    EXPECT_EQ (scanMidiFile (many.getData(), many.getSize(), 6).events, 7) << "counting stops just past the cap";
    EXPECT_FALSE (scanMidiFile ("MTrk", 4, 10).headerFound);
    EXPECT_FALSE (scanMidiFile (nullptr, 10, 10).headerFound);
}

TEST (MidiFileScanRobustness, ChangedFilesAreCountedAsTheFrameworkReadsThem)
{
    // Every file the framework reads must be counted as it reads it: single-byte changes of
    // real files reach running status, sysex lengths, meta lengths and cut chunks.
    std::mt19937 random (11);
    int readCount = 0;

    for (const auto* name : { "tracks.mid", "pairing.mid", "six_eight.mid", "lengths.mid" })
    {
        const auto original = fixture (name);
        // The offset below is taken modulo the size less 14, so a file of 14 bytes or fewer must
        // not get that far.
        ASSERT_GT (original.getSize(), 14u) << name;

        for (int i = 0; i < 1500; ++i)
        {
            auto bytes = original;
            // Stays behind the 14-byte header, so the damage falls on the track chunks.
            const auto at = 14 + random() % (bytes.getSize() - 14);

            // Either any byte, a byte with its top bit set, which can turn data into a status or
            // lengthen a variable-length number, or a file cut off at this point.
            switch (random() % 3)
            {
                case 0:  bytes[at] = (char) (random() & 0xff); break;
                case 1:  bytes[at] = (char) (0x80 | (random() & 0x7f)); break;
                default: bytes.setSize (at, false); break;
            }

            const auto framework = readWithTheFramework (bytes.getData(), bytes.getSize());
            const auto scan = scanMidiFile (bytes.getData(), bytes.getSize(), 1 << 20);

            // The scan has already run on these bytes, but for a file the framework refuses there
            // is no reading to compare with.
            if (! framework.read)
                continue;

            ++readCount;
            SCOPED_TRACE (juce::String (name) + " changed at " + juce::String ((int) at));
            ASSERT_EQ (scan.events, framework.events);
            ASSERT_EQ (scan.trackWithDataAbove127, framework.trackWithDataAbove127);
        }
    }

    // Of the 6000 changed files enough must have been compared; otherwise the loop could pass by
    // skipping nearly all of them.
    EXPECT_GT (readCount, 1000) << "changes the framework reads";
}
