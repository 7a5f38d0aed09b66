/*
 * Covers the chord shape, a count of up to seven ascending semitone offsets above an implied root,
 * and what is built on it: normalising, quality lookup, naming, recognising chords from notes,
 * voicing, and reading triads from a scale. Most tests pass small tables through one function and
 * compare exact results, with null, empty and oversized input beside the normal cases. One test
 * goes through all non-empty pitch class sets and checks naming and recognition against the
 * quality table. Normal form matters throughout, because table rows are matched by their offsets.
 */
#include "Service/Chords/ChordShape.h"
#include "Service/Chords/ChordProgressionGenerator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Stores the offsets as given, unsorted and with repeats, so tests can hand raw shapes to the
    // code that normalises them. The count is not capped at the seven slots, so callers pass at
    // most seven values.
    ChordShape shapeOf (std::vector<int> offsets)
    {
        ChordShape shape;
        shape.count = (int) offsets.size();

        for (size_t i = 0; i < offsets.size() && i < 7; ++i)
            shape.offsets[i] = (std::int8_t) offsets[i];

        return shape;
    }

    std::vector<int> offsetsOf (const ChordShape& shape)
    {
        return { shape.offsets, shape.offsets + shape.count };
    }

    // Also checks for each name that the returned length leaves out the terminator.
    std::string nameOf (const ChordShape& shape)
    {
        char text[48];
        const auto length = buildChordName (shape, text, (int) sizeof (text));
        EXPECT_EQ (length, (int) std::strlen (text));
        return text;
    }

    std::vector<int> voiced (int root, std::vector<int> offsets, int inversion, int octave = 0)
    {
        // Room for the root and seven offsets, the most one shape can voice.
        int notes[8] {};
        const auto count = ChordShape::voice (root, shapeOf (offsets), inversion, octave, notes);
        return { notes, notes + count };
    }

    // A scale kept in the same struct. Unlike a chord it lists its 0, so it must not be
    // normalised, which would drop that entry.
    const ChordShape cMajorScale = shapeOf ({ 0, 2, 4, 5, 7, 9, 11 });
}

//==============================================================================
TEST (ChordShape, QualityTableHasThirtyRowsInOrder)
{
    ASSERT_EQ (chordQualityTable.size(), 30u);
    EXPECT_STREQ (chordQualityTable[0].name, "maj");
    EXPECT_STREQ (chordQualityTable[7].name, "6");
    EXPECT_STREQ (chordQualityTable[8].name, "min6");
    EXPECT_STREQ (chordQualityTable[18].name, "6/9");
    EXPECT_STREQ (chordQualityTable[29].name, "quartal4");
    EXPECT_EQ (offsetsOf (chordQualityTable[18].shape), (std::vector<int> { 4, 7, 9, 14 }));
    EXPECT_EQ (offsetsOf (chordQualityTable[27].shape), (std::vector<int> { 3, 7, 10, 14, 21 }));

    for (size_t row = 0; row < chordQualityTable.size(); ++row)
    {
        SCOPED_TRACE (row);
        auto normalised = chordQualityTable[row].shape;
        // Rows have to be in normal form already, since an exact lookup compares normalised
        // offsets. Each row must also find itself by pitch classes, which fails as soon as two
        // rows hold the same classes.
        ChordShape::normalise (normalised);
        EXPECT_EQ (normalised, chordQualityTable[row].shape);
        EXPECT_EQ (ChordShape::qualityIndex (chordQualityTable[row].shape), (int) row);
        EXPECT_EQ (ChordShape::qualityIndexByPitchClasses (chordQualityTable[row].shape), (int) row);
    }
}

