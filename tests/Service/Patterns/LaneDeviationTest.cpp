/*
 * Checks the deviation of a lane: how a stored step value is changed by the lane's value list,
 * threshold, pulses, rotation and pass. The tests set up lanes in a FakeLaneReader and read them
 * through laneValueAtStep, which returns the value and also writes an amount and an active flag.
 * The value list and the entropy noise are compared with a reference text file, because both must
 * give the same numbers for the same seed. Other tests cover lanes that depend on each other, such
 * as the device lane on the octave lane, and lanes that are hidden or absent.
 */
#include "Service/Patterns/LaneDeviation.h"

#include "Support/FakeLaneReader.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <map>

using selkor::test::FakeLaneReader;

namespace
{
    /** The rows of tests/Fixtures/LaneDeviation/reference.txt, which juce_random_reference.py
        printed: "table seed i value" and "entropy index value numerator". */
    struct Reference
    {
        // Keyed by seed. Values are appended in file order and the i column is not read, so the
        // rows of a seed must stand in ascending order.
        std::map<juce::int64, std::vector<int>> tables;
        // Each row holds index, value and numerator, the last being the expected noise times 2^53.
        std::vector<std::array<juce::int64, 3>> entropy;
    };

    // Rows are told apart by their first word, and lines without exactly four fields are skipped.
    // A file that cannot be read gives empty containers, which the size checks in the test turn
    // into a failure.
    Reference readReference()
    {
        const auto file = juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Fixtures/LaneDeviation/reference.txt");
        Reference reference;

        for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
        {
            const auto fields = juce::StringArray::fromTokens (line, " ", {});

            if (fields.size() == 4 && fields[0] == "table")
                reference.tables[fields[1].getLargeIntValue()].push_back (fields[3].getIntValue());
            else if (fields.size() == 4 && fields[0] == "entropy")
                reference.entropy.push_back ({ fields[1].getLargeIntValue(), fields[2].getLargeIntValue(),
                                               (juce::int64) std::stoull (fields[3].toStdString()) });
        }

        return reference;
    }

    // Gathers the return value and the two output parameters of laneValueAtStep, so a test can
    // check them together.
    struct Evaluation
    {
        int value;
        float amount;
        bool active;
    };

    // By default no absolute step is given, so the pass argument decides which block is read. A
    // range of 2 suits the on/off lanes; value lanes pass their own range.
    Evaluation evaluate (const FakeLaneReader& reader, int lane, int pass, int step, int start, int length,
                         int range = 2, int absoluteStep = -1)
    {
        // The start values are ones the tests do not expect, so a call that leaves amount or
        // active unwritten fails the checks for 0 and true.
        Evaluation e { 0, -99.0f, false };
        e.value = laneValueAtStep (reader, lane, pass, step, start, length, &e.amount, range, &e.active, absoluteStep);
        return e;
    }

    /** A 16-step accent lane with a varied stored pattern and a value list drawn from a seed. */
    FakeLaneReader::Lane& accentLane16 (FakeLaneReader& reader)
    {
        auto& lane = reader.lane (accentLane);
        lane.length = 16;

        // Turns on steps 0, 3, 6, 9, 12 and 15, so a flip can be seen in both directions.
        for (size_t step = 0; step < 16; ++step)
            lane.stored[0][step] = (step % 3 == 0) ? 1 : 0;

        // The function gets only a pointer, so the buffer must have room for percentTableSize
        // numbers.
        fillPercentTable (3, lane.values.data());
        return lane;
    }
}

TEST (LaneDeviation, PercentTableMatchesTheJuceRandomPort)
{
    const auto reference = readReference();
    // Stops the test when the reference is missing or cut short; the loop below would otherwise
    // pass without checking anything.
    ASSERT_EQ (reference.tables.size(), 6u);

    for (const auto& [seed, values] : reference.tables)
    {
        SCOPED_TRACE (seed);
        // The second array is filled by a second call with the same seed, which shows that no
        // random state is carried from one call to the next.
        std::array<int, percentTableSize> table {}, again {};
        fillPercentTable (seed, table.data());
        fillPercentTable (seed, again.data());

        // The reference holds only the first 20 entries of each table, so just that prefix is
        // compared, while the 1..100 check covers the whole table.
        ASSERT_EQ (values.size(), 20u);
        EXPECT_TRUE (std::equal (values.begin(), values.end(), table.begin()));
        EXPECT_EQ (table, again);
        EXPECT_TRUE (std::all_of (table.begin(), table.end(), [] (int v) { return v >= 1 && v <= 100; }));
    }

    fillPercentTable (7, nullptr);   // no buffer: nothing happens

    ASSERT_EQ (reference.entropy.size(), 6u);

    for (const auto& row : reference.entropy)
    {
        SCOPED_TRACE (juce::String (row[0]) + " " + juce::String (row[1]));
        // A numerator of 2^52 would stand for 0.5. Any whole number up to 2^53 is exact in a
        // double, so plain equality is right here.
        EXPECT_EQ (entropyNoise ((int) row[0], (int) row[1]), std::ldexp ((double) row[2], -53));
    }
}

