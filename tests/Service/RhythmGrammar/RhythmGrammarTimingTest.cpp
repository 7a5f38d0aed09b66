/*
 * Checks how the accent and looseness knobs change the velocities, accents and millisecond offsets
 * of hits in a pattern. A test builds a run from a small JSON style, sets knobs, fills a role with
 * identical hits, calls applyAccentMacro or applyLooseness and reads the role's track back. Chance
 * is checked hit by hit where possible: expected values come from seeded noise keyed by seed, a
 * stream number, step and track index. Filling has to come before the call, since both steps work
 * on hits already in the track.
 */
#include "Utility/SeededUnitNoise.h"
#include "Support/RhythmBarsRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using namespace Service::RhythmGrammar;

    /** Roles "a" and "b" with the given bodies; the style's own accent and looseness at 50. */
    juce::String timingStyle (const juce::String& roleA, const juce::String& roleB = "{}")
    {
        // Both bodies are pasted in as JSON text, so each must be a complete object. Role a is
        // track 0 in the noise draws below and role b is track 1.
        return R"({"macros": {"rhythm": {"accent": 50, "looseness": 50}},
                   "roles": {"a": )" + roleA + R"(, "b": )" + roleB + "}}";
    }

    // One bar is 16 steps, so 8 bars give the 128 steps some tests loop over. The default seed 1
    // is also written into an expected draw below.
    struct TimingRun : selkor::test::RhythmBarsRun
    {
        TimingRun (const juce::String& roleA, const juce::String& roleB = "{}", int bars = 1, std::uint64_t seed = 1)
            : RhythmBarsRun (timingStyle (roleA, roleB), bars, seed)
        {
        }

        void setKnob (const char* key, int value) { run->params.macros[key] = value; }

        /** A hit on every step of the pattern. */
        void fill (const juce::String& name, int velocity = 100, int probability = 100, bool accent = false)
        {
            auto& track = run.track (name);

            for (int i = 0; i < shape.steps; ++i)
            {
                track.hit[(size_t) i] = true;
                track.velocity[(size_t) i] = velocity;
                track.probability[(size_t) i] = probability;
                track.accent[(size_t) i] = accent;
            }

            // Without this flag looseness would treat the role as silent, so a test for an
            // inactive role has to clear it after filling.
            track.active = true;
        }
    };

    /** The standard normal value the spread of hit j of track t is drawn from. */
    double spreadNormal (std::uint64_t seed, int j, int t)
    {
        // Two uniform draws feed the Box-Muller formula: this one gives the angle, the next the
        // radius. Adding 1000 to the track index keeps the two draws apart.
        const auto k = selkor::seededUnitNoise (seed, 4500, j, t + 1000);
        const auto l = selkor::seededUnitNoise (seed, 4500, j, t);
        // The floor of 1e-12 keeps the logarithm finite when the draw is 0, and limits the result
        // to about 7.4 in size.
        return std::cos (juce::MathConstants<double>::twoPi * k) * std::sqrt (-2.0 * std::log (std::max (l, 1e-12)));
    }
}

TEST (RhythmGrammarTiming, AccentAtTheStylesValueChangesNothing)
{
    for (const auto knob : { -1, 50 })
    {
        TimingRun e (R"({"velocity": {"main": [90, 100]}})");

        if (knob >= 0)
            e.setKnob ("accent", knob);

        e.fill ("a", 70);
        e.run.track ("a").accent[3] = true;
        e.run.track ("a").velocity[3] = 120;
        // A full copy, not a reference, or the comparison below would test the track against
        // itself.
        const auto before = e.run.track ("a");

        applyAccentMacro (*e.run, e.shape);

        EXPECT_EQ (e.run.track ("a").velocity, before.velocity);
        EXPECT_EQ (e.run.track ("a").accent, before.accent);
    }
}

