/*
 * Pins down the seeded chord generator at three levels: the raw pseudo-random draw, the helpers
 * for scales, roles, degrees and voicings, and whole progressions of up to 128 steps. Progression
 * tests build a parameter record, run it into a caller-owned array and compare steps field by
 * field. Equal inputs must give equal output, so two runs can be compared exactly, while
 * statistical claims are checked over many seeds. A degree of -1 marks a substituted chord and -2
 * a step without a chord.
 */
#include "Service/Chords/ChordProgressionGenerator.h"
#include "Service/Chords/ChordGenreTable.h"
#include "Support/ReferenceTable.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <cstring>

namespace
{
    using selkor::ChordGenParams;
    using selkor::GeneratedChord;

    using Progression = std::array<GeneratedChord, 128>;

    // Row of scaleSnapTable that holds 0 2 4 5 7 9 11. Expected degrees and roots below depend on
    // this row.
    constexpr int majorScale = 1;

    // The hold flag takes part, so a held step differs from an otherwise identical struck one.
    // Tests that compare only the sound clear the flag on both sides first.
    bool sameChord (const GeneratedChord& a, const GeneratedChord& b)
    {
        return a.root == b.root && a.degree == b.degree && a.shape == b.shape && a.inversion == b.inversion
            && a.octave == b.octave && a.hold == b.hold;
    }

    bool sameProgression (const Progression& a, const Progression& b, int length)
    {
        for (int t = 0; t < length; ++t)
            if (! sameChord (a[(size_t) t], b[(size_t) t]))
                return false;

        return true;
    }

    // Runs the generator on the shared scale table and returns the number of steps written. Mask
    // and fixed chords take effect only together, one entry per step, so callers pass arrays of
    // 128.
    int generate (const ChordGenParams& params, Progression& out, const std::uint8_t* mask = nullptr,
                  const GeneratedChord* fixed = nullptr)
    {
        return selkor::generateChordProgression (params, selkor::scaleSnapTable, out.data(), mask, fixed);
    }

    // Key, register, richness and the table pointers stay at the defaults of ChordGenParams. Tests
    // that need other values change the returned copy.
    ChordGenParams paramsWith (std::uint64_t seed, double flow, double surprise, double natural = 0.7)
    {
        ChordGenParams params;
        params.length = 128;
        params.scale = majorScale;
        params.seed = seed;
        params.flow = flow;
        params.surprise = surprise;
        params.natural = natural;
        return params;
    }

    // Nothing added, suspended or thinned: every probability of the default density table is 0.
    ChordGenParams plainChords (std::uint64_t seed)
    {
        auto params = paramsWith (seed, 1.0, 1.0, 0.0);
        params.richness = params.suspension = params.sparseness = 0.0;
        return params;
    }

    // Goes from scale step to semitones above the tonic to role. The degree must be a real step of
    // Major, 0 to 6: the -1 of a substituted chord would become a huge index.
    int roleOfDegree (int degree)
    {
        const auto scale = selkor::makeScaleNotes (selkor::scaleSnapTable[majorScale]);
        return selkor::chordRoleOfInterval (scale.offsets[(size_t) degree]);
    }
}

TEST (ChordProgressionDraw, MatchesTheIndependentReferenceTable)
{
    using namespace selkor::test;
    const auto rows = referenceTableRows ("SeededUnitNoise/chord_draw_table.txt", 4);
    // Keeps the loop below from passing on a missing or cut-off table without comparing anything.
    ASSERT_GE (rows.size(), 7u);

    for (const auto& fields : rows)
    {
        SCOPED_TRACE (fields.joinIntoString (" "));
        const auto salt = (std::uint32_t) fields[1].getHexValue64();

        // The last column is an integer scaled by 2^-53, so 2^52 would stand for 0.5. A 53-bit
        // integer converts to double without rounding, which is why exact equality can be asked
        // for.
        EXPECT_EQ (selkor::chordProgressionDraw (unsigned64Field (fields[0]), salt, fields[2].getIntValue()),
                   std::ldexp ((double) unsigned64Field (fields[3]), -53));
    }
}