TEST (LaneDeviation, ThresholdAndPulsesDecideTheFlip)
{
    // Every list value is 1..100: threshold 0 keeps every non-pulse step, 100 flips every one,
    // and with a pulse on every step the rule turns round.
    struct Case { float threshold, pulses; bool flips; };

    for (auto c : { Case { 0, 0, false }, Case { 100, 0, true }, Case { 0, 100, true }, Case { 100, 100, false } })
    {
        SCOPED_TRACE (juce::String (c.threshold) + " / " + juce::String (c.pulses));
        FakeLaneReader reader;
        auto& lane = accentLane16 (reader);
        lane.threshold = c.threshold;
        lane.pulses = c.pulses;

        for (int step = 0; step < 16; ++step)
        {
            const auto stored = lane.stored[0][(size_t) step];
            const auto e = evaluate (reader, accentLane, 0, step, 0, 16);
            // On an on/off lane a flip is 1 - stored: step 3 goes from 1 to 0 and step 4 from 0 to
            // 1.
            EXPECT_EQ (e.value, c.flips ? 1 - stored : stored) << step;
            EXPECT_TRUE (e.active);
            EXPECT_TRUE (std::isfinite (e.amount));
        }
    }
}

TEST (LaneDeviation, EmptyListEntriesKeepTheStoredValue)
{
    // Both 0 and a negative number mark an entry as empty.
    for (auto empty : { 0, -1 })
    {
        SCOPED_TRACE (empty);
        FakeLaneReader reader;
        auto& lane = accentLane16 (reader);
        std::fill (lane.values.begin(), lane.values.end(), empty);
        // With these settings a filled list would flip the steps without a pulse, so an unchanged
        // result can only come from the empty entries.
        lane.threshold = 100.0f;
        lane.pulses = 50.0f;

        for (int step = 0; step < 16; ++step)
        {
            const auto e = evaluate (reader, accentLane, 3, step, 0, 16);
            EXPECT_EQ (e.value, lane.stored[0][(size_t) step]);
            EXPECT_EQ (e.amount, 0.0f);
        }

        // The same rule on a value lane: nothing is written to this list, so the stored 3 comes
        // back unmoved although the threshold is 100.
        auto& octave = reader.lane (octaveLane);
        octave.stored[0][2] = 3;
        octave.threshold = 100.0f;
        const auto value = evaluate (reader, octaveLane, 0, 2, 0, 16, 4);
        EXPECT_EQ (value.value, 3);
        EXPECT_EQ (value.amount, 0.0f);
    }
}

TEST (LaneDeviation, RotationShiftsTheStoredSteps)
{
    FakeLaneReader reader;
    auto& lane = reader.lane (slideLane);
    lane.length = 8;
    // 50 percent of 8 steps is 4, so step 0 reads stored step 4 and step 4 reads stored step 0.
    lane.rotation = 50.0f;
    lane.stored[0][4] = 1;
    // Filled entries make the rotated read pass through the threshold rule instead of the rule for
    // empty entries.
    std::fill (lane.values.begin(), lane.values.end(), 50);

    EXPECT_EQ (evaluate (reader, slideLane, 0, 0, 0, 8).value, 1);
    EXPECT_EQ (evaluate (reader, slideLane, 0, 4, 0, 8).value, 0);
    EXPECT_EQ (evaluate (reader, slideLane, 0, 8, 0, 8).value, 1);   // folded into the window
    EXPECT_EQ (evaluate (reader, slideLane, 0, -8, 0, 8).value, 1);
}

