/*
 * Writes small models with the model writers and reads them back, partly through the matching
 * readers and partly by decoding the byte layout by hand. The line tests go from numbers to a text
 * line and back to a token. The character model tests walk the header, the start contexts, the
 * index and a successor list, then sample from the same bytes. The rhythm test counts short
 * sequences, serialises them and asks the parsed model for its outcomes.
 */
#include "Service/Models/TrainedModelWriting.h"
#include "Service/Models/RhythmModel.h"
#include "Service/Models/TrainedModelFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
    // Reads least significant byte first. Each byte is widened to 32 unsigned bits before its
    // shift, so a top byte of 128 or more cannot run into the sign of an int. Bytes 1, 2, 0, 0
    // give 1 + 2 * 256 = 513. The caller must know that at + 3 lies inside the vector.
    std::uint32_t writtenU32 (const std::vector<std::uint8_t>& bytes, size_t at)
    {
        return (std::uint32_t) bytes[at] | ((std::uint32_t) bytes[at + 1] << 8) | ((std::uint32_t) bytes[at + 2] << 16)
             | ((std::uint32_t) bytes[at + 3] << 24);
    }

    std::string withoutLineFeed (const std::string& line)
    {
        return line.substr (0, line.size() - 1);
    }

    /** Samples budget bytes of a written character model with one seed. */
    std::string sampleWritten (const std::vector<std::uint8_t>& bytes, int budget, juce::int64 seed)
    {
        // The last argument makes the stream read the caller's bytes in place, so the vector has
        // to outlive it.
        juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
        selkor::TrainedModelHeader header;

        // The marker is nine characters long, so a refused header shows up as a wrong size where
        // the caller expects 400 bytes.
        if (! selkor::readTrainedModelHeader (stream, header))
            return "<refused>";

        juce::Random random (seed);
        return selkor::sampleModelText (stream, header, budget, 1.0, random);
    }
}

TEST (TrainedModelWriting, ChordLinesReadBackAsTheirChordWithTheRootMovedByOctaves)
{
    struct Case { int root; ChordShape shape; int readRoot; ChordShape readShape; };
    const ChordShape major { 2, { 4, 7 } };

    // Roots outside 48 to 71 move by whole octaves: 36 + 12 = 48, 83 - 12 = 71 and 72 - 12 = 60.
    // The pitch class stays the same.
    for (auto c : { Case { 60, major, 60, major }, Case { 36, major, 48, major }, Case { 83, major, 71, major },
                    Case { 72, major, 60, major },
                    // Offsets above 21 fold down by octaves; a shape without tones keeps the octave.
                    Case { 50, ChordShape { 3, { 4, 7, 26 } }, 50, ChordShape { 3, { 4, 7, 14 } } },
                    Case { 55, ChordShape {}, 55, ChordShape { 1, { 12 } } } })
    {
        SCOPED_TRACE (c.root);
        const auto line = selkor::chordModelLine (c.root, c.shape, true, false);
        ASSERT_EQ (line.back(), '\n');
        EXPECT_GE (line.size() - 1, 9u);
        EXPECT_NE (line[0], 'R');

        const auto token = selkor::parseChordToken (withoutLineFeed (line));
        ASSERT_TRUE (token.has_value()) << line;
        EXPECT_EQ (token->root, c.readRoot);
        EXPECT_EQ (token->shape, c.readShape);
        EXPECT_TRUE (token->accent);
        EXPECT_FALSE (token->slide);
        EXPECT_FALSE (token->rest);
    }

    const auto rest = selkor::parseChordToken (withoutLineFeed (selkor::chordModelRestLine()));
    ASSERT_TRUE (rest.has_value());
    EXPECT_TRUE (rest->rest);
}

