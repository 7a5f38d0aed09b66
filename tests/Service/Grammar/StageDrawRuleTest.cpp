/*
 * Checks which rule a named stage draws its values from. stageDrawRule goes from the style's entry
 * names to the pipeline rules and looks through their stages for the id. drawRuleOfStage answers
 * for a single stage: the explicit draw name, or else the first listed rule of a kind that draws
 * values. An empty string means that nothing was found.
 */
#include "Service/Grammar/StageDrawRule.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::parse;

    // Stage "shared" appears in the rhythm and the bass pipeline; the rhythm one draws only
    // when drawRhythm is set.
    juce::var styleWithSharedStage (bool rhythmDraws)
    {
        // Without "draw" the stage has just a markov rule, which draws no values, so the search
        // has to go on to another pipeline.
        const auto rhythmStage = rhythmDraws ? R"({"id": "shared", "draw": "rhythm.hits"})"
                                             : R"({"id": "shared", "rules": ["rhythm.chain"]})";

        return parse ((juce::String (R"({
            "entry": {"lead": "lead.pipe", "bass": "bass.pipe", "rhythm": "rhythm.pipe"},
            "rules": {
                "rhythm.pipe": {"kind": "pipeline", "stages": [)") + rhythmStage + R"(]},
                "bass.pipe": {"kind": "pipeline", "stages": [{"id": "shared", "draw": "bass.notes"}]},
                "lead.pipe": {"kind": "pipeline", "stages": [{"id": "shared", "draw": "lead.notes"}]},
                "rhythm.chain": {"kind": "markov"}
            }})").toRawUTF8());
    }
}

// The entry object lists lead first, so answers from rhythm and then bass show that the document's
// order does not count.
TEST (StageDrawRule, SearchesThePipelinesInFixedOrderPastStagesThatDrawNothing)
{
    EXPECT_EQ (Service::stageDrawRule (styleWithSharedStage (true), "shared"), "rhythm.hits");
    EXPECT_EQ (Service::stageDrawRule (styleWithSharedStage (false), "shared"), "bass.notes");
    EXPECT_EQ (Service::stageDrawRule (styleWithSharedStage (true), "elsewhere"), "");
    EXPECT_EQ (Service::stageDrawRule (styleWithSharedStage (true), ""), "");
}

// Of the kinds listed here positions, choice and pattern draw values. An explicit draw name wins
// without having to exist in the rules; an empty or non-text one is ignored.
TEST (StageDrawRule, FallsBackToTheFirstRuleThatDrawsValues)
{
    const auto rules = parse (R"({
        "m": {"kind": "markov"}, "p": {"kind": "positions"}, "c": {"kind": "choice"},
        "t": {"kind": "pattern"}, "n": {"kind": 5}, "o": "not an object"})");

    struct Case { const char* stage; const char* rule; };

    for (const auto& c : { Case { R"({"rules": ["m", "p", "c"]})", "p" },
                           Case { R"({"rules": ["missing", "t"]})", "t" },
                           Case { R"({"draw": "", "rules": ["c"]})", "c" },
                           Case { R"({"draw": 7, "rules": ["c"]})", "c" },
                           Case { R"({"draw": "explicit", "rules": ["c"]})", "explicit" },
                           Case { R"({"draw": "", "rules": ["m", "n", "o", 3]})", "" },
                           Case { R"({"draw": ""})", "" },
                           Case { R"({"rules": "c"})", "" },
                           Case { R"("stage")", "" } })
    {
        SCOPED_TRACE (c.stage);
        EXPECT_EQ (Service::drawRuleOfStage (rules, parse (c.stage)), juce::String (c.rule));
    }
}

// Each style breaks one link of the path: no entry, no rules, stages that are no array, an entry
// that is no text, or an entry naming an absent rule.
TEST (StageDrawRule, NeedsEntryRulesAndPipelinesOfTheRightShape)
{
    for (const auto* style : { R"({"rules": {"r.p": {"stages": [{"id": "s", "draw": "d"}]}}})",
                               R"({"entry": {"rhythm": "r.p"}})",
                               R"({"entry": {"rhythm": "r.p"}, "rules": {"r.p": {"stages": {"id": "s", "draw": "d"}}}})",
                               R"({"entry": {"rhythm": ["r.p"]}, "rules": {"r.p": {"stages": [{"id": "s", "draw": "d"}]}}})",
                               R"({"entry": {"rhythm": "gone"}, "rules": {"r.p": {"stages": [{"id": "s", "draw": "d"}]}}})" })
    {
        SCOPED_TRACE (style);
        EXPECT_EQ (Service::stageDrawRule (parse (style), "s"), "");
    }

    // This pipeline has no "kind" either and is still searched, so the missing kind is not what
    // makes the styles above fail.
    EXPECT_EQ (Service::stageDrawRule (parse (R"({"entry": {"chord": "c.p"},
                                                  "rules": {"c.p": {"stages": [{"id": "s", "draw": "d"}]}}})"), "s"),
               "d");
}
