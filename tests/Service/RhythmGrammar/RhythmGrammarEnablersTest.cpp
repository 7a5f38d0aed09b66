/*
 * Checks the two steps that add optional features to a rhythm. applyEnablers reads the ids in the
 * style's entry and either switches on feature flags of the context or collects contour and nudge
 * rules; applyGridFeel then turns the triplet grid and odd cycle flags into swing and loop lengths
 * on the tracks. The grid tests set the flags by hand, so they do not depend on the enabler draws.
 * Chances are checked over a range of seeds by repeating the noise call of the code under test, so
 * its salts and indices are part of what is pinned here.
 */
#include "Utility/SeededUnitNoise.h"
#include "Support/RhythmStageRun.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    using namespace Service::RhythmGrammar;
    using selkor::test::parseValid;
    using selkor::test::RhythmStageRun;

    const char* const enablersStyle = R"({
        "roles": {"kick": {"instrument": ["BD"]}, "snare": {"instrument": ["SD"]}, "hat": {"instrument": ["CH"]},
                  "clap": {"instrument": ["CP"]}, "perc": {"instrument": ["CB"]}},
        "rules": {}})";

    // The order is shared with featureFlags, with the options in the test rules and with the noise
    // index of each option, so a feature has to be added or moved in all of them together.
    const char* const featureNames[] = { "tripletGrid", "oddCycle", "edits", "micro", "jam", "throws", "percOrch" };

    /** The context's flag of each feature, in the order of featureNames. */
    std::vector<bool> featureFlags (const Context& context)
    {
        return { context.tripletGrid, context.oddCycle, context.edits, context.micro,
                 context.jam, context.throws, context.percOrch };
    }

    /** A run whose entry lists the given enablers, with the given rules added to its table. */
    struct EnablerRun : RhythmStageRun
    {
        // The base class builds the context first; the entry and the rules are then added to what
        // it holds. The enablers text may be something other than an array, which one test uses.
        EnablerRun (const char* enablers, const char* rules, std::uint64_t seed = 1, int barSteps = 16)
            : RhythmStageRun (enablersStyle, barSteps, seed)
        {
            auto entry = parseValid ("{}");
            entry.getDynamicObject()->setProperty ("enablers", parseValid (enablers));
            // The entry belongs to the style, whereas the rules below go into the context's own
            // table, where the enablers are looked up.
            style.getDynamicObject()->setProperty ("entry", entry);

            const auto added = parseValid (rules);

            // Rules that are not a JSON object add nothing.
            if (auto* table = added.getDynamicObject())
                for (const auto& rule : table->getProperties())
                    context->rules.getDynamicObject()->setProperty (rule.name, rule.value);
        }
    };

    juce::StringArray ruleIds (const std::vector<RuleEntry>& entries)
    {
        juce::StringArray ids;

        for (const auto& entry : entries)
            ids.add (entry.id);

        return ids;
    }
}

