/*
 * Checks how held MIDI notes become chord names and chord shapes. Notes go in as a pointer and a
 * count. They come out either as a printed symbol or, together with a recognition, as a root, an
 * inversion and a list of semitone offsets above the root. One table fills in the recognition by
 * hand, so identification is tested apart from recognition, while another test chains the two and
 * voices the result back into notes. The tests share no state, only two helpers that convert
 * between shapes and vectors.
 */
#include "Service/Chords/ChordSymbols.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    std::vector<int> offsetsOf (const ChordShape& shape)
    {
        // Copies only the first count entries; anything after them in the fixed array is not part
        // of the shape and must not affect a comparison.
        return { shape.offsets, shape.offsets + shape.count };
    }

    ChordShape shapeOf (std::vector<int> offsets)
    {
        return ChordShape::fromIntervals (offsets.data(), (int) offsets.size());
    }
}

TEST (ChordSymbols, NamesHeldNotes)
{
    struct Case { std::vector<int> notes; const char* name; };

    // The lowest usable note decides the slash and the fallback root, whatever the order given.
    // 52, 55, 60 are E, G, C: a C major triad over E, hence "Cmaj/E". In 60, 63, 70 the offsets
    // are 3 and 10, a minor seventh chord lacking offset 7, hence "no5". With 200 and -4 ignored,
    // only E and G remain, a minor third.
    for (const auto& c : { Case { { 60, 64, 67 }, "Cmaj" },
                           Case { { 52, 55, 60 }, "Cmaj/E" },
                           Case { { 60, 67 }, "C5" },
                           Case { { 62 }, "D" },                 // one pitch class: the bass alone
                           Case { { 60, 63, 70 }, "Cmin7 no5" },
                           Case { { 0, 4, 9 }, "Amin/C" },
                           Case { { 62, 60, 61 }, "Csus2b9 no5" },  // unrecognised: named over the bass
                           Case { { 200, 64, 67, -4 }, "Emin no5" },       // out-of-range notes ignored
                           Case { { -1, 128 }, "" },
                           Case { {}, "" } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (chordNameFromNotes (c.notes.data(), (int) c.notes.size()), juce::String (c.name));
    }

    // A null pointer with a positive count must be caught before the first note is read.
    EXPECT_EQ (chordNameFromNotes (nullptr, 3), juce::String());
}

TEST (ChordSymbols, FormatsSymbolsFromRootAndShape)
{
    // Roots outside 0 to 11 are folded into one octave: -3 + 12 = 9 is A, and 14 - 12 = 2 is D.
    EXPECT_EQ (formatChordSymbol (-3, shapeOf ({ 4, 7 })), "Amaj");
    EXPECT_EQ (formatChordSymbol (14, shapeOf ({ 3, 7, 10 })), "Dmin7");
    // An empty shape adds no suffix, not even "maj".
    EXPECT_EQ (formatChordSymbol (0, {}), "C");

    // 24 + 104 would be note 128: left out rather than folded into a wrong chord tone.
    EXPECT_EQ (formatChordSymbol (0, shapeOf ({ 4, 7, 104 })), "Cmaj");
}

TEST (ChordSymbols, IdentifiesRootInversionAndShape)
{
    struct Case
    {
        std::vector<int> notes;
        int recognisedRoot, quality;
        bool noFifth;
        int root, inversion;
        std::vector<int> offsets;
    };

    // Root is a note number here, while recognisedRoot is a pitch class. For 52, 55, 60 with pitch
    // class 0 the root is 48: the shape gives 48, 52, 55, and the first inversion lifts 48 to 60.
    // For 0, 4, 9 the recognised A would need note -3, so note 0 takes over with offsets 4 and 9.
    // The case with 200 and -5 also covers unsorted and doubled input. In the nine-note case the
    // highest, 68, is dropped.
    for (const auto& c : { Case { { 52, 55, 60 }, 0, 0, false, 48, 1, { 4, 7 } },
                           Case { { 60, 64, 67 }, 0, 0, false, 60, 0, { 4, 7 } },
                           Case { { 67, 64, 60, 64, 200, -5 }, 0, 0, false, 60, 0, { 4, 7 } },
                           // The root would sit below note 0: the lowest note becomes the root.
                           Case { { 0, 4, 9 }, 9, 1, false, 0, 0, { 4, 9 } },
                           Case { { 60, 63, 70 }, 0, 11, true, 60, 0, { 3, 10 } },
                           // Second inversion, found one root octave further down.
                           Case { { 55, 60, 64 }, 0, 0, false, 48, 2, { 4, 7 } },
                           // A doubled root matches no voicing: the root stays, inversion 1 below the notes.
                           Case { { 52, 55, 60, 72 }, 0, 0, false, 48, 1, { 4, 7, 24 } },
                           // No recognition: the lowest note is the root.
                           Case { { 62, 60, 61 }, -1, -1, false, 60, 0, { 1, 2 } },
                           Case { { 68, 67, 66, 65, 64, 63, 62, 61, 60 }, -1, -1, false, 60, 0, { 1, 2, 3, 4, 5, 6, 7 } } })
    {
        SCOPED_TRACE (testing::Message() << "lowest " << c.notes.front() << ", quality " << c.quality);

        // Set by hand rather than by recogniseChord, so a failure here points at identifyChord
        // alone.
        ChordRecognition recognition;
        recognition.root = c.recognisedRoot;
        recognition.quality = c.quality;
        recognition.noFifth = c.noFifth;

        const auto chord = identifyChord (c.notes.data(), (int) c.notes.size(), recognition);
        EXPECT_EQ (chord.root, c.root);
        EXPECT_EQ (chord.inversion, c.inversion);
        EXPECT_EQ (offsetsOf (chord.shape), c.offsets);
    }
}

TEST (ChordSymbols, IdentifiedChordVoicesTheHeldNotesAgain)
{
    // The round trip needs close voicings listed from low to high, because the voiced notes are
    // compared in order and without any octave shift.
    for (const auto& notes : { std::vector<int> { 52, 55, 60 }, std::vector<int> { 55, 60, 64 },
                               std::vector<int> { 64, 67, 71, 74 } })
    {
        const auto recognition = recogniseChord (notes.data(), (int) notes.size());
        const auto chord = identifyChord (notes.data(), (int) notes.size(), recognition);

        // Room for the root and seven offsets, the largest shape these tests expect.
        int voiced[8] {};
        const auto count = ChordShape::voice (chord.root, chord.shape, chord.inversion, 0, voiced);
        EXPECT_EQ (std::vector<int> (voiced, voiced + count), notes);
    }
}

TEST (ChordSymbols, KeepsOnlyTheEightLowestDistinctNotes)
{
    // Nine distinct notes, the highest first: it gives way once the eight lower ones arrive.
    const std::vector<int> notes { 80, 60, 62, 64, 65, 67, 69, 71, 72 };
    const auto chord = identifyChord (notes.data(), (int) notes.size(), {});

    // With the default recognition the lowest note is the root. The offsets run up to 72 - 60 =
    // 12; the 20 that note 80 would give is absent, although 80 came first.
    EXPECT_EQ (chord.root, 60);
    EXPECT_EQ (offsetsOf (chord.shape), (std::vector<int> { 2, 4, 5, 7, 9, 11, 12 }));
}

TEST (ChordSymbols, NothingHeldIdentifiesNothing)
{
    const std::vector<int> outside { -1, 128, 300 };

    // Three ways to hold nothing: a real count with every note outside 0 to 127, a null pointer,
    // and a count of zero. They must give the same result, so a caller can test root for -1
    // without knowing the cause.
    for (const auto& chord : { identifyChord (outside.data(), 3, {}), identifyChord (nullptr, 3, {}),
                               identifyChord (outside.data(), 0, {}) })
    {
        EXPECT_EQ (chord.root, -1);
        EXPECT_EQ (chord.inversion, 0);
        EXPECT_EQ (chord.shape.count, 0);
    }
}

TEST (ChordSymbols, ShapeForQualityReadsTheTable)
{
    EXPECT_EQ (offsetsOf (chordShapeForQuality (18)), (std::vector<int> { 4, 7, 9, 14 }));
    EXPECT_EQ (offsetsOf (chordShapeForQuality (0)), (std::vector<int> { 4, 7 }));
    EXPECT_EQ (offsetsOf (chordShapeForQuality (29)), (std::vector<int> { 5, 10, 15 }));
    // 29 is the last index with a shape. Both 30 and -1 return an empty shape instead of reading
    // past the table.
    EXPECT_EQ (chordShapeForQuality (30).count, 0);
    EXPECT_EQ (chordShapeForQuality (-1).count, 0);
}
