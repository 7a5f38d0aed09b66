/*
 * Fixes the rules by which the steps of a lane play or are blocked on a given pass, and those by
 * which conditions are dealt out to chosen steps. The first half builds conditions with small
 * helpers, runs them through evaluate() and compares the blocked mask as text, one character per
 * step. A counting hash shows when a random draw is made at all, and a reference table fixes the
 * hash itself. The second half feeds buildStepList from a scripted random source, so both the
 * numbers it asks for and the picks it makes can be checked exactly.
 */
#include "Support/ReferenceTable.h"
#include "Utility/Trig.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <vector>

using namespace Utility::Trig;

namespace
{
    // The counting hash captures nothing, so its count lives here and is shared by the tests; zero
    // it before a run whose draws are to be counted.
    int hashDraws = 0;

    std::uint64_t countingHash (std::uint32_t seed, std::uint32_t a, std::uint32_t b)
    {
        // The value is still that of stepHash, so counting the draws does not change what they
        // decide.
        ++hashDraws;
        return stepHash (seed, a, b);
    }

    TrigCondition probability (int prob)
    {
        TrigCondition condition;
        condition.prob = prob;
        return condition;
    }

    // A prob of 100 takes chance out, so that the kind alone decides unless a test passes a lower
    // value.
    TrigCondition kind (int cnd, int prob = 100)
    {
        TrigCondition condition;
        condition.cnd = cnd;
        condition.prob = prob;
        return condition;
    }

    TrigCondition cycle (int ratA, int ratB, bool ratNot = false)
    {
        TrigCondition condition;
        condition.ratA = ratA;
        condition.ratB = ratB;
        condition.ratNot = ratNot;
        return condition;
    }

    /** The blocked mask of one lane for one pass, as text ("010"), with its running state. */
    struct Evaluation
    {
        std::string blocked, trail;
        bool state = false;
    };

    // Runs one lane with the default hash and turns its output into text: '1' in blocked is a step
    // that does not play, '1' in trail a running state that is true at that step. The defaults
    // give a pass with no fill, not the last one, no neighbour and a false incoming state.
    Evaluation evaluate (const std::vector<TrigCondition>& conditions, int pass, bool previous = false,
                         std::uint32_t seed = 1234, int salt = 3, bool fill = false, bool last = false,
                         const std::uint8_t* neighbourTrail = nullptr, bool neighbourConditioned = false)
    {
        // Room for 128 steps, so a longer list of conditions must not be passed in.
        std::array<std::uint8_t, 128> blocked {}, trail {};
        Evaluation result;
        result.state = evaluateTrigConditions (conditions.data(), (int) conditions.size(), seed, pass, salt, fill,
                                               previous, blocked.data(), neighbourTrail, neighbourConditioned,
                                               trail.data(), last);

        for (size_t i = 0; i < conditions.size(); ++i)
        {
            result.blocked += blocked[i] != 0 ? '1' : '0';
            result.trail += trail[i] != 0 ? '1' : '0';
        }

        return result;
    }
}

TEST (Trig, ProbabilityEndsAndHashing)
{
    for (int pass = 0; pass < 50; ++pass)
        EXPECT_EQ (evaluate ({ probability (0) }, pass).blocked, "1") << pass;

    hashDraws = 0;
    // Chances of 100 and above are certain and need no draw; neither does a fill condition at full
    // chance. The trail may be left out by passing null.
    std::array<TrigCondition, 3> always { probability (100), probability (150), kind (kindFill) };
    std::array<std::uint8_t, 3> blocked {};
    evaluateTrigConditions (always.data(), 3, 9, 4, 1, true, false, blocked.data(), nullptr, false, nullptr, false,
                            countingHash);
    EXPECT_EQ (hashDraws, 0);

    std::array<TrigCondition, 2> maybe { probability (99), probability (1) };
    evaluateTrigConditions (maybe.data(), 2, 9, 4, 1, true, false, blocked.data(), nullptr, false, nullptr, false,
                            countingHash);
    // The count was still 0 from the check above, so 2 means one draw for each chance between the
    // two ends.
    EXPECT_EQ (hashDraws, 2);

    hashDraws = 0;

    // With at most one index to choose from the answer is 0 and the hash is not called.
    for (auto n : { 1, 0, -5 })
        EXPECT_EQ (hashStepIndex (77, 3, 4, n, countingHash), 0);

    EXPECT_EQ (hashDraws, 0);
    // The index is the hash modulo n. The stepHash call on the right goes round the counter, so
    // the draw count below is 1.
    EXPECT_EQ (hashStepIndex (77, 3, 4, 7, countingHash), (int) (stepHash (77, 3, 4) % 7));
    EXPECT_EQ (hashDraws, 1);
}