TEST (RhythmGrammarTiming, AHighAccentKnobPromotesStrongHitsByChance)
{
    struct Case { const char* role; int velocity; int probability; bool accent; int promoted; bool accented; };

    // A selected hit is raised to at least 105, then held to the top of the main range: 90 becomes
    // 105, 110 only gains the accent, and a top of 100 gives 100, too low for an accent.
    for (const auto& c : { Case { R"({"velocity": {"main": [80, 120]}})", 90, 100, false, 105, true },
                           Case { R"({"velocity": {"main": [80, 120]}})", 110, 100, false, 110, true },
                           Case { R"({})", 90, 100, false, 105, true },
                           // An upper bound below 105 makes hits louder, never accents.
                           Case { R"({"velocity": {"main": [80, 100]}})", 90, 100, false, 100, false },
                           // Weak, unsure and accented hits never change.
                           Case { R"({"velocity": {"main": [80, 120]}})", 63, 100, false, 63, false },
                           Case { R"({"velocity": {"main": [80, 120]}})", 90, 99, false, 90, false },
                           Case { R"({"velocity": {"main": [80, 120]}})", 90, 100, true, 90, true } })
    {
        SCOPED_TRACE (juce::String (c.role) + " " + juce::String (c.velocity) + " " + juce::String (c.probability));
        TimingRun e (c.role, "{}", 8);
        // Knob 100 against the style's 50 gives a promotion chance of 0.5, the limit used on the
        // draw below.
        e.setKnob ("accent", 100);
        e.fill ("b", 90);
        e.run.track ("b").active = false;
        e.fill ("a", c.velocity, c.probability, c.accent);

        applyAccentMacro (*e.run, e.shape);

        const auto& a = e.run.track ("a");
        int changed = 0;

        for (int j = 0; j < 128; ++j)
        {
            const auto draw = selkor::seededUnitNoise (1, 4600, j, 0);
            // Selection needs a hit that is certain to play, not yet accented and at least 64
            // loud; 63 and a probability of 99 both just miss.
            const auto promoted = draw < 0.5 && ! c.accent && c.probability >= 100 && c.velocity >= 64;
            EXPECT_EQ (a.velocity[(size_t) j], promoted ? c.promoted : c.velocity) << "step " << j;
            EXPECT_EQ (a.accent[(size_t) j], promoted ? c.accented : c.accent) << "step " << j;
            changed += promoted ? 1 : 0;
        }

        if (c.velocity >= 64 && c.probability >= 100 && ! c.accent)
        {
            // About half of 128 hits.
            EXPECT_GT (changed, 40);
            EXPECT_LT (changed, 88);
        }

        // An inactive role is left as it was.
        EXPECT_EQ (e.run.track ("b").velocity[0], 90);
        EXPECT_FALSE (e.run.track ("b").accent[0]);
    }
}

TEST (RhythmGrammarTiming, AnAccentKnobAtZeroDemotesEveryAccent)
{
    // The velocity is capped at 104, then raised to the bottom of the main range. 120 with no
    // range becomes 104; with a range from 105 it becomes 105 and keeps its accent.
    struct Case { const char* role; int velocity; int expected; bool accented; };

    for (const auto& c : { Case { R"({})", 120, 104, false },
                           Case { R"({"velocity": {"main": [60, 127]}})", 100, 100, false },
                           Case { R"({"velocity": {"main": [105, 120]}})", 120, 105, true },
                           Case { R"({"velocity": {"main": [110, 127]}})", 127, 110, true } })
    {
        SCOPED_TRACE (c.role);
        TimingRun e (c.role, "{}", 2);
        e.setKnob ("accent", 0);
        e.fill ("a", c.velocity, 100, true);
        e.fill ("b", 120, 100, true);
        e.run.track ("b").excluded = true;

        applyAccentMacro (*e.run, e.shape);

        for (int j = 0; j < 32; ++j)
        {
            EXPECT_EQ (e.run.track ("a").velocity[(size_t) j], c.expected);
            EXPECT_EQ (e.run.track ("a").accent[(size_t) j], c.accented);
            EXPECT_TRUE (e.run.track ("b").accent[(size_t) j]);
        }
    }
}

TEST (RhythmGrammarTiming, LoosenessReadsTheRolesTimingModel)
{
    // written is expected in timingMs and full in timingDrawnMs. The first leaves out the random
    // spread unless freezeSigma is true, so a sigma of 4 with mean 2 still writes exactly 2.
    struct Case { const char* timing; int velocity; double written; double full; };

    // full NAN: the spread is drawn, so only its difference from the written value is known.
    for (const auto& c : { Case { R"({"mean": -5})", 100, -5.0, -5.0 },
                           Case { R"({"mean": 4, "sigma": 0, "freezeSigma": true})", 100, 4.0, 4.0 },
                           Case { R"({"mean": 10, "clamp": 3})", 100, 3.0, 3.0 },
                           Case { R"({"mean": -10, "clamp": 3})", 100, -3.0, -3.0 },
                           Case { R"({"mean": 10, "clamp": 0})", 100, 10.0, 10.0 },
                           Case { R"({"mean": 10, "clamp": -3})", 100, 10.0, 10.0 },
                           Case { R"({"mean": "late", "sigma": -4})", 100, 0.0, 0.0 },
                           Case { R"({"velocity": 0.1})", 120, 2.0, 2.0 },
                           Case { R"({"velocity": 0.1, "mean": 1})", 40, -5.0, -5.0 },
                           Case { R"({"sigma": 4, "mean": 2})", 100, 2.0, NAN },
                           Case { R"({"sigma": 4, "mean": 2, "freezeSigma": "yes"})", 100, 2.0, NAN } })
    {
        SCOPED_TRACE (c.timing);
        TimingRun e (juce::String (R"({"timing": )") + c.timing + "}", "{}", 2);
        e.fill ("a", c.velocity);

        // A velocity slope counts from 100: at 120 the slope 0.1 gives 20 * 0.1 = 2, and at 40
        // with mean 1 it gives -6 + 1 = -5. Only a clamp above 0 limits, so 10 becomes 3 under
        // clamp 3 but stays 10 under clamp -3.
        applyLooseness (*e.run, e.shape);

        const auto& a = e.run.track ("a");
        bool spread = false;

        for (int j = 0; j < 32; ++j)
        {
            EXPECT_DOUBLE_EQ (a.timingMs[(size_t) j], c.written) << "step " << j;

            // One drawn hit could land on the mean, so it is enough that some hit of the 32 moved
            // away from it.
            if (std::isnan (c.full))
                spread = spread || std::abs (a.timingDrawnMs[(size_t) j] - c.written) > 1e-6;
            else
                EXPECT_DOUBLE_EQ (a.timingDrawnMs[(size_t) j], c.full) << "step " << j;
        }

        if (std::isnan (c.full))
        {
            EXPECT_TRUE (spread);
        }
    }
}