TEST (ChordProgressionPieces, ScaleNotesAndRoles)
{
    const auto major = selkor::makeScaleNotes (selkor::scaleSnapTable[majorScale]);
    EXPECT_EQ (major.count, 7);

    const int expected[] { 0, 2, 4, 5, 7, 9, 11 };

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (major.offsets[(size_t) i], expected[i]);

    // Entries wrap into 0..11 and repeat only once.
    const auto odd = selkor::makeScaleNotes (selkor::ScaleRow { -1, 13, 13, 25, 0, 0, 0, 0, 0, 0, 0, 0 });
    // -1 wraps to 11, 13 and 25 both wrap to 1, and the zeros collapse into one 0. The three
    // survivors come out ascending.
    EXPECT_EQ (odd.count, 3);
    EXPECT_EQ (odd.offsets[0], 0);
    EXPECT_EQ (odd.offsets[1], 1);
    EXPECT_EQ (odd.offsets[2], 11);

    struct Case { int semitones, role; };

    // The interval is first reduced to 0..11, so 14 reads as 2, -1 as 11 and -12 as 0. Role 2,
    // with intervals 6, 7, 10 and 11, is the dominant that the last-step test asks for.
    for (const auto& c : { Case { 0, 0 }, Case { 3, 0 }, Case { 4, 0 }, Case { 9, 0 }, Case { 1, 1 }, Case { 2, 1 },
                           Case { 5, 1 }, Case { 8, 1 }, Case { 6, 2 }, Case { 7, 2 }, Case { 10, 2 }, Case { 11, 2 },
                           Case { 14, 1 }, Case { -1, 2 }, Case { -12, 0 } })
    {
        SCOPED_TRACE (c.semitones);
        EXPECT_EQ (selkor::chordRoleOfInterval (c.semitones), c.role);
    }
}

TEST (ChordProgressionPieces, FixedChordDegreeReadsTheRootOverTheKey)
{
    const auto major = selkor::makeScaleNotes (selkor::scaleSnapTable[majorScale]);

    struct Case { int root, degree, key, expected; };

    // The root's pitch class above the key is looked up in the scale and its position is the
    // degree. For 71 over key 0 that is 11, found at position 6; for 64 over key -1 it is 65,
    // class 5, at position 3. A stored degree matters only when it says that the step has no
    // chord.
    for (const auto& c : { Case { 62, 0, 2, 0 },    // D over D
                           Case { 71, 0, 0, 6 },    // B in C major
                           Case { 59, 5, 0, 6 },    // the stored degree does not count
                           Case { 61, 0, 0, -1 },   // C# is outside C major
                           Case { -3, 0, 0, 5 },    // roots wrap upward: A
                           Case { 64, 0, -1, 3 },   // so do keys: E is the fourth above B
                           Case { 60, -2, 0, -1 } }) // a step without a chord
    {
        SCOPED_TRACE (c.root);
        GeneratedChord chord;
        chord.root = c.root;
        chord.degree = c.degree;
        EXPECT_EQ (selkor::fixedChordDegree (chord, major, c.key), c.expected);
    }

    // A scale without notes has nothing to match, so even a default chord finds no degree.
    EXPECT_EQ (selkor::fixedChordDegree (GeneratedChord {}, selkor::ScaleNotes {}, 0), -1);
}

