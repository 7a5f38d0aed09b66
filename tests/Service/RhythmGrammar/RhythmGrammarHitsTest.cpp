/*
 * Checks how single hits get onto a role's track: the velocity range, the draw inside it, the
 * chance, the condition and ratio, and the pitch. velocityRange settles the limits, placeHit draws
 * from them and writes one step, fillHits does so for a whole step set and then applies the
 * pitches. The draws are a fixed function of the seed, two numbers given by the caller and the
 * step, so the tests recompute the expected values exactly instead of only checking limits.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Utility/SeededUnitNoise.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using namespace Service::RhythmGrammar;
    using selkor::test::parseValid;
    using selkor::test::parseValidValue;

    constexpr std::uint64_t hitsSeed = 77;

    /** A context whose bar has 4 beats of 4 steps. */
    struct HitsFixture
    {
        // The bar length is set on the context's own params once it is built, and tests change it
        // there too.
        HitsFixture()
        {
            Params params;
            params.seed = hitsSeed;
            context = std::make_unique<Context> (juce::var(), params, tracks, report);
            context->params.steps = 16;
        }

        // Tracks and report are handed to the context, so they are declared before it: members are
        // destroyed in reverse order and these outlive it.
        std::vector<RoleTrack> tracks;
        Report report;
        std::unique_ptr<Context> context;
        RoleTrack track;
    };

    // A null pointer gives a void var, meaning the argument is absent, which differs from an empty
    // object. The text may be a bare value such as a quoted word or a number.
    juce::var optionalJson (const char* text)
    {
        return text == nullptr ? juce::var() : parseValidValue (text);
    }
}

// Ghost falls back to the role's main range before the built-in 20 to 40, so a role with only main
// gives 90 to 120 for it. Other unknown selectors also use main. A list with fewer than two
// entries counts as missing.
TEST (RhythmGrammarHits, VelocityRangesComeFromTheSelectorTheRoleOrDefaults)
{
    struct Case { const char* role; const char* selector; int lo; int hi; };

    const auto mainOnly = R"({"velocity": {"main": [90, 120]}})";
    const auto both = R"({"velocity": {"main": [90, 120], "ghost": [10, 30], "soft": [50]}})";

    // Limits are held to 1 to 127 and hi is raised to lo, so [130, 10] becomes 127 to 127. A limit
    // that isn't a number takes the main default of 80 or 110, hence "50" with 60.9 ends as 80 to
    // 80. A selector object replaces the role's range altogether: an empty one gives 80 to 110,
    // not 90 to 120.
    for (auto c : { Case { "{}", nullptr, 80, 110 }, Case { "{}", R"("ghost")", 20, 40 }, Case { "{}", R"("accent")", 80, 110 },
                    Case { mainOnly, nullptr, 90, 120 }, Case { mainOnly, R"("ghost")", 90, 120 }, Case { mainOnly, R"("accent")", 90, 120 },
                    Case { both, R"("ghost")", 10, 30 }, Case { both, R"("soft")", 90, 120 }, Case { both, "5", 90, 120 },
                    Case { R"({"velocity": {"main": [130, 10]}})", nullptr, 127, 127 },
                    Case { R"({"velocity": {"main": [0, 60]}})", nullptr, 1, 60 },
                    Case { R"({"velocity": {"main": ["x", 100]}})", nullptr, 80, 100 },
                    Case { R"({"velocity": {"main": [100, "x"]}})", nullptr, 100, 110 },
                    Case { R"({"velocity": {"main": [90]}})", nullptr, 80, 110 },
                    Case { R"({"velocity": {"main": [90]}})", R"("ghost")", 20, 40 },
                    Case { R"({"velocity": [90, 100]})", nullptr, 80, 110 },
                    Case { mainOnly, R"({"lo": 0, "hi": 200})", 1, 127 },
                    Case { mainOnly, R"({})", 80, 110 },
                    Case { mainOnly, R"({"lo": 100})", 100, 110 },
                    Case { mainOnly, R"({"lo": 120, "hi": 20})", 120, 120 },
                    Case { mainOnly, R"({"lo": "50", "hi": 60.9})", 80, 80 },
                    Case { mainOnly, R"({"lo": 1e300, "hi": -1e300})", 127, 127 },
                    Case { R"({"velocity": {"main": [-1e300, 1e300]}})", nullptr, 1, 127 } })
    {
        SCOPED_TRACE (juce::String (c.role) + " " + (c.selector != nullptr ? c.selector : "none"));
        int lo = -1, hi = -1;
        velocityRange (parseValid (c.role), optionalJson (c.selector), lo, hi);
        EXPECT_EQ (lo, c.lo);
        EXPECT_EQ (hi, c.hi);
    }
}