TEST (ChordShape, NormaliseClampsSortsDropsAndZeroes)
{
    ChordShape shape;
    // The count claims more than the seven slots and is cut to 7. Of 7 4 4 -2 0 12 7 the -2 and
    // the 0 are dropped and the repeats merged, leaving 4 7 12.
    shape.count = 9;
    const int raw[] = { 7, 4, 4, -2, 0, 12, 7 };
    for (int i = 0; i < 7; ++i)
        shape.offsets[i] = (std::int8_t) raw[i];

    ChordShape::normalise (shape);
    EXPECT_EQ (shape, shapeOf ({ 4, 7, 12 }));
    // Slots past the count are cleared too, so no old offsets stay behind.
    EXPECT_EQ (shape.offsets[3], 0);
    EXPECT_EQ (shape.offsets[6], 0);

    auto negative = shapeOf ({ 4, 7 });
    // A negative count means empty, whatever the slots hold.
    negative.count = -1;
    ChordShape::normalise (negative);
    EXPECT_EQ (negative, ChordShape {});

    // Signed bytes: -128 sorts first and is dropped, 127 is kept.
    auto extremes = shapeOf ({ 127, -128, 5 });
    ChordShape::normalise (extremes);
    EXPECT_EQ (offsetsOf (extremes), (std::vector<int> { 5, 127 }));
}

TEST (ChordShape, FromIntervalsTakesSevenClampedValues)
{
    // Only the first seven values are read, so 13, 14 and 15 play no part. 300 is clamped to 127,
    // -300 stays negative and is dropped along with the 0, and the rest is sorted.
    const int ten[] = { 300, 2, -300, 5, 0, 9, 11, 13, 14, 15 };
    EXPECT_EQ (offsetsOf (ChordShape::fromIntervals (ten, 10)), (std::vector<int> { 2, 5, 9, 11, 127 }));

    const int triad[] = { 7, 4 };
    EXPECT_EQ (ChordShape::fromIntervals (triad, 2), shapeOf ({ 4, 7 }));
    EXPECT_EQ (ChordShape::fromIntervals (nullptr, 3), ChordShape {});
    EXPECT_EQ (ChordShape::fromIntervals (triad, 0), ChordShape {});
    EXPECT_EQ (ChordShape::fromIntervals (triad, -4), ChordShape {});
}

TEST (ChordShape, QualityLookups)
{
    // The exact lookup accepts any order but no extra octave. The pitch class lookup folds first:
    // 12 falls on the root and vanishes, 14 equals 2, and { 16, 19 } reads as { 4, 7 }.
    EXPECT_EQ (ChordShape::qualityIndex (shapeOf ({ 7, 4 })), 0);
    EXPECT_EQ (ChordShape::qualityIndex (shapeOf ({ 4, 7, 12 })), -1);
    EXPECT_EQ (ChordShape::qualityIndexByPitchClasses (shapeOf ({ 4, 7, 12 })), 0);
    EXPECT_EQ (ChordShape::qualityIndexByPitchClasses (shapeOf ({ 4, 7, 2 })), 16);
    EXPECT_EQ (ChordShape::qualityIndexByPitchClasses (shapeOf ({ 4, 7, 14 })), 16);
    EXPECT_EQ (ChordShape::qualityIndexByPitchClasses (shapeOf ({ 16, 19 })), 0);
    EXPECT_EQ (ChordShape::qualityIndexByPitchClasses (shapeOf ({ 1 })), -1);
    EXPECT_EQ (ChordShape::qualityIndexByPitchClasses (ChordShape {}), -1);
}