TEST (ChordProgressionPieces, ChooseVoicingMovesLeastAndBreaksTiesTowardsTheBase)
{
    const int cMajor[] { 60, 64, 67 };
    const auto major = ChordShape::fromIntervals (std::array { 4, 7 }.data(), 2);

    // Without previous notes: root position in the base octave.
    for (const auto base : { 0, 3, -2 })
    {
        // The returned octave is the base itself, not a shift relative to it, hence the bases 3
        // and -2.
        const auto voicing = selkor::chooseVoicing (nullptr, 0, 65, major, base, 1.0, 2.0, 3.0, 8.0);
        EXPECT_EQ (voicing.inversion, 0);
        EXPECT_EQ (voicing.octave, base);
    }

    struct Case { double smoothness, topTravel, inversionPull, octavePull; int inversion, octave; };

    // F major lies at 65 69 72, five semitones from each note of 60 64 67. Its second inversion is
    // 72 77 81, an octave down 60 65 69, only 0, 1 and 2 semitones away. That wins as long as
    // distance alone counts.
    for (const auto& c : { // Pure voice leading: F major as C F A, the second inversion an octave down.
                           Case { 1.0, 0.0, 3.0, 8.0, 2, -1 },
                           // Pure cost of moving: root position in the base octave.
                           Case { 0.0, 2.0, 3.0, 8.0, 0, 0 },
                           // Everything costs nothing: the base octave, then the smallest inversion.
                           Case { 0.0, 0.0, 0.0, 0.0, 0, 0 },
                           // Smoothness outside 0..1 is clamped.
                           Case { 7.0, 0.0, 3.0, 8.0, 2, -1 } })
    {
        SCOPED_TRACE (c.smoothness);
        const auto voicing = selkor::chooseVoicing (cMajor, 3, 65, major, 0, c.smoothness, c.topTravel,
                                                    c.inversionPull, c.octavePull);
        EXPECT_EQ (voicing.inversion, c.inversion);
        EXPECT_EQ (voicing.octave, c.octave);
    }
}

TEST (ChordProgressionGenerator, SameInputsGiveTheSameRecordsAndTheSeedChangesThem)
{
    Progression first, second, other;
    const auto params = paramsWith (1234, 0.5, 0.5);

    EXPECT_EQ (generate (params, first), 128);
    EXPECT_EQ (generate (params, second), 128);
    EXPECT_TRUE (sameProgression (first, second, 128));

    auto reseeded = params;
    reseeded.seed = 1235;
    generate (reseeded, other);
    // One differing step is enough. Two seeds may still agree on single steps.
    EXPECT_FALSE (sameProgression (first, other, 128));
}

TEST (ChordProgressionGenerator, ClampsItsInputs)
{
    Progression out;
    // A root the generator does not produce marks the slots it left alone. Refilling before each
    // case keeps the previous run from hiding a missing write.
    GeneratedChord sentinel;
    sentinel.root = -99;

    struct Case { int length, written; };

    for (const auto& c : { Case { 0, 1 }, Case { -5, 1 }, Case { 16, 16 }, Case { 128, 128 }, Case { 500, 128 } })
    {
        SCOPED_TRACE (c.length);
        out.fill (sentinel);
        auto params = paramsWith (7, 0.5, 0.5);
        params.length = c.length;

        EXPECT_EQ (generate (params, out), c.written);
        EXPECT_NE (out[(size_t) c.written - 1].root, -99);

        // At 128 there is no slot after the last one to look at.
        if (c.written < 128)
        {
            EXPECT_EQ (out[(size_t) c.written].root, -99);
        }
    }

    EXPECT_EQ (selkor::generateChordProgression (paramsWith (7, 0.5, 0.5), selkor::scaleSnapTable, nullptr), 0);

    // Keys wrap upward, a scale outside the table reads as row 0, the register stops at 3.
    struct Same { void (*change) (ChordGenParams&); void (*reference) (ChordGenParams&); };

    // Each pair sets a raw value on one side and the value it must be read as on the other, and
    // both must give the same 128 chords. Key 26 is 2 plus two octaves, flow 4.0 is cut to 1.0,
    // and a surprise that is not a number counts as 0.
    for (const auto& s : { Same { [] (ChordGenParams& p) { p.key = -1; }, [] (ChordGenParams& p) { p.key = 11; } },
                           Same { [] (ChordGenParams& p) { p.key = 26; }, [] (ChordGenParams& p) { p.key = 2; } },
                           Same { [] (ChordGenParams& p) { p.scale = 38; }, [] (ChordGenParams& p) { p.scale = 0; } },
                           Same { [] (ChordGenParams& p) { p.scale = -1; }, [] (ChordGenParams& p) { p.scale = 0; } },
                           Same { [] (ChordGenParams& p) { p.registerOffset = 9; }, [] (ChordGenParams& p) { p.registerOffset = 3; } },
                           Same { [] (ChordGenParams& p) { p.flow = 4.0; }, [] (ChordGenParams& p) { p.flow = 1.0; } },
                           Same { [] (ChordGenParams& p) { p.surprise = std::nan (""); }, [] (ChordGenParams& p) { p.surprise = 0.0; } } })
    {
        auto changed = paramsWith (99, 0.5, 0.5);
        auto reference = changed;
        s.change (changed);
        s.reference (reference);

        Progression a, b;
        generate (changed, a);
        generate (reference, b);
        EXPECT_TRUE (sameProgression (a, b, 128));
    }

    auto high = paramsWith (99, 0.5, 0.5);
    high.registerOffset = 3;
    generate (high, out);

    // Roots start at 48 and each register step adds 12, so register 3 starts at 84. The pitch
    // class adds 0 to 11 on top, whatever the voicing does with the octave field.
    for (const auto& chord : out)
    {
        EXPECT_GE (chord.root, 48 + 36);
        EXPECT_LE (chord.root, 48 + 36 + 11);
    }
}