TEST (TrainedModelWriting, MelodicLinesKeepTheirNotesBetween34And80)
{
    struct Case { int note, read; bool sounding; };

    // A note moves by as many octaves as it takes to reach the range: 20 + 12 = 32 is still too
    // low, so it becomes 44, and 100 goes by way of 88 to 76. The limits 34 and 80 themselves stay
    // put.
    for (auto c : { Case { 60, 60, true }, Case { 20, 44, true }, Case { 33, 45, false }, Case { 100, 76, true },
                    Case { 34, 34, true }, Case { 80, 80, false } })
    {
        SCOPED_TRACE (c.note);
        const auto line = selkor::melodicModelLine (c.note, false, true, c.sounding);
        const auto token = selkor::parseMelodicToken (withoutLineFeed (line));
        ASSERT_TRUE (token.has_value()) << line;
        EXPECT_EQ (token->note, c.read);
        EXPECT_EQ (token->slide, 1);
        EXPECT_EQ (token->accent, 0);
        EXPECT_EQ (token->mute, c.sounding ? 0 : 1);
    }
}

TEST (TrainedModelWriting, ACharacterModelIndexesEveryContextOfItsTextReadRoundAndRound)
{
    // The text has 54 bytes. A context is 18 bytes and a line at most 11, so each context reaches
    // over a line end, and those near the end of the text continue at its beginning.
    const std::string text = "^dg;!0$0#1\n^dg;!0$0#1\nccg;!1$0#1\nRa;!0$0#0\naeh;!0$0#1\n";
    const auto bytes = selkor::characterModelBytes (text);
    ASSERT_GE (bytes.size(), 20u);

    const auto count = writtenU32 (bytes, 8);
    const auto starts = writtenU32 (bytes, 12);
    const auto base = writtenU32 (bytes, 16);
    EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 4), "QCLM");
    EXPECT_EQ (bytes[4] | (bytes[5] << 8), 1);
    EXPECT_EQ (bytes[6] | (bytes[7] << 8), 18);
    // Every position of the text starts one context; the two equal first lines share some.
    EXPECT_LE (count, (std::uint32_t) text.size());
    EXPECT_GT (count, 0u);
    // The layout is a header of 20 bytes, then the start contexts of 18 bytes, then index entries
    // of 22 bytes: a context and a 32-bit offset. The successor lists begin at base.
    EXPECT_EQ (base, 20 + 18 * starts + 22 * count);

    // A start context ends with a line feed, so the first byte sampled after it opens a new line.
    for (std::uint32_t i = 0; i < starts; ++i)
        EXPECT_EQ (bytes[20 + 18 * i + 17], '\n');

    // The index ascends by unsigned bytes.
    const auto indexStart = 20 + 18 * (size_t) starts;

    // Strictly less also rules out that a context is listed twice.
    for (std::uint32_t i = 1; i < count; ++i)
        EXPECT_LT (std::memcmp (bytes.data() + indexStart + 22 * (i - 1), bytes.data() + indexStart + 22 * i, 18), 0);

    // Every context has a successor, so sampling never restarts and fills its whole budget with
    // the text's own lines.
    for (juce::int64 seed : { 1, 2, 3 })
    {
        const auto sampled = sampleWritten (bytes, 400, seed);
        ASSERT_EQ (sampled.size(), 400u);
        std::set<std::string> known { "^dg;!0$0#1", "ccg;!1$0#1", "Ra;!0$0#0", "aeh;!0$0#1" };
        auto lines = juce::StringArray::fromLines (juce::String (sampled));
        // The budget can end in the middle of a line, so whatever follows the last line feed is
        // dropped before the comparison.
        lines.remove (lines.size() - 1);

        for (const auto& line : lines)
            EXPECT_EQ (known.count (line.toStdString()), 1u) << line;
    }

    EXPECT_TRUE (selkor::characterModelBytes ({}).empty());
}