//==============================================================================
TEST (ChordShape, BuildChordNameWorkedTable)
{
    struct Case { std::vector<int> offsets; const char* name; };

    // Missing tones are spelled out, so { 10 } has both no5 and no3. Where 3 and 4 occur together
    // the 4 is the third and the 3 becomes #9. Offsets above the octave fold: in the seven-tone
    // row 13 gives b9, 15 gives #9, 18 gives #11 and 20 gives b13. A lone 12 folds onto the root
    // and leaves no fifth to name.
    const Case cases[] = {
        { { 4 }, "maj no5" },
        { { 3 }, "min no5" },
        { { 7 }, "5" },
        { { 1 }, "(b9) no5 no3" },
        { { 10 }, "7 no5 no3" },
        { { 2, 4 }, "add9 no5" },
        { { 4, 10 }, "7 no5" },
        { { 3, 4, 7 }, "maj#9" },
        { { 4, 6, 7 }, "maj#11" },
        { { 4, 7, 8 }, "majb13" },
        { { 4, 6, 10 }, "7#11 no5" },
        { { 4, 8, 10 }, "7#5" },
        { { 4, 8, 9 }, "aug" },
        { { 2, 3, 6 }, "dimadd9" },
        { { 3, 5, 7 }, "minAdd11" },
        { { 2, 3, 5, 7 }, "minAdd9add11" },
        { { 3, 7, 11, 14 }, "minMaj9" },
        { { 3, 6, 9, 10 }, "min13b5" },
        { { 3, 6, 10, 14 }, "min9b5" },
        { { 2, 7, 10 }, "7sus2" },
        { { 5, 7, 11 }, "maj7sus4" },
        { { 2, 5, 7, 9 }, "6/9sus4" },
        { { 4, 7, 9, 10 }, "13" },
        { { 1, 4, 7, 10 }, "7b9" },
        { { 3, 4, 7, 10 }, "7#9" },
        { { 4, 7, 11, 18 }, "maj7#11" },
        { { 4, 7, 10, 13, 15, 18, 20 }, "7b9#9#11b13" },
        { { 12 }, "5 no5" },
        { { 4, 7, 12 }, "maj" },
        { { 4, 7, 2 }, "add9" },
        { { 4, 7, 14 }, "add9" },
        // Table rows by exact offsets, and a shape given out of order.
        { { 3, 7, 11 }, "minMaj7" },
        { { 10, 3, 7 }, "min7" },
        { { 3, 6, 9 }, "dim7" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.offsets));
        EXPECT_EQ (nameOf (shapeOf (c.offsets)), c.name);
    }
}

TEST (ChordShape, BuildChordNameStopsAtCapacity)
{
    char text[8] = "xxxxxxx";

    // Capacity includes the terminator: 4 bytes take "min" from "minMaj7" plus the zero at index
    // 3. Index 4 must keep its filler.
    EXPECT_EQ (buildChordName (shapeOf ({ 3, 7, 11 }), text, 4), 3);
    EXPECT_STREQ (text, "min");
    EXPECT_EQ (text[4], 'x');

    std::memcpy (text, "xxxxxxx", 8);
    // One byte is just enough for the terminator, so the name is empty but still a valid string.
    EXPECT_EQ (buildChordName (shapeOf ({ 3, 7, 11 }), text, 1), 0);
    EXPECT_STREQ (text, "");
    EXPECT_EQ (text[1], 'x');

    // A built name is cut the same way, appended piece by piece.
    std::memcpy (text, "xxxxxxx", 8);
    // The full name is "(b9) no5 no3". Five characters fit, which cuts it right after the blank.
    EXPECT_EQ (buildChordName (shapeOf ({ 1 }), text, 6), 5);
    EXPECT_STREQ (text, "(b9) ");

    EXPECT_EQ (buildChordName (shapeOf ({ 4, 7 }), nullptr, 48), 0);
    // Without room for even the terminator the call returns 0.
    EXPECT_EQ (buildChordName (shapeOf ({ 4, 7 }), text, 0), 0);
    EXPECT_EQ (buildChordName (shapeOf ({ 4, 7 }), text, -3), 0);

    char empty[4] = "abc";
    EXPECT_EQ (buildChordName (ChordShape {}, empty, 4), 0);
    EXPECT_STREQ (empty, "");
}

TEST (ChordShape, ChordSymbolText)
{
    // Only the pitch class of the root is named: -1 and -13 both wrap to 11, which is B. An empty
    // shape adds nothing, so the note name stands alone.
    EXPECT_EQ (chordSymbolText (-1, shapeOf ({ 4, 7 })), "Bmaj");
    EXPECT_EQ (chordSymbolText (61, shapeOf ({ 3, 7 })), "C#min");
    EXPECT_EQ (chordSymbolText (60, ChordShape {}), "C");
    EXPECT_EQ (chordSymbolText (-13, shapeOf ({ 4, 7, 10 })), "B7");
    EXPECT_EQ (chordSymbolText (9, shapeOf ({ 4, 10 })), "A7 no5");
}

