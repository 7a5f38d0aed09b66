/*
 * Tests how a chord fingerprint is cooked from many seeded runs of a chord generator, and how its
 * dimensions and summary follow from it. Most tests hand cookChordFingerprint a scripted generator
 * that records the seeds and lengths it is asked for and plays fixed chords, so the expected rates
 * can be worked out by hand. The cook plays its trials on consecutive seeds first and a reference
 * run last; the trials feed the statistics, while the reference is kept chord by chord. The
 * remaining tests cover the requests themselves, whose tables are borrowed pointers until copied,
 * and the real generator.
 */
#include "Service/Fingerprint/ChordFingerprint.h"
#include "Service/Fingerprint/ChordFingerprintDimensions.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    using Service::ChordFingerprint;
    using Service::ChordFingerprintRequest;
    using selkor::GeneratedChord;

    // The offsets leave out the root: { 4, 7 } on 60 sounds 60, 64 and 67, three notes.
    GeneratedChord chord (int root, std::initializer_list<int> offsets, bool hold = false, int degree = 0)
    {
        GeneratedChord c;
        c.root = root;
        c.degree = degree;
        const std::vector<int> values (offsets);
        c.shape = ChordShape::fromIntervals (values.data(), (int) values.size());
        c.hold = hold;
        return c;
    }

    /** A generator that records what it is asked and writes what play gives for each step, up
        to written steps (all it is asked for when negative). */
    struct ScriptedChords
    {
        // In call order, so the last entry belongs to the reference run and those before it to the
        // trials.
        std::vector<std::uint64_t> seeds;
        std::vector<int> lengths;
        bool constantScalesAndNoLocks = true;
        int written = -1;
        std::function<GeneratedChord (std::uint64_t seed, int step)> play =
            [] (std::uint64_t, int) { return chord (60, { 4, 7 }); };

        // The returned function holds a pointer to this object, so the object must outlive it and
        // stay where it is. Changes to play or written also reach functions handed out earlier.
        Service::ChordGenerator generator()
        {
            return [this] (const selkor::ChordGenParams& params, const selkor::ScaleTable& scales, GeneratedChord* out,
                           const std::uint8_t* fixedMask, const GeneratedChord* fixedChords)
            {
                // The result is accumulated with &&, so one call with another scale table or with
                // locked steps leaves the flag false for good. The scale table is compared by
                // address, not by content.
                constantScalesAndNoLocks = constantScalesAndNoLocks && &scales == &selkor::scaleSnapTable
                                        && fixedMask == nullptr && fixedChords == nullptr;
                seeds.push_back (params.seed);
                lengths.push_back (params.length);
                // The smaller of the two counts keeps the writes inside the length asked for, even
                // when written is larger.
                const auto count = written < 0 ? params.length : std::min (written, params.length);

                for (int s = 0; s < count; ++s)
                    out[s] = play (params.seed, s);

                return count;
            };
        }
    };

    // A reference seed of 0 makes the reference run replay the base seed.
    ChordFingerprintRequest request (int steps, int seeds, std::uint64_t baseSeed = 500, std::int64_t referenceSeed = 0)
    {
        ChordFingerprintRequest r;
        r.steps = steps;
        r.seeds = seeds;
        r.baseSeed = baseSeed;
        r.referenceSeed = referenceSeed;
        return r;
    }

    // The root moves are shares of all moves counted, so they add up to 1 when there is at least
    // one move and to 0 when there is none.
    float movesSum (const ChordFingerprint& f)
    {
        float sum = 0.0f;

        for (const auto& row : f.rootMoves)
            for (auto m : row)
                sum += m;

        return sum;
    }
}

TEST (ChordFingerprint, RequestsAreHeldToTheirRangesAndTrialsPlayConsecutiveSeeds)
{
    struct Case { int steps, seeds; std::int64_t referenceSeed; int length; std::vector<std::uint64_t> seedsPlayed; };

    // Zero steps and seeds are raised to 1 step and 1 trial, and 300 steps are cut to 128. A
    // reference seed of 0 or below falls back to the base seed 500, while 77 is used as given.
    for (const auto& c : { Case { 0, 0, 0, 1, { 500, 500 } },
                           Case { 300, 2, -3, 128, { 500, 501, 500 } },
                           Case { 16, 3, 77, 16, { 500, 501, 502, 77 } } })
    {
        SCOPED_TRACE (juce::String (c.steps) + " steps " + juce::String (c.seeds) + " seeds");
        ScriptedChords generator;
        const auto f = Service::cookChordFingerprint (request (c.steps, c.seeds, 500, c.referenceSeed), generator.generator());
        EXPECT_EQ (f.error, "");
        EXPECT_EQ (f.steps, c.length);
        // One less than the runs recorded, because the reference run is not counted as a trial.
        EXPECT_EQ (f.seeds, (int) c.seedsPlayed.size() - 1);
        EXPECT_EQ (f.perStep.size(), (size_t) c.length);
        EXPECT_EQ (f.reference.size(), (size_t) c.length);
        EXPECT_EQ (generator.seeds, c.seedsPlayed);
        EXPECT_EQ (f.referenceSeed, (std::int64_t) c.seedsPlayed.back());
        EXPECT_TRUE (generator.constantScalesAndNoLocks);

        for (auto length : generator.lengths)
            EXPECT_EQ (length, c.length);
    }
}