TEST (TrainedModelWriting, ASuccessorListKeepsTheSixtyFourMostFrequentBytes)
{
    // One context ("A" x 17 and a line feed) followed by 70 different bytes; "!" three times.
    const std::string stem (17, 'A');
    std::string text;

    // The bytes run from 48 to 117 and follow the context once each. With "!" added twice below,
    // the context has 71 different successors, seven more than a list holds.
    for (int i = 0; i < 70; ++i)
        text += stem + "\n" + (char) ('0' + i) + "\n";

    for (int i = 0; i < 2; ++i)
        text += stem + "\n!\n";

    const auto bytes = selkor::characterModelBytes (text);
    const auto count = writtenU32 (bytes, 8);
    const auto starts = writtenU32 (bytes, 12);
    const auto base = writtenU32 (bytes, 16);
    const auto indexStart = 20 + 18 * (size_t) starts;
    const auto context = stem + "\n";
    // Without this flag the test would pass when the context is missing from the index, since the
    // checks in the loop would not run.
    bool found = false;

    for (std::uint32_t i = 0; i < count; ++i)
    {
        const auto* entry = bytes.data() + indexStart + 22 * i;

        if (std::memcmp (entry, context.data(), 18) != 0)
            continue;

        found = true;
        // The offset after the context counts from base, not from the start of the file. A list is
        // a count byte followed by records of five bytes, each starting with its successor byte.
        const auto list = base + writtenU32 (bytes, indexStart + 22 * i + 18);
        ASSERT_EQ (bytes[list], 64);
        // "!" (33) sorts first and was seen twice: it is kept.
        EXPECT_EQ (bytes[list + 1], '!');

        for (int k = 1; k < 64; ++k)
            EXPECT_LT (bytes[list + 1 + 5 * (k - 1)], bytes[list + 1 + 5 * k]);
    }

    EXPECT_TRUE (found);
}

TEST (TrainedModelWriting, RhythmCountsFollowTheHistoryGenerationBuilds)
{
    selkor::RhythmModelCounts counts ({ "all", "house" }, { "BD", "AC" }, 3);
    // Style 1, column 0: the five steps hold three 0s and two 1s, which is what the empty context
    // must return below.
    counts.countSequence (1, 0, { 1, 0, 0, 0, 1 });
    // Out of range: counts nothing.
    counts.countSequence (2, 0, { 1 });
    counts.countSequence (1, 2, { 1 });
    // A kind outside 0, 1, 2 and 5 counts as 0.
    counts.countSequence (0, 1, { 7, 2, 5 });

    const auto bytes = counts.modelBytes();
    selkor::RhythmModel model;
    ASSERT_TRUE (model.parse (bytes.data(), bytes.size()));
    EXPECT_EQ (model.getVersion(), 2);
    EXPECT_EQ (model.getStyleNames(), (juce::StringArray { "all", "house" }));
    EXPECT_EQ (model.getColumnNames(), (juce::StringArray { "BD", "AC" }));

    const auto outcomes = [&] (int style, int column, const std::string& context)
    {
        std::vector<std::pair<char, float>> read;

        if (const auto found = model.lookupBackoff (style, column, context))
            for (const auto& outcome : *found)
                read.emplace_back ((char) outcome.symbol, outcome.weight);

        return read;
    };

    using Read = std::vector<std::pair<char, float>>;
    EXPECT_EQ (outcomes (1, 0, ""), (Read { { '0', 3.0f }, { '1', 2.0f } }));
    EXPECT_EQ (outcomes (1, 0, "^"), (Read { { '1', 1.0f } }));
    // The fifth step follows "^1000" and the beat mark: its keys end with "-", at most 3 long.
    EXPECT_EQ (outcomes (1, 0, "^1000-"), (Read { { '1', 1.0f } }));
    // Of the five histories, just "^10" before the third step ends with "10", and that step is a
    // 0.
    EXPECT_EQ (outcomes (1, 0, "10"), (Read { { '0', 1.0f } }));
    // The 7 was counted as 0, so three different symbols have weight 1.
    EXPECT_EQ (outcomes (0, 1, ""), (Read { { '0', 1.0f }, { '2', 1.0f }, { '5', 1.0f } }));
    // Tables nothing was counted into hold no keys: back-off finds nothing.
    EXPECT_TRUE (outcomes (0, 0, "").empty());
}