TEST (RhythmGrammarEnablers, ContourAndNudgeRulesAreEnabledByTheirChance)
{
    // enabled: 1 always, 0 never, -1 by the seed's draw against 0.5.
    struct Case { const char* rule; int enabled; };

    // A missing p, or one that is text, counts as 1. Numbers outside 0 to 1 act like the nearer
    // end, so 7 always enables and -2 never does.
    for (const auto& c : { Case { R"({"kind": "contour", "p": 0})", 0 },
                           Case { R"({"kind": "contour"})", 1 },
                           Case { R"({"kind": "contour", "p": "often"})", 1 },
                           Case { R"({"kind": "contour", "p": 7})", 1 },
                           Case { R"({"kind": "contour", "p": -2})", 0 },
                           Case { R"({"kind": "contour", "p": 0.5})", -1 },
                           Case { R"({"kind": "nudge", "p": 0.5})", -1 } })
    {
        SCOPED_TRACE (c.rule);
        int enabledRuns = 0;

        for (std::uint64_t seed = 1; seed <= 32; ++seed)
        {
            // The second entry counts as index 1, though the first names no rule.
            EnablerRun run (R"(["missing", "r"])", (juce::String (R"({"r": )") + c.rule + "}").toRawUTF8(), seed);
            applyEnablers (*run);

            const auto nudge = juce::String (c.rule).contains ("nudge");
            const auto& enabled = nudge ? run->nudgeRules : run->contourRules;
            // The salt moves with the place in the list: 4602 for this second entry, against 4601
            // for the first entry in the choice test below. An unknown id in front therefore still
            // shifts the draw.
            const auto expected = c.enabled >= 0 ? c.enabled == 1 : selkor::seededUnitNoise (seed, 4602, 0, 0) < 0.5;

            EXPECT_EQ (ruleIds (enabled), expected ? juce::StringArray ("r") : juce::StringArray());
            // A rule must land in the list of its own kind and leave the other one empty.
            EXPECT_TRUE ((nudge ? run->contourRules : run->nudgeRules).empty());
            enabledRuns += expected ? 1 : 0;

            if (! enabled.empty())
            {
                EXPECT_EQ (enabled[0].rule.getProperty ("kind", {}).toString(), nudge ? "nudge" : "contour");
            }
        }

        if (c.enabled < 0)
        {
            // With a chance of 0.5, seeds that all agreed would not tell a draw from a constant.
            EXPECT_GT (enabledRuns, 0);
            EXPECT_LT (enabledRuns, 32);
        }
    }
}

TEST (RhythmGrammarEnablers, ChoiceOptionsAreDrawnOnTheirOwn)
{
    const char* const rules = R"({"c": {"kind": "choice", "p": 0.5, "options": {"tripletGrid": 1, "oddCycle": 1, "edits": 1,
                                  "micro": 1, "jam": 1, "throws": 1, "percOrch": 1}}})";
    std::vector<int> onCount (7, 0);
    int mixedRuns = 0;

    for (std::uint64_t seed = 1; seed <= 48; ++seed)
    {
        SCOPED_TRACE ((int) seed);
        EnablerRun run (R"(["c"])", rules, seed);
        applyEnablers (*run);
        const auto flags = featureFlags (*run);
        int on = 0;

        for (int i = 0; i < 7; ++i)
        {
            // Option i draws with index i + 1 and is taken below p times its weight, here 0.5 * 1.
            EXPECT_EQ (flags[(size_t) i], selkor::seededUnitNoise (seed, 4601, i + 1, 0) < 0.5) << featureNames[i];
            onCount[(size_t) i] += flags[(size_t) i] ? 1 : 0;
            on += flags[(size_t) i] ? 1 : 0;
        }

        // Runs with some features on and others off; one draw shared by all options would give
        // none.
        mixedRuns += on > 0 && on < 7 ? 1 : 0;
        EXPECT_TRUE (run.report.skipped.isEmpty());
    }

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_GT (onCount[(size_t) i], 0) << featureNames[i];
        EXPECT_LT (onCount[(size_t) i], 48) << featureNames[i];
    }

    EXPECT_GT (mixedRuns, 0);
}

TEST (RhythmGrammarEnablers, OptionWeightsScaleTheChance)
{
    // Weights 0 and below never switch a feature on, 1 and above always (with p 1).
    const char* const rules = R"({"c": {"kind": "choice", "options": {"tripletGrid": {"w": 0}, "oddCycle": {}, "edits": "heavy",
                                  "micro": {"w": "x"}, "jam": 3, "throws": -1, "percOrch": {"w": 2}}}})";

    for (std::uint64_t seed = 1; seed <= 16; ++seed)
    {
        SCOPED_TRACE ((int) seed);
        EnablerRun run (R"(["c"])", rules, seed);
        applyEnablers (*run);
        // Reading along the options: weight 0 is off, an object without w counts as 1, plain text
        // counts as 0, a w that is text counts as 1, 3 is on, -1 is off and 2 is on.
        EXPECT_EQ (featureFlags (*run), (std::vector<bool> { false, true, false, true, true, false, true }));
    }
}