//==============================================================================
TEST (ChordShape, RecogniseChordExamples)
{
    struct Case { std::vector<int> notes; int root; const char* quality; int bass; bool noFifth; };

    // Notes outside 0..127 are skipped: 200 and -5 leave 60 as the lowest in the sixth row from
    // the end, and nothing at all when they are alone. The classes 0 4 7 9 give C6 over C and A
    // min7 over A. Over E neither has its root in the bass, and the lower row, min7, wins. A
    // failed match still reports the bass.
    const Case cases[] = {
        { { 60, 64, 67 }, 0, "maj", 0, false },
        { { 64, 67, 72 }, 0, "maj", 4, false },
        { { 57, 60, 64, 67 }, 9, "min7", 9, false },
        { { 60, 64, 67, 69 }, 0, "6", 0, false },
        { { 64, 67, 69, 72 }, 9, "min7", 4, false },
        { { 60, 64 }, 0, "maj", 0, true },
        { { 60, 63 }, 0, "min", 0, true },
        { { 60, 67 }, 0, "5", 0, false },
        { { 60, 66 }, -1, nullptr, 0, false },
        { { 60, 72 }, -1, nullptr, 0, false },
        { { 60, 64, 67, 70, 74, 77, 81 }, -1, nullptr, 0, false },
        { { 200, 64, -5, 60, 67 }, 0, "maj", 0, false },
        { { 200, -5 }, -1, nullptr, -1, false },
        // A C E G is never named C6 over A, and lower rows win among inversions.
        { { 69, 72, 76, 79 }, 9, "min7", 9, false },
        { { 67, 72, 76 }, 0, "maj", 7, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.notes));
        const auto result = recogniseChord (c.notes.data(), (int) c.notes.size());

        EXPECT_EQ (result.root, c.root);
        EXPECT_EQ (result.bass, c.bass);
        EXPECT_EQ (result.noFifth, c.noFifth);
        EXPECT_EQ (result.no5(), c.noFifth);

        if (c.quality == nullptr)
        {
            EXPECT_EQ (result.quality, -1);
        }
        else
        {
            // Stops before a quality of -1 is used as an index.
            ASSERT_GE (result.quality, 0) << "expected " << c.quality;
            EXPECT_STREQ (chordQualityTable[(size_t) result.quality].name, c.quality);
        }
    }

    const int notes[] = { 60, 64, 67 };
    // Null, zero and negative counts give one and the same empty result, the bass included.
    for (const auto& result : { recogniseChord (nullptr, 3), recogniseChord (notes, 0), recogniseChord (notes, -1) })
    {
        EXPECT_EQ (result.root, -1);
        EXPECT_EQ (result.bass, -1);
        EXPECT_EQ (result.quality, -1);
        EXPECT_FALSE (result.noFifth);
    }

    const auto forwarded = ChordShape::fromNotes (notes, 3);
    EXPECT_EQ (forwarded.root, 0);
    EXPECT_EQ (forwarded.quality, 0);
}

TEST (ChordShape, RecogniseChordRefusesNineAndOnePitchClasses)
{
    // Nine different classes are too many to name, yet the bass is still reported.
    const int nine[] = { 60, 61, 62, 63, 64, 65, 66, 67, 68 };
    const auto result = recogniseChord (nine, 9);
    EXPECT_EQ (result.root, -1);
    EXPECT_EQ (result.quality, -1);
    EXPECT_EQ (result.bass, 0);

    // All three notes are class 2. One class makes no chord, and the bass comes from the lowest
    // note, 50, although it is not listed first.
    const int octaves[] = { 74, 50, 62 };
    const auto single = recogniseChord (octaves, 3);
    EXPECT_EQ (single.root, -1);
    EXPECT_EQ (single.bass, 2);
}

