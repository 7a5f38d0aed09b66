/*
 * Checks the timing offsets that humaniseTiming writes into a line of notes: micro holds the
 * offset with its random jitter, microMs the part that is stored. Most tests build a TimingFixture
 * from a JSON timing object, call humaniseTiming on its context and compare the attacks with
 * expected offsets. Jitter is predicted by normalAt from the same seed, so exact values can be
 * checked. The last test runs generate instead and compares the report's statistics with the line
 * it returned.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Utility/SeededUnitNoise.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using namespace Service::MelodicGrammar;
    using selkor::test::parseValid;

    // The fixture, normalAt and the report test must share this seed, or the predicted draws no
    // longer match.
    constexpr std::uint64_t timingSeed = 99;

    /** A Context over 32 steps of 4/4 whose role's timing is the given object, with a plain
        attack (velocity 100) on every even step, a rest on every odd one and a tie on step 3. */
    struct TimingFixture
    {
        // The timing text is spliced in unquoted, so a test can also pass a number, null or an
        // array in place of an object.
        explicit TimingFixture (const char* timing)
            : style (parseValid ((juce::String (R"({"rules": {}, "roles": {"low": {"sequencer": "melodic", "role": "bass", "timing": )")
                                  + timing + "}}}").toRawUTF8())),
              context (style, style["rules"].clone(), style["roles"].clone(), params(), {}, drums, report)
        {
            // The tests call humaniseTiming directly rather than through generate, so the role is
            // selected here.
            context.roleObject = context.roles["low"];

            for (int s = 0; s < 32; ++s)
            {
                NoteStep note;
                note.on = s % 2 == 0;
                note.pitch = 40;
                // Offsets a rest or tie may carry from before are cleared.
                note.micro = note.microMs = 7.0;
                context.line.push_back (note);
            }

            // A tie is on but starts no note, so it must end up with zero offsets just like the
            // rests around it.
            context.line[3].on = context.line[3].tie = true;
        }

        static Params params()
        {
            Params p;
            p.steps = 32;
            p.seed = timingSeed;
            return p;
        }

        juce::var style;
        Drums drums;
        Report report;
        // Declared last because members are constructed in declaration order, and this one is
        // built from style, drums and report.
        Context context;
    };

    /** The standard normal number of step s, as the humanise step draws it. */
    double normalAt (int s)
    {
        // The last argument separates the two draws of a step: 1 feeds the angle and 0 the radius.
        // Swapping them would give other numbers.
        const auto u1 = selkor::seededUnitNoise (timingSeed, 8100, s, 1);
        const auto u2 = selkor::seededUnitNoise (timingSeed, 8100, s, 0);
        // This is the Box-Muller transform. The floor of 1e-12 keeps the logarithm finite when u2
        // is 0 and limits the result to about 7.4 either way.
        return std::sqrt (-2.0 * std::log (std::max (u2, 1e-12))) * std::cos (2.0 * juce::MathConstants<double>::pi * u1);
    }
}

// No case has a positive sigma, so there is no jitter and both fields must agree exactly. A clamp
// of 3 limits the offset on both sides, while a negative clamp limits nothing and a negative sigma
// draws nothing. The empty object still clears the 7.0 the fixture put in.
TEST (MelodicGrammarTiming, FixedOffsetsAndTheClampGiveBothFields)
{
    struct Case { const char* timing; double ms; };

    for (const auto& c : { Case { R"({"mean": -5})", -5.0 },
                           Case { R"({"mean": 10, "clamp": 3})", 3.0 },
                           Case { R"({"mean": -10, "clamp": 3})", -3.0 },
                           Case { R"({"mean": 10, "clamp": -3})", 10.0 },
                           Case { R"({"mean": 2, "velocity": 0.1})", 2.0 },
                           Case { R"({"sigma": -4, "mean": 1})", 1.0 },
                           Case { R"({})", 0.0 } })
    {
        SCOPED_TRACE (c.timing);
        TimingFixture fixture (c.timing);
        auto& line = fixture.context.line;
        // This is 20 above the plain velocity of 100. Only the case with a velocity curve may
        // react to it, and only on this step.
        line[6].velocity = 120;
        fixture.context.humaniseTiming();

        for (int s = 0; s < 32; ++s)
        {
            const auto attack = s % 2 == 0;
            // The velocity curve 0.1 adds 2 ms at velocity 120.
            const auto expected = ! attack ? 0.0 : c.ms + (s == 6 && juce::String (c.timing).contains ("velocity") ? 2.0 : 0.0);
            EXPECT_DOUBLE_EQ (line[(size_t) s].micro, expected) << s;
            EXPECT_DOUBLE_EQ (line[(size_t) s].microMs, expected) << s;
        }
    }
}