TEST (RhythmGrammarTiming, TheSpreadIsASkewedNormalDrawPerHit)
{
    // skew is the value after limiting: a skew of 1 in the style works as 0.95. A clamp of 0 means
    // none.
    struct Case { const char* timing; double skew; double clamp; };

    for (const auto& c : { Case { R"({"sigma": 3, "mean": 1, "freezeSigma": true})", 0.0, 0.0 },
                           Case { R"({"sigma": 3, "mean": 1, "freezeSigma": true, "skew": 1})", 0.95, 0.0 },
                           Case { R"({"sigma": 3, "mean": 1, "freezeSigma": true, "skew": -0.5})", -0.5, 0.0 },
                           Case { R"({"sigma": 3, "mean": 1, "freezeSigma": true, "clamp": 2})", 0.0, 2.0 } })
    {
        SCOPED_TRACE (c.timing);

        for (std::uint64_t seed = 1; seed <= 3; ++seed)
        {
            // The model sits on role b so that the draw must use track index 1; role a has an
            // empty model and has to stay at 0.
            TimingRun e (R"({"timing": {}})", juce::String (R"({"timing": )") + c.timing + "}", 2, seed);
            e.fill ("a");
            e.fill ("b");
            e.setKnob ("looseness", 100);

            applyLooseness (*e.run, e.shape);

            const auto& b = e.run.track ("b");

            for (int j = 0; j < 32; ++j)
            {
                auto z = spreadNormal (seed, j, 1);
                // Skew stretches one side and shrinks the other: at -0.5 a z of 1 becomes 0.5 and
                // a z of -1 becomes -1.5.
                z *= z >= 0.0 ? 1.0 + c.skew : 1.0 - c.skew;
                // Knob 100 over the style's 50: everything doubles.
                auto full = z * 6.0 + 2.0;

                // The clamp itself is not doubled. With z = 1 the offset is 6 + 2 = 8, held to 2.
                if (c.clamp > 0.0)
                    full = juce::jlimit (-c.clamp, c.clamp, full);

                EXPECT_NEAR (b.timingDrawnMs[(size_t) j], full, 1e-9) << "step " << j;
                EXPECT_DOUBLE_EQ (b.timingMs[(size_t) j], b.timingDrawnMs[(size_t) j]);
                EXPECT_EQ (e.run.track ("a").timingDrawnMs[(size_t) j], 0.0);
            }
        }
    }
}

TEST (RhythmGrammarTiming, LoosenessAtZeroAndSilentRolesWriteZero)
{
    // The first case silences by the knob. The rest stay at the style's 50, so their zeros come
    // from the role's own state.
    struct Case { int knob; bool active; bool excluded; bool hits; };

    for (const auto& c : { Case { 0, true, false, true }, Case { 50, false, false, true }, Case { 50, true, true, true },
                           Case { 50, true, false, false } })
    {
        SCOPED_TRACE (juce::String (c.knob) + (c.active ? " active" : "") + (c.excluded ? " excluded" : ""));
        TimingRun e (R"({"timing": {"mean": 7, "sigma": 5, "freezeSigma": true, "at": {"1": 3}}})");
        e.setKnob ("looseness", c.knob);
        e.fill ("a");

        auto& a = e.run.track ("a");
        a.active = c.active;
        a.excluded = c.excluded;

        if (! c.hits)
            a.hit.fill (false);

        // Left over from an earlier step: every array starts from nothing.
        a.timingMs.fill (9.0);
        a.timingDrawnMs.fill (-9.0);

        applyLooseness (*e.run, e.shape);

        // The loop runs to the array's capacity, past the 16 steps of the bar, since stale values
        // beyond the pattern must go as well.
        for (int j = 0; j < RoleTrack::maximumSteps; ++j)
        {
            EXPECT_EQ (a.timingMs[(size_t) j], 0.0) << "step " << j;
            EXPECT_EQ (a.timingDrawnMs[(size_t) j], 0.0) << "step " << j;
        }
    }
}