// The scale stops at 1.5, so 60 with 2.0 gives 90, and the result never drops below 1, not even
// for a negative or NaN scale. The accent is judged after scaling, from 105 up: a drawn 80 becomes
// 120 and is accented.
TEST (RhythmGrammarHits, PlacedHitVelocitiesFollowTheDrawAndTheScale)
{
    // One-value ranges make the scale visible; a wide range shows the draw.
    struct Case { const char* role; double scale; int velocity; bool accent; };

    for (auto c : { Case { R"({"velocity": {"main": [60, 60]}})", 1.0, 60, false },
                    Case { R"({"velocity": {"main": [60, 60]}})", 0.5, 30, false },
                    Case { R"({"velocity": {"main": [60, 60]}})", 1.5, 90, false },
                    Case { R"({"velocity": {"main": [60, 60]}})", 2.0, 90, false },
                    Case { R"({"velocity": {"main": [60, 60]}})", -1.0, 1, false },
                    Case { R"({"velocity": {"main": [80, 80]}})", 1.5, 120, true },
                    Case { R"({"velocity": {"main": [105, 105]}})", 1.0, 105, true },
                    Case { R"({"velocity": {"main": [104, 104]}})", 1.0, 104, false },
                    Case { R"({"velocity": {"main": [100, 100]}})", std::nan (""), 1, false } })
    {
        SCOPED_TRACE (juce::String (c.role) + " x " + juce::String (c.scale));
        HitsFixture fixture;
        fixture.context->placeHit (fixture.track, parseValid (c.role), 5, c.scale, {}, {}, 3, 1);

        EXPECT_TRUE (fixture.track.active);
        EXPECT_TRUE (fixture.track.hit[5]);
        EXPECT_EQ (fixture.track.velocity[5], c.velocity);
        EXPECT_EQ (fixture.track.accent[5], c.accent);
        EXPECT_EQ (fixture.track.probability[5], 100);
    }

    HitsFixture fixture;

    for (int step = 0; step < 16; ++step)
    {
        fixture.context->placeHit (fixture.track, parseValid ("{}"), step, 0.9, {}, {}, 21, 4);
        // Scaling comes before rounding. With a noise of 0.5 the draw is 95, times 0.9 is 85.5,
        // stored as 86; rounding first could give a different number. The offset of 100 on the
        // step belongs to the velocity draw.
        const auto expected = (int) std::lround ((80.0 + 30.0 * selkor::seededUnitNoise (hitsSeed, 21, 4, step + 100)) * 0.9);
        EXPECT_EQ (fixture.track.velocity[(size_t) step], expected) << step;
    }
}

