/*
 * Runs applySectionEntry on small in-memory grooves and checks how the chosen form state reshapes
 * them. A test builds an EntryRun from a JSON state, places hits with setHits, calls apply once
 * and then reads the tracks and the report. The expectations cover role presence, late entries,
 * the intensity ramp over the bars, and the lines written to the report. Chance decisions are
 * recomputed with seededUnitNoise from the same seed and salts, so a changed salt or argument
 * order breaks these tests even if the odds stay the same.
 */
#include "Utility/SeededUnitNoise.h"
#include "Service/Grammar/FormStatesAndLayers.h"
#include "Support/RhythmBarsRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using namespace Service::RhythmGrammar;
    using Steps = std::vector<int>;

    /** Roles kick, snare, hat and perc; a form "song.form" with the given states, starting at
        "A", and one event rule "ev" that re-enters roles a sixteenth early. */
    juce::String entryStyle (const juce::String& states, bool withForm = true)
    {
        // Without a form, entry is an empty object, yet the song.form rule is still in the style.
        // That shows the rule alone has no effect unless entry points to it.
        return juce::String (R"({"entry": )") + (withForm ? R"({"form": "song.form"})" : "{}")
             + R"(, "roles": {"kick": {"instrument": ["BD"]}, "snare": {"instrument": ["SD"]},
                              "hat": {"instrument": ["CH"]}, "perc": {"instrument": ["CB"]}},
                 "rules": {"song.form": {"kind": "form", "start": "A", "states": )" + states + R"(},
                           "ev": {"kind": "choice", "options": {"oneSixteenthEarly": 1}}}})";
    }

    struct EntryRun : selkor::test::RhythmBarsRun
    {
        // The section is set on the built run because the style text doesn't carry it. An empty
        // section leaves the choice to the form, which starts at "A".
        EntryRun (const juce::String& states, int bars, const char* section = "", std::uint64_t seed = 1, bool withForm = true)
            : RhythmBarsRun (entryStyle (states, withForm), bars, seed)
        {
            run->params.section = section;
        }

        /** Hits on the given steps of every bar. */
        void setHits (const juce::String& name, std::initializer_list<int> steps, int velocity = 100, int probability = 100,
                      bool accent = false)
        {
            // Calls add up: earlier hits of the same role stay, so a test can mix loud, quiet and
            // accented hits by calling this several times.
            auto& track = run.track (name);

            for (int bar = 0; bar < shape.bars; ++bar)
            {
                for (const auto step : steps)
                {
                    // Steps lie in one flat array with 16 per bar, so step 2 of bar 3 is index 50.
                    const auto i = (size_t) (bar * 16 + step);
                    track.hit[i] = true;
                    track.velocity[i] = velocity;
                    track.probability[i] = probability;
                    track.accent[i] = accent;
                }
            }

            // The role is marked as playing here, so a false flag after apply comes from the
            // section code and not from the setup.
            track.active = true;
        }

        int trackIndex (const juce::String& name) { return run->roleIndex.at (name); }

        void apply() { applySectionEntry (*run, shape); }
    };

    bool sameSteps (const RoleTrack& a, const RoleTrack& b)
    {
        // Probability is left out of the comparison, so a change to it alone would go unnoticed
        // here.
        return a.hit == b.hit && a.velocity == b.velocity && a.accent == b.accent && a.ratchet == b.ratchet
            && a.active == b.active;
    }
}