TEST (MelodicGrammarTiming, OnlyAFrozenJitterIsStored)
{
    for (const auto freeze : { false, true })
    {
        SCOPED_TRACE (freeze);
        TimingFixture fixture (freeze ? R"({"sigma": 9, "freezeSigma": true})" : R"({"sigma": 4, "mean": 1.5})");
        fixture.context.humaniseTiming();
        const auto sigma = freeze ? 9.0 : 4.0;
        const auto mean = freeze ? 0.0 : 1.5;
        bool varies = false;

        for (int s = 0; s < 32; s += 2)
        {
            const auto& note = fixture.context.line[(size_t) s];
            EXPECT_NEAR (note.micro, mean + normalAt (s) * sigma, 1e-9) << s;
            // Unfrozen jitter stays out of microMs, which then holds just the mean of 1.5; frozen
            // jitter goes into both fields.
            EXPECT_DOUBLE_EQ (note.microMs, freeze ? note.micro : mean) << s;
            // Guards against draws that are all close to zero, with which the comparison above
            // would prove little.
            varies = varies || std::abs (note.micro - mean) > 0.5;
        }

        EXPECT_TRUE (varies);

        // The draw depends on the seed and the step only.
        TimingFixture again (freeze ? R"({"sigma": 9, "freezeSigma": true})" : R"({"sigma": 4, "mean": 1.5})");
        again.context.humaniseTiming();

        for (int s = 0; s < 32; ++s)
            EXPECT_EQ (again.context.line[(size_t) s].micro, fixture.context.line[(size_t) s].micro);
    }
}

// A skew of 1 or -1 acts as 0.95 or -0.95, so the shortened side never collapses to zero. With
// sigma 2 and skew 1, a draw of 1 becomes 2 * 1.95 = 3.9 and a draw of -1 becomes -2 * 0.05 =
// -0.1.
TEST (MelodicGrammarTiming, ASkewOfOneStretchesLateJitterAsNinetyFivePercent)
{
    for (const auto* timing : { R"({"sigma": 2, "skew": 1, "freezeSigma": true})", R"({"sigma": 2, "skew": -1, "freezeSigma": true})" })
    {
        SCOPED_TRACE (timing);
        TimingFixture fixture (timing);
        fixture.context.humaniseTiming();
        const auto k = juce::String (timing).contains ("-1") ? -0.95 : 0.95;
        bool late = false, early = false;

        for (int s = 0; s < 32; s += 2)
        {
            const auto z = normalAt (s);
            late = late || z >= 0.0;
            early = early || z < 0.0;
            EXPECT_NEAR (fixture.context.line[(size_t) s].micro, z * 2.0 * (z >= 0.0 ? 1.0 + k : 1.0 - k), 1e-9) << s;
        }

        // Both signs must occur among the 16 attacks, or one branch of the formula would go
        // untested.
        EXPECT_TRUE (late && early);
    }
}

TEST (MelodicGrammarTiming, AtPositionsAddTheirOffsetOnTheirStepOfEveryBar)
{
    // Beat 2 of a 4/4 bar of 16 steps is step 4; a position that is no position is passed
    // over, and a later key for the same step wins.
    TimingFixture fixture (R"({"mean": 1, "at": {"2": 6, "x": 100, "3": "a", "1/4": 6.5}})");
    fixture.context.humaniseTiming();

    // Steps 4 and 20 get 1 + 6.5 = 7.5, so the two keys for that step do not add up. Step 8, beat
    // 3, keeps the mean because its value is not a number.
    for (int s = 0; s < 32; s += 2)
        EXPECT_DOUBLE_EQ (fixture.context.line[(size_t) s].microMs, s % 16 == 4 ? 7.5 : 1.0) << s;
}

TEST (MelodicGrammarTiming, WithoutATimingObjectTheOffsetsStay)
{
    for (const auto* timing : { "5", "null", "[1]" })
    {
        TimingFixture fixture (timing);
        fixture.context.humaniseTiming();

        // Rests and the tie are included: without an object even their old offsets are not
        // cleared.
        for (const auto& note : fixture.context.line)
        {
            EXPECT_EQ (note.micro, 7.0) << timing;
            EXPECT_EQ (note.microMs, 7.0) << timing;
        }
    }
}

TEST (MelodicGrammarTiming, TheReportMeasuresTheDrawnOffsets)
{
    const auto style = parseValid (R"({"entry": {"bass": "line"},
        "rules": {"line": {"kind": "pipeline", "stages": [{"anchor": {"mode": "copy", "role": "kick"}}]}},
        "roles": {"kick": {"sequencer": "rhythm"}, "low": {"sequencer": "melodic", "role": "bass", "timing": {"mean": -3, "sigma": 2}}}})");
    Drums drums;
    drums.present = true;
    // The anchor stage copies the kick, so a hit on all 16 steps makes every step an attack and
    // the sums below need no filter.
    drums.roleHits["kick"] = std::vector<bool> (16, true);
    Params params;
    params.seed = timingSeed;
    Out out;
    Report report;
    ASSERT_TRUE (generate (style, params, {}, drums, out, report));

    double sum = 0.0, squares = 0.0;

    for (int s = 0; s < 16; ++s)
    {
        EXPECT_DOUBLE_EQ (out.line[(size_t) s].microMs, -3.0);
        sum += out.line[(size_t) s].micro;
        squares += out.line[(size_t) s].micro * out.line[(size_t) s].micro;
    }

    EXPECT_EQ (report.attacks, 16);
    EXPECT_NEAR (report.microMean, sum / 16.0, 1e-9);
    // The spread is the population standard deviation, the root of the mean square less the
    // squared mean, divided by 16 and not 15.
    EXPECT_NEAR (report.microSpread, std::sqrt (squares / 16.0 - (sum / 16.0) * (sum / 16.0)), 1e-9);
    EXPECT_GT (report.microSpread, 0.5);
}