TEST (ChordFingerprint, OneChordHeldThroughoutIsAVampWithoutMoves)
{
    ScriptedChords generator;
    // Only step 0 is an onset; the seven steps after it hold the same chord.
    generator.play = [] (std::uint64_t, int step) { return chord (62, { 3, 7 }, step > 0); };
    auto r = request (8, 4);
    // The chord root 62 has pitch class 2, so with key 2 it lands on index 0 of the root tables.
    r.chordRequest.params.key = 2;
    const auto f = Service::cookChordFingerprint (r, generator.generator());
    const auto dims = Service::chordFingerprintDimensions (f);

    EXPECT_FLOAT_EQ (f.perStep[0].onsetRate, 1.0f);
    EXPECT_FLOAT_EQ (f.perStep[5].onsetRate, 0.0f);
    EXPECT_FLOAT_EQ (movesSum (f), 0.0f);
    // The vamp is what the mean onset rate leaves of 1: one onset in 8 steps gives 0.875.
    EXPECT_FLOAT_EQ (dims[Service::chordDimensionVamp], 1.0f - 1.0f / 8.0f);
    EXPECT_FLOAT_EQ (dims[Service::chordDimensionCadenceReach], 0.0f);
    EXPECT_FLOAT_EQ (dims[Service::chordDimensionVoiceTravel], 0.0f);

    // Every root on the key root: one root in use.
    EXPECT_FLOAT_EQ (f.rootShare[0], 1.0f);
    EXPECT_FLOAT_EQ (dims[Service::chordDimensionRootSpread], 0.125f);
    EXPECT_TRUE (Service::chordFingerprintSummary (f).startsWith ("chord style - 1 root, 8 steps, 4 seeds; dark "));

    // The reference keeps each chord with its flags; a minor triad on 62 voiced 62..69.
    ASSERT_EQ (f.reference.size(), 8u);
    EXPECT_EQ (f.reference[0].root, 0);
    EXPECT_FALSE (f.reference[0].held);
    EXPECT_TRUE (f.reference[7].held);
    EXPECT_EQ (f.reference[3].notes, 3);
    EXPECT_EQ (f.reference[3].top, 69);
    EXPECT_EQ (f.reference[3].bottom, 62);
    EXPECT_FLOAT_EQ (f.perStep[3].registerHeight, 21.0f);
    // The spread runs from bottom to top, 69 - 62. Step 3 is a held step, so voicing values are
    // measured on held chords too, not just on onsets.
    EXPECT_FLOAT_EQ (f.perStep[3].voicingSpread, 7.0f);
    EXPECT_FLOAT_EQ (f.perStep[3].notes, 3.0f);
}

TEST (ChordFingerprint, RootsCountFromTheKeyInsideTheOctave)
{
    // The expected class is root note minus key, wrapped into 0..11: 60 - 5 = 55 gives 7, and 2 -
    // 5 = -3 gives 9. The key may itself lie beyond the octave, as 60 - 14 = 46 gives 10.
    struct Case { int key, rootNote, pitchClass; };

    // Root notes below the key root give negative differences, still inside 0..11.
    for (auto c : { Case { 5, 60, 7 }, Case { 5, 2, 9 }, Case { 11, 0, 1 }, Case { 0, 71, 11 }, Case { 14, 60, 10 } })
    {
        SCOPED_TRACE (juce::String (c.key) + " " + juce::String (c.rootNote));
        ScriptedChords generator;
        generator.play = [c] (std::uint64_t, int) { return chord (c.rootNote, { 4, 7 }); };
        auto r = request (4, 2);
        r.chordRequest.params.key = c.key;
        const auto f = Service::cookChordFingerprint (r, generator.generator());
        EXPECT_FLOAT_EQ (f.rootShare[(size_t) c.pitchClass], 1.0f);
        EXPECT_FLOAT_EQ (f.perStep[2].rootRate[(size_t) c.pitchClass], 1.0f);
        EXPECT_EQ (f.reference.at (0).root, c.pitchClass);
        // Brightness depends on the shape here: the same { 4, 7 } chord scores 0.945 on every root
        // tried.
        EXPECT_FLOAT_EQ (f.rootBrightness[(size_t) c.pitchClass], 0.945f);
    }
}

