/*
 * Checks how one trig condition, made of a chance, a logic kind and an A:B ratio, folds into what
 * each of six dialects can store. The table runs each input through foldCondition and compares the
 * whole result: dialects 0 and 1 answer in code, fill and probability, dialects 2 to 5 in the slot
 * fields. Several things a dialect cannot hold are dropped or replaced with a warning, whose text
 * and order count. The small builders start from the neutral record, so a case also checks that
 * the fields it does not name stay untouched.
 */
#include "Service/Hardware/ConditionFold.h"

#include <gtest/gtest.h>

namespace
{
    namespace hw = Service::Hardware;
    using Utility::Trig::TrigCondition;
    namespace kinds = Utility::Trig;

    // prob, cnd, ratA, ratB, ratNot; the rest at their defaults.
    using C = TrigCondition;

    /** The expected fold: the neutral record with the named fields changed. */
    struct Expected
    {
        // Here -1 stands for nothing set, because 0 has a meaning of its own: a fill of 0 is the
        // not-fill condition, and a probability of 0 is a real chance.
        int code = -1, fill = -1, probability = -1;
        bool slotUsed = false;
        // A slotProbability of 100 means no chance is stored beside the code. It also stays 100
        // when a lone chance has become the code itself.
        int slotCode = 0, slotProbability = 100;
        std::vector<std::string> warnings;
    };

    // For dialects 0 and 1. Fill has its own field, so fill with a 3:4 ratio keeps both, while
    // another logic kind competes with the ratio for code and loses.
    Expected digitakt (int code, int fill = -1, int probability = -1, std::vector<std::string> warnings = {})
    {
        Expected e;
        e.code = code;
        e.fill = fill;
        e.probability = probability;
        e.warnings = std::move (warnings);
        return e;
    }

    Expected slot (int code, int slotProbability = 100, std::vector<std::string> warnings = {})
    {
        Expected e;
        e.slotUsed = true;
        e.slotCode = code;
        e.slotProbability = slotProbability;
        e.warnings = std::move (warnings);
        return e;
    }

    // The step stores nothing, but slotCode still holds the dialect's empty value: 255 in dialects
    // 2 and 4, 0 in dialects 3 and 5.
    Expected emptySlot (int code, std::vector<std::string> warnings = {})
    {
        Expected e;
        e.slotCode = code;
        e.warnings = std::move (warnings);
        return e;
    }

    const std::string digitaktKeptRatio = "Digitakt II COND holds one value: kept the ratio, dropped the logic condition on this step";
    // Dialect 3 numbers its ratios from 30 for 1:2, which puts 7:8 at 63, the largest six-bit
    // value; 8:8 would need 64.
    const std::string rytmClamp = "Analog Rytm cannot store 8:8 (6-bit limit): clamped to 7:8 on this step";
    const std::string fourInverse = "Analog Four has no inverse ratios: exported not-A:B as A:B on this step";
    const std::string fourNoLast = "Analog Four has no LST condition: flattened to none on this step";
}