//==============================================================================
TEST (ChordShape, VoiceAppliesInversionsAndFolds)
{
    EXPECT_EQ (voiced (60, { 4, 7 }, 0), (std::vector<int> { 60, 64, 67 }));
    // Each step up lifts the lowest note an octave, so 60 becomes 72. Each step down drops the
    // highest, so for -1 the 67 becomes 55.
    EXPECT_EQ (voiced (60, { 4, 7 }, 1), (std::vector<int> { 64, 67, 72 }));
    EXPECT_EQ (voiced (60, { 4, 7 }, 2), (std::vector<int> { 67, 72, 76 }));
    EXPECT_EQ (voiced (60, { 4, 7 }, -1), (std::vector<int> { 55, 60, 64 }));
    EXPECT_EQ (voiced (48, { 4, 7 }, 0, 1), (std::vector<int> { 60, 64, 67 }));
    EXPECT_EQ (voiced (60, {}, 0), (std::vector<int> { 60 }));

    // 500 acts as 96: 32 octaves up, folded back to the top octave of the range.
    EXPECT_EQ (voiced (60, { 4, 7 }, 96), (std::vector<int> { 120, 124, 127 }));
    EXPECT_EQ (voiced (60, { 4, 7 }, 500), voiced (60, { 4, 7 }, 96));
    // The same 32 octaves downwards, folded up again into the lowest octave of the range.
    EXPECT_EQ (voiced (60, { 4, 7 }, -96), (std::vector<int> { 0, 4, 7 }));
    EXPECT_EQ (voiced (60, { 4, 7 }, -500), voiced (60, { 4, 7 }, -96));

    // 120 124 127 132: 132 folds to 120, a duplicate, so three notes remain.
    EXPECT_EQ (voiced (120, { 4, 7, 12 }, 0), (std::vector<int> { 120, 124, 127 }));
    // 125 129 132 exceeds the range: 129 folds to 117 and 132 to 120, after which the notes are
    // sorted again. Below zero, -3 folds up to 9 and ends above 1 and 4.
    EXPECT_EQ (voiced (125, { 4, 7 }, 0), (std::vector<int> { 117, 120, 125 }));
    EXPECT_EQ (voiced (-3, { 4, 7 }, 0), (std::vector<int> { 1, 4, 9 }));

    // The unnormalised shape is normalised first; at most 8 notes.
    EXPECT_EQ (voiced (40, { 7, 4, 4 }, 0), (std::vector<int> { 40, 44, 47 }));
    EXPECT_EQ (voiced (40, { 2, 4, 5, 7, 9, 11, 14 }, 0).size(), 8u);

    EXPECT_EQ (ChordShape::voice (60, shapeOf ({ 4, 7 }), 0, 0, nullptr), 0);
}

TEST (ChordShape, SwapThird)
{
    // With both thirds present the swap is refused in either direction, but the shape still comes
    // back normalised, 7 4 3 as 3 4 7.
    auto both = shapeOf ({ 7, 4, 3 });
    EXPECT_FALSE (ChordShape::swapThird (both, true));
    EXPECT_EQ (both, shapeOf ({ 3, 4, 7 }));
    EXPECT_FALSE (ChordShape::swapThird (both, false));
    EXPECT_EQ (both, shapeOf ({ 3, 4, 7 }));

    auto minor = shapeOf ({ 3, 7 });
    EXPECT_TRUE (ChordShape::swapThird (minor, true));
    EXPECT_EQ (minor, shapeOf ({ 4, 7 }));

    auto major = shapeOf ({ 4, 7, 10 });
    EXPECT_TRUE (ChordShape::swapThird (major, false));
    EXPECT_EQ (major, shapeOf ({ 3, 7, 10 }));

    // A suspended shape has no third to move, so the call reports false.
    auto sus = shapeOf ({ 5, 7 });
    EXPECT_FALSE (ChordShape::swapThird (sus, true));
    EXPECT_EQ (sus, shapeOf ({ 5, 7 }));

    auto forwarded = shapeOf ({ 3, 7 });
    // testThirds must do the same as swapThird, including the change to the shape.
    EXPECT_TRUE (ChordShape::testThirds (forwarded, true));
    EXPECT_EQ (forwarded, shapeOf ({ 4, 7 }));
}