TEST (ChordFingerprint, MovesTravelAndSubstitutionsAreCountedPerTrial)
{
    // Seed 500: C F G C, the F substituted; seed 501: C G held C. Top notes from C major on 60
    // (67), on 65 (72), on 67 (74).
    ScriptedChords generator;
    generator.play = [] (std::uint64_t seed, int step)
    {
        static const int first[] { 60, 65, 67, 60 };
        static const int second[] { 60, 67, 67, 60 };
        const auto root = seed == 500 ? first[step] : second[step];
        // A degree of -1 is what marks a chord as substituted; the other chords have degree 1.
        return chord (root, { 4, 7 }, seed == 501 && step == 2, seed == 500 && step == 1 ? -1 : 1);
    };

    // The reference seed is left at 0, so seed 500 is played a third time. It must stay out of the
    // counts: the two trials hold 3 + 2 = 5 moves, and the replay would make it 8.
    const auto f = Service::cookChordFingerprint (request (4, 2), generator.generator());
    ASSERT_EQ (f.error, "");

    // Onsets: every step of the first trial, three of the second; pairs within a trial only.
    EXPECT_FLOAT_EQ (f.perStep[2].onsetRate, 0.5f);
    EXPECT_FLOAT_EQ (f.rootMoves[0][5], 1.0f / 5.0f);    // C -> F
    EXPECT_FLOAT_EQ (f.rootMoves[5][7], 1.0f / 5.0f);    // F -> G
    EXPECT_FLOAT_EQ (f.rootMoves[0][7], 1.0f / 5.0f);    // C -> G
    // One of the two comes from seed 501, where a held step lies between the G onset and the C. A
    // hold does not break the pair; the move runs from one onset to the next.
    EXPECT_FLOAT_EQ (f.rootMoves[7][0], 2.0f / 5.0f);    // G -> C, twice
    EXPECT_FLOAT_EQ (f.rootMoves[7][7], 0.0f);           // the held G is no move
    EXPECT_FLOAT_EQ (movesSum (f), 1.0f);
    EXPECT_FLOAT_EQ (f.perStep[1].substitutionRate, 0.5f);

    // Travel: no previous top at step 0; |72 - 67| and |74 - 67| at step 1.
    EXPECT_FLOAT_EQ (f.perStep[0].travel, 0.0f);
    // The mean over both trials, (5 + 7) / 2.
    EXPECT_FLOAT_EQ (f.perStep[1].travel, 6.0f);

    // On the circle of fifths F -> G is two steps, the other moves one: (1 + 2 + 1 + 2 x 1) / 5.
    const auto dims = Service::chordFingerprintDimensions (f);
    // The mean distance of 6 / 5 = 1.2 is divided by 6, the furthest two roots can be apart on the
    // circle of fifths.
    EXPECT_FLOAT_EQ (dims[Service::chordDimensionCadenceReach], 1.2f / 6.0f);
    // Step 1 is substituted in one trial of two and the other three steps never, so the mean over
    // the steps is 0.5 / 4, which is then scaled by 3.
    EXPECT_FLOAT_EQ (dims[Service::chordDimensionSubstitution], 3.0f * 0.5f / 4.0f);
    // C sounds on the first and last step of both trials, 4 of 8 sounding steps. The held G is
    // part of the 8, though it is no onset.
    EXPECT_FLOAT_EQ (f.rootShare[0], 4.0f / 8.0f);
}