TEST (LaneDeviation, HiddenFixedLanesReturnTheirStoredValue)
{
    FakeLaneReader reader;

    // One lane of each sort: on/off, value and entropy.
    for (auto laneIndex : { (int) slideLane, (int) octaveLane, (int) entropyLane })
    {
        auto& lane = reader.lane (laneIndex);
        lane.hidden = true;
        lane.threshold = 100.0f;
        lane.pulses = 100.0f;
        // The stored 3 is more than an on/off lane can hold. With range 2 it reads as 1, with
        // range 4 it stays 3, and a hidden entropy lane adds no offset and reads 0.
        lane.stored[0][5] = 3;
        std::fill (lane.values.begin(), lane.values.end(), 40);
    }

    struct Case { int lane, range, value; };

    for (auto c : { Case { slideLane, 2, 1 }, Case { octaveLane, 4, 3 }, Case { entropyLane, 2, 0 } })
    {
        for (int pass = 0; pass < 4; ++pass)
        {
            SCOPED_TRACE (juce::String (c.lane) + " pass " + juce::String (pass));
            const auto e = evaluate (reader, c.lane, pass, 5, 0, 16, c.range);
            EXPECT_EQ (e.value, c.value);
            EXPECT_EQ (e.amount, 0.0f);
            EXPECT_TRUE (e.active);
        }
    }

    // An automation lane has no hidden flag: the same settings deviate.
    auto& automation = reader.lane (firstAutomationLane);
    // The flag is set on purpose to show that it has no effect here: stored 0 still flips to 1.
    automation.hidden = true;
    automation.threshold = 100.0f;
    std::fill (automation.values.begin(), automation.values.end(), 40);
    EXPECT_EQ (evaluate (reader, firstAutomationLane, 0, 5, 0, 16).value, 1);
}

TEST (LaneDeviation, ValueLanesMoveTowardsTheirTarget)
{
    FakeLaneReader reader;
    auto& key = reader.lane (keyLane);
    // The list value serves twice on the key lane: it is weighed against the threshold, and it
    // picks the target note.
    std::fill (key.values.begin(), key.values.end(), 5);
    key.threshold = 100.0f;
    key.stored[0][0] = 0;
    key.stored[0][1] = 3;
    key.stored[0][2] = 6;

    // Threshold 100 against list value 5: amount 95 / 96 towards (7 x 5) mod 12 = 11.
    const auto fromZero = evaluate (reader, keyLane, 0, 0, 0, 16, 12);
    EXPECT_EQ (fromZero.value, 11);
    EXPECT_FLOAT_EQ (fromZero.amount, 95.0f / 96.0f);
    // The distance is scaled and then rounded: 3 + 8 x 95 / 96 is about 10.92, so 11.
    EXPECT_EQ (evaluate (reader, keyLane, 0, 1, 0, 16, 12).value, 11);

    // A negative threshold pulls towards 0.
    key.threshold = -100.0f;
    const auto towardsZero = evaluate (reader, keyLane, 0, 2, 0, 16, 12);
    // 6 - 6 x 95 / 96 is about 0.06, which rounds to 0. The sign of the amount tells the
    // direction.
    EXPECT_EQ (towardsZero.value, 0);
    EXPECT_FLOAT_EQ (towardsZero.amount, -95.0f / 96.0f);

    // Other value lanes aim at range - 1; a threshold below the list value moves part of the way.
    auto& octave = reader.lane (octaveLane);
    std::fill (octave.values.begin(), octave.values.end(), 80);
    // Threshold 40 is half of the list value 80, which gives the amount 0.5.
    octave.threshold = 40.0f;
    const auto partWay = evaluate (reader, octaveLane, 0, 0, 0, 16, 4);
    EXPECT_FLOAT_EQ (partWay.amount, 0.5f);
    EXPECT_EQ (partWay.value, 2);   // 0 + nearest (3 x 0.5), halves to even

    // At threshold 0 a value lane does not move, even with a filled list.
    octave.threshold = 0.0f;
    EXPECT_EQ (evaluate (reader, octaveLane, 0, 0, 0, 16, 4).amount, 0.0f);
}

