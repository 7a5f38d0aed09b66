/*
 * Checks how a feel is drawn from the weighted options of the "groove.feel" rule and written into
 * the timing objects of the roles. pickGrooveFeel turns the rules and one draw into a name;
 * applyGrooveFeel changes the roles in place, returns the name it applied or an empty string, and
 * reports in a line when it is given a list. A template has one set of values for skeleton roles
 * and another for the rest, and some means belong to a single role. The tests go from the pick to
 * the columns, overrides, kept roles and unknown names, then through the template table row by
 * row.
 */
#include "Service/Grammar/GrooveFeel.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    using selkor::test::json;
    using selkor::test::parseValid;

    /** A JSON text as the tests print values: compact, numbers keeping their int or double kind. */
    juce::String jsonOf (const char* text)
    {
        // Sending the expected text through the same parser and printer keeps spacing from causing
        // a mismatch.
        return selkor::test::json (selkor::test::parseValidValue (text));
    }

    /** A rules table whose "groove.feel" has the given options. */
    juce::var feelRules (const char* options)
    {
        // The options are pasted in as raw JSON, so they can also be an array where a test wants
        // the wrong shape.
        return parseValid (juce::String (R"({"groove.feel": {"kind": "choice", "options": )") + options + "}}");
    }

    /** The timing written into one role, as compact JSON. */
    juce::String timingOf (const juce::var& roles, const char* role)
    {
        return json (roles[role]["timing"]);
    }
}

// The draw times the total weight is reduced by each weight in turn, and the first option to bring
// it below zero is picked. With two weights of 1, a draw of 0.5 gives 1 - 1 = 0, which is not
// below zero, so shuffle is taken; 0.49 gives 0.98 - 1 and stops at swung16.
// GrammarDocumentReader::count already stops at zero, so the two walks differ on a tie.
TEST (GrooveFeel, ThePickWalksTheWeightsStrictlyBelowZero)
{
    struct Case { const char* options; double draw; const char* picked; };

    // A draw beyond either end lands on the first or last option. With a at -5, read as 0, a draw
    // of 0 leaves 0 - 0, which is not below zero, so b is taken. A "w" of 3 against 1 at 0.7 gives
    // 2.8 - 3 and picks a; with the text "3" both weigh 1, and 1.4 - 1 leaves 0.4 for b.
    for (const auto& c : { Case { R"({"swung16": 1, "shuffle": 1})", 0.5, "shuffle" },
                           Case { R"({"swung16": 1, "shuffle": 1})", 0.49, "swung16" },
                           Case { R"({"swung16": 1, "shuffle": 1})", 0.0, "swung16" },
                           Case { R"({"swung16": 1, "shuffle": 1})", 1.0, "shuffle" },
                           Case { R"({"swung16": 1, "shuffle": 1})", -3.0, "swung16" },
                           // A draw that is no number reads as 0; infinities fall to the ends.
                           Case { R"({"swung16": 1, "shuffle": 1})", std::numeric_limits<double>::quiet_NaN(), "swung16" },
                           Case { R"({"swung16": 1, "shuffle": 1})", std::numeric_limits<double>::infinity(), "shuffle" },
                           Case { R"({"swung16": 1, "shuffle": 1})", -std::numeric_limits<double>::infinity(), "swung16" },
                           // Objects weigh their numeric "w"; anything else weighs 1, negatives 0.
                           Case { R"({"a": {"w": 3}, "b": 1})", 0.7, "a" },
                           Case { R"({"a": {"w": "3"}, "b": 1})", 0.7, "b" },
                           Case { R"({"a": "x", "b": 1})", 0.49, "a" },
                           Case { R"({"a": -5, "b": 1})", 0.0, "b" },
                           Case { R"({"straight": 0, "swung16": 0})", 0.5, "" },
                           Case { R"({})", 0.5, "" },
                           Case { R"([1, 2])", 0.5, "" } })
    {
        SCOPED_TRACE (juce::String (c.options) + " draw " + juce::String (c.draw));
        EXPECT_EQ (Service::pickGrooveFeel (feelRules (c.options), c.draw), juce::String (c.picked));
    }

    EXPECT_EQ (Service::pickGrooveFeel (parseValid (R"({"other": {"options": {"swung16": 1}}})"), 0.5), juce::String());
}

// With a total weight of zero there is no name to apply, so the hat keeps its swing of 61 and the
// kick gets no timing object.
TEST (GrooveFeel, NoWeightPicksNothingAndWritesNothing)
{
    auto rules = feelRules (R"({"straight": 0, "swung16": 0})");
    auto roles = parseValid (R"({"hat": {"timing": {"swing": 61}}, "kick": {}})");
    // Kept as text because a juce::var that holds an object shares it by reference, so a copied
    // var would change along with roles.
    const auto before = json (roles);
    juce::StringArray lines;

    EXPECT_EQ (Service::applyGrooveFeel (rules, roles, 0.5, &lines), juce::String());
    EXPECT_EQ (json (roles), before);
    EXPECT_TRUE (lines.isEmpty());
}