TEST (ChordFingerprint, ShortRunsLeaveTheirStepsAtZeroAndEmptyRunsFail)
{
    ScriptedChords generator;
    generator.written = 4;
    const auto f = Service::cookChordFingerprint (request (16, 3), generator.generator());
    ASSERT_EQ (f.error, "");
    ASSERT_EQ (f.perStep.size(), 16u);
    EXPECT_FLOAT_EQ (f.perStep[3].brightness, 0.945f);
    // Unlike the per-step table, which keeps the 16 steps requested, the reference ends where the
    // generator stopped writing.
    EXPECT_EQ (f.reference.size(), 4u);

    for (size_t s = 4; s < 16; ++s)
    {
        const auto& step = f.perStep[s];
        EXPECT_EQ (step.onsetRate + step.brightness + step.notes + step.registerHeight + step.voicingSpread + step.travel, 0.0f) << s;
        EXPECT_EQ (step.rootRate[0], 0.0f) << s;
    }

    // The missing steps pull the means down: brightness toward 0, vamp up.
    const auto dims = Service::chordFingerprintDimensions (f);
    EXPECT_NEAR (dims[Service::chordDimensionBrightness], 0.945 * 4.0 / 16.0, 1e-6);
    EXPECT_FLOAT_EQ (dims[Service::chordDimensionVamp], 1.0f - 4.0f / 16.0f);

    // Trials that write nothing do not count; all of them failing is the error.
    generator.written = 0;
    const auto none = Service::cookChordFingerprint (request (16, 3), generator.generator());
    EXPECT_EQ (none.error, "the chord engine wrote nothing");
    EXPECT_EQ (Service::chordFingerprintSummary (none), "the chord engine wrote nothing");

    // Counts the calls across the whole cook. Trials 0 and 2 write and trials 1 and 3 return 0, so
    // two of the four count.
    int call = 0;
    ScriptedChords everyOther;
    auto inner = everyOther.generator();
    const auto half = Service::cookChordFingerprint (request (2, 4), [&] (const auto& p, const auto& t, auto* out, auto* m, auto* fc)
    {
        return call++ % 2 == 0 ? inner (p, t, out, m, fc) : 0;
    });
    // The rate is 2 / 2 because the divisor is the number of trials that wrote; dividing by all
    // four would give 0.5.
    EXPECT_FLOAT_EQ (half.perStep[0].onsetRate, 1.0f);
    EXPECT_FLOAT_EQ (half.perStep[0].rootRate[0], 1.0f);
}

TEST (ChordFingerprint, AStopFlagEndsTheCook)
{
    // The flag is already set when the cook starts, so not even the first trial may reach the
    // generator.
    std::atomic<bool> stop { true };
    ScriptedChords generator;
    const auto f = Service::cookChordFingerprint (request (16, 8), generator.generator(), &stop);
    EXPECT_EQ (f.error, "stopped");
    EXPECT_TRUE (generator.seeds.empty());
}

TEST (ChordFingerprint, CopiedRequestsOwnTheirTables)
{
    // A local copy of the row, so that the table entries can be overwritten below without touching
    // the built-in genre.
    auto genre = Service::bakedChordGenreSettings (7);
    selkor::ChordGenParams source;
    source.key = 9;
    source.richness = 0.8;
    // The source only points into genre. Its substitution and voice leading tables stay unset, to
    // show what the copy puts in their place.
    source.roleWalk = &genre.roleWalk[0][0];
    source.density = &genre.addSeventh.base;
    source.degreeWeights = genre.degreeWeights;

    const auto copy = Service::copyChordRequest (source);
    // Overwritten after the copy was taken: a copy that had kept the source's pointers would now
    // read 99.
    genre.roleWalk[0][1] = 99.0;
    genre.addSeventh.base = 99.0;
    genre.degreeWeights[4] = 99.0;

    const auto& jazz = Service::bakedChordGenreSettings (7);
    EXPECT_EQ (copy.params.key, 9);
    EXPECT_DOUBLE_EQ (copy.params.richness, 0.8);
    // The table is read as one flat run, so index 1 is row 0, column 1.
    EXPECT_DOUBLE_EQ (copy.params.roleWalk[1], jazz.roleWalk[0][1]);
    EXPECT_DOUBLE_EQ (copy.params.density[0], jazz.addSeventh.base);
    EXPECT_DOUBLE_EQ (copy.params.degreeWeights[4], jazz.degreeWeights[4]);

    // Tables the source lacks are the generator's defaults.
    using namespace selkor::chordGeneratorDefaults;
    EXPECT_TRUE (std::equal (std::begin (defaultSubstitution), std::end (defaultSubstitution), copy.params.substitution));
    EXPECT_TRUE (std::equal (std::begin (defaultVoiceLeading), std::end (defaultVoiceLeading), copy.params.voiceLeading));

    // A copy of the copy points at its own block, and plays as the source does.
    auto second = copy;
    // Copying the members alone would leave this pointer aimed at the tables of the first copy.
    EXPECT_EQ (second.params.roleWalk, &second.tables.roleWalk[0][0]);
    EXPECT_NE (second.params.roleWalk, copy.params.roleWalk);
    // Assigning from a temporary is the harder case: pointers kept from it would dangle as soon as
    // the statement ends.
    second = Service::copyChordRequest (Service::chordRequestForGenre (3));
    EXPECT_EQ (second.params.degreeWeights, second.tables.degreeWeights);

    std::array<GeneratedChord, 128> fromSource {}, fromCopy {};
    auto plain = Service::chordRequestForGenre (3);
    // Both requests carry the same seed and settings, so any difference in the chords must come
    // from the copied tables.
    ASSERT_EQ (selkor::generateChordProgression (plain, selkor::scaleSnapTable, fromSource.data()), 16);
    ASSERT_EQ (selkor::generateChordProgression (second.params, selkor::scaleSnapTable, fromCopy.data()), 16);

    for (size_t s = 0; s < 16; ++s)
    {
        EXPECT_EQ (fromSource[s].root, fromCopy[s].root) << s;
        EXPECT_EQ (fromSource[s].shape, fromCopy[s].shape) << s;
    }
}

