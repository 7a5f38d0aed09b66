/*
 * Checks the generator that turns a JSON style document, parameters, harmony and drum hits into a
 * stepped bass or lead line plus a report. Some tests call generate and read Out and Report;
 * others build a Fixture and drive its context directly, setting line, harmony or register by hand
 * first. In the tested path the style's entry names a pipeline, its stages write attacks into
 * context.line, and tidying then settles ties and open pitches. A pitch of -1000 marks an attack
 * that has no pitch yet. Draws are repeatable, so equal inputs must give equal lines.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Support/JsonText.h"
#include "Support/MelodicCadence.h"
#include "Support/MelodicGrammarRun.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

namespace
{
    using namespace Service::MelodicGrammar;
    using namespace selkor::test::melodic;
    using selkor::test::parseValid;
}

//==============================================================================
TEST (MelodicGrammar, EntryErrorsLeaveTheOutputEmptyAndTheReportAtItsDefaults)
{
    // The cases follow the checks inward: the document itself, its entry, the pipeline's stages,
    // then the role. A rules value that is an array gives the same error as a missing entry, while
    // an empty rules object gets as far as the pipeline and reports that it has no stages.
    struct Case { const char* style; const char* error; };

    for (const auto& c : { Case { "[1, 2]", "not a style document" },
                           Case { R"({"rules": {}, "roles": {}})", "the style has no bass pipeline (entry.bass)" },
                           Case { R"({"entry": {"bass": "p"}, "rules": [], "roles": {}})", "the style has no bass pipeline (entry.bass)" },
                           Case { R"({"entry": {"bass": "p"}, "rules": {"p": {"stages": []}}, "roles": {}})", "bass pipeline 'p' has no stages" },
                           Case { R"({"entry": {"bass": "p"}, "rules": {}, "roles": {}})", "bass pipeline 'p' has no stages" },
                           Case { R"({"entry": {"bass": "p"}, "rules": {"p": {"stages": [{}]}}, "roles": {"x": {"sequencer": "rhythm", "role": "bass"}}})",
                                  "the style has no melodic role 'bass'" } })
    {
        // Output and report start with leftovers, four steps in both lines, a draw and 9 attacks,
        // so the checks below fail if an early error return skips the reset.
        Out out;
        out.line.resize (4);
        out.antiLine.resize (4);
        Report report;
        report.draws.add ("left over");
        report.attacks = 9;

        EXPECT_FALSE (generate (parseValid (c.style), bassParams(), cMajor(), {}, out, report)) << c.style;
        EXPECT_EQ (report.error, c.error);
        EXPECT_TRUE (out.line.empty());
        EXPECT_TRUE (out.antiLine.empty());

        // On failure the report must equal a fresh one except for its error text, so the expected
        // bar values come from a default Report and not from written numbers.
        auto expected = Report {};
        expected.error = c.error;
        EXPECT_EQ (report.barSteps, expected.barSteps);
        EXPECT_EQ (report.bars, expected.bars);
        EXPECT_EQ (report.attacks, 0);
        EXPECT_TRUE (report.draws.isEmpty());
        EXPECT_TRUE (report.skipped.isEmpty());
        EXPECT_TRUE (report.role.isEmpty());
    }
}

TEST (MelodicGrammar, PrimaryRolePrefersBassAndRoleKeysAreFoundByTheirFields)
{
    // Both entries have a pipeline with one empty stage. An empty stage writes nothing but is
    // enough for the pipeline to count; the role keys are "low" and "top" so that a key can't be
    // mistaken for the role field.
    const auto both = parseValid (R"({"entry": {"bass": "b", "lead": "l"}, "rules": {"b": {"stages": [{}]}, "l": {"stages": [{}]}},
                                      "roles": {"low": {"sequencer": "melodic", "role": "bass"}, "top": {"sequencer": "melodic", "role": "lead"}}})");
    const auto leadOnly = parseValid (R"({"entry": {"lead": "l"}, "rules": {"l": {"stages": [{}]}},
                                          "roles": {"top": {"sequencer": "melodic", "role": "lead"}}})");
    // The bass entry exists, but its pipeline has an empty stage list, so it doesn't count and the
    // choice falls to the lead.
    const auto emptyBass = parseValid (R"({"entry": {"bass": "b", "lead": "l"}, "rules": {"b": {"stages": []}, "l": {"stages": [{}]}},
                                           "roles": {"low": {"sequencer": "melodic", "role": "bass"}, "top": {"sequencer": "melodic", "role": "lead"}}})");

    EXPECT_EQ (primaryRole (both), "bass");
    EXPECT_EQ (primaryRole (leadOnly), "lead");
    EXPECT_EQ (primaryRole (emptyBass), "lead");
    EXPECT_EQ (primaryRole (parseValid ("{}")), "");
    EXPECT_TRUE (hasRolePipeline (both, "lead"));
    EXPECT_FALSE (hasRolePipeline (leadOnly, "bass"));

    EXPECT_EQ (melodicRoleKey (both, "bass"), "low");
    // Key "a" has the right role but the wrong sequencer and "b" isn't an object, so the search
    // has to pass both and return "c".
    EXPECT_EQ (melodicRoleKey (parseValid (R"({"roles": {"a": {"sequencer": "rhythm", "role": "bass"}, "b": 3, "c": {"sequencer": "melodic", "role": "bass"}}})"), "bass"), "c");
    EXPECT_EQ (melodicRoleKey (parseValid (R"({"roles": []})"), "bass"), "");
}

//==============================================================================
TEST (MelodicGrammar, RuleKindsAndMacroNamesKeepTheirOrder)
{
    // The joined text pins order as well as content: adding, renaming or moving a kind or a macro
    // makes these comparisons fail.
    EXPECT_EQ (ruleKinds().joinIntoString (","),
               "markov,range,field,ops,choice,positions,pattern,articulation,pipeline,form,gate,constraint,bias,weights");
    EXPECT_EQ (macroNames().joinIntoString (","), "density,syncopation,range,motion,repetition,surprise,coupling,glide");
}

TEST (MelodicGrammar, UsedMacrosFollowTheRolesChoicesAndBiases)
{
    // The expected text lists the macros in use. "range" depends on the role having room to widen,
    // "repetition" on whether a choice rule has taken over the decision to repeat bars.
    struct Case { const char* rules; const char* roles; const char* used; };

    // An independent choice with a rerollBar option decides about bar repeats itself, so the
    // repetition macro drops out of the list. The rows below without the mode, or with another
    // option such as "jump", keep the macro.
    const auto* repeatChoice = R"({"c": {"kind": "choice", "mode": "independent", "options": {"rerollBar": 1}}})";
    // Here a bias ties the rerollBar weight to melodic.repetition, so the macro has an effect
    // again and returns to the list. The document built below names this bias under entry.biases.
    const auto* drivenRepeat = R"({"c": {"kind": "choice", "mode": "independent", "options": {"rerollBar": 1}},
        "b": {"kind": "bias", "macro": "melodic.repetition", "targets": [{"rule": "c", "field": "options.rerollBar"}]}})";

    // A span overrides the plain register: with lo 12 and hi 12 there is nothing to vary and
    // "range" disappears, with hi 24 it comes back. A span that isn't an object is ignored, so the
    // register counts again. Roles given as an array list "range" although an empty object
    // doesn't.
    for (const auto& c : { Case { "{}", R"({"low": {"register": [40, 52]}})", "repetition,range" },
                           Case { "{}", R"({"low": {"register": [40, 52], "span": {"lo": 12, "hi": 12}}})", "repetition" },
                           Case { "{}", R"({"low": {"span": {"lo": 12, "hi": 24}}})", "repetition,range" },
                           Case { "{}", R"({"low": {"span": {"lo": 20, "hi": "x"}}})", "repetition" },
                           Case { "{}", R"({"low": {"span": {"hi": 11}}})", "repetition" },
                           Case { "{}", R"({"low": {"register": [40, 52], "span": 12}})", "repetition,range" },
                           Case { "{}", R"({"kick": {"sequencer": "rhythm"}})", "repetition" },
                           Case { "{}", "{}", "repetition" },
                           Case { "{}", "[]", "repetition,range" },
                           Case { repeatChoice, "{}", "" },
                           Case { R"({"c": {"kind": "choice", "options": {"rerollBar": 1}}})", "{}", "repetition" },
                           Case { R"({"c": {"kind": "choice", "mode": "independent", "options": {"jump": 1}}})", "{}", "repetition" },
                           Case { drivenRepeat, "{}", "repetition" } })
    {
        juce::String text;
        text << R"({"entry": {"bass": "line", "biases": ["b"]}, "rules": )" << c.rules << R"(, "roles": )" << c.roles << "}";
        const auto style = parseValid (text);
        SCOPED_TRACE (text);
        EXPECT_EQ (usedMelodicMacros (style).joinIntoString (","), c.used);
    }

    // Leaving out roles altogether gives the same answer as the array in the table above, not that
    // of an empty object.
    EXPECT_EQ (usedMelodicMacros (parseValid (R"({"rules": {}})")).joinIntoString (","), "repetition,range");
    EXPECT_TRUE (hasRepetitionChoice (parseValid (juce::String (R"({"rules": )") + repeatChoice + "}")));
    // The weight 0 shows that the option's presence counts, not its chance of being drawn.
    EXPECT_TRUE (hasRepetitionChoice (parseValid (R"({"rules": {"c": {"kind": "choice", "mode": "independent", "options": {"returnToOriginal": 0}}}})")));
    EXPECT_FALSE (hasRepetitionChoice (parseValid (R"({"rules": {"c": {"kind": "ops", "mode": "independent", "options": {"transform": 1}}}})")));
    EXPECT_FALSE (hasRepetitionChoice (parseValid (R"({"rules": []})")));
}

TEST (MelodicGrammar, StepsAndMeterAreHeldToTheirRanges)
{
    // Inputs are the requested steps and the style's meta; the other three are the line length,
    // the steps per bar and the number of bars that must come out.
    struct Case { int steps; const char* meta; int lineLength; int barSteps; int bars; };

    // Lengths are held to 1..128 steps. Bars round up: meter 3 with grid 4 gives 12 steps per bar,
    // so 16 steps make 2 bars. In the last row grid 99 is held to 8, 7 * 8 = 56, and 64 steps
    // again need 2 bars. With a single step the bar shrinks from 16 to 1 as well.
    for (const auto& c : { Case { 0, nullptr, 1, 1, 1 },
                           Case { 300, nullptr, 128, 16, 8 },
                           Case { 16, R"({"meter": 3})", 16, 16, 1 },
                           Case { 16, R"({"meter": [3, 4], "grid": 4})", 16, 12, 2 },
                           Case { 16, R"({"meter": [1e300], "grid": -1e300})", 16, 16, 1 },
                           Case { 64, R"({"meter": [7], "grid": 99})", 64, 56, 2 } })
    {
        Out out;
        Report report;
        // The single empty stage is needed because a pipeline without stages is an error; it adds
        // no attacks, so the case tests nothing but sizes.
        ASSERT_TRUE (generate (bassStyle (R"({})", "", c.meta), bassParams (c.steps), cMajor(), {}, out, report)) << report.error;
        EXPECT_EQ ((int) out.line.size(), c.lineLength) << c.steps;
        EXPECT_EQ (report.barSteps, c.barSteps) << c.steps << " " << (c.meta != nullptr ? c.meta : "");
        EXPECT_EQ (report.bars, c.bars);
        EXPECT_EQ (report.role, "low");
    }
}

TEST (MelodicGrammar, TheRegisterFollowsTheRangeMacro)
{
    // The role's JSON fields and the range macro go in, the register's lowest and highest pitch
    // come out.
    struct Case { const char* roleFields; int range; int lo; int hi; };

    // The low end stays put and the macro moves the high end. With span 12..24 and range 50 the
    // width is 18, so 36 + 18 = 54. An incomplete register falls back to 28..52, a reversed one
    // collapses onto its low end, and the huge span is held to 60 semitones, 36 + 60 = 96.
    for (const auto& c : { Case { R"(, "register": [40])", 50, 28, 52 },
                           Case { R"(, "register": [36, 52])", 50, 36, 52 },
                           Case { R"(, "register": [36, 52])", 100, 36, 59 },
                           Case { R"(, "register": [36, 52])", 0, 36, 48 },
                           Case { R"(, "register": [36, 40])", 0, 36, 40 },
                           Case { R"(, "register": [60, 20])", 50, 60, 60 },
                           Case { R"(, "register": [-1e300, 1e300])", 50, 0, 127 },
                           Case { R"(, "register": [36, 52], "span": {"lo": 12, "hi": 24})", 50, 36, 54 },
                           Case { R"(, "register": [36, 52], "span": {"lo": 1e300})", 100, 36, 96 } })
    {
        auto params = bassParams();
        // The macro is written over whatever bassParams supplies, so the table's range value
        // decides the width in each row.
        params.macros["range"] = c.range;
        Out out;
        Report report;
        ASSERT_TRUE (generate (bassStyle ("{}", c.roleFields), params, cMajor(), {}, out, report)) << report.error;
        EXPECT_EQ (report.registerLo, c.lo) << c.roleFields << " range " << c.range;
        EXPECT_EQ (report.registerHi, c.hi) << c.roleFields << " range " << c.range;
    }
}

TEST (MelodicGrammar, TheRoleScaleIsLookedUpByItsExactName)
{
    Out out;
    Report report;
    ASSERT_TRUE (generate (bassStyle ("{}", R"(, "scale": "Dorian")"), bassParams(), cMajor(), {}, out, report));
    // A known scale name leaves its trace among the draws and nothing among the skipped entries.
    EXPECT_TRUE (report.draws.contains ("the field is the style's Dorian"));
    EXPECT_TRUE (report.skipped.isEmpty());

    ASSERT_TRUE (generate (bassStyle ("{}", R"(, "scale": "dorian")"), bassParams(), cMajor(), {}, out, report));
    // The lookup is case-sensitive. An unknown name doesn't make generate fail: it is reported
    // with its path in the style, and the line is written without that scale.
    EXPECT_TRUE (report.skipped.contains ("roles.low.scale 'dorian' (not a Selkor scale name)"));
    // The report object is reused from the call before, so this also fails if a successful run
    // keeps the older draws.
    EXPECT_FALSE (report.draws.joinIntoString ("|").contains ("Dorian"));

    // A scale that isn't a string counts as absent, so unlike a misspelt name it isn't reported as
    // skipped.
    ASSERT_TRUE (generate (bassStyle ("{}", R"(, "scale": 3)"), bassParams(), cMajor(), {}, out, report));
    EXPECT_TRUE (report.skipped.isEmpty());
}

TEST (MelodicGrammar, TheRoleScaleChangesWhichPitchesSnap)
{
    // E flat (pc 3) lies outside C major, so an attack pitched on it snaps; in C Dorian it stays.
    Fixture fixture;
    // The register 48..72 holds pitch class 3 at 51 and 63. Without snapping the lowest one, 51,
    // would be the answer.
    auto& context = fixture.context;
    context.registerLo = 48;
    context.registerHi = 72;
    EXPECT_NE (context.placePitch (0, 3, 0, false), 51);

    Out out;
    Report report;
    // The chord roots are moved to 3 while the key stays C, so the attack copied from the kick at
    // step 0 takes 48 + 3 = 51 as its pitch. Dorian on C contains that pitch class, so it must
    // come through unchanged.
    auto harmony = cMajor();

    for (auto& root : harmony.chordRoot)
        root = 3;

    ASSERT_TRUE (generate (bassStyle (R"({"anchor": {"mode": "copy", "role": "kick"}})", R"(, "scale": "Dorian", "register": [48, 72])"),
                           bassParams(), harmony, kickOn ({ 0 }), out, report));
    EXPECT_EQ (out.line[0].pitch, 51);
}

//==============================================================================
TEST (MelodicGrammarContext, MacroValuesComeFromOverridesKnobsAndTheStyle)
{
    // The style supplies the lowest layer of values. The tone of 1e300 tests that an oversized
    // number is held to 100 without overflowing on its way to an int.
    Fixture fixture (parseValid (R"({"macros": {"melodic": {"density": 70, "tone": 1e300}}, "rules": {}, "roles": {}})"));
    auto& context = fixture.context;
    context.params.macros["loud"] = 130;
    context.params.macros["density"] = 20;

    // The part of the name after the last dot is what gets looked up. The parameter's 20 wins over
    // the style's 70, and a name found nowhere gives the middle value 50.
    EXPECT_EQ (context.macroValue ("macros.density"), 20);
    EXPECT_EQ (context.macroValue ("missing"), 50);
    EXPECT_EQ (context.macroValue ("loud"), 100);
    EXPECT_EQ (context.macroValue ("tone"), 100);

    // Removing the parameter uncovers the style's 70, which shows that the style is still
    // consulted after the parameters.
    context.params.macros.erase ("density");
    EXPECT_EQ (context.macroValue ("a.b.density"), 70);

    // An override wins over the style's value without changing the parameters or the document.
    context.macroOverrides["density"] = 5;
    EXPECT_EQ (context.macroValue ("density"), 5);
}

TEST (MelodicGrammarContext, ConditionsAreDecidedByTheirFirstKey)
{
    // The table needs a kick role with a hit, a known range, a flavour and one remembered draw, so
    // that the conditions have something to match and something to miss.
    Fixture fixture (bassStyle(), bassParams(), cMajor(), kickOn ({ 4 }));
    auto& context = fixture.context;
    context.params.macros["range"] = 50;
    context.params.flavour = "dark";
    context.drawn["feel"] = "b";
    // The bar index counts from 0, while barOfPhrase in a style counts from 1, so index 2 matches
    // the 3 in the table.
    context.bar = 2;

    struct Case { const char* value; bool holds; };

    // The row with both "drew" and "flavour" is false although the flavour matches: the first key
    // decides alone. Without an op a macro condition doesn't hold, even though 50 is above 0.
    // Unknown keys and values that aren't objects hold, so they don't switch a stage off.
    for (const auto& c : { Case { R"({"macro": {"id": "range", "op": ">", "value": 50}})", false },
                           Case { R"({"macro": {"id": "range", "op": "!=", "value": 50}})", false },
                           Case { R"({"macro": {"id": "range", "op": "!=", "value": 49}})", true },
                           Case { R"({"macro": {"id": "range", "op": ">=", "value": 50}})", true },
                           Case { R"({"macro": {"id": "range", "op": "==", "value": 50}})", true },
                           Case { R"({"macro": {"id": "range", "op": "<"}})", false },
                           Case { R"({"macro": {"id": "range", "value": 0}})", false },
                           Case { R"({"drew": {"rule": "feel", "in": ["a"]}, "flavour": "dark"})", false },
                           Case { R"({"drew": {"rule": "feel", "in": ["a", "b"]}})", true },
                           Case { R"({"drew": {"rule": "other", "in": ["b"]}})", false },
                           Case { R"({"flavour": "dark"})", true },
                           Case { R"({"flavour": "light"})", false },
                           Case { R"({"hasRole": "kick"})", true },
                           Case { R"({"hasRole": "snare"})", false },
                           Case { R"({"barOfPhrase": [1, "3"]})", false },
                           Case { R"({"barOfPhrase": [3]})", true },
                           Case { R"({"barOfPhrase": 7})", true },
                           Case { R"({"other": 1})", true },
                           Case { "5", true } })
        EXPECT_EQ (context.condition (selkor::test::parseValidValue (c.value)), c.holds) << c.value;
}

TEST (MelodicGrammarContext, CountsNumbersAndOptionDraws)
{
    Fixture fixture;
    auto& context = fixture.context;

    struct Case { const char* value; int fallback; int expected; };

    // With total weight 0 nothing can be drawn and the fallback 7 comes back; with weights 0 and 5
    // the draw must be 3. Counts lie in 0..1000000, 2.5 rounds up to 3, and -4 becomes 0 rather
    // than the fallback. A range with only lo gives lo.
    for (const auto& c : { Case { R"({"options": {"2": 0, "3": 0}})", 7, 7 },
                           Case { R"({"options": {"2": 0, "3": 5}})", 7, 3 },
                           Case { R"({"options": {"99999999999999999999": 1}})", 7, 1000000 },
                           Case { "2.5", 0, 3 },
                           Case { "-4", 9, 0 },
                           Case { "1e300", 0, 1000000 },
                           Case { R"({"lo": 4})", 1, 4 },
                           Case { R"("x")", 6, 6 } })
        EXPECT_EQ (context.drawCount (selkor::test::parseValidValue (c.value), c.fallback, 3, 0), c.expected) << c.value;

    // The "when" entry doesn't match yet, so the default 2 is used and not the fallback 1.0. Once
    // the flavour is set below, the same document gives 5.
    EXPECT_DOUBLE_EQ (context.resolveNumber (parseValid (R"({"default": 2, "when": [{"if": {"flavour": "x"}, "value": 5}]})"), 1.0), 2.0);
    context.params.flavour = "x";
    EXPECT_DOUBLE_EQ (context.resolveNumber (parseValid (R"({"default": 2, "when": [{"if": {"flavour": "x"}, "value": 5}]})"), 1.0), 5.0);
    // A negative weight would upset the sum a draw is taken from, so it counts as 0. An option
    // without a weight counts as 1.
    EXPECT_DOUBLE_EQ (context.optionWeight (parseValid (R"({"w": -3})")), 0.0);
    EXPECT_DOUBLE_EQ (context.optionWeight (parseValid (R"({})")), 1.0);

    const auto rule = parseValid (R"({"options": {"a": 0, "b": 2, "c": 1}})");
    // The list names the options that may be drawn. "b" is allowed and has weight, so it is
    // certain; "a" is allowed but has weight 0, so the result is empty and not another option.
    EXPECT_EQ (context.drawOption (rule, { "b" }, 0, 0, 0), "b");
    EXPECT_EQ (context.drawOption (rule, { "a" }, 0, 0, 0), "");
    EXPECT_EQ (context.drawOption (parseValid ("{}"), {}, 0, 0, 0), "");
}

TEST (MelodicGrammarContext, NoiseMixesTheBarVariantIntoTheSalt)
{
    Fixture fixture;
    auto& context = fixture.context;
    const auto first = context.noise (3, 1, 2);
    context.barVariant = 1;
    EXPECT_NE (context.noise (3, 1, 2), first);
    // One bar variant adds 10007 to the salt, so lowering the salt by 10007 must cancel it: 3 -
    // 10007 + 1 * 10007 = 3. A change to that factor changes the lines that existing seeds
    // produce.
    EXPECT_DOUBLE_EQ (context.noise (3 - 10007, 1, 2), first);
}

TEST (MelodicGrammarContext, DrumHitsFallBackToTheRoleBeforeTheDot)
{
    Fixture fixture (bassStyle(), bassParams(), cMajor(), kickOn ({ 4 }));
    const auto& context = fixture.context;

    // The null check must be an ASSERT: if both lookups returned null, the comparison on the next
    // line would pass without proving the fallback.
    ASSERT_NE (context.drumHits ("kick.ghost"), nullptr);
    EXPECT_EQ (context.drumHits ("kick.ghost"), context.drumHits ("kick"));
    EXPECT_EQ (context.drumHits ("snare.ghost"), nullptr);
    EXPECT_TRUE (context.hasHit ("kick", 4));
    // Step 99 lies past the kick's hits; it must read as no hit and not index beyond them.
    EXPECT_FALSE (context.hasHit ("kick", 99));
}

TEST (MelodicGrammarContext, SetAttackResetsATieButNotARest)
{
    Fixture fixture;
    auto& context = fixture.context;

    // The first pass starts from a tie, the second from a rest. Both get the same slide,
    // probability and micro values, so the checks show which of them survive.
    for (const bool tie : { true, false })
    {
        auto& step = context.line[3];
        step = NoteStep {};
        step.on = tie;
        step.tie = tie;
        step.pitch = tie ? 40 : 0;
        step.slide = true;
        step.probability = 40;
        step.micro = 0.3;

        // Turning a tie into an attack starts a new note, so slide, probability and micro go back
        // to their defaults. A rest keeps the values set on it. In both cases the pitch is left
        // open for a later step, and velocity 110 sets the accent.
        context.setAttack (3, 110, false);
        EXPECT_TRUE (step.on);
        EXPECT_FALSE (step.tie);
        EXPECT_EQ (step.pitch, -1000);
        EXPECT_TRUE (step.accent);
        EXPECT_EQ (step.slide, ! tie) << tie;
        EXPECT_EQ (step.probability, tie ? 100 : 40);
        EXPECT_DOUBLE_EQ (step.micro, tie ? 0.0 : 0.3);
    }

    // A step that is already an attack keeps its pitch 45 when it is struck again. Velocity 500 is
    // held to 127, and the last argument becomes the anchored flag.
    context.line[5] = NoteStep {};
    context.line[5].on = true;
    context.line[5].pitch = 45;
    context.setAttack (5, 500, true);
    EXPECT_EQ (context.line[5].pitch, 45);
    EXPECT_EQ (context.line[5].velocity, 127);
    EXPECT_TRUE (context.line[5].anchored);

    // These two steps lie just outside the sixteen-step line. The calls must return without
    // touching memory beyond its ends.
    context.setAttack (-1, 100, false);
    context.setAttack (16, 100, false);
}

//==============================================================================
TEST (MelodicGrammarHarmony, PlacePitchFoldsIntoTheRegisterAndSnapsToTheScale)
{
    Fixture fixture;
    auto& context = fixture.context;
    // An empty scale turns snapping off, so the table shows the octave folding alone.
    context.harmony.scaleSize = 0;
    context.registerLo = 28;
    context.registerHi = 52;

    struct Case { int pc; int offset; int expected; };

    // The offset is added to the lowest matching pitch in the register, and the sum is then moved
    // by octaves until it fits. For 4 and 36: 28 + 36 = 64, one octave down is 52. For 4 and -30:
    // 28 - 30 = -2, three octaves up is 34. Huge offsets must fold as well, without overflow.
    for (const auto& c : { Case { 4, 0, 28 }, Case { 4, 12, 40 }, Case { 4, 36, 52 }, Case { -8, 0, 28 },
                           Case { 4, -30, 34 }, Case { 4, 1000000, 44 }, Case { 4, -1000000, 36 } })
        EXPECT_EQ (context.placePitch (0, c.pc, c.offset, false), c.expected) << c.pc << " " << c.offset;

    // Pitch 49 is one semitone from both 48 and 50, so distance can't decide and the chord at that
    // step does. The last argument of placePitch turns snapping off, which leaves 49.
    context.harmony = cMajor();
    context.registerLo = 48;
    context.registerHi = 72;
    EXPECT_EQ (context.placePitch (0, 1, 0, false), 48);   // C# to C: D is no chord tone of C
    EXPECT_EQ (context.placePitch (0, 1, 0, true), 49);

    context.harmony.hasChords = true;
    context.harmony.chordRoot[0] = 2;
    // The shape holds intervals above the root without the root itself: root 2 with 3 and 7 gives
    // pitch classes 2, 5 and 9.
    const int dMinor[] { 3, 7 };
    context.harmony.chordTones[0] = ChordShape::fromIntervals (dMinor, 2);
    EXPECT_EQ (context.placePitch (0, 1, 0, false), 50);   // D is a chord tone, C is not
}

TEST (MelodicGrammarHarmony, ChordTonesAndThirds)
{
    Fixture fixture;
    auto& context = fixture.context;

    // Without a scale no triad can be built, so the root is the single chord tone and -1 stands
    // for "no third". The root 14 is read as 14 - 12 = 2.
    context.harmony.scaleSize = 0;
    context.harmony.chordRoot[2] = 14;
    EXPECT_EQ (context.chordTones (2), std::vector<int> { 2 });
    EXPECT_EQ (context.chordThird (2), -1);

    context.harmony = cMajor();
    context.harmony.chordRoot[2] = -10;   // D, read modulo 12
    EXPECT_EQ (context.chordTones (2), (std::vector<int> { 2, 5, 9 }));
    EXPECT_EQ (context.chordThird (2), 5);
    // Step 500 is far beyond the line; the answer must still be the C major triad and not a read
    // past the arrays.
    EXPECT_EQ (context.chordTones (500), (std::vector<int> { 0, 4, 7 }));

    // With hasChords set, the stored shape replaces the triad built from the scale. On root 2 the
    // intervals 5 and 7 give 2, 7 and 9, so there is no third, and pitch class 5 is no chord tone
    // although it is in the scale. Pitch 19 counts because 19 - 12 = 7.
    context.harmony.hasChords = true;
    const int sus[] { 5, 7 };
    context.harmony.chordTones[2] = ChordShape::fromIntervals (sus, 2);
    EXPECT_EQ (context.chordThird (2), -1);
    EXPECT_TRUE (context.isChordTone (2, 7 + 12));
    EXPECT_FALSE (context.isChordTone (2, 5));

    // Seven intervals plus the root make eight tones, which are all distinct modulo 12, so a chord
    // this large must not be cut short.
    const int thirteen[] { 4, 7, 10, 14, 17, 21, 23 };
    context.harmony.chordTones[2] = ChordShape::fromIntervals (thirteen, 7);
    EXPECT_EQ (context.chordTones (2).size(), 8u);
}

TEST (MelodicGrammarHarmony, ChordTonesReadEightToneScalesWhole)
{
    Fixture fixture;
    auto& context = fixture.context;
    // Whole-Half Diminished on C: 0 2 3 5 6 8 9 11; the root B (last degree) has D and F.
    const int notes[] { 0, 2, 3, 5, 6, 8, 9, 11 };
    // The degree index has to wrap at the scale's own size. From index 7, (7 + 2) % 8 = 1 is D and
    // (7 + 4) % 8 = 3 is F; wrapping at seven would give index 2, E flat, in place of D.
    context.harmony.scaleSize = 8;

    for (int i = 0; i < 8; ++i)
        context.harmony.scale[(size_t) i] = (std::uint8_t) notes[i];

    context.harmony.chordRoot[0] = 11;
    EXPECT_EQ (context.chordTones (0), (std::vector<int> { 11, 2, 5 }));
}

TEST (MelodicGrammarHarmony, NearestOctaveAndScaleSteps)
{
    Fixture fixture;
    auto& context = fixture.context;
    context.registerLo = 48;
    context.registerHi = 84;

    // 60 and 72 are both six semitones from 66, and the lower one wins the tie.
    EXPECT_EQ (context.nearestOctave (60, 66), 60);
    // 85 is nearer to 80 than 73 is, but it lies above the register's top of 84, so the octave
    // below it is taken.
    EXPECT_EQ (context.nearestOctave (61, 80), 85 - 12);
    // Neither 10 nor 11 is a C, so no octave fits this register, and the pitch comes back as it
    // was.
    context.registerLo = 10;
    context.registerHi = 11;
    EXPECT_EQ (context.nearestOctave (60, 66), 60);

    struct Case { int pitch; int steps; int expected; };

    // Steps count scale notes, so two steps up from 60 pass 62 and reach 64. From 61, outside the
    // scale, one step up lands on the next scale note, 62. At either end the pitch stays within
    // 0..127, even for 100000 steps.
    for (const auto& c : { Case { 60, 2, 64 }, Case { 127, 1, 127 }, Case { 60, -1, 59 }, Case { 60, 0, 60 },
                           Case { 61, 1, 62 }, Case { 0, -3, 0 }, Case { 60, 100000, 127 } })
        EXPECT_EQ (context.scaleStep (c.pitch, c.steps), c.expected) << c.pitch << " " << c.steps;

    // Without a scale the steps are semitones and each pitch counts as inside, so 126 + 5 has to
    // stop at 127.
    context.harmony.scaleSize = 0;
    EXPECT_EQ (context.scaleStep (126, 5), 127);
    EXPECT_TRUE (context.inScale (61));
}

//==============================================================================
TEST (MelodicGrammarStages, AFailingWhenChangesNothing)
{
    // Both stages have the same anchor and differ in their condition, so the jump from zero to two
    // attacks comes from "when" alone.
    Fixture fixture (bassStyle(), bassParams(), cMajor(), kickOn ({ 0, 4 }));
    auto& context = fixture.context;
    context.runStage (parseValid (R"({"when": {"flavour": "none"}, "anchor": {"mode": "copy", "role": "kick"}})"), 0);
    EXPECT_EQ (attacksOf (context.line), 0);

    context.runStage (parseValid (R"({"when": {"flavour": ""}, "anchor": {"mode": "copy", "role": "kick"}})"), 0);
    EXPECT_EQ (attacksOf (context.line), 2);
}

TEST (MelodicGrammarStages, AnchorsCopyLockAndAvoid)
{
    Fixture fixture (bassStyle(), bassParams(), cMajor(), kickOn ({ 0, 2, 4, 8, 12, 14 }));
    auto& context = fixture.context;

    // The keep of 0 has no effect in copy mode: the six kick hits arrive in full. In subset mode
    // further down, the same 0 leaves no attack.
    context.runStage (parseValid (R"({"anchor": {"mode": "copy", "role": "kick", "keep": 0}})"), 0);
    EXPECT_EQ (attacksOf (context.line), 6);

    for (const auto step : { 0, 2, 4, 8, 12, 14 })
    {
        EXPECT_TRUE (context.line[(size_t) step].anchored);
        EXPECT_GE (context.line[(size_t) step].velocity, 100);
        EXPECT_LE (context.line[(size_t) step].velocity, 120);
    }

    // The seed may change which hits a lock picks, but not how many: two without a count. A count
    // of 1e300 is held to the six hits there are.
    for (const auto seed : { 1, 2, 3, 4, 5 })
    {
        context.params.seed = (std::uint64_t) seed;
        // Stages add to the line they find, so it is emptied before the next count.
        context.line.assign (16, NoteStep {});
        context.runStage (parseValid (R"({"anchor": {"mode": "lock", "role": "kick"}})"), 0);
        EXPECT_EQ (attacksOf (context.line), 2) << seed;

        context.line.assign (16, NoteStep {});
        context.runStage (parseValid (R"({"anchor": {"mode": "lock", "role": "kick", "count": 1e300}})"), 0);
        EXPECT_EQ (attacksOf (context.line), 6) << seed;
    }

    context.line.assign (16, NoteStep {});
    context.runStage (parseValid (R"({"anchor": {"mode": "subset", "role": "kick", "keep": 0}})"), 0);
    EXPECT_EQ (attacksOf (context.line), 0);

    // Avoid marks the kick's steps for later stages instead of writing attacks: step 2 has a hit
    // and is marked, step 3 has none.
    context.runStage (parseValid (R"({"anchor": {"mode": "avoid", "role": "kick"}})"), 0);
    EXPECT_TRUE (context.avoid[2]);
    EXPECT_FALSE (context.avoid[3]);
}

TEST (MelodicGrammarStages, AMoveAnticipatesTheDownbeatIntoARest)
{
    // A null line means that no move may happen: the downbeat then stays on step 0 and the report
    // has no draws.
    struct Case { const char* by; int target; const char* line; };

    // The distance is a share of the bar: -0.0625 * 16 = -1 step. Going back from step 0 wraps
    // round to the end of the line, which gives steps 15 and 14. Zero and the oversized 1e300 move
    // nothing.
    for (const auto& c : { Case { "-0.0625", 15, "bar 1: the downbeat anticipated by 1 steps" },
                           Case { "-0.125", 14, "bar 1: the downbeat anticipated by 2 steps" },
                           Case { "1e300", 0, nullptr },
                           Case { "0", 0, nullptr } })
    {
        Fixture fixture (bassStyle(), bassParams(), cMajor(), kickOn ({ 0 }));
        auto& context = fixture.context;
        context.runStage (parseValid (juce::String (R"({"anchor": {"mode": "copy", "role": "kick"}, "move": {"by": )") + c.by + "}}"), 0);

        EXPECT_TRUE (context.line[(size_t) c.target].on) << c.by;
        EXPECT_EQ (attacksOf (context.line), 1);

        if (c.line != nullptr)
        {
            EXPECT_FALSE (context.line[0].on);
            // The moved attack has left the kick's step, so it loses its anchored flag.
            EXPECT_FALSE (context.line[(size_t) c.target].anchored);
            EXPECT_TRUE (fixture.report.draws.contains (c.line)) << fixture.report.draws.joinIntoString ("|");
        }
        else
        {
            EXPECT_TRUE (fixture.report.draws.isEmpty());
        }
    }

    // The target is taken: nothing moves.
    Fixture taken (bassStyle(), bassParams(), cMajor(), kickOn ({ 0, 15 }));
    taken.context.runStage (parseValid (R"({"anchor": {"mode": "copy", "role": "kick"}, "move": {"by": -0.0625}})"), 0);
    EXPECT_TRUE (taken.context.line[0].on);
    EXPECT_TRUE (taken.report.draws.isEmpty());
}

TEST (MelodicGrammarStages, RepairedStagesDrawWithTheirOwnSalt)
{
    // The anchor's subset draw shows the salt: keep 0.5 keeps the hits whose draw is below it.
    const auto stage = parseValid (R"({"anchor": {"mode": "subset", "role": "kick", "keep": 0.5}})");
    // A kick on each of the sixteen steps gives sixteen draws to compare, which makes it very
    // unlikely that two salts leave the same pattern.
    std::vector<int> allSteps;

    for (int i = 0; i < 16; ++i)
        allSteps.push_back (i);

    // Returns which steps survive when the stage runs at the given index with the given repair
    // state. A new Fixture per call keeps one run's line out of the next.
    const auto keptWith = [&] (int index, int repairPass, int repairStage)
    {
        Fixture fixture (bassStyle(), bassParams(), cMajor(), kickOn (allSteps));
        fixture.context.repairPass = repairPass;
        fixture.context.repairStage = repairStage;
        fixture.context.runStage (stage, index);
        std::vector<bool> kept;

        for (const auto& step : fixture.context.line)
            kept.push_back (step.on);

        return kept;
    };

    // Repeats the anchor's own draw by hand: noise with the salt, the step plus 900, and 0. It
    // must stay in step with the subset anchor, or the comparisons below lose their meaning.
    const auto expectedFor = [&] (int salt)
    {
        Fixture fixture;
        std::vector<bool> kept;

        for (int j = 0; j < 16; ++j)
            kept.push_back (0.5 > fixture.context.noise (salt, j + 900, 0));

        return kept;
    };

    // During a repair from stage 1, stage 0 keeps its salt and so repeats its earlier choices,
    // while stage 1 draws with 101 instead of 1 and can turn out differently. With no repair pass
    // the salt is the plain index.
    EXPECT_EQ (keptWith (0, 1, 1), expectedFor (0));
    EXPECT_EQ (keptWith (1, 1, 1), expectedFor (101));
    EXPECT_EQ (keptWith (1, 0, 0), expectedFor (1));
    // Guards the test itself: if both salts happened to keep the same steps, the checks above
    // couldn't tell a repaired stage from a normal one.
    EXPECT_NE (expectedFor (1), expectedFor (101));
}

TEST (MelodicGrammarStages, HoldTiesUpToTheNextAttack)
{
    Fixture fixture;
    auto& context = fixture.context;
    context.line[2].on = true;
    context.line[2].pitch = 40;
    context.line[2].velocity = 90;
    context.line[6].on = true;
    context.line[6].pitch = 43;

    // The hold may reach up to step 10, but the attack on step 6 ends it early, so ties fill steps
    // 3 to 5. They copy pitch and velocity, because a tie is recognised as a continuation by its
    // equal pitch.
    context.hold (2, 10);

    for (const auto step : { 3, 4, 5 })
    {
        EXPECT_TRUE (context.line[(size_t) step].tie) << step;
        EXPECT_EQ (context.line[(size_t) step].pitch, 40);
        EXPECT_EQ (context.line[(size_t) step].velocity, 90);
    }

    // The slide on the attack joins it to its first tie; tidyLine removes a tie whose previous
    // step doesn't slide.
    EXPECT_TRUE (context.line[2].slide);
    EXPECT_FALSE (context.line[6].tie);
    EXPECT_EQ (context.line[6].pitch, 43);

    // An attack with an open pitch has nothing for ties to copy, so hold leaves the following rest
    // alone.
    context.line[8].on = true;
    context.line[8].pitch = -1000;
    context.hold (8, 12);
    EXPECT_FALSE (context.line[9].on);
}

//==============================================================================
TEST (MelodicGrammarPipeline, RepetitionDecidesWhetherBarsReplayTheirFirstBarsDraws)
{
    std::vector<int> allSteps;

    for (int i = 0; i < 64; ++i)
        allSteps.push_back (i);

    const auto style = bassStyle (R"({"anchor": {"mode": "subset", "role": "kick", "keep": 0.5}})");

    for (const auto repetition : { 100, 0 })
    {
        // Four bars of 16 steps with a kick on each step, so bars can differ solely through the
        // subset anchor's draws.
        Fixture fixture (style, bassParams (64), cMajor(), kickOn (allSteps, 64));
        auto& context = fixture.context;
        context.params.macros["repetition"] = repetition;
        context.runPipeline (style["rules"]["line"]["stages"]);

        if (repetition == 100)
        {
            // At 100 no bar is drawn anew, and bars 2 to 4 must match bar 1 in attacks and
            // velocities, step by step.
            EXPECT_EQ (context.rerolledBars, 0);

            for (int s = 16; s < 64; ++s)
            {
                EXPECT_EQ (context.line[(size_t) s].on, context.line[(size_t) (s % 16)].on) << s;
                EXPECT_EQ (context.line[(size_t) s].velocity, context.line[(size_t) (s % 16)].velocity) << s;
            }
        }
        else
        {
            // The first bar is the original and isn't counted, so four bars give at most three
            // rerolls.
            EXPECT_EQ (context.rerolledBars, 3);
        }
    }
}

TEST (MelodicGrammarPipeline, EveryRunStartsFromAFreshState)
{
    const auto style = bassStyle();
    Fixture fixture (style, bassParams(), cMajor(), kickOn ({ 0, 8 }));
    auto& context = fixture.context;
    context.runPipeline (style["rules"]["line"]["stages"]);
    const auto first = context.line;

    // Fakes the remains of an earlier run, so that a field missing from the reset shows up in the
    // checks below.
    context.line[3].on = true;
    context.line[3].pitch = 50;
    context.drawn["x"] = "y";
    context.glides = 4;
    context.rerolledBars = 2;
    context.legato = 0.9;
    context.repairPass = 1;
    context.registerLo = 30;

    context.runPipeline (style["rules"]["line"]["stages"]);
    EXPECT_FALSE (context.line[3].on);
    EXPECT_TRUE (context.drawn.empty());
    EXPECT_EQ (context.glides, 0);
    EXPECT_EQ (context.rerolledBars, 0);
    // The legato goes back to 0.5, its starting value, and not to 0.
    EXPECT_DOUBLE_EQ (context.legato, 0.5);
    // The repair pass and the register are inputs to a run, not results of it. A reset that
    // cleared them would undo what was set before the call.
    EXPECT_EQ (context.repairPass, 1);
    EXPECT_EQ (context.registerLo, 30);
    // The second run has a different register floor and repair pass, so the attack counts are
    // compared and not the pitches.
    EXPECT_EQ (attacksOf (context.line), attacksOf (first));
}

TEST (MelodicGrammarPipeline, TidyingKeepsOnlyTiesThatContinueTheirNote)
{
    struct Case { int lastPitch; bool lastSlides; bool tieSurvives; };

    // A tie needs both things from the step before it: the same pitch and a slide. The second case
    // lacks the slide, the third has 41 before 40.
    for (const auto& c : { Case { 40, true, true }, Case { 40, false, false }, Case { 41, true, false } })
    {
        Fixture fixture;
        auto& context = fixture.context;
        // The line is treated as a loop: the step before step 0 is step 15, so a note can be held
        // across the end.
        context.line[15].on = true;
        context.line[15].pitch = c.lastPitch;
        context.line[15].slide = c.lastSlides;
        context.line[0].on = true;
        context.line[0].tie = true;
        context.line[0].pitch = 40;

        context.tidyLine();
        EXPECT_EQ (context.line[0].on, c.tieSurvives) << c.lastPitch << " " << c.lastSlides;
        // A slide into a rest is cleared.
        EXPECT_EQ (context.line[15].slide, c.tieSurvives);
    }

    Fixture unpitched;
    unpitched.context.line[5].on = true;
    unpitched.context.line[5].pitch = -1000;
    unpitched.context.harmony.chordRoot[5] = 7;
    unpitched.context.tidyLine();
    // Tidying also fills open pitches with the chord root of their step: 24 + 7 = 31, a G.
    EXPECT_EQ (unpitched.context.line[5].pitch, 31);
}

TEST (MelodicGrammarPipeline, MotifRotationAndNoteLengths)
{
    std::vector<MotifStep> line (16);
    line[0].on = true;
    line[0].pitch = 40;

    // Rotation wraps, so one step to the left carries the note from step 0 to step 15.
    rotateMotif (line, 16, -1);
    EXPECT_TRUE (line[15].on);
    EXPECT_FALSE (line[0].on);

    // Counts of 1 and 129 fall outside the usable range and leave the motif as it was. That also
    // keeps 129 from indexing past the sixteen steps.
    for (const auto count : { 1, 129 })
    {
        auto unchanged = line;
        rotateMotif (unchanged, count, 3);
        EXPECT_TRUE (unchanged[15].on) << count;
    }

    std::vector<MotifStep> notes (8);
    notes[1].on = true;
    notes[1].pitch = 40;
    notes[4].on = true;
    notes[4].pitch = 43;

    // A length of 6 from step 1 would run through step 6, but the attack on step 4 limits it to
    // steps 1 to 3. The call still returns true because the motif changed.
    EXPECT_TRUE (setMotifNoteLength (notes, 8, 1, 6));
    EXPECT_TRUE (notes[2].tie && notes[3].tie);
    EXPECT_FALSE (notes[4].tie);
    EXPECT_TRUE (notes[1].slide);
    // The note is already three steps long after the cut, so asking for 3 changes nothing and
    // returns false.
    EXPECT_FALSE (setMotifNoteLength (notes, 8, 1, 3));

    // Going back to one step has to remove the ties and the slide together, or the note would
    // slide into a rest.
    EXPECT_TRUE (setMotifNoteLength (notes, 8, 1, 1));
    EXPECT_FALSE (notes[2].on);
    EXPECT_FALSE (notes[1].slide);
    // Step 0 is a rest and has no note to lengthen. The next call asks for length 0 on a note of
    // one step, which changes nothing either.
    EXPECT_FALSE (setMotifNoteLength (notes, 8, 0, 2));
    EXPECT_FALSE (setMotifNoteLength (notes, 8, 4, 0));
}

//==============================================================================
TEST (MelodicGrammar, AKickAnchoredLineSitsOnTheKickAtTheKeyRoot)
{
    auto params = bassParams (64);
    // Full repetition fixes the report's wording about the bars, which the exact text comparison
    // further down relies on.
    params.macros["repetition"] = 100;
    auto harmony = cMajor();
    harmony.keyRoot = 7;

    for (auto& root : harmony.chordRoot)
        root = 7;

    Out out;
    Report report;
    // The kick sits on each fourth step of 64, so the copied anchor must give 64 / 4 = 16 attacks.
    ASSERT_TRUE (generate (bassStyle(), params, harmony, kickOn ({ 0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60 }, 64), out, report));

    ASSERT_EQ (out.line.size(), 64u);
    EXPECT_EQ (report.attacks, 16);

    for (int s = 0; s < 64; ++s)
    {
        const auto& step = out.line[(size_t) s];
        EXPECT_EQ (step.on, s % 4 == 0) << s;

        if (step.on)
        {
            // The root 7 must survive octave placement, so the pitch class is checked apart from
            // the register limits.
            EXPECT_EQ (step.pitch % 12, 7);
            EXPECT_GE (step.pitch, report.registerLo);
            EXPECT_LE (step.pitch, report.registerHi);
            EXPECT_TRUE (step.anchored);
        }
    }

    EXPECT_DOUBLE_EQ (report.coincidence, 1.0);
    const auto draws = report.draws;
    // The checks below index back from the end. An ASSERT stops the test first if there are fewer
    // than three lines, so no negative index is used.
    ASSERT_GE (draws.size(), 3);
    // The last three draws come in a fixed order: bar repeats, share on the kick, harmony. A new
    // closing line in the report would shift these positions.
    EXPECT_EQ (draws[draws.size() - 3], "every bar repeats bar 1 (repetition 100)");
    EXPECT_EQ (draws[draws.size() - 2], "100% of the attacks sit on the kick");
    EXPECT_EQ (draws[draws.size() - 1], "no chords: the key's root is the only root");
    EXPECT_EQ (out.antiLine.size(), out.line.size());
}

TEST (MelodicGrammar, TheKickSharePercentRoundsHalvesToEven)
{
    // 8 attacks, one of them on the kick: 12.5 %.
    const auto style = bassStyle (R"({"anchor": {"mode": "copy", "role": "hat"}})");
    // The line follows the hat while the report measures the kick, so the two differ: the hat hits
    // the eight even steps, the kick only step 0.
    Drums drums = kickOn ({ 0 });
    auto& hat = drums.roleHits["hat"];
    hat.assign (16, false);

    for (int s = 0; s < 16; s += 2)
        hat[(size_t) s] = true;

    Out out;
    Report report;
    ASSERT_TRUE (generate (style, bassParams(), cMajor(), drums, out, report));
    EXPECT_EQ (report.attacks, 8);
    // 1 / 8 is 12.5 %. Rounding half up would print 13, rounding to the even neighbour prints 12.
    EXPECT_TRUE (report.draws.contains ("12% of the attacks sit on the kick")) << report.draws.joinIntoString ("|");

    // Without drums there is nothing to divide by or compare with: the report says so in words,
    // and the coincidence is 0.
    ASSERT_TRUE (generate (style, bassParams(), cMajor(), {}, out, report));
    EXPECT_TRUE (report.draws.contains ("no drums to couple to"));
    EXPECT_DOUBLE_EQ (report.coincidence, 0.0);
}

TEST (MelodicGrammar, TheSameInputsGiveTheSameLine)
{
    // A subset anchor draws per hit, so the comparison covers the random choices and not merely
    // copied steps.
    const auto style = bassStyle (R"({"anchor": {"mode": "subset", "role": "kick", "keep": 0.5}})");
    const auto drums = kickOn ({ 0, 2, 4, 6, 8, 10, 12, 14 });
    Out first, second;
    Report report;
    ASSERT_TRUE (generate (style, bassParams(), cMajor(), drums, first, report));
    ASSERT_TRUE (generate (style, bassParams(), cMajor(), drums, second, report));

    for (size_t s = 0; s < first.line.size(); ++s)
    {
        EXPECT_EQ (first.line[s].on, second.line[s].on);
        EXPECT_EQ (first.line[s].pitch, second.line[s].pitch);
        EXPECT_EQ (first.line[s].velocity, second.line[s].velocity);
    }
}

namespace
{
    /** A factory-like style of the test fixtures folder. */
    juce::var melodicFixtureStyle (const char* name)
    {
        // The path starts at a folder set at build time, so the test doesn't depend on the working
        // directory. JUCE's loadFileAsString gives an empty string for a file it can't open.
        const auto file = juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Service/Fixtures/MelodicGrammar").getChildFile (name);
        return parseValid (file.loadFileAsString());
    }

    // Compares steps exactly in seven fields. Accent, anchored, probability and micro are left
    // out, so a difference in those alone goes unnoticed.
    bool sameSteps (const std::vector<NoteStep>& a, const std::vector<NoteStep>& b)
    {
        if (a.size() != b.size())
            return false;

        for (size_t s = 0; s < a.size(); ++s)
            if (a[s].on != b[s].on || a[s].pitch != b[s].pitch || a[s].velocity != b[s].velocity || a[s].tie != b[s].tie
                || a[s].slide != b[s].slide || a[s].chromatic != b[s].chromatic || a[s].condition != b[s].condition)
                return false;

        return true;
    }
}