TEST (RhythmGrammarSectionEntry, WithoutAFormOrAStateObjectNothingChanges)
{
    struct Case { const char* states; bool withForm; const char* section; };

    // The first case has a usable state but no form in entry. The others have a form whose state
    // "A" is a number or an array, which counts as no state, whether the section is empty, "auto"
    // or named.
    for (const auto& c : { Case { R"({"A": {"layers": {"hat": false}, "events": ["ev"]}})", false, "A" },
                           Case { R"({"A": 3})", true, "" },
                           Case { R"({"A": 3})", true, "auto" },
                           Case { R"({"A": [1]})", true, "A" } })
    {
        SCOPED_TRACE (juce::String (c.states) + " " + c.section);
        EntryRun e (c.states, 4, c.section, 1, c.withForm);
        e.setHits ("kick", { 0, 8 });
        e.setHits ("hat", { 2, 6, 10, 14 }, 40, 50);
        // This is a copy of the tracks, taken before apply changes them in place.
        const auto before = e.run.tracks;

        e.apply();

        EXPECT_TRUE (e.run.report.draws.isEmpty());
        EXPECT_TRUE (e.run.report.section.isEmpty());

        for (size_t t = 0; t < before.size(); ++t)
            EXPECT_TRUE (sameSteps (before[t], e.run.tracks[t])) << before[t].name;
    }
}

TEST (RhythmGrammarSectionEntry, AnUnknownSectionWarnsAndPlaysTheHomeState)
{
    // "A" is the home state because the form starts there. Its hat layer is off, so the second
    // report line proves that the state was really applied after the warning.
    EntryRun e (R"({"A": {"dwell": 16, "layers": {"hat": false}}, "B": {"dwell": 4}})", 2, "chorus");
    e.setHits ("kick", { 0 });
    e.setHits ("hat", { 2 });

    e.apply();

    EXPECT_EQ (e.run.report.section, "A");
    EXPECT_EQ (e.run.report.draws, juce::StringArray ({ "section 'chorus' is not a state of this style's form; the home state plays",
                                                        "section A: out hat" }));
    EXPECT_FALSE (e.run.track ("hat").active);
    EXPECT_TRUE (e.run.track ("kick").active);
}

TEST (RhythmGrammarSectionEntry, EntryBarsFollowEnterAtOverTheDwell)
{
    // The entry bar is enterAt / dwell * bars, with fractions such as 2.5 going up. For example 4
    // / 8 * 4 = 2, and 0.1 / 8 * 4 = 0.05 still gives bar 1. 7 / 8 * 4 = 3.5 becomes 4, which is
    // past the last bar, so the role is not yet in. The range 2 to 6 counts as 4, giving 1 / 4 * 8
    // = 2. Zero, negative and text values mean no delay.
    struct Case { const char* enterAt; const char* dwell; int bars; int entryBar; };

    // entryBar -1: not yet in; 0: plays from the start.
    for (const auto& c : { Case { "0.1", "8", 4, 1 },
                           Case { "4", "8", 4, 2 },
                           Case { "8", "8", 4, -1 },
                           Case { "12", "8", 4, -1 },
                           Case { "5", "8", 4, 3 },
                           Case { "7", "8", 4, -1 },
                           Case { "0", "8", 4, 0 },
                           Case { "-3", "8", 4, 0 },
                           Case { "\"2\"", "8", 4, 0 },
                           // A dwell below 1 counts 1: any entry of 1 or more is beyond it.
                           Case { "1", "0.25", 4, -1 },
                           Case { "0.5", "0", 4, 2 },
                           Case { "1", "{\"lo\": 2, \"hi\": 6}", 8, 2 },
                           // One bar never delays a role.
                           Case { "4", "8", 1, 0 },
                           Case { "100", "8", 1, 0 } })
    {
        SCOPED_TRACE (juce::String (c.enterAt) + " dwell " + c.dwell + " bars " + juce::String (c.bars));
        // Full intensity at both ends keeps the ramp from thinning or softening the hat, so a
        // missing hit can only come from enterAt.
        EntryRun e (juce::String (R"({"A": {"dwell": )") + c.dwell + R"(, "intensity": [1, 1], "enterAt": {"hat": )" + c.enterAt + "}}}",
                    c.bars);
        e.setHits ("kick", { 0 });
        e.setHits ("hat", { 2, 10 });

        e.apply();

        juce::StringArray expected;

        if (c.entryBar < 0)
        {
            expected.add ("section A: not yet in hat");
            EXPECT_FALSE (e.run.track ("hat").active);
        }
        else
        {
            // The report counts bars from 1, while entryBar counts from 0. A role that plays from
            // the start gets no line.
            if (c.entryBar > 0)
                expected.add ("hat enters at bar " + juce::String (c.entryBar + 1));

            EXPECT_TRUE (e.run.track ("hat").active);

            for (int bar = 0; bar < c.bars; ++bar)
                EXPECT_EQ (e.hitsInBar ("hat", bar), bar < c.entryBar ? Steps {} : (Steps { 2, 10 })) << "bar " << bar;
        }

        EXPECT_EQ (e.run.report.draws, expected);
        EXPECT_EQ (e.run.report.section, "A");
    }
}