// A group in the role's timing decides the column first: it puts bass into the skeleton and takes
// snare out. With no group or an empty one the role's name decides, so kick and rim are skeleton
// and hat is not. Other keys, such as spread and group, keep their values while the four template
// keys are overwritten.
TEST (GrooveFeel, SkeletonAndOtherRolesTakeTheirColumns)
{
    auto rules = feelRules (R"({"swung16": 1})");
    auto roles = parseValid (R"({"hat": {"timing": {"swing": 70, "mean": -4, "spread": 1}},
                                 "kick": {},
                                 "bass": {"timing": {"group": "skeleton"}},
                                 "snare": {"timing": {"group": "lead"}},
                                 "rim": {"timing": {"group": ""}},
                                 "odd": 3})");

    EXPECT_EQ (Service::applyGrooveFeel (rules, roles, 0.3, nullptr), "swung16");

    struct Case { const char* role; const char* timing; };

    for (const auto& c : { Case { "hat", R"({"swing":57,"mean":1.0,"spread":1,"sigma":2.0,"freezeSigma":false})" },
                           Case { "kick", R"({"swing":50,"mean":0.0,"sigma":0.0,"freezeSigma":false})" },
                           Case { "bass", R"({"group":"skeleton","swing":50,"mean":0.0,"sigma":0.0,"freezeSigma":false})" },
                           Case { "snare", R"({"group":"lead","swing":57,"mean":1.0,"sigma":2.0,"freezeSigma":false})" },
                           Case { "rim", R"({"group":"","swing":50,"mean":0.0,"sigma":0.0,"freezeSigma":false})" } })
    {
        SCOPED_TRACE (c.role);
        EXPECT_EQ (timingOf (roles, c.role), jsonOf (c.timing));
    }

    // A role that is no object is left alone rather than replaced by one with a timing.
    EXPECT_EQ (json (roles["odd"]), "3");
}

// A mean can belong to one role while sigma follows the column: under drunk, snare and clap share
// a sigma of 2, but the 12 is the snare's and clap stays at 0.
TEST (GrooveFeel, MeanOverridesNameTheirRoles)
{
    struct Case { const char* feel; const char* role; double mean; double sigma; };

    for (const auto& c : { Case { "drunk", "snare", 12.0, 2.0 }, Case { "drunk", "kick", 0.0, 2.0 }, Case { "drunk", "hat", -6.0, 4.0 },
                           Case { "drunk", "clap", 0.0, 2.0 }, Case { "laidBack", "snare", 10.0, 1.0 }, Case { "laidBack", "kick", 4.0, 1.0 },
                           Case { "mpcLazy", "snare", 10.0, 1.0 }, Case { "mpcLazy", "hat", -6.0, 3.0 }, Case { "pushed", "kick", -5.0, 1.0 },
                           Case { "pushed", "perc", -7.0, 2.0 } })
    {
        SCOPED_TRACE (juce::String (c.feel) + " " + c.role);
        // toRawUTF8 points into a temporary String that lives until the end of the full
        // expression, so the pointer is good during the call but must not be stored.
        auto rules = feelRules ((juce::String ("{\"") + c.feel + "\": 1}").toRawUTF8());
        auto roles = parseValid ((juce::String ("{\"") + c.role + "\": {}}").toRawUTF8());

        ASSERT_EQ (Service::applyGrooveFeel (rules, roles, 0.5, nullptr), juce::String (c.feel));
        EXPECT_EQ ((double) roles[c.role]["timing"]["mean"], c.mean);
        EXPECT_EQ ((double) roles[c.role]["timing"]["sigma"], c.sigma);
    }
}

// Only a true boolean keeps a role's timing: bass stays untouched and is named, while the hat's
// keep of 1 does not count and its timing is written.
TEST (GrooveFeel, KeptRolesAreNamedInTheLineOnce)
{
    auto rules = feelRules (R"({"laidBack": 1})");
    auto roles = parseValid (R"({"kick": {}, "bass": {"timing": {"keep": true, "mean": 7}}, "hat": {"timing": {"keep": 1}}})");
    juce::StringArray lines { "earlier line" };

    EXPECT_EQ (Service::applyGrooveFeel (rules, roles, 0.5, &lines), "laidBack");
    EXPECT_EQ (timingOf (roles, "bass"), jsonOf (R"({"keep":true,"mean":7})"));
    EXPECT_EQ ((int) roles["hat"]["timing"]["swing"], 50);

    const juce::StringArray expected { "earlier line",
                                       "feel 'laidBack': behind the beat, the snare furthest back; kept their own: bass" };
    EXPECT_EQ (lines, expected);

    EXPECT_EQ (Service::applyGrooveFeel (rules, roles, 0.5, &lines), "laidBack");
    EXPECT_EQ (lines, expected);
}