TEST (ChordShape, ToneOffsetOnScales)
{
    EXPECT_EQ (ChordShape::toneOffset (cMajorScale, 0, 1), 4);
    EXPECT_EQ (ChordShape::toneOffset (cMajorScale, 0, 2), 7);
    // Zero thirds give the octave, not 0, as long as the scale has notes.
    EXPECT_EQ (ChordShape::toneOffset (cMajorScale, 0, 0), 12);
    EXPECT_EQ (ChordShape::toneOffset (cMajorScale, 0, 3), 11);
    EXPECT_EQ (ChordShape::toneOffset (cMajorScale, 6, 1), 3);  // B to D across the octave
    // Each third climbs two scale steps. From degree 4 three thirds reach step 10, which is degree
    // 3 an octave up: 5 + 12 - 7 = 10.
    EXPECT_EQ (ChordShape::toneOffset (cMajorScale, 4, 3), 10); // G7

    // An empty scale counts each third as an octave, so here zero thirds do give 0.
    for (const auto thirds : { 0, 1, 2, 3 })
        EXPECT_EQ (ChordShape::toneOffset (ChordShape {}, 2, thirds), 12 * thirds);

    // A pentatonic scale of five degrees: C D E G A.
    const auto pentatonic = shapeOf ({ 0, 2, 4, 7, 9 });
    EXPECT_EQ (ChordShape::toneOffset (pentatonic, 0, 1), 4);
    EXPECT_EQ (ChordShape::toneOffset (pentatonic, 0, 2), 9);
    // Degree 4 plus two steps is step 6, degree 1 of the next octave: 2 + 12 - 9 = 5.
    EXPECT_EQ (ChordShape::toneOffset (pentatonic, 4, 1), 5); // A to D
}

TEST (ChordShape, TriadOnDegree)
{
    EXPECT_EQ (ChordShape::triadOnDegree (ChordShape {}, 3), shapeOf ({ 12, 24 }));
    EXPECT_EQ (ChordShape::triadOnDegree (cMajorScale, 0), shapeOf ({ 4, 7 }));
    EXPECT_EQ (ChordShape::triadOnDegree (cMajorScale, 1), shapeOf ({ 3, 7 }));
    // From degree 6 the third is step 8, 14 - 11 = 3, and the fifth step 10, 17 - 11 = 6.
    EXPECT_EQ (ChordShape::triadOnDegree (cMajorScale, 6), shapeOf ({ 3, 6 }));
    // summarise must give the same triad as triadOnDegree: degree 4 is G major.
    EXPECT_EQ (ChordShape::summarise (cMajorScale, 4), shapeOf ({ 4, 7 }));
}

TEST (ChordShape, ChordToneSnapMap)
{
    std::array<int, 12> map {};

    const int cMajor[] = { 60, 64, 67 };
    EXPECT_EQ (chordToneSnapMap (cMajor, 3, map.data()), 3);
    // Each pitch class maps to the closest chord class, and a tie goes up: 2 lies between 0 and 4
    // and takes 4. 10 and 11 stay on 7, although the next C would be nearer.
    EXPECT_EQ (map, (std::array<int, 12> { 0, 0, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7 }));

    // Negative notes and duplicates; nothing wraps around the octave.
    const int edges[] = { -10, 14, 2, 69 }; // classes 2, 2, 2, 9
    // The return value counts distinct classes, so four notes give 2.
    EXPECT_EQ (chordToneSnapMap (edges, 4, map.data()), 2);
    EXPECT_EQ (map, (std::array<int, 12> { 2, 2, 2, 2, 2, 2, 9, 9, 9, 9, 9, 9 }));

    const int wide[] = { 1, 11 };
    EXPECT_EQ (nearestChordToneMap (wide, 2, map.data()), 2);
    // Class 6 is five away from both 1 and 11 and takes the upper one. Class 0 takes 1, not the 11
    // just below it across the octave.
    EXPECT_EQ (map, (std::array<int, 12> { 1, 1, 1, 1, 1, 1, 11, 11, 11, 11, 11, 11 }));

    // Refused calls must leave the map as it was, which the fill value makes visible.
    std::array<int, 12> untouched;
    untouched.fill (42);
    EXPECT_EQ (chordToneSnapMap (cMajor, 0, untouched.data()), 0);
    EXPECT_EQ (chordToneSnapMap (nullptr, 3, untouched.data()), 0);
    EXPECT_EQ (chordToneSnapMap (cMajor, 3, nullptr), 0);
    for (const auto entry : untouched)
        EXPECT_EQ (entry, 42);
}