TEST (LaneDeviation, PassesCycleThroughTheBlocks)
{
    // Block 2 (entries 32..47) alone holds values; threshold 100 flips exactly where it is read.
    FakeLaneReader reader;
    auto& lane = reader.lane (accentLane);
    lane.iterations = 4.0f;
    lane.threshold = 100.0f;
    // The lane is 16 steps long, so with 4 iterations block 2 starts at entry 32. The other blocks
    // stay empty and keep the stored 0.
    std::fill (lane.values.begin() + 32, lane.values.begin() + 48, 50);

    EXPECT_EQ (evaluate (reader, accentLane, 0, 8, 0, 16, 2, 40).value, 1);   // 40 / 16 = pass 2
    // Absolute step 16 means pass 1, whose entries 16..31 are empty; the pass argument 2 alone
    // would have read block 2 and flipped.
    EXPECT_EQ (evaluate (reader, accentLane, 2, 8, 0, 16, 2, 16).value, 0);   // the absolute step wins
    EXPECT_EQ (evaluate (reader, accentLane, 0, 8, 0, 16).value, 0);
    EXPECT_EQ (evaluate (reader, accentLane, 2, 8, 0, 16).value, 1);
    // Pass 6 wraps to block 2, as 6 mod 4 = 2.
    EXPECT_EQ (evaluate (reader, accentLane, 6, 8, 0, 16).value, 1);

    // A negative pass asks the reader for its own pass, so that field has to be set before the
    // call.
    reader.pass = 2;
    EXPECT_EQ (evaluate (reader, accentLane, -1, 8, 0, 16).value, 1);   // the reader's current pass

    // Quarter 2 switched off: its steps read block 0 on every pass and report inactive.
    lane.quarters = 0b1011;
    // Step 8 is the first step of quarter 2, whose bit is clear in the mask. The same call
    // returned 1 before the mask changed.
    const auto inactive = evaluate (reader, accentLane, 2, 8, 0, 16);
    EXPECT_EQ (inactive.value, 0);
    EXPECT_FALSE (inactive.active);
}

TEST (LaneDeviation, EntropyStaysWithinAnOctave)
{
    FakeLaneReader reader;
    auto& lane = reader.lane (entropyLane);
    fillPercentTable (11, lane.values.data());
    // 16 blocks of 128 steps let the loops below read entries 0 to 15 x 128 + 127 = 2047.
    lane.iterations = 16.0f;
    lane.length = 128;
    lane.stored[0].fill (1);

    // Counts the offsets that are not 0. Without it, a lane that never moves would pass the range
    // check.
    int moved = 0;

    for (auto threshold : { 0.0f, 30.0f, 70.0f, 100.0f })
    {
        for (auto pulses : { 0.0f, 50.0f })
        {
            lane.threshold = threshold;
            lane.pulses = pulses;

            for (int pass = 0; pass < 16; ++pass)
            {
                for (int step = 0; step < 128; ++step)
                {
                    const auto e = evaluate (reader, entropyLane, pass, step, 0, 128);
                    // An assertion, not an expectation: the loops make 4 x 2 x 16 x 128 = 16384
                    // evaluations, and one failure should end the test instead of flooding the
                    // log.
                    ASSERT_LE (std::abs (e.value), 12);
                    ASSERT_TRUE (std::isfinite (e.amount));
                    moved += e.value != 0 ? 1 : 0;
                }
            }
        }
    }

    EXPECT_GT (moved, 0);

    // T = P = 100 on a step that flips on divides 0 by 0 in the amount: it reads 0, and so does
    // the offset.
    lane.stored[0][3] = 0;
    std::fill (lane.values.begin(), lane.values.end(), 100);
    lane.threshold = 100.0f;
    // The P in the comment above is the list value of 100, not this pulses setting, which is 0.
    lane.pulses = 0.0f;
    const auto both100 = evaluate (reader, entropyLane, 0, 3, 0, 128);
    EXPECT_EQ (both100.amount, 0.0f);
    EXPECT_EQ (both100.value, 0);

    auto& accent = reader.lane (accentLane);
    std::fill (accent.values.begin(), accent.values.end(), 100);
    accent.threshold = 100.0f;
    // The on/off lane meets the same 0 / 0 and its amount also reads 0, but the flip itself still
    // happens, so the value is 1.
    const auto accentBoth100 = evaluate (reader, accentLane, 0, 3, 0, 16);
    EXPECT_EQ (accentBoth100.amount, 0.0f);
    EXPECT_EQ (accentBoth100.value, 1);
}

TEST (LaneDeviation, PulsesSpreadEvenly)
{
    // The pulses are a percentage of the step count, and the steps are the positions that must
    // carry one.
    struct Case { double pulses; int count; std::vector<int> steps; };

    // For 37.5 percent, 8 steps hold 3 pulses. Spread at 8 / 3 and rounded up, they fall on 0, 3
    // and 6, so the gaps are 3, 3 and 2.
    const Case cases[] {
        { 50.0, 8, { 0, 2, 4, 6 } },
        { 100.0, 8, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { 0.0, 8, {} },
        { 25.0, 8, { 0, 4 } },
        { 37.5, 8, { 0, 3, 6 } },
        { 1.0, 8, { 0 } },        // a fraction of a pulse rounds up to one
        { 50.0, 0, {} },
        { -20.0, 8, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pulses) + " on " + juce::String (c.count));
        std::vector<int> steps;

        for (int step = 0; step < c.count; ++step)
            if (isPulseStep (c.pulses, step, c.count))
                steps.push_back (step);

        EXPECT_EQ (steps, c.steps);
    }
}