TEST (MelodicGrammar, FixtureBassAndLeadStylesWriteRepeatableLinesInsideTheirRegisters)
{
    const auto drums = kickOnEveryBeat();
    const auto harmony = cMajorCadence();

    for (const auto* name : { "walking-bass.style.json", "answering-lead.style.json" })
    {
        const auto style = melodicFixtureStyle (name);
        // The role comes from the style itself, so the same loop can run a bass style and a lead
        // style.
        const auto role = primaryRole (style);
        std::set<int> pitchesHeard;
        int attacks = 0;

        for (const auto steps : { 16, 32, 128 })
        {
            for (int seed = 1; seed <= 200; ++seed)
            {
                // The macros are left unset here, so they come from the style document or the
                // general default.
                Params params;
                params.steps = steps;
                params.seed = (std::uint64_t) seed;
                params.role = role;

                // Two separate outputs and reports are filled from identical inputs, so the runs
                // can be compared after both have finished.
                Out out, again;
                Report report, reportAgain;
                ASSERT_TRUE (generate (style, params, harmony, drums, out, report)) << name << " " << report.error;
                ASSERT_TRUE (generate (style, params, harmony, drums, again, reportAgain));
                ASSERT_EQ (out.line.size(), (size_t) steps);

                for (int s = 0; s < steps; ++s)
                {
                    const auto& step = out.line[(size_t) s];

                    if (! step.on)
                        continue;

                    // The open-pitch marker must be gone from finished lines; if it stayed, -1000
                    // would reach the reader as a note number.
                    EXPECT_NE (step.pitch, -1000) << name << " seed " << seed << " step " << s;
                    EXPECT_GE (step.pitch, report.registerLo) << name << " seed " << seed << " step " << s;
                    EXPECT_LE (step.pitch, report.registerHi) << name << " seed " << seed << " step " << s;
                    pitchesHeard.insert (step.pitch);
                    // Ties are sounding steps but not new notes, so their pitch is checked while
                    // the attack count ignores them.
                    attacks += step.tie ? 0 : 1;
                }

                EXPECT_TRUE (sameSteps (out.line, again.line)) << name << " seed " << seed;
                EXPECT_EQ (report.draws, reportAgain.draws) << name << " seed " << seed;
                EXPECT_EQ (report.skipped, reportAgain.skipped) << name << " seed " << seed;
            }
        }

        // A real line: many notes over several pitches.
        EXPECT_GT (attacks, 3 * 200) << name;
        // The bounds are loose on purpose of scale: 3 lengths times 200 seeds are 600 lines per
        // style, so the count above asks for more than one attack per line on average, spread over
        // at least five pitches.
        EXPECT_GE (pitchesHeard.size(), 5u) << name;
    }
}