TEST (ConditionFold, EachDialectFoldsIntoItsOwnCodeSpace)
{
    // These are the dialect numbers foldCondition takes. The table's 7 and -1 lie outside them and
    // give the neutral record, even with a condition set.
    constexpr int dt = 0, dn = 1, sy = 2, ar = 3, a4 = 4, oxi = 5;

    struct Case { const char* what; int dialect; TrigCondition in; Expected out; };

    // Dialect 0 gives 1:2 the code 8 and its inverse 9; not 2:2 means the same as 1:2, so it is 8
    // too. From 1:3 on, a ratio and its inverse take two codes in a row: 1:4 is 16, so 3:4 is 16 +
    // 2 * 2 = 20. Dialect 2 keeps that order 24 higher. Dialect 5 numbers plain ratios up to 35
    // and adds 35 for an inverse, and a lone chance becomes percent minus 100, so 30 gives -70.
    const Case cases[] = {
        { "always: Digitakt II", dt, C { 100 }, digitakt (-1) },
        { "always: Digitone II", dn, C { 100 }, digitakt (-1) },
        { "always: Syntakt", sy, C { 100 }, emptySlot (255) },
        { "always: Analog Rytm", ar, C { 100 }, emptySlot (0) },
        { "always: Analog Four", a4, C { 100 }, emptySlot (255) },
        { "always: OXI", oxi, C { 100 }, emptySlot (0) },
        { "unknown dialect", 7, C { 50, kinds::kindPrevious, 3, 4 }, emptySlot (0) },
        { "negative dialect", -1, C { 50, kinds::kindFill }, emptySlot (0) },

        { "DT PRE 3:4", dt, C { 100, kinds::kindPrevious, 3, 4 }, digitakt (20, -1, -1, { digitaktKeptRatio }) },
        { "DN PRE 3:4 folds as DT", dn, C { 100, kinds::kindPrevious, 3, 4 }, digitakt (20, -1, -1, { digitaktKeptRatio }) },
        { "DT FILL 3:4", dt, C { 100, kinds::kindFill, 3, 4 }, digitakt (20, 1) },
        { "DT !FILL alone", dt, C { 100, kinds::kindNotFill }, digitakt (-1, 0) },
        { "DT not 1:2", dt, C { 100, 0, 1, 2, true }, digitakt (9) },
        { "DT not 2:2", dt, C { 100, 0, 2, 2, true }, digitakt (8) },
        { "DT 1:2", dt, C { 100, 0, 1, 2 }, digitakt (8) },
        { "DT not 8:8", dt, C { 100, 0, 8, 8, true }, digitakt (75) },
        { "DT 1:9 as 1:8", dt, C { 100, 0, 1, 9 }, digitakt (60) },
        { "DT 0:4 as 1:4", dt, C { 100, 0, 0, 4 }, digitakt (16) },
        { "DT 12:4 as 4:4", dt, C { 100, 0, 12, 4 }, digitakt (22) },
        { "DT !LST", dt, C { 100, kinds::kindNotLast }, digitakt (7) },
        { "DT NEI at 40 %", dt, C { 40, kinds::kindNeighbour }, digitakt (2, -1, 40) },
        { "DT chance below 0", dt, C { -5 }, digitakt (-1, -1, 0) },
        { "DT unknown kind", dt, C { 100, 11, 1, 3 }, digitakt (10) },

        { "SY not 1:2", sy, C { 100, 0, 1, 2, true }, slot (33) },
        { "SY 8:8", sy, C { 100, 0, 8, 8 }, slot (98) },
        { "SY FILL at 50 %", sy, C { 50, kinds::kindFill }, slot (22, 50) },
        { "SY !LST", sy, C { 100, kinds::kindNotLast }, slot (31) },
        { "SY 3 % alone", sy, C { 3 }, slot (1) },
        { "SY FILL 1:3 at 20 %", sy, C { 20, kinds::kindFill, 1, 3 }, slot (34, 20,
              { "Syntakt single condition slot: kept the ratio, dropped the logic condition on this step" }) },

        { "AR 8:8", ar, C { 100, 0, 8, 8 }, slot (63, 100, { rytmClamp }) },
        { "AR 1:2", ar, C { 100, 0, 1, 2 }, slot (30) },
        { "AR FILL 7:8 at 60 %", ar, C { 60, kinds::kindFill, 7, 8 }, slot (63, 60,
              { "Analog Rytm single condition slot: kept the ratio, dropped the logic condition on this step" }) },
        { "AR LST", ar, C { 100, kinds::kindLast }, emptySlot (0,
              { "Analog Rytm has no LST condition: flattened to none on this step" }) },
        { "A4 8:8", a4, C { 100, 0, 8, 8 }, slot (64) },
        { "A4 not 3:4", a4, C { 100, 0, 3, 4, true }, slot (37, 100, { fourInverse }) },
        { "A4 !NEI at 70 %", a4, C { 70, kinds::kindNotNeighbour }, slot (27, 70) },
        { "A4 LST at 50 %", a4, C { 50, kinds::kindLast }, slot (10, 100, { fourNoLast }) },
        { "A4 !LST alone", a4, C { 100, kinds::kindNotLast }, emptySlot (255, { fourNoLast }) },

        { "OXI not 1:2", oxi, C { 100, 0, 1, 2, true }, slot (36) },
        { "OXI 8:8", oxi, C { 100, 0, 8, 8 }, slot (35) },
        { "OXI not 8:8", oxi, C { 100, 0, 8, 8, true }, slot (70) },
        { "OXI 1:3", oxi, C { 100, 0, 1, 3 }, slot (3) },
        { "OXI 50 % alone", oxi, C { 50 }, slot (-50) },
        { "OXI 0 % alone", oxi, C { 0 }, slot (-100) },
        { "OXI !1ST at 40 %", oxi, C { 40, kinds::kindNotFirst }, slot (74, 40) },
        { "OXI NEI at 30 %", oxi, C { 30, kinds::kindNeighbour }, slot (-70, 100,
              { "OXI ONE mk2 has no NEI/LST condition: flattened to none on this step" }) },
        { "OXI PRE 2:4", oxi, C { 100, kinds::kindPrevious, 2, 4 }, slot (7, 100,
              { "OXI ONE mk2 single condition slot: kept the ratio, dropped the logic condition on this step" }) },
    };

    // Where dialect 4 or 5 has no code for a kind, the chance moves into the freed slot: the last
    // condition at 50 % in dialect 4 gives 10, the same as probabilityCode (50), and
    // slotProbability stays 100.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto fold = hw::foldCondition (c.dialect, c.in);
        EXPECT_EQ (fold.code, c.out.code);
        EXPECT_EQ (fold.fill, c.out.fill);
        EXPECT_EQ (fold.probability, c.out.probability);
        EXPECT_EQ (fold.slotUsed, c.out.slotUsed);
        EXPECT_EQ (fold.slotCode, c.out.slotCode);
        EXPECT_EQ (fold.slotProbability, c.out.slotProbability);
        EXPECT_EQ (fold.warnings, c.out.warnings);
    }
}