TEST (Trig, CycleConditions)
{
    struct Case { TrigCondition condition; int pass; bool plays; };

    // A step plays when the pass's place in the cycle, counted from 0, is ratA - 1. For 2:4, pass
    // 5 is at 5 mod 4 = 1 and plays, while pass 8 is at 0 and does not.
    const Case cases[] {
        // 2:4 plays on passes 1, 5, 9; with ratNot on every other pass.
        { cycle (2, 4), 0, false }, { cycle (2, 4), 1, true }, { cycle (2, 4), 2, false }, { cycle (2, 4), 3, false },
        { cycle (2, 4), 5, true }, { cycle (2, 4), 9, true }, { cycle (2, 4), 8, false },
        { cycle (2, 4, true), 1, false }, { cycle (2, 4, true), 5, false }, { cycle (2, 4, true), 0, true },
        { cycle (2, 4, true), 6, true },
        // Pass -1 is position 3 of a 4-pass cycle.
        { cycle (4, 4), -1, true }, { cycle (1, 4), -1, false },
        // ratA above ratB counts as ratB; 0 as 1.
        { cycle (7, 4), 3, true }, { cycle (7, 4), 7, true }, { cycle (7, 4), 2, false },
        { cycle (0, 3), 0, true }, { cycle (0, 3), 3, true }, { cycle (0, 3), 1, false },
        // ratB 1 or 0 switches the cycle test off, ratA and ratNot with it.
        { cycle (3, 1, true), 0, true }, { cycle (5, 0, true), 2, true }, { cycle (2, 1), 7, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.condition.ratA) + ":" + juce::String (c.condition.ratB)
                      + (c.condition.ratNot ? " not" : "") + " pass " + juce::String (c.pass));
        EXPECT_EQ (evaluate ({ c.condition }, c.pass).blocked, c.plays ? "0" : "1");
    }
}

TEST (Trig, ConditionKindsAndTheRunningState)
{
    // A PRE step after a probability step that failed is blocked; two PRE steps in a row both
    // follow the last step that is not PRE.
    auto afterFailure = evaluate ({ probability (0), kind (kindPrevious), kind (kindPrevious), kind (kindNotPrevious) }, 0);
    EXPECT_EQ (afterFailure.blocked, "1110");
    // The last step plays and yet its trail is 0: PRE and !PRE read the running state without
    // setting it. That is why the second PRE sees the failed probability step and not the PRE
    // before it.
    EXPECT_EQ (afterFailure.trail, "0000");
    EXPECT_FALSE (afterFailure.state);

    // The last argument turns fill on, so the first step passes and sets the state that both PRE
    // steps then follow.
    auto afterSuccess = evaluate ({ kind (kindFill), kind (kindPrevious), kind (kindPrevious) }, 0, false, 1234, 3, true);
    EXPECT_EQ (afterSuccess.blocked, "000");
    EXPECT_TRUE (afterSuccess.state);

    // Inactive steps leave the incoming state alone.
    EXPECT_TRUE (evaluate ({ TrigCondition(), kind (kindPrevious) }, 2, true).state);
    EXPECT_EQ (evaluate ({ TrigCondition(), kind (kindPrevious) }, 2, true).blocked, "00");

    // Without a neighbour "NEI" blocks and "!NEI" plays; a neighbour counts only when conditioned.
    EXPECT_EQ (evaluate ({ kind (kindNeighbour), kind (kindNotNeighbour) }, 0).blocked, "10");
    // Each step reads the neighbour's trail at its own index: the first finds 1 and plays, the
    // second finds 0 and is blocked.
    const std::uint8_t neighbourTrail[] { 1, 0 };
    EXPECT_EQ (evaluate ({ kind (kindNeighbour), kind (kindNeighbour) }, 0, false, 1, 3, false, false, neighbourTrail, true).blocked, "01");
    EXPECT_EQ (evaluate ({ kind (kindNeighbour) }, 0, false, 1, 3, false, false, neighbourTrail, false).blocked, "1");

    struct Case { int cnd; int pass; bool fill, last, plays; };

    // First and not-first depend on the pass number, while last and not-last depend only on the
    // flag: the two kindLast cases share pass 0 and differ in nothing else.
    for (auto c : { Case { kindFill, 0, true, false, true }, Case { kindFill, 0, false, false, false },
                    Case { kindNotFill, 0, true, false, false }, Case { kindFirst, 0, false, false, true },
                    Case { kindFirst, 1, false, false, false }, Case { kindNotFirst, 3, false, false, true },
                    Case { kindLast, 0, false, true, true }, Case { kindLast, 0, false, false, false },
                    Case { kindNotLast, 0, false, true, false } })
    {
        SCOPED_TRACE (juce::String (conditionLabel (c.cnd)) + " pass " + juce::String (c.pass));
        EXPECT_EQ (evaluate ({ kind (c.cnd) }, c.pass, false, 1, 3, c.fill, c.last).blocked, c.plays ? "0" : "1");
    }

    // Kinds outside 1..10 play but still set the running state.
    for (auto cnd : { 11, -1 })
    {
        SCOPED_TRACE (cnd);
        // In both runs the incoming state is the opposite of the one expected at the end, so the
        // result can only come from the unknown kind having set it.
        const auto played = evaluate ({ kind (cnd), kind (kindPrevious) }, 0, false);
        EXPECT_EQ (played.blocked, "00");
        EXPECT_TRUE (played.state);

        const auto failed = evaluate ({ kind (cnd, 0), kind (kindPrevious) }, 0, true);
        EXPECT_EQ (failed.blocked, "11");
        EXPECT_FALSE (failed.state);
    }
}