TEST (ChordProgressionGenerator, HoldsFollowFlowAndTheFirstStepIsPlain)
{
    for (std::uint64_t seed = 1; seed <= 50; ++seed)
    {
        SCOPED_TRACE (seed);
        Progression out;

        // Flow 1 never holds; the first step is never held or substituted and keeps its voicing.
        generate (paramsWith (seed, 1.0, 1.0, 0.0), out);

        for (const auto& chord : out)
            EXPECT_FALSE (chord.hold);

        // A non-negative degree shows that the first step was not substituted, although surprise
        // is at its maximum.
        EXPECT_GE (out[0].degree, 0);
        EXPECT_EQ (out[0].inversion, 0);
        EXPECT_EQ (out[0].octave, 0);

        // Flow 0 holds most steps; a held step repeats the chord before it.
        generate (paramsWith (seed, 0.0, 0.5), out);
        EXPECT_FALSE (out[0].hold);
        int holds = 0;

        for (int t = 1; t < 128; ++t)
        {
            if (! out[(size_t) t].hold)
                continue;

            ++holds;
            // The chord before may itself be held or struck, so the flag is cleared on both
            // copies. Everything else has to match.
            auto unheld = out[(size_t) t];
            unheld.hold = false;
            auto before = out[(size_t) t - 1];
            before.hold = false;
            EXPECT_TRUE (sameChord (unheld, before));
        }

        // With nine holds in ten, about 114 of the 127 later steps are held. The bound of 90 stays
        // far below that, so no seed fails by chance.
        EXPECT_GT (holds, 90);
    }
}

TEST (ChordProgressionGenerator, WithEnoughFlowTheLastStepIsADominant)
{
    for (const auto flow : { 0.4, 0.7, 1.0 })
    {
        for (std::uint64_t seed = 1; seed <= 100; ++seed)
        {
            SCOPED_TRACE (juce::String (flow) + " " + juce::String ((juce::int64) seed));

            // Length 2 is the shortest progression whose last step is not also its first.
            for (const auto length : { 2, 16, 128 })
            {
                auto params = paramsWith (seed, flow, 0.0);
                params.length = length;
                Progression out;
                generate (params, out);

                // Surprise 0: nothing is substituted.
                for (int t = 0; t < length; ++t)
                    EXPECT_GE (out[(size_t) t].degree, 0);

                // A held last step keeps the chord before it (never with flow 1).
                const auto& last = out[(size_t) length - 1];

                // In Major the degrees with role 2 are 4 (offset 7) and 6 (offset 11), so either
                // may close the progression.
                if (! last.hold)
                    EXPECT_EQ (roleOfDegree (last.degree), 2);
                else
                    EXPECT_LT (flow, 1.0);
            }
        }
    }
}