// Three losses meet on one step: the inverse is given up, the plain 8:8 is clamped to 7:8, and the
// logic kind gives way to the ratio. The warnings are compared as a list, so a changed order
// fails.
TEST (ConditionFold, AnInverseEightOfEightOnTheRytmGivesEachLossItsOwnWarningInOrder)
{
    const auto fold = hw::foldCondition (3, C { 100, kinds::kindFirst, 8, 8, true });
    EXPECT_EQ (fold.slotCode, 63);
    EXPECT_EQ (fold.warnings, (std::vector<std::string> {
                                  "Analog Rytm has no inverse ratios: exported not-A:B as A:B on this step",
                                  rytmClamp,
                                  "Analog Rytm single condition slot: kept the ratio, dropped the logic condition on this step" }));
}

TEST (ConditionFold, ProbabilityCodesPickTheNearestStepAndTheLowerOnATie)
{
    struct Case { int percent, code; };

    // Percentages outside 0 to 100 answer like the nearest end: -40 as 0 and 1000 as 100. The
    // codes are not evenly spaced, since 5 % is already code 2 while 100 % is code 20, so a plain
    // division cannot replace the search for the nearest step.
    for (auto c : { Case { 3, 1 }, Case { 0, 0 }, Case { -40, 0 }, Case { 1, 0 }, Case { 5, 2 }, Case { 7, 3 },
                    Case { 29, 7 }, Case { 50, 10 }, Case { 98, 19 }, Case { 99, 20 }, Case { 100, 20 },
                    Case { 1000, 20 } })
    {
        SCOPED_TRACE (c.percent);
        EXPECT_EQ (hw::probabilityCode (c.percent), c.code);
    }
}