// The rules also hold an unknown option and an unknown kind, which would be reported if they were
// looked at. An empty skipped list shows that the condition is tested first.
TEST (RhythmGrammarEnablers, AFailingWhenWritesNothing)
{
    EnablerRun run (R"(["c", "k", "n"])", R"({"c": {"kind": "choice", "when": {"hasRole": "nobody"}, "options": {"jam": 1, "zz": 1}},
                                             "k": {"kind": "zz", "when": {"flavour": "other"}},
                                             "n": {"kind": "nudge", "when": {"hasRole": "nobody"}}})");
    applyEnablers (*run);

    EXPECT_TRUE (run.report.skipped.isEmpty());
    EXPECT_FALSE (run->jam);
    EXPECT_TRUE (run->nudgeRules.empty());
}

TEST (RhythmGrammarEnablers, WhatIsNoEnablerIsNamedOnce)
{
    // Most ids appear twice to show that a problem is named once. The option "zz" is reported
    // although its weight is 0, so the name is checked whatever the chance. A choice without
    // options is treated as a wrong kind, and a rule that is plain text as no rule at all.
    EnablerRun run (R"(["nope", "nope", "c", "c", "k", "k", "e", "e", "bare", "text"])",
                    R"({"c": {"kind": "choice", "options": {"zz": 0, "jam": 1}}, "k": {"kind": "weird"}, "e": {"p": 1},
                        "bare": {"kind": "choice"}, "text": "choice"})");
    applyEnablers (*run);

    EXPECT_EQ (run.report.skipped, juce::StringArray ({ "nope (entry.enablers names no such rule)",
                                                        "c.zz (not a rhythm enabler)",
                                                        "k (kind weird is not an enabler)",
                                                        "e (enabler)",
                                                        "bare (kind choice is not an enabler)",
                                                        "text (entry.enablers names no such rule)" }));
    // The unknown option next to it does not stop a valid one from working.
    EXPECT_TRUE (run->jam);
}

TEST (RhythmGrammarEnablers, EnablersOutsideAnArrayDoNothing)
{
    // An object with a valid rule id as its key; only the wrong container keeps jam off.
    EnablerRun run (R"({"c": 1})", R"({"c": {"kind": "choice", "options": {"jam": 1}}})");
    applyEnablers (*run);

    EXPECT_FALSE (run->jam);
    EXPECT_TRUE (run.report.skipped.isEmpty());
}

//==============================================================================
TEST (RhythmGrammarEnablers, TheTripletGridShufflesTheNonSkeletonRolesOfABarOfFourSteps)
{
    struct Case { int barSteps; std::vector<int> swings; const char* line; };

    // Swings are in track order: kick, snare, hat, clap, perc. Hat and perc go to 67; the kick is
    // kept as a skeleton role, the snare as an excluded one and the clap because it does not play.
    // A bar of 12 already divides into three, so nothing moves and the report says why.
    for (const auto& c : { Case { 16, { 50, 55, 67, 50, 67 }, "triplet grid: hat, perc shuffled to a twelve-step feel" },
                           Case { 8, { 50, 55, 67, 50, 67 }, "triplet grid: hat, perc shuffled to a twelve-step feel" },
                           Case { 12, { 50, 55, 50, 50, 50 }, "triplet grid: the style's own grid already divides into three" } })
    {
        SCOPED_TRACE (c.barSteps);
        EnablerRun run ("[]", "{}", 1, c.barSteps);
        run.setHits ("kick", { 0 });
        run.track ("kick").skeleton = true;
        run.setHits ("snare", { 4 });
        run.track ("snare").excluded = true;
        // Neither the default 50 nor the shuffled 67, so any write to the excluded snare would
        // show.
        run.track ("snare").swing = 55;
        run.setHits ("hat", { 2 });
        run.setHits ("perc", { 3 });
        run->tripletGrid = true;

        applyGridFeel (*run, c.barSteps);

        std::vector<int> swings;

        for (const auto& track : run.tracks)
            swings.push_back (track.swing);

        EXPECT_EQ (swings, c.swings);
        EXPECT_EQ (run.report.draws, juce::StringArray (c.line));
    }
}