// The pick itself succeeds here, since options may carry any name; it is the lookup in the
// template table that fails. Two runs leave a single line.
TEST (GrooveFeel, ANameOutsideTheTableWritesNothing)
{
    auto rules = feelRules (R"({"swing": 1})");
    auto roles = parseValid (R"({"hat": {}})");
    juce::StringArray lines;

    for (int run = 0; run < 2; ++run)
        EXPECT_EQ (Service::applyGrooveFeel (rules, roles, 0.5, &lines), juce::String());

    EXPECT_EQ (json (roles), jsonOf (R"({"hat":{}})"));
    EXPECT_EQ (lines, juce::StringArray ("groove.feel 'swing' is not a feel template"));

    // The table is looked up by exact name.
    EXPECT_EQ (Service::findGrooveFeelTemplate ("Swung16"), nullptr);
    EXPECT_NE (Service::findGrooveFeelTemplate ("swung16"), nullptr);

    // Without a roles object nothing applies and nothing is said.
    juce::var noRoles;
    juce::StringArray quiet;
    // The rules still name the unknown swing, so the empty list shows that missing roles end the
    // call without that name being reported.
    EXPECT_EQ (Service::applyGrooveFeel (rules, noRoles, 0.5, &quiet), juce::String());
    EXPECT_TRUE (quiet.isEmpty());
}

TEST (GrooveFeel, EveryTemplateWritesItsRowAndLine)
{
    // The kick stands for the skeleton column and the hat for the other. Means have no field here,
    // so a changed mean does not fail this test.
    struct Row { const char* name; int swingSkeleton, swingOther; double sigmaSkeleton, sigmaOther; bool freeze; const char* description; };

    const Row rows[] = {
        { "straight", 50, 50, 0, 0, false, "on the grid: no swing, no push, no jitter" },
        { "swung16", 50, 57, 0, 2, false, "the sixteenth swing of a house or garage kit (par 4c: 54-60%)" },
        { "swung8", 50, 57, 0, 2, false,
          "an eighth-note swing; Selkor swings the off-sixteenths, so a style that wants it written on the eighths sets meta.grid 2" },
        { "shuffle", 50, 65, 0, 2, false, "the triplet shuffle (par 4c: 62-67%)" },
        { "tripletGrid", 50, 50, 0, 1, false, "straight on a triplet grid: the grid itself is meta.grid (3 or 6), which a template never changes" },
        { "drunk", 50, 50, 2, 4, false, "Tovin: the snare drags, the hats push, the kick stays on the grid" },
        { "pushed", 50, 50, 1, 2, false, "everything a little early" },
        { "laidBack", 50, 50, 1, 2, false, "behind the beat, the snare furthest back" },
        { "mpcLazy", 50, 54, 1, 3, false, "the MPC's lazy swing: the hats early, the snare late" },
        { "unquantised", 50, 50, 9, 9, true, "placed offsets rather than swing: the jitter is drawn once and repeats every bar" },
        { "machine", 50, 50, 0, 0, false, "zero swing, zero jitter, every hit on the grid (the Clicks and Cuts idiom)" },
    };

    // Has to end the test on a mismatch, because the loop below indexes the template table by the
    // number of rows.
    ASSERT_EQ (Service::grooveFeelTemplates().size(), std::size (rows));

    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.name);
        // Position counts as well as content, so a template that is added or moved needs the same
        // change in rows.
        EXPECT_STREQ (Service::grooveFeelTemplates()[i].name, row.name);

        auto rules = feelRules ((juce::String ("{\"") + row.name + "\": 1}").toRawUTF8());
        auto roles = parseValid (R"({"kick": {}, "hat": {}})");
        juce::StringArray lines;

        ASSERT_EQ (Service::applyGrooveFeel (rules, roles, 0.5, &lines), juce::String (row.name));
        EXPECT_EQ (lines, juce::StringArray ("feel '" + juce::String (row.name) + "': " + row.description));
        EXPECT_EQ ((int) roles["kick"]["timing"]["swing"], row.swingSkeleton);
        EXPECT_EQ ((int) roles["hat"]["timing"]["swing"], row.swingOther);
        EXPECT_EQ ((double) roles["kick"]["timing"]["sigma"], row.sigmaSkeleton);
        EXPECT_EQ ((double) roles["hat"]["timing"]["sigma"], row.sigmaOther);
        EXPECT_EQ ((bool) roles["hat"]["timing"]["freezeSigma"], row.freeze);
    }
}