TEST (ChordProgressionGenerator, HalfTheStepsAreSubstitutedWithTheDefaultTable)
{
    // Default tables, Major, flow 1, surprise 1, natural 0: the gate opens with probability 0.5,
    // and every kind of substitute changes a Major triad.
    int substituted = 0, steps = 0;

    for (std::uint64_t seed = 0; seed < 2000; ++seed)
    {
        Progression out;
        generate (paramsWith (seed, 1.0, 1.0, 0.0), out);

        // Step 0 is never substituted, and counting it would pull the share below one half.
        for (int t = 1; t < 128; ++t)
        {
            ++steps;

            if (out[(size_t) t].degree == -1)
                ++substituted;
        }
    }

    // 2000 seeds give 254000 steps. Independent draws would stray from 0.5 by roughly 0.001, so a
    // miss of 0.02 points to a changed probability and not to chance.
    EXPECT_NEAR ((double) substituted / steps, 0.5, 0.02);
}

TEST (ChordProgressionGenerator, SubstitutesFollowTheirTable)
{
    // Every step after the first is substituted; the last one cannot lead anywhere, so its
    // secondary dominant becomes a tritone substitute.
    const double secondaryDominants[4] { 1.0, 1.0, 1.0, 1.0 };
    auto params = plainChords (5);
    params.length = 4;
    params.key = 2;
    params.substitution = secondaryDominants;

    std::uint8_t mask[128] {};
    GeneratedChord fixed[128] {};
    mask[2] = 1;
    fixed[2].root = 67;   // G: the chord before it is D7
    fixed[2].degree = 3;
    fixed[2].shape = ChordShape::fromIntervals (std::array { 4, 7 }.data(), 2);

    Progression out;
    generate (params, out, mask, fixed);

    const auto dominantSeventh = ChordShape::fromIntervals (std::array { 4, 7, 10 }.data(), 3);
    EXPECT_GE (out[0].degree, 0);
    EXPECT_EQ (out[1].degree, -1);
    // The secondary dominant sits a fifth above the chord it leads to: 67 is class 7, plus 7 gives
    // 14, class 2, so D at 50. Its degree is -1 even though D is the tonic of key 2, because a
    // substitute carries no scale step.
    EXPECT_EQ (out[1].root, 48 + 2);
    EXPECT_EQ (out[1].shape, dominantSeventh);
    EXPECT_TRUE (sameChord (out[2], fixed[2]));
    EXPECT_EQ (out[3].degree, -1);
    EXPECT_EQ (out[3].shape, dominantSeventh);

    // Borrowed chords are plain major triads on the flat seventh or the flat sixth, and take no
    // extensions however rich the knobs.
    const double borrowed[4] { 1.0, 0.0, 0.0, 0.0 };
    // Starts from a new record, which puts key 0 and length 128 back and drops the earlier table.
    // Step 2 is generated as well, since no mask is passed.
    params = plainChords (5);
    params.richness = 1.0;
    params.substitution = borrowed;
    generate (params, out);

    for (int t = 1; t < 128; ++t)
    {
        SCOPED_TRACE (t);
        EXPECT_EQ (out[(size_t) t].degree, -1);
        // With key 0 the flat seventh is class 10 and the flat sixth class 8.
        EXPECT_TRUE (out[(size_t) t].root == 48 + 10 || out[(size_t) t].root == 48 + 8);
        EXPECT_EQ (out[(size_t) t].shape, ChordShape::fromIntervals (std::array { 4, 7 }.data(), 2));
    }
}