TEST (MelodicGrammarPipeline, AFollowPipelineRunsOnceWithItsOwnStageIndices)
{
    // The subset anchor's draws show the stage index the follow-up stage ran with.
    const auto style = parseValid (R"({"rules": {"again": {"kind": "pipeline", "stages": [{"anchor": {"mode": "subset", "role": "kick", "keep": 0.5}}]},
                                                 "plain": {"kind": "choice", "stages": [{"anchor": {"mode": "copy", "role": "kick"}}]}},
                                       "roles": {}})");
    std::vector<int> allSteps;

    for (int i = 0; i < 16; ++i)
        allSteps.push_back (i);

    struct Case { const char* follow; int depth; bool runs; };

    // Depths 0 to 2 run and 3 is refused, which stops pipelines that follow each other in a
    // circle. "plain" has stages that would fill the line but isn't of kind pipeline, so it must
    // not run.
    for (const auto& c : { Case { "again", 0, true }, Case { "again", 2, true }, Case { "again", 3, false },
                           Case { "plain", 0, false }, Case { "missing", 0, false }, Case { "", 0, false } })
    {
        Fixture fixture (style, bassParams(), cMajor(), kickOn (allSteps));
        auto& context = fixture.context;
        context.optionFollow = c.follow;
        context.followDepth = c.depth;
        context.runFollowPipeline (2);

        EXPECT_EQ (attacksOf (context.line) > 0, c.runs) << c.follow << " " << c.depth;
        // The depth is raised for the nested run at most, and has to be back at its old value
        // afterwards, whether or not anything ran.
        EXPECT_EQ (context.followDepth, c.depth);

        if (! c.runs)
            continue;

        // The request is used up by the run; left in place, it could start the same pipeline
        // again.
        EXPECT_TRUE (context.optionFollow.isEmpty());

        // Called from stage 2, the follow-up's first stage draws with salt 30. That keeps its
        // draws apart from those of stage 2 itself.
        for (int j = 0; j < 16; ++j)
            EXPECT_EQ (context.line[(size_t) j].on, 0.5 > context.noise (30, j + 900, 0)) << j;
    }
}