TEST (Trig, CountZeroWritesNothing)
{
    // The 7s would show even a write of 0. The condition has no chance of playing, so getting a
    // true incoming state back also shows that it was not looked at.
    std::array<std::uint8_t, 4> blocked { 7, 7, 7, 7 }, trail { 7, 7, 7, 7 };
    const TrigCondition condition = probability (0);

    for (auto previous : { false, true })
    {
        EXPECT_EQ (evaluateTrigConditions (&condition, 0, 1, 0, 0, false, previous, blocked.data(), nullptr, false,
                                           trail.data(), false), previous);
        EXPECT_EQ (blocked, (std::array<std::uint8_t, 4> { 7, 7, 7, 7 }));
        EXPECT_EQ (trail, (std::array<std::uint8_t, 4> { 7, 7, 7, 7 }));
    }
}

TEST (Trig, DrawsAreDeterministicAndDependOnSeedPassAndSalt)
{
    // 128 steps at even odds: two unrelated masks have practically no chance of being equal, so a
    // difference can be put down to the one input that changed.
    std::vector<TrigCondition> lane (128, probability (50));
    const auto mask = evaluate (lane, 6).blocked;

    EXPECT_EQ (evaluate (lane, 6).blocked, mask);
    EXPECT_NE (evaluate (lane, 7).blocked, mask);
    EXPECT_NE (evaluate (lane, 6, false, 1234, 4).blocked, mask);
    EXPECT_NE (evaluate (lane, 6, false, 1235).blocked, mask);
    // 3 + 64 = 67, whose low 6 bits are 3 again, so the draws are the same.
    EXPECT_EQ (evaluate (lane, 6, false, 1234, 3 + 64).blocked, mask);   // only the low 6 bits of the salt count

    // About half of the steps play.
    const auto blockedCount = std::count (mask.begin(), mask.end(), '1');
    EXPECT_GT (blockedCount, 40);
    EXPECT_LT (blockedCount, 88);

    // A huge pass wraps the step counter in 32 bits instead of overflowing.
    EXPECT_EQ (evaluate (lane, 0x7fffffff).blocked, evaluate (lane, 0x7fffffff).blocked);
}

TEST (Trig, HashMatchesTheIndependentReferenceTable)
{
    // The well-known first output of SplitMix64 for seed 0.
    EXPECT_EQ (splitmix64 (0), 0xE220A8397B1DCDAFull);

    using selkor::test::unsigned64Field;
    const auto rows = selkor::test::referenceTableRows ("Trig/step_hash.txt", 4);
    // Without this check an empty table would pass, since the loop below would compare nothing.
    EXPECT_EQ (rows.size(), 20u);

    for (const auto& fields : rows)
    {
        SCOPED_TRACE (fields.joinIntoString (" "));
        // The first three fields are the 32-bit inputs; the fourth is the expected hash, compared
        // in all its 64 bits.
        EXPECT_EQ (stepHash ((std::uint32_t) unsigned64Field (fields[0]), (std::uint32_t) unsigned64Field (fields[1]),
                             (std::uint32_t) unsigned64Field (fields[2])),
                   unsigned64Field (fields[3]));
    }
}