// A missing or unusable chance means 100. If only lo is given, hi follows it, so -20 yields
// exactly 0 after the limits of 0 to 100 are applied. Anything but an object, even a plain 60, is
// ignored.
TEST (RhythmGrammarHits, PlacedHitChancesStayInTheirRange)
{
    struct Case { const char* chance; int lo; int hi; };

    for (auto c : { Case { nullptr, 100, 100 }, Case { R"({"lo": 50, "hi": 80})", 50, 80 }, Case { R"({"lo": 120})", 100, 100 },
                    Case { R"({"lo": -20})", 0, 0 }, Case { R"({"hi": 30})", 30, 100 }, Case { R"({"lo": "x", "hi": "y"})", 100, 100 },
                    Case { "[50, 80]", 100, 100 }, Case { "60", 100, 100 }, Case { R"({"lo": -1e300, "hi": 1e300})", 0, 100 } })
    {
        SCOPED_TRACE (c.chance != nullptr ? c.chance : "none");
        HitsFixture fixture;
        const auto chance = optionalJson (c.chance);

        for (int step = 0; step < 16; ++step)
        {
            fixture.context->placeHit (fixture.track, parseValid ("{}"), step, 1.0, {}, chance, 2, 6);
            const auto probability = fixture.track.probability[(size_t) step];
            EXPECT_GE (probability, c.lo) << step;
            EXPECT_LE (probability, c.hi) << step;
        }
    }

    HitsFixture fixture;
    const auto range = parseValid (R"({"lo": 50, "hi": 80})");

    for (int step = 0; step < 16; ++step)
    {
        fixture.context->placeHit (fixture.track, parseValid ("{}"), step, 1.0, {}, range, 2, 6);
        // Chance uses the step plus 200, velocity the step plus 100, so the two draws for one hit
        // differ. A noise of 0.25 gives 57.5, stored as 58.
        const auto expected = (int) std::lround (50.0 + 30.0 * selkor::seededUnitNoise (hitsSeed, 2, 6, step + 200));
        EXPECT_EQ (fixture.track.probability[(size_t) step], expected) << step;
    }
}

// A step must be inside both the bar and the track's 128 steps, so with a bar of 500 step 127 is
// written and 128 is not. A rejected hit must not mark the track active either, since an empty
// track would then take part.
TEST (RhythmGrammarHits, HitsOutsideTheBarAreNotWritten)
{
    struct Case { int barSteps; int step; bool written; };

    for (auto c : { Case { 16, 16, false }, Case { 16, -1, false }, Case { 16, 15, true }, Case { 16, 0, true },
                    Case { 12, 12, false }, Case { 0, 0, false }, Case { 500, 127, true }, Case { 500, 128, false } })
    {
        SCOPED_TRACE (juce::String (c.step) + " of " + juce::String (c.barSteps));
        HitsFixture fixture;
        fixture.context->params.steps = c.barSteps;
        fixture.context->placeHit (fixture.track, parseValid ("{}"), c.step, 1.0, {}, {}, 1, 1);

        EXPECT_EQ (fixture.track.active, c.written);

        for (size_t i = 0; i < (size_t) RoleTrack::maximumSteps; ++i)
            EXPECT_EQ (fixture.track.hit[i], c.written && (int) i == c.step) << i;
    }
}

TEST (RhythmGrammarHits, HitModsGiveConditionAndRatio)
{
    HitsFixture fixture;
    auto& track = fixture.track;
    // The old values are set by hand to show that they are overwritten; a condition left from an
    // earlier hit would otherwise decide when the new one plays.
    track.condition[2] = 4;
    track.ratioA[2] = 1;
    track.ratioB[2] = 3;
    track.ratioNot[2] = true;

    // A hit without mods replaces what the step had.
    fixture.context->placeHit (track, {}, 2, 1.0, {}, {}, 1, 1);
    EXPECT_EQ (track.condition[2], 0);
    EXPECT_EQ (track.ratioA[2], 0);
    EXPECT_EQ (track.ratioB[2], 0);
    EXPECT_FALSE (track.ratioNot[2]);

    // The fields are condition, ratio A, ratio B and the negation, in that order.
    const HitMods mods { 8, 2, 4, true };
    fixture.context->placeHit (track, {}, 3, 1.0, {}, {}, 1, 1, &mods);
    EXPECT_EQ (track.condition[3], 8);
    EXPECT_EQ (track.ratioA[3], 2);
    EXPECT_EQ (track.ratioB[3], 4);
    EXPECT_TRUE (track.ratioNot[3]);
}