//==============================================================================
TEST (ChordShape, EveryPitchClassSetIsNamedAndRecognisedConsistently)
{
    // Each of the low 12 bits stands for a pitch class, so this runs through the 4095 non-empty
    // sets.
    for (unsigned set = 1; set < (1u << 12); ++set)
    {
        SCOPED_TRACE (set);

        // As a shape above C: the classes 1..11, the octave in place of class 0.
        ChordShape shape;
        int notes[12] {};
        int numNotes = 0;

        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        {
            if ((set & (1u << pitchClass)) == 0)
                continue;

            // Notes are added from the lowest class up, so notes[0] is the bass that recognition
            // must report.
            notes[numNotes++] = 48 + pitchClass;

            // Class 0 is stored as 12 because normalising would drop a 0. A set with more than
            // seven classes keeps its first seven here, while recognition gets all the notes.
            if (shape.count < 7)
                shape.offsets[shape.count++] = (std::int8_t) (pitchClass == 0 ? 12 : pitchClass);
        }

        char name[48];
        const auto length = buildChordName (shape, name, (int) sizeof (name));
        EXPECT_EQ (length, (int) std::strlen (name));

        const auto result = recogniseChord (notes, numNotes);
        EXPECT_EQ (result.bass, notes[0] % 12);

        if (result.quality < 0)
        {
            EXPECT_EQ (result.root, -1);
            EXPECT_FALSE (result.noFifth);
            continue;
        }

        // The row, placed on the root (with the fifth when it was added), sounds the set.
        unsigned rowSet = 1u << result.root;
        const auto& row = chordQualityTable[(size_t) result.quality].shape;

        for (int i = 0; i < row.count; ++i)
            rowSet |= 1u << ((result.root + row.offsets[i]) % 12);

        const auto fifth = 1u << ((result.root + 7) % 12);
        // For C and E alone the set is { 0, 4 } and the maj row gives { 0, 4, 7 }. They agree only
        // after the fifth is added, and noFifth has to say so.
        EXPECT_EQ (result.noFifth ? (set | fifth) : set, rowSet);
        EXPECT_EQ (result.noFifth, (set & fifth) == 0 && (rowSet & fifth) != 0);
    }
}

TEST (ChordShape, ToneOffsetReadsEveryDegreeOfAnEightToneScale)
{
    // Whole-Half Diminished: 0 2 3 5 6 8 9 11. Every diatonic third is a minor third and every
    // fifth a diminished one, the last degrees included, which a 7-entry reading gets wrong.
    const auto scale = selkor::makeScaleNotes (selkor::scaleSnapTable[23]);
    // Ties the row number to the scale it is meant to be, so a reordered table stops the test
    // here.
    ASSERT_EQ (juce::String (selkor::scaleNames[23]), "Whole-Half Diminished");
    ASSERT_EQ (scale.count, 8);

    for (int degree = 0; degree < 8; ++degree)
    {
        // From degree 7 a third is step 9, degree 1 of the next octave: 2 + 12 - 11 = 3.
        EXPECT_EQ (ChordShape::toneOffset (scale, degree, 1), 3) << "degree " << degree;
        EXPECT_EQ (ChordShape::toneOffset (scale, degree, 2), 6) << "degree " << degree;
    }
}

TEST (ChordShape, ToneOffsetOfAScaleRecordAgreesWithTheTwelveEntryForm)
{
    selkor::ScaleNotes notes;
    notes.count = cMajorScale.count;

    for (int i = 0; i < notes.count; ++i)
        notes.offsets[(size_t) i] = cMajorScale.offsets[i];

    // Degrees 7 and 8 lie past the seven notes, so both forms must also wrap alike.
    for (int degree = 0; degree < 9; ++degree)
        for (int thirds = 0; thirds < 4; ++thirds)
            EXPECT_EQ (ChordShape::toneOffset (cMajorScale, degree, thirds), ChordShape::toneOffset (notes, degree, thirds))
                << degree << " " << thirds;
}

