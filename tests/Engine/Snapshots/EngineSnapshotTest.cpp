/*
 * Fills a fresh engine snapshot by hand and reads it back through its lookup functions: lanes by
 * one running index, macros by slot number or target text, and a macro's value scaled to its
 * range. The snapshot lives on the heap and is reset before use, so a field that a test does not
 * set holds its fresh value.
 */
#include "Engine/Snapshots/EngineSnapshot.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    std::unique_ptr<EngineSnapshot> freshSnapshot()
    {
        auto snapshot = std::make_unique<EngineSnapshot>();
        snapshot->resetToFreshValues();
        return snapshot;
    }
}

TEST (EngineSnapshotReaders, LanesResolveToTheMelodicOrAutomationTables)
{
    // Lane indices run through the melodic table first and then the automation table. Index 11 is
    // automation lane 0 and index 42 is automation lane 42 - 11 = 31, the last one, so 43 and -1
    // give null.
    auto snapshot = freshSnapshot();
    snapshot->melodic.laneSettings[3][0] = 7;
    snapshot->automation.laneSettings[0][0] = 9;
    snapshot->automation.laneStates[31].values[5] = 44;
    snapshot->melodic.laneHidden[2] = 1;
    snapshot->melodic.antiSteps[6][20] = 3;

    EXPECT_EQ ((*snapshot->laneSettings (3))[0], 7);
    EXPECT_EQ ((*snapshot->laneSettings (11))[0], 9);
    EXPECT_EQ (snapshot->laneState (42)->values[5], 44);
    EXPECT_EQ (snapshot->laneSettings (43), nullptr);
    EXPECT_EQ (snapshot->laneState (-1), nullptr);
    EXPECT_TRUE (snapshot->laneHidden (2));
    EXPECT_FALSE (snapshot->laneHidden (20));
    EXPECT_EQ (snapshot->laneStepValue (6, 20, true), 3);
    EXPECT_EQ (snapshot->laneStepValue (6, 20, false), 0);
    EXPECT_EQ (snapshot->laneStepValue (128, 20, true), 0);
}

TEST (EngineSnapshotReaders, MacrosAreFoundBySlotOrByText)
{
    auto snapshot = freshSnapshot();
    // With ten slots, slot 4 returns its stored mask while slot 12 counts as not found.
    snapshot->global.modulationSlotCount = 10;
    snapshot->global.modulationMasks[4] = 0x5;
    EngineSnapshot::copyMacroTarget (snapshot->global.macros[1].target, "MUTE:THRESHOLD");
    EngineSnapshot::copyMacroTarget (snapshot->global.macros[3].target, "MUTE:THRESHOLD");

    bool found = false;
    ModulationTarget bySlot { "X", 4, true };
    EXPECT_EQ (snapshot->macrosTargeting (bySlot, found), 0x5u);
    EXPECT_TRUE (found);

    ModulationTarget beyond { "X", 12, true };
    EXPECT_EQ (snapshot->macrosTargeting (beyond, found), 0u);
    EXPECT_FALSE (found);

    // Without a slot the text is compared with each macro's target, and macro n sets bit n: macros
    // 1 and 3 give 2 + 8 = 0xA.
    ModulationTarget byText { "MUTE:THRESHOLD" };
    EXPECT_EQ (snapshot->macrosTargeting (byText, found), 0xAu);
    EXPECT_TRUE (found);

    ModulationTarget empty { "" };
    EXPECT_EQ (snapshot->macrosTargeting (empty, found), 0u);
}

TEST (EngineSnapshotReaders, AMacroPullsWithinItsOwnRange)
{
    struct Case { float value, minimum, maximum; double pull; };

    // A value from -1 to 1 is spread over minimum to maximum, so 0 in the range 0 to 100 gives 50.
    // The last case shows rounding to five decimals, which the tolerance of 1e-9 would otherwise
    // reject.
    for (auto c : { Case { 1.0f, -1.0f, 1.0f, 1.0 }, Case { 0.0f, 0.0f, 100.0f, 50.0 }, Case { -1.0f, 20.0f, 80.0f, 20.0 },
                    Case { 0.123456f, -1.0f, 1.0f, 0.12346 } })
    {
        SCOPED_TRACE (c.value);
        EngineSnapshot::Macro macro { c.value, c.minimum, c.maximum, {} };
        EXPECT_NEAR (EngineSnapshot::macroPull (macro), c.pull, 1e-9);
    }
}