TEST (RhythmGrammarSectionEntry, OutAndNotYetInListTheRolesInTrackOrder)
{
    // The JSON names perc before kick and hat before snare, but the lines follow the track order.
    // Perc is both switched off and due after the dwell; it is listed as out only, so no role
    // appears twice.
    EntryRun e (R"({"A": {"dwell": 4, "intensity": [1, 1], "layers": {"perc": false, "kick": false},
                          "enterAt": {"hat": 4, "snare": 9, "perc": 9}}})", 4);

    for (const auto* name : { "kick", "snare", "hat", "perc" })
        e.setHits (name, { 0, 4 });

    e.apply();

    EXPECT_EQ (e.run.report.draws, juce::StringArray ({ "section A: out kick, perc", "section A: not yet in snare, hat" }));

    for (const auto* name : { "kick", "snare", "hat", "perc" })
        EXPECT_FALSE (e.run.track (name).active) << name;
}

TEST (RhythmGrammarSectionEntry, AnOffRoleGetsNoEntryBarForTheEvents)
{
    // Both roles would enter at 2 / 4 * 4 = bar 2, but the hat layer is off. Only the snare
    // reaches the event as a re-entry, hence the count of 1.
    EntryRun e (R"({"A": {"dwell": 4, "intensity": [1, 1], "layers": {"hat": false},
                          "enterAt": {"hat": 2, "snare": 2}, "events": ["ev"]}})", 4);
    e.setHits ("hat", { 4, 12 });
    e.setHits ("snare", { 4, 12 });

    e.apply();

    EXPECT_EQ (e.run.report.draws, juce::StringArray ({ "snare enters at bar 3", "section A: out hat", "ev: 1 re-entries a sixteenth early" }));
    EXPECT_EQ (e.hitsInBar ("snare", 1), Steps {});
    // The first snare hit of its entry bar moves from step 4 to 3; the later hit on 12 stays.
    EXPECT_EQ (e.hitsInBar ("snare", 2), (Steps { 3, 12 }));

    // Switching a role off clears its active flag and leaves its hits in place. A hat that had
    // been given an entry bar would show cleared bars or a moved hit here.
    for (int bar = 0; bar < 4; ++bar)
        EXPECT_EQ (e.hitsInBar ("hat", bar), (Steps { 4, 12 })) << "bar " << bar;
}