//==============================================================================
TEST (MelodicGrammarRobustness, HostileDocumentAndInputValuesStayInBounds)
{
    // Huge, reversed and negative values stand in the places where numbers are read: counts,
    // moves, keep, register, span, meter and grid. Converting 1e300 to an int unchecked is
    // undefined behaviour in C++, so limits have to apply before the conversion.
    const auto style = bassStyle (R"({"anchor": {"mode": "lock", "role": "kick", "count": {"lo": -1e300, "hi": 1e300}},
                                      "move": {"from": "1", "by": -1e300}},
                                     {"anchor": {"mode": "subset", "role": "kick", "keep": 1e300}, "move": {"by": 1e300}})",
                                  R"(, "register": [1e300, -1e300], "span": {"lo": -1e300, "hi": 1e300})",
                                  R"({"meter": [-5], "grid": 0})");

    // The smallest and largest int catch negation and addition that overflow; 7 is a valid length
    // shorter than a usual bar.
    for (const auto steps : { std::numeric_limits<int>::min(), -1, 7, std::numeric_limits<int>::max() })
    {
        auto params = bassParams (steps);
        params.macros["range"] = std::numeric_limits<int>::min();
        params.macros["repetition"] = std::numeric_limits<int>::max();
        auto harmony = cMajor();
        harmony.keyRoot = std::numeric_limits<int>::min();
        // A scale size of 99 is far more than the eight notes used elsewhere here, and the entries
        // of 255 are no pitch classes, so both must be brought into range before they are used as
        // index or pitch.
        harmony.scaleSize = 99;
        harmony.scale.fill (255);

        for (auto& root : harmony.chordRoot)
            root = std::numeric_limits<int>::min();

        Out out;
        Report report;
        // The kick has three steps and so is shorter than the longer lines, which makes a lookup
        // past its end part of the test. Bad values must not turn into an error: generate has to
        // succeed.
        ASSERT_TRUE (generate (style, params, harmony, kickOn ({ 0, 2 }, 3), out, report)) << report.error;
        EXPECT_GE (out.line.size(), 1u);
        EXPECT_LE (out.line.size(), 128u);
        EXPECT_GE (report.registerLo, 0);
        EXPECT_LE (report.registerHi, 127);
        EXPECT_GE (report.barSteps, 1);

        // Rests are skipped because their pitch and velocity mean nothing; sounding steps must be
        // valid MIDI values with a velocity of at least 1.
        for (const auto& step : out.line)
            if (step.on)
            {
                EXPECT_GE (step.pitch, 0);
                EXPECT_LE (step.pitch, 127);
                EXPECT_GE (step.velocity, 1);
                EXPECT_LE (step.velocity, 127);
            }
    }
}