TEST (Trig, KeysAndChances)
{
    // The key is the first value times 64 plus the low 6 bits of the second: 1 * 64 + 1 = 65; 69
    // keeps only 5, giving 2 * 64 + 5 = 133; -1 keeps 63, giving 64 + 63 = 127.
    EXPECT_EQ (conditionKey (1, 1), 65u);
    EXPECT_EQ (conditionKey (2, 64 + 5), 133u);
    EXPECT_EQ (conditionKey (0x04000000, 0), 0u);   // shifted out in 32 bits
    EXPECT_EQ (conditionKey (1, -1), 127u);

    EXPECT_TRUE (passesChance (1, 2, 100));
    EXPECT_FALSE (passesChance (1, 2, 0));
    // The chance is drawn from stepHash with 1 as its third input, and passes when the value
    // modulo 100 is below the percentage.
    EXPECT_EQ (passesChance (5, 9, 37), stepHash (5, 9, 1) % 100 < 37);

    const std::array<TrigCondition, 3> quiet {}, busy { TrigCondition(), TrigCondition(), cycle (1, 2) };
    EXPECT_FALSE (hasActiveConditions (quiet.data(), 3));
    EXPECT_TRUE (hasActiveConditions (busy.data(), 3));
    // Only the first two entries are counted in, so the active cycle in the third must not be
    // seen.
    EXPECT_FALSE (hasActiveConditions (busy.data(), 2));
}

TEST (Trig, StepPositionClasses)
{
    struct Case { int step, positionClass; };

    // Multiples of 4 are class 0, other even steps class 1 and odd steps class 2. The negative
    // steps matter because the C++ remainder of a negative number is not positive: -3 % 4 is -3,
    // not 1.
    for (auto c : { Case { 0, 0 }, Case { 4, 0 }, Case { 1, 2 }, Case { 3, 2 }, Case { 2, 1 }, Case { 6, 1 },
                    Case { -3, 2 }, Case { -2, 1 }, Case { -4, 0 }, Case { -1, 2 } })
    {
        SCOPED_TRACE (c.step);
        EXPECT_EQ (stepPositionClass (c.step), c.positionClass);
    }
}

namespace
{
    /** A random source that answers from a script and records every n it is asked for. */
    struct ScriptedRandom
    {
        std::vector<int> answers;
        std::vector<int> asked;
        size_t next = 0;

        // The returned function points back at this object, which therefore has to outlive it and
        // stay where it is.
        RandomIndex source()
        {
            return [this] (int n)
            {
                asked.push_back (n);
                // Once the script has run out the answer is 0, so an empty script takes the first
                // entry each time. Answers too large for n are cut to n - 1, which keeps them in
                // range.
                const auto answer = next < answers.size() ? answers[next++] : 0;
                return n > 0 ? std::min (answer, n - 1) : 0;
            };
        }
    };

    SpiceCandidate candidate (int step, bool sounds = true, bool conditioned = false, int length = 16)
    {
        SpiceCandidate c;
        c.step = step;
        c.length = length;
        c.sounds = sounds;
        c.conditioned = conditioned;
        return c;
    }
}