// The flag is on, but the one playing role belongs to the skeleton, so neither a swing nor a
// report line may appear.
TEST (RhythmGrammarEnablers, TheTripletGridWithoutRolesToShuffleSaysNothing)
{
    EnablerRun run ("[]", "{}");
    run.setHits ("kick", { 0 });
    run.track ("kick").skeleton = true;
    run->tripletGrid = true;

    applyGridFeel (*run, 16);

    EXPECT_TRUE (run.report.draws.isEmpty());
    EXPECT_EQ (run.track ("kick").swing, 50);
}

TEST (RhythmGrammarEnablers, TheOddCycleLoopsKickAndSnare)
{
    struct Case { const char* playing; const char* excluded; const char* names; };

    // Kick and snare loop when they play and are not excluded, and the report names just those
    // that do. With neither of them the flag has no effect, even though other roles play.
    for (const auto& c : { Case { "kick snare hat", "", "kick and snare" },
                           Case { "kick hat", "", "kick" },
                           Case { "snare", "", "snare" },
                           Case { "kick snare", "kick", "snare" },
                           Case { "hat perc", "", "" } })
    {
        std::set<int> lengthsSeen;

        for (std::uint64_t seed = 1; seed <= 8; ++seed)
        {
            SCOPED_TRACE (juce::String (c.playing) + " / seed " + juce::String ((int) seed));
            EnablerRun run ("[]", "{}", seed);
            const auto playing = juce::StringArray::fromTokens (c.playing, false);

            for (const auto& name : playing)
                run.setHits (name, { 0 });

            if (juce::String (c.excluded).isNotEmpty())
                run.track (c.excluded).excluded = true;

            run->oddCycle = true;
            applyGridFeel (*run, 16);

            // One draw per run picks the length, so kick and snare share the same loop.
            const auto length = selkor::seededUnitNoise (seed, 4610, 0, 0) < 0.5 ? 14 : 10;

            lengthsSeen.insert (length);

            if (juce::String (c.names).isEmpty())
            {
                EXPECT_TRUE (run.report.draws.isEmpty());
            }
            else
            {
                EXPECT_EQ (run.report.draws, juce::StringArray ("odd cycle: " + juce::String (c.names) + " on a "
                                                                + juce::String (length) + "-step loop against the bar"));
            }

            for (const auto& track : run.tracks)
            {
                // Looks for the track's name inside the expected text, which works as long as no
                // role name is part of another word in it.
                const auto looped = juce::String (c.names).isNotEmpty() && juce::String (c.names).contains (track.name);
                EXPECT_EQ (track.cycle, looped ? length : 0) << track.name;
            }
        }

        // Both loop lengths turn up among the seeds.
        EXPECT_EQ (lengthsSeen, (std::set<int> { 10, 14 }));
    }
}

// The roles here would qualify for both features, so unchanged tracks show that the flags alone
// decide.
TEST (RhythmGrammarEnablers, TheGridFeelWithoutFlagsChangesNothing)
{
    EnablerRun run ("[]", "{}");
    run.setHits ("kick", { 0 });
    run.setHits ("hat", { 2 });

    applyGridFeel (*run, 16);

    EXPECT_TRUE (run.report.draws.isEmpty());
    EXPECT_EQ (run.track ("kick").cycle, 0);
    EXPECT_EQ (run.track ("hat").swing, 50);
}