TEST (ChordFingerprint, GenreRequestsReadTheBuiltInRows)
{
    EXPECT_EQ (Service::chordGenreCount(), 12);

    struct Case { int index; const char* name; };

    for (auto c : { Case { 0, "Psy" }, Case { 7, "Jazz" }, Case { 11, "Cinematic" }, Case { 12, "" }, Case { -1, "" } })
        EXPECT_EQ (Service::chordGenreName (c.index), c.name) << c.index;

    // Index 20 is past the last row and is held to 11, so both indices must give the same request.
    for (auto index : { 11, 20 })
    {
        SCOPED_TRACE (index);
        const auto& cinematic = Service::bakedChordGenreSettings (11);
        const auto r = Service::chordRequestForGenre (index);
        EXPECT_EQ (r.length, 16);
        EXPECT_EQ (r.key, 0);
        EXPECT_EQ (r.registerOffset, 0);
        EXPECT_EQ (r.seed, 1u);
        EXPECT_EQ (r.scale, cinematic.scale);
        EXPECT_DOUBLE_EQ (r.richness, cinematic.richness);
        EXPECT_DOUBLE_EQ (r.natural, cinematic.natural);
        // Addresses are compared, not values: the request borrows the tables of the built-in row
        // and owns none of them.
        EXPECT_EQ (r.roleWalk, &cinematic.roleWalk[0][0]);
        EXPECT_EQ (r.substitution, &cinematic.substitutionGate);
        EXPECT_EQ (r.density, &cinematic.addSeventh.base);
        EXPECT_EQ (r.voiceLeading, &cinematic.topTravel);
        EXPECT_EQ (r.degreeWeights, cinematic.degreeWeights);
    }

    EXPECT_EQ (Service::chordRequestForGenre (-4).roleWalk, &Service::bakedChordGenreSettings (0).roleWalk[0][0]);
}

// No generator is passed here, so the cook uses its default one. Floats are compared exactly,
// since the same request must repeat the same arithmetic.
TEST (ChordFingerprint, TheRealGeneratorCooksTheSameResultTwice)
{
    ChordFingerprintRequest r;
    r.chordRequest = Service::copyChordRequest (Service::chordRequestForGenre (7));
    r.seeds = 24;
    r.baseSeed = 4242;
    const auto a = Service::cookChordFingerprint (r);
    const auto b = Service::cookChordFingerprint (r);
    ASSERT_EQ (a.error, "");
    // Fatal on a mismatch, because the loop below indexes both results with the size of the first.
    ASSERT_EQ (a.perStep.size(), b.perStep.size());
    EXPECT_EQ (a.rootShare, b.rootShare);
    EXPECT_EQ (a.rootMoves, b.rootMoves);
    EXPECT_EQ (a.reference.size(), 16u);

    for (size_t s = 0; s < a.perStep.size(); ++s)
    {
        EXPECT_EQ (a.perStep[s].rootRate, b.perStep[s].rootRate) << s;
        EXPECT_EQ (a.perStep[s].brightness, b.perStep[s].brightness) << s;
        EXPECT_EQ (a.perStep[s].travel, b.perStep[s].travel) << s;
        EXPECT_EQ (a.reference[s].top, b.reference[s].top) << s;
    }

    EXPECT_EQ (Service::chordFingerprintSummary (a), Service::chordFingerprintSummary (b));
    EXPECT_FLOAT_EQ (movesSum (a), 1.0f);
}