TEST (Trig, StepListDrawsInOrderAndSortsByStep)
{
    // Call & response weights are the position class + 1: step 1 -> 3, 2 -> 2, 4 -> 1, 6 -> 2.
    // Steps 3 (silent) and 5 (conditioned) never enter the pool.
    const std::vector<SpiceCandidate> candidates { candidate (1), candidate (2), candidate (3, false),
                                                   candidate (4), candidate (5, true, true), candidate (6) };
    ScriptedRandom random;
    random.answers = { 7, 0 };   // 7 of 8 lands on step 6 (3 + 2 + 1 = 6 <= 7); then step 1 of the rest

    const auto list = buildStepList (candidates, Flavour::callAndResponse, 2, random.source());

    // The first draw is over all weights, 3 + 2 + 1 + 2 = 8. Step 6 then leaves the pool with its
    // weight of 2, so the second is over 6.
    EXPECT_EQ (random.asked, (std::vector<int> { 8, 6 }));
    ASSERT_EQ (list.size(), 2u);
    // Step 6 was drawn first but comes second: the list is ordered by step, not by draw.
    EXPECT_EQ (list[0], (SpiceAssignment { 1, 100, kindPrevious, 1, 1 }));
    EXPECT_EQ (list[1], (SpiceAssignment { 6, 100, kindPrevious, 1, 1 }));

    // More picks than the pool: every eligible step once, never a silent or conditioned one.
    ScriptedRandom all;
    const auto everything = buildStepList (candidates, Flavour::elektronClassic, 50, all.source());
    std::vector<int> steps;

    for (const auto& assignment : everything)
    {
        steps.push_back (assignment.step);
        EXPECT_EQ (assignment.prob, 50);
    }

    EXPECT_EQ (steps, (std::vector<int> { 1, 2, 4, 6 }));

    // No candidates, no picks or no random source each give an empty list, and the source is not
    // asked for a number.
    ScriptedRandom unused;
    EXPECT_TRUE (buildStepList ({}, Flavour::breathe, 3, unused.source()).empty());
    EXPECT_TRUE (buildStepList (candidates, Flavour::breathe, 0, unused.source()).empty());
    EXPECT_TRUE (buildStepList (candidates, Flavour::breathe, 3, {}).empty());
    EXPECT_TRUE (unused.asked.empty());
}

TEST (Trig, StepListFlavourValues)
{
    // Picks are drawn first (all answering 0 takes the pool's first step each time), then one
    // flavour draw per taken step in the order taken.
    struct Case { Flavour flavour; std::vector<int> answers; std::vector<int> asked; std::vector<SpiceAssignment> expected; };

    // The falling totals show the weights: breathe goes from 7 to 3, so step 1 weighs 4 and step 2
    // weighs 3. Its draw of 0 to 30 is added to 50, giving 50 and 80; ghost humanise adds its own
    // to 40. Long-form draws between cycles of 2 and 4 passes, and Elektron classic makes no
    // flavour draw.
    const Case cases[] {
        { Flavour::breathe, { 0, 0, 0, 30 }, { 7, 3, 31, 31 },
          { { 1, 50, 0, 1, 1 }, { 2, 80, 0, 1, 1 } } },
        { Flavour::ghostHumanise, { 0, 0, 30, 0 }, { 9, 4, 31, 31 },
          { { 1, 70, 0, 1, 1 }, { 2, 40, 0, 1, 1 } } },
        { Flavour::longForm, { 0, 0, 1, 0 }, { 2, 1, 2, 2 },
          { { 1, 100, 0, 1, 4 }, { 2, 100, 0, 1, 2 } } },
        { Flavour::elektronClassic, { 0, 0 }, { 2, 1 },
          { { 1, 50, 0, 1, 1 }, { 2, 50, 0, 1, 1 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (flavourName (c.flavour));
        ScriptedRandom random;
        random.answers = c.answers;

        const auto list = buildStepList ({ candidate (1), candidate (2) }, c.flavour, 2, random.source());
        EXPECT_EQ (random.asked, c.asked);
        EXPECT_EQ (list, c.expected);
    }

    // Breathe leaves out anchors on the beat; Long-form weighs the last quarter by step + 1.
    auto kick = candidate (4);
    kick.anchor = true;
    ScriptedRandom breathe;
    EXPECT_TRUE (buildStepList ({ kick }, Flavour::breathe, 1, breathe.source()).empty());

    ScriptedRandom longForm;
    // The weights 1, 14 and 16 add up to 1, 15 and 31, so 14 is the highest answer that still
    // lands on step 13.
    longForm.answers = { 14 };
    const auto late = buildStepList ({ candidate (0), candidate (13), candidate (15) }, Flavour::longForm, 1, longForm.source());
    // Only the first request is compared, because a flavour draw for the taken step follows it.
    EXPECT_EQ (longForm.asked.front(), 1 + 14 + 16);
    ASSERT_EQ (late.size(), 1u);
    EXPECT_EQ (late[0].step, 13);
}

TEST (Trig, Names)
{
    EXPECT_STREQ (flavourName (Flavour::callAndResponse), "Call & response (exotic)");
    EXPECT_STREQ (flavourName (Flavour::ghostHumanise), "Ghost humanise");
    EXPECT_STREQ (conditionLabel (kindNotNeighbour), "!NEI");
    EXPECT_STREQ (conditionLabel (kindLast), "LST");
    EXPECT_STREQ (conditionLabel (11), "");
}