TEST (RhythmGrammarSectionEntry, TheIntensityRampScalesVelocitiesFromStartToEnd)
{
    // A velocity is scaled by 0.8 + 0.2 * intensity, so 0 gives 80 and 1 gives 100. Over three
    // bars the ramp 0 to 1 passes 0.5 in the middle bar, giving 90, and a single bar takes that
    // middle too. An unreadable start, a one-item array or a plain number gives 95, which is
    // intensity 0.75. A null end repeats the start, and values beyond 0 to 1 are clamped.
    struct Case { const char* intensity; int bars; std::vector<int> velocities; };

    for (const auto& c : { Case { "[1, 1]", 2, { 100, 100 } },
                           Case { "[0, 0]", 2, { 80, 80 } },
                           Case { "[0, 1]", 3, { 80, 90, 100 } },
                           Case { "[1, 0]", 3, { 100, 90, 80 } },
                           Case { "[0, 1]", 1, { 90 } },
                           Case { "[\"x\", 0.5]", 2, { 95, 90 } },
                           Case { "[0.5, null]", 2, { 90, 90 } },
                           Case { "[0.2]", 2, { 95, 95 } },
                           Case { "[5, -5]", 2, { 100, 80 } },
                           Case { "0.2", 2, { 95, 95 } } })
    {
        SCOPED_TRACE (juce::String (c.intensity) + " over " + juce::String (c.bars));
        EntryRun e (juce::String (R"({"A": {"intensity": )") + c.intensity + "}}", c.bars);
        // Hits at velocity 100 with full probability are strong, so they survive even at intensity
        // 0 and only their velocity changes.
        e.setHits ("hat", { 0, 8 });

        e.apply();

        const auto& hat = e.run.track ("hat");

        for (int bar = 0; bar < c.bars; ++bar)
        {
            for (const auto step : { 0, 8 })
            {
                EXPECT_TRUE (hat.hit[(size_t) (bar * 16 + step)]);
                EXPECT_EQ (hat.velocity[(size_t) (bar * 16 + step)], c.velocities[(size_t) bar]) << "bar " << bar;
            }
        }
    }
}

TEST (RhythmGrammarSectionEntry, LowIntensityKeepsWeakHitsByChance)
{
    for (std::uint64_t seed = 1; seed <= 4; ++seed)
    {
        SCOPED_TRACE (seed);
        EntryRun e (R"({"A": {"intensity": [0, 0]}})", 4, "", seed);
        // Strong hits, quiet ones, unsure ones and quiet accents.
        e.setHits ("snare", { 0, 8 });
        // These are weak through low velocity, and step 10 is weak through low probability. The
        // hit on 14 is quieter still, but its accent exempts it from the draw.
        e.setHits ("hat", { 2, 6 }, 70);
        e.setHits ("hat", { 10 }, 100, 60);
        e.setHits ("hat", { 14 }, 50, 100, true);

        e.apply();

        const auto& hat = e.run.track ("hat");
        const auto& snare = e.run.track ("snare");
        const auto t = e.trackIndex ("hat");
        int kept = 0, weak = 0;

        for (int p = 0; p < 64; ++p)
        {
            const auto i = (size_t) p;
            const auto step = p % 16;

            if (step == 0 || step == 8)
            {
                EXPECT_TRUE (snare.hit[i]);
                EXPECT_EQ (snare.velocity[i], 80);
            }

            if (step == 14)
            {
                EXPECT_TRUE (hat.hit[i]);
                EXPECT_EQ (hat.velocity[i], 40);
            }

            if (step == 2 || step == 6 || step == 10)
            {
                ++weak;
                // The velocity is scaled whether or not the hit is kept: 70 * 0.8 = 56 and 100 *
                // 0.8 = 80. A dropped hit loses its hit flag but not its velocity.
                EXPECT_EQ (hat.velocity[i], step == 10 ? 80 : 56);
                // The draw uses the position in the whole run and the track index, so the same
                // step can survive in one bar and fall in another.
                EXPECT_EQ (hat.hit[i], selkor::seededUnitNoise (seed, 4400, p, t) < 0.4) << "step " << p;
                kept += hat.hit[i] ? 1 : 0;
            }
        }

        EXPECT_LT (kept, weak);
    }
}