TEST (ChordProgressionGenerator, FixedStepsAreCopiedAndSteerTheWalk)
{
    std::uint8_t mask[128] {};
    GeneratedChord fixed[128] {};

    // A step without a chord, with fields the generator would never write.
    mask[5] = 1;
    // Degree -2 is what says there is no chord. The other values only have to come through the
    // copy unchanged.
    fixed[5].root = 3;
    fixed[5].degree = -2;
    fixed[5].inversion = 7;
    fixed[5].octave = -4;
    fixed[5].hold = true;

    // A kept chord on E (degree 2 of C major).
    mask[9] = 1;
    fixed[9].root = 64;
    fixed[9].degree = 2;
    fixed[9].shape = ChordShape::fromIntervals (std::array { 3, 7 }.data(), 2);

    for (std::uint64_t seed = 1; seed <= 200; ++seed)
    {
        SCOPED_TRACE (seed);
        Progression out;
        generate (paramsWith (seed, 0.0, 0.0), out, mask, fixed);

        EXPECT_TRUE (sameChord (out[5], fixed[5]));
        // Nothing sounds on step 5, so step 6 has no chord to hold and must strike a new one even
        // at flow 0.
        EXPECT_FALSE (out[6].hold);
        EXPECT_TRUE (sameChord (out[9], fixed[9]));

        // Flow 0 holds nine steps in ten; a held step after the kept chord repeats it.
        if (out[10].hold)
        {
            // The held step takes its root from the fixed chord, not from what the walk would have
            // put there.
            EXPECT_EQ (out[10].root, 64);
        }
    }

    // A mask alone, or fixed chords alone, fix nothing.
    Progression plain, maskOnly, chordsOnly;
    const auto params = paramsWith (3, 0.5, 0.5);
    generate (params, plain);
    // Without its partner the array must not shift a single draw, so the result equals the plain
    // run.
    generate (params, maskOnly, mask, nullptr);
    generate (params, chordsOnly, nullptr, fixed);
    EXPECT_TRUE (sameProgression (plain, maskOnly, 128));
    EXPECT_TRUE (sameProgression (plain, chordsOnly, 128));
}

TEST (ChordProgressionGenerator, ShapesStayWithinSevenAscendingTones)
{
    // Row 37 as a one-note scale: thirds and fifths land two and four octaves up.
    auto table = selkor::scaleSnapTable;
    // The table is a copy, so the shared one stays as it is. Twelve zeros collapse to a single
    // note, and each scale step is then a whole octave: the third, two steps up, is 24 and the
    // fifth, four steps up, is 48.
    table[37].fill (0);

    for (const auto scale : { 0, 1, 9, 17, 21, 27, 37 })
    {
        for (std::uint64_t seed = 1; seed <= 40; ++seed)
        {
            SCOPED_TRACE (juce::String (scale) + " " + juce::String ((juce::int64) seed));
            auto params = paramsWith (seed, 0.8, 1.0, 0.0);
            params.scale = scale;
            params.richness = 1.0;
            // The two remainders run through all four combinations of full or no suspension and
            // sparseness.
            params.suspension = seed % 2 == 0 ? 1.0 : 0.0;
            params.sparseness = seed % 3 == 0 ? 1.0 : 0.0;

            Progression out;
            selkor::generateChordProgression (params, table, out.data());

            for (const auto& chord : out)
            {
                // These stop the test because the count bounds the loop below. A wrong one would
                // read past the seven offsets.
                ASSERT_GE (chord.shape.count, 1);
                ASSERT_LE (chord.shape.count, 7);

                for (int i = 0; i < chord.shape.count; ++i)
                {
                    // The root is implied by the shape, so offset 0 must not be stored.
                    EXPECT_GE (chord.shape.offsets[i], 1);

                    if (i > 0)
                    {
                        EXPECT_LT (chord.shape.offsets[i - 1], chord.shape.offsets[i]);
                    }
                }
            }

            // Only the top tone may be thinned away.
            if (scale == 37)
            {
                EXPECT_EQ (out[0].degree, 0);
                EXPECT_EQ (out[0].shape.offsets[0], 24);

                // Full sparseness may have removed the 48, leaving the third alone above the root.
                if (out[0].shape.count >= 2)
                {
                    EXPECT_EQ (out[0].shape.offsets[1], 48);
                }
            }
        }
    }
}