TEST (ChordShape, BrightnessAndExtensionMeasureTheColourOfTheOffsets)
{
    struct Case { std::vector<int> offsets; float brightness, extension; };

    // The third sets the tone at +0.7 or -0.7, then 11 adds 0.3, 8 adds 0.2, 10 takes 0.12 and 6
    // takes 0.35. The sum is multiplied by 1.35 and clamped to -1..1, so { 4, 7 } gives 0.945.
    // Extension grows by 0.25 for a 6, 8, 10 or 11 and stops at 1.
    for (const auto& c : { Case { {}, 0.0f, 0.0f },
                           Case { { 4, 7 }, 0.945f, 0.0f },                 // major triad
                           Case { { 3, 7, 10 }, -1.0f, 0.25f },             // minor seventh: -1.107 clamped
                           Case { { 4, 7, 11 }, 1.0f, 0.25f },              // major seventh: 1.35 clamped
                           Case { { 4, 6, 10 }, (float) ((0.7 - 0.35 - 0.12) * 1.35), 0.5f },
                           Case { { 3, 8 }, (float) (-0.5 * 1.35), 0.25f }, // minor third, minor sixth
                           Case { { 14 }, 0.0f, 0.5f },                     // a ninth counts twice
                           Case { { 15, 19 }, -0.945f, 0.5f },              // above the octave, still a minor third
                           Case { { 4, 7, 10, 14, 21 }, (float) ((0.7 - 0.12) * 1.35), 1.0f } })
    {
        SCOPED_TRACE (testing::PrintToString (c.offsets));
        const auto shape = ChordShape::fromIntervals (c.offsets.data(), (int) c.offsets.size());
        EXPECT_NEAR (ChordShape::brightness (shape), c.brightness, 1e-6);
        EXPECT_NEAR (ChordShape::extension (shape), c.extension, 1e-6);
    }
}

namespace
{
    // Copies the offsets as given, whereas makeScaleNotes would wrap, sort and merge them.
    selkor::ScaleNotes scaleOf (std::vector<int> offsets)
    {
        selkor::ScaleNotes scale;
        scale.count = (std::int32_t) offsets.size();
        for (size_t i = 0; i < offsets.size(); ++i)
            scale.offsets[i] = (std::int8_t) offsets[i];
        return scale;
    }
}

TEST (ChordShape, DegreeTriadsAreMeasuredInTheirScale)
{
    const auto major = scaleOf ({ 0, 2, 4, 5, 7, 9, 11 });
    const auto pentatonic = scaleOf ({ 0, 2, 4, 7, 9 });
    const selkor::ScaleNotes none;

    // Degree 7 of a seven-note scale is the tonic triad again with its tones an octave higher, 16
    // and 19. The pentatonic seventh is step 6, 2 + 12 = 14. Without scale notes each tone is
    // another octave, 12, 24 and 36.
    const struct { selkor::ScaleNotes scale; int degree; bool seventh; std::vector<int> shape; } cases[] {
        { major, 0, false, { 4, 7 } }, { major, 1, false, { 3, 7 } }, { major, 6, false, { 3, 6 } },
        { major, 6, true, { 3, 6, 10 } }, { major, 4, true, { 4, 7, 10 } }, { major, 7, false, { 16, 19 } },
        { pentatonic, 0, false, { 4, 9 } }, { pentatonic, 0, true, { 4, 9, 14 } },
        { none, 3, false, { 12, 24 } }, { none, 0, true, { 12, 24, 36 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ChordShape::degreeTriad (c.scale, c.degree, c.seventh), shapeOf (c.shape))
            << "degree " << c.degree << " of " << c.scale.count << (c.seventh ? " with seventh" : "");
}

TEST (ChordShape, DegreeLabelsMarkMinorDiminishedAndAugmentedTriads)
{
    // Degrees are clamped to 0..11, so 15 reads XII and -2 reads as the first. A 6 adds the o even
    // over a major third, while an 8 adds the + only over a 4, so { 3, 8 } stays i. With no third,
    // { 2, 7 } is lower case but an empty shape upper case.
    const struct { int degree; std::vector<int> triad; const char* label; } cases[] {
        { 0, { 4, 7 }, "I" }, { 1, { 3, 7 }, "ii" }, { 6, { 3, 6 }, "viio" }, { 2, { 4, 8 }, "III+" },
        { 0, { 3, 8 }, "i" }, { 0, { 4, 6 }, "Io" }, { 4, { 3 }, "v" }, { 3, {}, "IV" },
        { 11, { 4, 7 }, "XII" }, { 15, { 4, 7 }, "XII" }, { -2, { 2, 7 }, "i" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (degreeLabel (c.degree, shapeOf (c.triad)), c.label) << c.degree;
}
