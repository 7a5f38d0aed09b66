/*
 * Pins down the lane tables and the arithmetic that picks an entry from a lane's value list. The
 * fixed order links the names, prefixes, display names and parameter ids, since each is reached by
 * the same lane index. The value-index tests cover how step, pass, length, iterations, repeats,
 * quarter mask and rotation combine into one index, including out-of-range input. Parameter ids
 * are the one part that needs a call order: they are empty until fillParameterIds has run.
 */
#include "SelkorEngine.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

TEST (LaneDefinitions, FortyThreeLanesInTheirFixedOrder)
{
    const auto& names = LaneDefinitions::names();
    const auto& prefixes = LaneDefinitions::prefixes();

    // Other tests use these positions as plain numbers, such as 7 for "pattern", so moving an
    // entry changes the meaning of every index after it.
    const char* fixedNames[] { "mute", "device", "accent", "slide", "ratchet", "length",
                               "octave", "pattern", "key", "velocity", "entropy" };

    for (size_t lane = 0; lane < 11; ++lane)
    {
        SCOPED_TRACE (lane);
        EXPECT_STREQ (names[lane], fixedNames[lane]);
        EXPECT_EQ (juce::String (prefixes[lane]), juce::String (fixedNames[lane]).toUpperCase());
    }

    // Automation lane n sits at index 10 + n: automat1 at 11, automat32 at 42, which is also the
    // last lane.
    EXPECT_STREQ (names[11], "automat1");
    EXPECT_STREQ (names[42], "automat32");
    EXPECT_STREQ (prefixes[11], "AUTOMAT1");
    EXPECT_STREQ (prefixes[42], "AUTOMAT32");
}

TEST (LaneDefinitions, DisplayNamesAndParameterIds)
{
    // The lanes object is built on this processor's engine, so the processor is declared first and
    // destroyed last.
    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    LaneDefinitions lanes (processor->getEngine());

    const auto& display = lanes.getDisplayNames();
    ASSERT_EQ (display.size(), 43);
    // Lane 7 is shown as "Phrase", while its name and its parameter prefix stay "pattern" and
    // "PATTERN".
    EXPECT_EQ (display[7], "Phrase");
    EXPECT_EQ (display[9], "Velocity");
    EXPECT_EQ (display[11], "Automation 1");
    EXPECT_EQ (display[42], "Automation 32");

    // Asking before the ids are filled gives an empty string, not null, so EXPECT_STREQ can
    // compare it.
    EXPECT_STREQ (lanes.parameterId (0, LaneDefinitions::iterations), "");
    lanes.fillParameterIds();

    struct Case { int lane, kind; const char* id; };

    // An id is the lane's prefix, a colon and the kind, so lane 20 = 10 + 10 gives AUTOMAT10. The
    // last three rows leave the table by lane or by kind and must read as empty.
    for (auto c : { Case { 0, LaneDefinitions::iterations, "MUTE:ITERATIONS" },
                    Case { 1, LaneDefinitions::split, "DEVICE:SPLIT" },
                    Case { 7, LaneDefinitions::rotation, "PATTERN:ROTATION" },
                    Case { 10, LaneDefinitions::threshold, "ENTROPY:THRESHOLD" },
                    Case { 42, LaneDefinitions::pulses, "AUTOMAT32:PULSES" },
                    Case { 20, LaneDefinitions::baseline, "AUTOMAT10:BASELINE" },
                    Case { 43, 0, "" }, Case { -1, 0, "" }, Case { 0, 7, "" } })
    {
        SCOPED_TRACE (c.id);
        EXPECT_STREQ (lanes.parameterId (c.lane, c.kind), c.id);
    }
}

TEST (LaneDefinitions, LanesAreFoundByExactName)
{
    struct Case { bool prefixes; const char* name; int lane; };

    // The case must match the table that is searched: "Pattern" is in neither. Unknown, empty and
    // null names all give -1.
    for (auto c : { Case { false, "pattern", 7 }, Case { true, "PATTERN", 7 }, Case { false, "Pattern", -1 },
                    Case { true, "Pattern", -1 }, Case { false, "PATTERN", -1 }, Case { true, "pattern", -1 },
                    Case { false, "mute", 0 }, Case { false, "automat32", 42 }, Case { true, "AUTOMAT1", 11 },
                    Case { false, "automat33", -1 }, Case { false, "", -1 }, Case { false, nullptr, -1 } })
    {
        SCOPED_TRACE (juce::String (c.prefixes ? "prefixes " : "names ") + (c.name != nullptr ? c.name : "null"));
        const auto& table = c.prefixes ? LaneDefinitions::prefixes() : LaneDefinitions::names();
        EXPECT_EQ (laneIndexOfName (table, c.name), c.lane);
    }
}