TEST (LaneDeviation, DeviceLaneSwapsAboveTheSplit)
{
    // No values in the list: the device lane keeps its stored value, unless the step's note
    // lies above the split, when the two devices change places.
    FakeLaneReader reader;
    // Calling lane() is what makes the lane present in the fake reader. An absent lane would read
    // 0 whatever the split is.
    reader.lane (deviceLane);
    reader.noteOffset = 40;   // key 0 sounds at 40, so the note is 40 + 24 = 64

    reader.split = 60.0f;
    EXPECT_EQ (evaluate (reader, deviceLane, 0, 0, 0, 16).value, 1);

    // Only a note strictly above the split swaps: 64 against 64 keeps the stored device 0.
    reader.split = 64.0f;
    EXPECT_EQ (evaluate (reader, deviceLane, 0, 0, 0, 16).value, 0);

    // The octave lane raises the note by 12 a step.
    auto& octave = reader.lane (octaveLane);
    // One octave lifts the note to 64 + 12 = 76, above the split of 64. The device lane therefore
    // depends on the octave lane's value at the same step.
    octave.stored[0][0] = 1;
    EXPECT_EQ (evaluate (reader, deviceLane, 0, 0, 0, 16).value, 1);
}

TEST (LaneDeviation, PhraseLaneChoosesTheBank)
{
    FakeLaneReader reader;
    auto& phrase = reader.lane (phraseLane);
    // Step 3 of the phrase lane selects bank 1 for the lanes that follow it; its other steps are 0
    // and select bank 0.
    phrase.stored[0][3] = 1;
    phrase.stored[1].fill (1);   // the phrase lane itself always reads the pattern

    auto& accent = reader.lane (accentLane);
    // Both steps are set in bank 1 only, so step 3 reads 1 through the phrase lane while step 2
    // finds nothing in bank 0. If the phrase lane took its own values from bank 1, step 2 would
    // read 1 as well.
    accent.stored[1][3] = 1;
    accent.stored[1][2] = 1;

    EXPECT_EQ (evaluate (reader, accentLane, 0, 3, 0, 16).value, 1);
    EXPECT_EQ (evaluate (reader, accentLane, 0, 2, 0, 16).value, 0);

    // An automation lane on another part's clock ignores the phrase lane.
    auto& automation = reader.lane (firstAutomationLane);
    automation.stored[1][3] = 1;
    // Step 3 would read the 1 in bank 1 if this lane followed the phrase lane; it stays on bank 0.
    automation.followsPhrase = false;
    EXPECT_EQ (evaluate (reader, firstAutomationLane, 0, 3, 0, 16).value, 0);
}

TEST (LaneDeviation, MissingLanesReadZero)
{
    FakeLaneReader reader;
    // Writes to the storage directly, without lane(), so the accent lane holds data and still
    // counts as absent.
    reader.lanes[accentLane].stored[0].fill (1);

    for (auto lane : { -1, 43, 1000, (int) accentLane })
    {
        SCOPED_TRACE (lane);
        const auto e = evaluate (reader, lane, 0, 0, 0, 16);
        EXPECT_EQ (e.value, 0);
        EXPECT_EQ (e.amount, 0.0f);
        // An absent lane reports active although nothing was read, so callers cannot use the flag
        // to detect it.
        EXPECT_TRUE (e.active);
    }

    // A window of 0 steps counts as 1, and extreme steps fold without overflow.
    auto& lane = reader.lane (accentLane);
    lane.threshold = 0.0f;
    std::fill (lane.values.begin(), lane.values.end(), 50);
    // With a window of one step, step 5 folds to step 0, which holds 1.
    EXPECT_EQ (evaluate (reader, accentLane, 0, 5, 0, 0).value, 1);
    // The difference of these two bounds is -(2^32 - 1), which does not fit a 32-bit int, so the
    // folding must use a wider type.
    EXPECT_EQ (evaluate (reader, accentLane, 0, INT32_MIN, INT32_MAX, 16).value, 0);
}