TEST (RhythmGrammarTiming, PositionOffsetsLandOnTheirStepInEveryBar)
{
    // Keys from 1 up are beat numbers: with 4 beats, 2 is step 4. With 3 beats it falls at 16 / 3
    // = 5.33, so step 5. The key 0.25 is a fraction of the bar and also means step 4, where its 1
    // replaces the 6; beat 9 lies outside the bar.
    struct Case { const char* at; int beatsPerBar; std::map<int, double> offsets; };

    for (const auto& c : { Case { R"({"2": 6})", 4, { { 4, 6.0 } } },
                           Case { R"({"1": 2, "3": -2})", 4, { { 0, 2.0 }, { 8, -2.0 } } },
                           // A later key for the same step wins; unreadable keys and values are passed over.
                           Case { R"({"2": 6, "0.25": 1, "9": 4, "x": 5, "4": "late"})", 4, { { 4, 1.0 } } },
                           Case { R"({"2": 6})", 3, { { 5, 6.0 } } } })
    {
        SCOPED_TRACE (c.at);
        TimingRun e (juce::String (R"({"timing": {"at": )") + c.at + "}}", "{}", 3);
        e.run->beatsPerBar = c.beatsPerBar;
        e.fill ("a");

        applyLooseness (*e.run, e.shape);

        for (int j = 0; j < 48; ++j)
        {
            const auto found = c.offsets.find (j % 16);
            const auto expected = found != c.offsets.end() ? found->second : 0.0;
            EXPECT_DOUBLE_EQ (e.run.track ("a").timingMs[(size_t) j], expected) << "step " << j;
            EXPECT_DOUBLE_EQ (e.run.track ("a").timingDrawnMs[(size_t) j], expected) << "step " << j;
        }
    }
}

TEST (RhythmGrammarTiming, TheSameSeedGivesTheSameOffsets)
{
    const char* role = R"({"timing": {"mean": 1, "sigma": 6, "skew": 0.3, "velocity": [[40, -3], [120, 2]]}})";
    std::array<std::vector<double>, 2> drawn;

    for (auto& offsets : drawn)
    {
        TimingRun e (role, "{}", 4, 77);
        e.fill ("a", 90);
        applyLooseness (*e.run, e.shape);
        offsets.assign (e.run.track ("a").timingDrawnMs.begin(), e.run.track ("a").timingDrawnMs.end());
    }

    EXPECT_EQ (drawn[0], drawn[1]);
}

TEST (RhythmGrammarTimingRobustness, HugeTimingNumbersGiveFiniteOffsets)
{
    // The numbers are finite, but results need not be: 1e308 doubled by the knob passes the
    // largest double, about 1.8e308, and would become infinite.
    for (const auto* timing : { R"({"mean": 1e308, "sigma": 1e308, "skew": 1e308, "clamp": -1e308})",
                                R"({"mean": -1e308, "sigma": 1e308, "skew": -1e308, "clamp": 1e308, "freezeSigma": true})",
                                R"({"at": {"1": 1e308, "3": -1e308}, "velocity": [[1e308, 1e308], [-1e308, -1e308]]})",
                                R"({"velocity": 1e308, "clamp": 2.5e-308})" })
    {
        SCOPED_TRACE (timing);
        TimingRun e (juce::String (R"({"velocity": {"main": [-1e308, 1e308]}, "timing": )") + timing + "}", "{}", 8);
        e.setKnob ("looseness", 100);
        e.setKnob ("accent", 100);
        e.fill ("a", 90);

        applyAccentMacro (*e.run, e.shape);
        applyLooseness (*e.run, e.shape);

        const auto& a = e.run.track ("a");

        for (int j = 0; j < 128; ++j)
        {
            EXPECT_TRUE (std::isfinite (a.timingMs[(size_t) j])) << "step " << j;
            EXPECT_TRUE (std::isfinite (a.timingDrawnMs[(size_t) j])) << "step " << j;
            // The main range here reaches far beyond int, so a velocity must be limited before it
            // is converted.
            EXPECT_GE (a.velocity[(size_t) j], 1);
            EXPECT_LE (a.velocity[(size_t) j], 127);
        }
    }
}