TEST (RhythmGrammarHits, FillHitsWritesEveryStepOfTheSetThenThePitches)
{
    HitsFixture fixture;
    auto& track = fixture.track;
    track.condition[4] = 9;

    StepSet steps (16, false);
    // Covers the first and last step of the bar and one in the middle that already carries a
    // condition.
    steps[0] = steps[4] = steps[15] = true;

    const auto role = parseValid (R"({"velocity": {"ghost": [20, 60]}})");
    fixture.context->fillHits (track, role, steps, "ghost", 30, 2, parseValid (R"({"2": "D1"})"));

    EXPECT_TRUE (track.active);

    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE (i);
        const auto s = (size_t) i;
        EXPECT_EQ (track.hit[s], steps[s]);

        if (! steps[s])
            continue;

        // Each step gets its own draw from the ghost range 20 to 60, by the same formula as a
        // single placed hit, so filling and placing agree.
        const auto expected = (int) std::lround (20.0 + 40.0 * selkor::seededUnitNoise (hitsSeed, 30, 2, i + 100));
        EXPECT_EQ (track.velocity[s], expected);
        EXPECT_FALSE (track.accent[s]);
        EXPECT_EQ (track.probability[s], 100);
        EXPECT_EQ (track.condition[s], 0);
    }

    EXPECT_EQ (track.noteName[4], "D1");

    // A set longer than the bar writes only inside it.
    RoleTrack other;
    // The set has 40 entries and the bar 16 steps; the bar's end decides, so step 16 stays empty.
    fixture.context->fillHits (other, {}, StepSet (40, true), {}, 1, 1, {});
    EXPECT_TRUE (other.hit[15]);
    EXPECT_FALSE (other.hit[16]);
}

// A step has either a note name or an offset: writing one clears the other, so 3 loses its A1 and
// 2 loses its offset of 7. Fractions are cut towards zero, 2.7 to 2 and -2.7 to -2. Pitches never
// create hits or make a track active.
TEST (RhythmGrammarHits, PitchesSetNoteNamesAndOffsetsHitOrNot)
{
    HitsFixture fixture;
    auto& track = fixture.track;
    track.noteName[8] = "A1";
    track.noteOffset[4] = 7;

    fixture.context->applyPitches (track, parseValid (R"({"1": "C2", "2&": -2, "3": 2.7, "2": "E1", "4": -2.7,
                                                          "5": "F1", "x": 1, "4a": true, "0.97": [1]})"));

    EXPECT_EQ (track.noteName[0], "C2");
    EXPECT_EQ (track.noteOffset[0], 0);
    EXPECT_EQ (track.noteOffset[6], -2);
    EXPECT_TRUE (track.noteName[6].isEmpty());
    EXPECT_EQ (track.noteOffset[8], 2);
    EXPECT_TRUE (track.noteName[8].isEmpty());
    EXPECT_EQ (track.noteName[4], "E1");
    EXPECT_EQ (track.noteOffset[4], 0);
    EXPECT_EQ (track.noteOffset[12], -2);
    EXPECT_TRUE (track.noteName[15].isEmpty());
    EXPECT_FALSE (track.active);

    for (size_t i = 0; i < (size_t) RoleTrack::maximumSteps; ++i)
        EXPECT_FALSE (track.hit[i]);

    // Anything but an object is ignored as a whole, including a plain note name.
    for (const auto& notAnObject : { juce::var(), juce::var ("C2"), parseValid (R"(["C2"])") })
    {
        RoleTrack untouched;
        fixture.context->applyPitches (untouched, notAnObject);
        EXPECT_TRUE (untouched.noteName[0].isEmpty());
    }
}

// Offsets are limited to a million either way before they become an int, because converting a
// double outside the int range is undefined in C++.
TEST (RhythmGrammarHitsRobustness, HugePitchOffsetsAreHeld)
{
    HitsFixture fixture;
    fixture.context->applyPitches (fixture.track, parseValid (R"({"1": 1e300, "2": -1e999})"));
    EXPECT_EQ (fixture.track.noteOffset[0], 1000000);
    EXPECT_EQ (fixture.track.noteOffset[4], -1000000);
}