TEST (LaneDefinitions, ValueIndexCyclesBlocksOverPasses)
{
    // Iterations 4, repeats 2, 16 steps: each block of 16 entries plays for two passes.
    struct Case { int pass, firstEntry; };

    // The block is (pass / repeats) mod iterations, times the length: pass 5 gives 5 / 2 = 2, so
    // entry 32, and pass 8 wraps to block 0. Pass -1 needs division that rounds down: -1 / 2
    // becomes -1, which wraps to block 3 and entry 48.
    for (auto c : { Case { 0, 0 }, Case { 1, 0 }, Case { 2, 16 }, Case { 3, 16 }, Case { 4, 32 }, Case { 5, 32 },
                    Case { 6, 48 }, Case { 7, 48 }, Case { 8, 0 }, Case { 9, 0 }, Case { -1, 48 } })
    {
        SCOPED_TRACE (c.pass);

        // Mask 15 has all four quarter bits set, so the whole lane cycles.
        for (int step = 0; step < 16; ++step)
            EXPECT_EQ (laneValueIndex (step, c.pass, 16, 4, 2, 15, 0.0f), c.firstEntry + step);
    }

    // Impact mask 5: quarters 0 and 2 cycle, quarters 1 and 3 stay in block 0.
    for (int pass = 0; pass < 8; ++pass)
    {
        for (int step = 0; step < 16; ++step)
        {
            const auto position = laneValuePosition (step, pass, 16, 4, 2, 5, 0.0f);
            // A quarter is a quarter of the lane's length, here 4 steps, and bit q of the mask
            // belongs to quarter q.
            const auto quarter = step / 4;
            const auto cycles = quarter == 0 || quarter == 2;
            EXPECT_EQ (position.active, cycles);
            // On pass 5, step 9 is in cycling quarter 2 and reads 16 x 2 + 9 = 41, while step 5 is
            // in quarter 1 and reads 5.
            EXPECT_EQ (position.index, (cycles ? 16 * ((pass / 2) % 4) : 0) + step) << pass << " " << step;
        }
    }

    // Rotation 25 on 16 steps: step 4 uses step 0's entry, step 0 step 12's.
    EXPECT_EQ (laneValueIndex (4, 0, 16, 1, 1, 15, 25.0f), 0);
    // 25 percent of 16 is 4 steps, and 0 - 4 wraps to 12 inside the block.
    EXPECT_EQ (laneValueIndex (0, 0, 16, 1, 1, 15, 25.0f), 12);
    // Rotation stays inside the block the pass selects: pass 2 starts at 32, and step 4 - 4 = 0 is
    // added.
    EXPECT_EQ (laneValueIndex (4, 2, 16, 4, 1, 15, 25.0f), 32);

    struct Edge { int step, pass, length, iterations, repeats; float rotation; int index; };

    // Worked rows: with length 0, pass 5 mod 4 = block 1 of one entry, so index 1. With iterations
    // held to 16, pass 17 is block 1, so 16. The largest lane gives 15 x 128 + 5 = 1925.
    for (auto e : { Edge { 20, 0, 16, 1, 1, 0.0f, 4 },       // steps fold into the lane
                    Edge { -1, 0, 16, 1, 1, 0.0f, 15 },
                    Edge { 3, 5, 0, 4, 1, 0.0f, 1 },         // length 0 counts as 1
                    Edge { 0, 3, 16, 0, 0, 0.0f, 0 },        // iterations and repeats below 1 count as 1
                    Edge { 0, 17, 16, 40, 1, 0.0f, 16 },     // iterations above 16 count as 16
                    Edge { 5, 15, 128, 16, 1, 0.0f, 1925 },  // the last block of the largest lane
                    Edge { 2, 0, 8, 1, 1, 6.25f, 2 },        // 0.5 of a step rounds to the even 0
                    Edge { 2, 0, 8, 1, 1, 18.75f, 0 } })     // 1.5 rounds to the even 2
    {
        SCOPED_TRACE (juce::String (e.step) + " " + juce::String (e.pass) + " " + juce::String (e.length));
        EXPECT_EQ (laneValueIndex (e.step, e.pass, e.length, e.iterations, e.repeats, 15, e.rotation), e.index);
    }
}