TEST (ChordProgressionGenerator, TablesPointedIntoASettingsBlockActLikeSeparateArrays)
{
    // The parameter record keeps plain pointers into this object, so it has to outlive the
    // generate calls.
    const auto settings = Service::bakedChordGenreSettings (7);
    const auto* block = reinterpret_cast<const char*> (&settings.roleWalk[0][0]);

    ChordGenParams pointed = paramsWith (42, settings.flow, settings.surprise, settings.natural);
    // Byte positions follow from the table sizes in doubles: 9 for roleWalk give 72, 4 more reach
    // 104, 17 more reach 240 and another 4 reach 272. They hold only while these fields stay in
    // this order, without gaps, in the settings struct. Moving or inserting one there means
    // changing the numbers here.
    pointed.roleWalk = reinterpret_cast<const double*> (block);
    pointed.substitution = reinterpret_cast<const double*> (block + 72);
    pointed.density = reinterpret_cast<const double*> (block + 104);
    pointed.voiceLeading = reinterpret_cast<const double*> (block + 240);
    pointed.degreeWeights = reinterpret_cast<const double*> (block + 272);

    double roleWalk[9], substitution[4], density[17], voiceLeading[4], degreeWeights[12];
    std::memcpy (roleWalk, settings.roleWalk, sizeof (roleWalk));
    substitution[0] = settings.substitutionGate;
    std::memcpy (substitution + 1, settings.substitutionShares, 3 * sizeof (double));

    int d = 0;

    // Each range fills two entries, base then span. Four ranges, the single sus2 value and four
    // more ranges make 8 + 1 + 8 = 17.
    for (const auto* range : { &settings.addSeventh, &settings.addNinth, &settings.addUpper, &settings.suspend })
    {
        density[d++] = range->base;
        density[d++] = range->span;
    }

    density[d++] = settings.sus2Preference;

    for (const auto* range : { &settings.dropFifth, &settings.thinTop, &settings.openThird, &settings.dropThird })
    {
        density[d++] = range->base;
        density[d++] = range->span;
    }

    ASSERT_EQ (d, 17);
    const double leading[] { settings.topTravel, settings.inversionPull, settings.octavePull, settings.naturalFloor };
    std::memcpy (voiceLeading, leading, sizeof (voiceLeading));
    std::memcpy (degreeWeights, settings.degreeWeights, sizeof (degreeWeights));

    // The copy keeps seed, knobs and length, so the two runs differ only in where their tables
    // live.
    auto separate = pointed;
    separate.roleWalk = roleWalk;
    separate.substitution = substitution;
    separate.density = density;
    separate.voiceLeading = voiceLeading;
    separate.degreeWeights = degreeWeights;

    Progression fromBlock, fromArrays, withDefaults;
    generate (pointed, fromBlock);
    generate (separate, fromArrays);
    generate (paramsWith (42, settings.flow, settings.surprise, settings.natural), withDefaults);

    EXPECT_TRUE (sameProgression (fromBlock, fromArrays, 128));
    // Guards the comparison above: if the generator ignored the pointers, both runs would use the
    // defaults and agree anyway.
    EXPECT_FALSE (sameProgression (fromBlock, withDefaults, 128));
}

TEST (ChordProgressionPieces, TopAndBottomNotesTakeTheVoicingAndTheRoot)
{
    struct Case { int inversion, octave; int top, bottom; };

    // C major on 60: the unshifted root stays one of the candidates whatever the voicing does.
    for (auto c : { Case { 0, 0, 67, 60 }, Case { 1, 0, 72, 60 }, Case { -1, 0, 64, 55 },
                    Case { 0, -1, 60, 48 }, Case { 0, 1, 79, 60 } })
    {
        // Inversion -1 voices 55 60 64, so the top is 64 and the bottom 55. One octave down it
        // voices 48 52 55, yet the top is 60, the root where it was written. One octave up it
        // voices 72 76 79 and the bottom is again 60.
        SCOPED_TRACE (juce::String (c.inversion) + " " + juce::String (c.octave));
        GeneratedChord chord;
        chord.root = 60;
        const int triad[] { 4, 7 };
        chord.shape = ChordShape::fromIntervals (triad, 2);
        chord.inversion = c.inversion;
        chord.octave = c.octave;
        EXPECT_EQ (chord.topNote(), c.top);
        EXPECT_EQ (chord.bottomNote(), c.bottom);
    }
}