TEST (RhythmGrammarSectionEntry, SkeletonRolesAreNotRampedButFollowTheirPresence)
{
    struct Case { const char* presence; };

    // Presence takes several forms: a flag, a chance per bar, "half" for every other hit, and
    // "thin" for a chance per hit.
    for (const auto& c : { Case { "true" }, Case { "0.5" }, Case { "\"half\"" }, Case { "\"thin\"" }, Case { "false" } })
    {
        SCOPED_TRACE (c.presence);

        for (std::uint64_t seed = 1; seed <= 3; ++seed)
        {
            EntryRun e (juce::String (R"({"A": {"intensity": [0, 0], "layers": {"kick": )") + c.presence + "}}}", 4, "", seed);
            // These hits would count as weak on an ordinary role. With intensity 0 they prove that
            // a skeleton role escapes both the velocity scaling and the weak-hit draw.
            e.setHits ("kick", { 0, 4, 8, 12 }, 40, 50);
            e.setHits ("kick", { 6 }, 40, 50, true);
            e.run.track ("kick").skeleton = true;
            const auto before = e.run.track ("kick");
            const auto t = e.trackIndex ("kick");

            e.apply();

            const auto& kick = e.run.track ("kick");
            const juce::String presence (c.presence);

            for (int p = 0; p < 64; ++p)
            {
                const auto i = (size_t) p;
                const auto bar = p / 16;
                const auto step = p % 16;
                auto expected = before.hit[i];

                // A number is drawn once per bar, so a bar stays or goes as a whole. "half" keeps
                // the first, third and fifth of the hits 0, 4, 6, 8 and 12. "thin" draws each step
                // on its own and spares the accent on 6.
                if (presence == "0.5")
                    expected = expected && selkor::seededUnitNoise (seed, 4300, bar, t) < 0.5;
                else if (presence == "\"half\"")
                    expected = step == 0 || step == 6 || step == 12;
                else if (presence == "\"thin\"")
                    expected = expected && (before.accent[i] || selkor::seededUnitNoise (seed, 4310 + t, p, 0) < 0.5);

                EXPECT_EQ (kick.hit[i], expected) << "step " << p;
                EXPECT_EQ (kick.velocity[i], before.velocity[i]) << "step " << p;
            }

            // Only a false presence turns the role off. With 0.5 it stays active even if the draws
            // empty all of its bars.
            EXPECT_EQ (kick.active, presence != "false");
        }
    }
}

TEST (RhythmGrammarSectionEntryRobustness, HugeStateNumbersKeepTheRunInRange)
{
    // These values push the arithmetic past its limits: 1e308 + 1e308 is infinite in a double, and
    // converting an out-of-range double to int is undefined in C++. Bounds must therefore be
    // applied before any conversion.
    for (const auto* state : { R"({"dwell": 1e308, "enterAt": {"hat": 1e308, "snare": -1e308}, "intensity": [1e308, -1e308]})",
                               R"({"dwell": -1e308, "enterAt": {"hat": 1e308, "snare": 2.5e-308}})",
                               R"({"dwell": {"lo": 1e308, "hi": 1e308}, "enterAt": {"hat": 3}})",
                               R"({"dwell": {"options": {"1e308": 1e308, "2": 1}}, "enterAt": {"hat": 1e308}})",
                               R"({"layers": {"hat": 1e308, "snare": -1e308}})" })
    {
        SCOPED_TRACE (state);
        EntryRun e (juce::String (R"({"A": )") + state + "}", 8, "A");
        e.setHits ("hat", { 0, 4, 8, 12 }, 127);
        e.setHits ("snare", { 4, 12 }, 1, 10);

        e.apply();

        EXPECT_EQ (e.run.report.section, "A");

        for (const auto* name : { "hat", "snare" })
        {
            for (int p = 0; p < 128; ++p)
            {
                // A step that still has a hit must keep a velocity of at least 1. The snare starts
                // at 1, so scaling has to round or clamp rather than cut down to 0.
                EXPECT_GE (e.run.track (name).velocity[(size_t) p], e.run.track (name).hit[(size_t) p] ? 1 : 0);
                EXPECT_LE (e.run.track (name).velocity[(size_t) p], 127);
            }
        }
    }
}
