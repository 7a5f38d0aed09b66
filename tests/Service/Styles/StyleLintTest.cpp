/*
 * Runs the style linter on small hand-written documents and compares the flattened report as a
 * whole, so an extra finding fails a test like a missing one. The lint helper parses a document
 * and fills the input; styleReportLines then gives one line per finding, marked E, W or I, with
 * errors before warnings and warnings before info. That order is why expected lists are grouped by
 * severity rather than by the order of the rules in the document. Several findings depend on which
 * rules the entry reaches, so some fixtures are linted both reached and unreached.
 */
#include "Service/Styles/StyleLint.h"
#include "Service/Styles/StyleDocumentWalk.h"

#include "Support/JsonText.h"
#include "Support/StyleReportLines.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::parseValid;

    // The id mine matters to the test with rule sources, where a rule whose source is mine counts
    // as the style's own. Without sources the argument is a void var.
    juce::var lint (const juce::String& document, const juce::var& ruleSources = {})
    {
        Service::StyleLintInput input;
        input.id = "mine";
        input.document = parseValid (document);
        input.ruleSources = ruleSources;
        return Service::lintStyleDocument (input);
    }

    using selkor::test::styleReportLines;

    struct Case
    {
        const char* what;
        const char* document;
        // Expected findings in report order; an empty list demands a report with no finding.
        std::vector<const char*> lines;
    };

    void expectLines (std::initializer_list<Case> cases)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            // Comparing one joined string checks text, order and number of findings at once.
            EXPECT_EQ (styleReportLines (lint (c.document)), juce::StringArray (c.lines.data(), (int) c.lines.size()).joinIntoString ("\n"));
        }
    }
}

TEST (StyleLint, EntryValuesMustNameRules)
{
    // The empty name is reported as a missing rule, and x twice because it occurs in two places.
    // The key p.main inside the bass list counts as a reference too: without it the pipeline would
    // add a warning that it is not reachable.
    expectLines ({
        { "a missing rule and an empty name, each time they occur",
          R"({"entry": {"rhythm": "x", "bass": ["", {"p.main": "x"}]}, "rules": {"p.main": {"kind": "pipeline"}}})",
          { "E entry.rhythm names 'x', no such rule", "E entry.bass names '', no such rule",
            "E entry.bass names 'x', no such rule" } },
        { "numbers name nothing", R"({"entry": {"x": [1, true], "y": "c.one"}, "rules": {"c.one": {"kind": "choice"}}})", {} },
    });
}

TEST (StyleLint, RuleIdsAndKinds)
{
    // The entry's part names choose the interpreter: rhythm wins over bass, lead alone is melodic,
    // and x is neither, which gives a chord style with no kind warnings. Rhythm alone rejects
    // markov, yet with bass beside it markov passes while table still warns. Reach runs on through
    // texts inside a rule, as next leads from c.x to t.x.
    expectLines ({
        { "an id without a dot", R"({"entry": {"x": "kick"}, "rules": {"kick": {"kind": "choice"}}})",
          { "W rules.kick: a rule id is family.name (bias.coupling, field.kick); an id without a dot starts a second naming convention" } },
        { "a rule that is no object, a rule without kind",
          R"({"entry": {"x": ["c.text", "c.bare"]}, "rules": {"c.text": "c.bare", "c.bare": {"note": "x"}}})",
          { "E rules.c.text is not an object", "E rules.c.bare has no kind" } },
        { "a reachable markov rule in a rhythm style",
          R"({"entry": {"rhythm": "m.x"}, "rules": {"m.x": {"kind": "markov"}}})",
          { "W rules.m.x (kind markov) is reachable but the rhythm interpreter does not carry that kind: it is reported as 'not carried' at generate time" } },
        { "lanes are carried everywhere", R"({"entry": {"rhythm": "l.x"}, "rules": {"l.x": {"kind": "lanes"}}})", {} },
        { "a chord style carries nothing and warns about nothing",
          R"({"entry": {"x": "m.x"}, "rules": {"m.x": {"kind": "anything"}}})", {} },
        { "a melodic style also carries the rhythm kinds",
          R"({"entry": {"lead": "c.x"}, "rules": {"c.x": {"kind": "contour", "next": "t.x"}, "t.x": {"kind": "table"}}})",
          { "W rules.t.x (kind table) is reachable but the melodic interpreter does not carry that kind: it is reported as 'not carried' at generate time" } },
        { "rhythm and bass together stay a rhythm style that carries the melodic kinds",
          R"({"entry": {"rhythm": "m.x", "bass": "t.x"}, "rules": {"m.x": {"kind": "markov"}, "t.x": {"kind": "table"}}})",
          { "W rules.t.x (kind table) is reachable but the rhythm interpreter does not carry that kind: it is reported as 'not carried' at generate time" } },
    });
}

TEST (StyleLint, PipelineStagesMustNameRolesAndRules)
{
    // A stage is named by its id, or else by its index from 0, so the third one is stage 2. Within
    // a stage the findings run role, roles, draw, rules. The number 7 in place of a stage is
    // passed over, and p.main may draw itself. The unreached p.spare still gets its error, besides
    // the reach warning.
    expectLines ({
        { "reachable and unreachable pipelines alike",
          R"({"entry": {"rhythm": "p.main"}, "roles": {"kick": {}},
              "rules": {
                "p.main": {"kind": "pipeline", "stages": [
                    {"id": "s.first", "role": "kick", "draw": "p.main"},
                    {"role": "kick", "roles": ["kick"], "rules": ["p.main"]},
                    {"role": "tom", "roles": ["kick", "", "x"], "draw": "nope", "rules": ["p.main", ""]}]},
                "p.spare": {"kind": "pipeline", "stages": [{"id": "fill", "role": "tom"}, 7]}}})",
          { "E rules.p.main stage 2 names role 'tom', no such role",
            "E rules.p.main stage 2 names role '', no such role",
            "E rules.p.main stage 2 names role 'x', no such role",
            "E rules.p.main stage 2 draws 'nope', no such rule",
            "E rules.p.main stage 2 names rule '', no such rule",
            "E rules.p.spare stage fill names role 'tom', no such role",
            "W rules.p.spare is not reachable from entry" } },
    });
}

TEST (StyleLint, FormStatesThatSilenceARole)
{
    // States are walked along the exits from the start, A to B to C, although C is written first.
    // pad is false in A, and naming it there is enough to avoid the late-start warning. In B, 0
    // switches hat off while an object keeps kick on. ride goes off in C, the last state, so no
    // later state is silent and nothing is reported.
    const juce::String form = R"("form.song": {"kind": "form", "start": "A", "states": {
        "C": {"layers": {"tom": 1, "pad": 2, "Zed": "yes", "kick": true, "ride": false}},
        "A": {"exits": {"B": 1}, "layers": {"kick": true, "hat": true, "pad": false, "ride": 1}},
        "B": {"exits": {"C": 1}, "layers": {"hat": 0, "kick": {"gain": 1}}}}})";
    // x starts late here as well, but the entry does not pick this form, so its states give no
    // finding.
    const juce::String alternate = R"("form.alt": {"kind": "form", "start": "A", "states": {"A": {}, "B": {"layers": {"x": 1}}}})";

    // Role names come in byte order: "Zed" before "tom".
    const auto firstOn = "W rules.form.song: role 'Zed' first switches on in state 'C', so it is silent in A, B - name it in "
                         "the start state too if it should play from bar one\n"
                         "W rules.form.song: role 'tom' first switches on in state 'C', so it is silent in A, B - name it in "
                         "the start state too if it should play from bar one";
    const auto reentry = "\nW rules.form.song: role 'hat' switches off in state 'B' and no later state switches it back on, so "
                         "it is silent in C - name it in the re-entry state if it should come back";
    const auto alternateInfo = "\nI rules.form.alt is not reachable from entry (an alternate form; entry.form picks one)";

    // The same form is linted as a rhythm and as a bass style; the switch-off warning for hat is
    // expected for rhythm alone.
    for (const auto* part : { "rhythm", "bass" })
    {
        SCOPED_TRACE (part);
        const auto report = lint (juce::String (R"({"entry": {")") + part + R"(": "p.main", "form": "form.song"},
                                  "rules": {"p.main": {"kind": "pipeline"}, )" + form + ", " + alternate + "}}");
        EXPECT_EQ (styleReportLines (report), firstOn + juce::String (juce::String (part) == "rhythm" ? reentry : "") + alternateInfo);
    }
}

TEST (StyleLint, BiasesWhoseTargetsNothingDraws)
{
    // p.main draws c.drawn and nothing draws c.idle or c.idle2, so the biases range from no drawn
    // target (dead) through one of two and one of three to roles alone. bias.dead names c.idle
    // twice, yet the message lists it once.
    const juce::String rules = R"(
        "p.main": {"kind": "pipeline", "stages": [{"draw": "c.drawn"}]},
        "c.drawn": {"kind": "choice", "options": {"a": 1}},
        "c.idle": {"kind": "choice", "options": {"a": 1}},
        "c.idle2": {"kind": "choice", "options": {"a": 1}},
        "bias.dead": {"kind": "bias", "macro": "rhythm.density", "targets": [
            {"rule": "c.idle", "field": "options.a"}, {"rule": "c.idle2", "field": "options.a"}, {"rule": "c.idle", "field": "options.a"}]},
        "bias.one": {"kind": "bias", "targets": [{"rule": "c.drawn", "field": "options.a"}, {"rule": "c.idle", "field": "options.a"}]},
        "bias.two": {"kind": "bias", "targets": [
            {"rule": "c.drawn", "field": "options.a"}, {"rule": "c.idle", "field": "options.a"}, {"rule": "c.idle2", "field": "options.a"}]},
        "bias.rolesOnly": {"kind": "bias", "macro": "rhythm.x", "targets": [{"rule": "roles.kick", "field": "gain"}, {"rule": "kick", "field": "gain"}]})";
    // Being a target of a reached bias does not make a rule reachable, so both idle rules still
    // warn.
    const auto unreachableTargets = "\nW rules.c.idle is not reachable from entry\nW rules.c.idle2 is not reachable from entry";

    const auto reached = lint (R"({"entry": {"rhythm": "p.main", "biases": ["bias.dead", "bias.one", "bias.two", "bias.rolesOnly"]},
                                   "roles": {"kick": {"gain": 1}}, "rules": {)" + rules + "}}");
    // bias.rolesOnly gets no line: its targets, written roles.kick and plain kick, are a role and
    // not rules that something must draw. The info text changes from is to are with the number of
    // idle targets.
    EXPECT_EQ (styleReportLines (reached),
               "E rules.bias.dead moves only rules nothing draws in this style (c.idle, c.idle2): the rhythm.density knob is DEAD "
               "here (style {action: fix, id} proposes a retarget)"
               + juce::String (unreachableTargets)
               + "\nI rules.bias.one: c.idle is named but not drawn in this style; the bias bites through its other targets"
                 "\nI rules.bias.two: c.idle, c.idle2 are named but not drawn in this style; the bias bites through its other targets");

    // An unreachable bias says nothing about its targets' reach.
    const auto unreached = lint (R"({"entry": {"rhythm": "p.main"}, "roles": {"kick": {"gain": 1}}, "rules": {)" + rules + "}}");
    EXPECT_EQ (styleReportLines (unreached), "W rules.c.idle is not reachable from entry\nW rules.c.idle2 is not reachable from entry"
                                    "\nW rules.bias.dead is not reachable from entry\nW rules.bias.one is not reachable from entry"
                                    "\nW rules.bias.two is not reachable from entry\nW rules.bias.rolesOnly is not reachable from entry");
}

TEST (StyleLint, BiasTargetsThatCannotBite)
{
    // Messages number these targets from 0. Indices 2, 7, 8, 11, 16, 18 and 20 are the ones that
    // must stay silent; the last of them names neither a stage nor a rule. Inserting a target in
    // the middle shifts the numbers in the expected texts below.
    const juce::String targets = R"([
        {"stage": "s.kick", "weighBy": "syncopation"},
        {"stage": "s.none"},
        {"stage": "s.kick", "rule": "c.drawn", "field": "options.a"},
        {"rule": "c.drawn", "options": ["a", "zz", ""]},
        {"rule": "c.drawn", "field": "count", "options": ["2"]},
        {"rule": "c.drawn", "field": "velocity", "options": ["x"]},
        {"rule": "c.drawn", "field": "map", "options": ["lo", "hi"]},
        {"rule": "c.drawn", "weighBy": "density"},
        {"rule": "c.weights", "weighBy": "syncopation"},
        {"rule": "c.weights", "weighBy": "density"},
        {"rule": "c.drawn"},
        {"rule": "c.weights", "field": "weights"},
        {"rule": "roles.tom", "field": "gain"},
        {"rule": "roles.kick.timing", "field": "mean"},
        {"rule": "roles.kick.timing.mean"},
        {"rule": "roles.*.timing", "field": "swing"},
        {"rule": "roles.*", "field": "gain"},
        {"rule": "roles.kick", "field": "velocity"},
        {"rule": "kick", "field": "gain"},
        {"rule": "c.nothing"},
        {"field": "ignored"}])";
    // c.plain has neither options nor weights, c.drawn has options, and c.weights has weights but
    // no options. Weights serve weighBy syncopation but not density, which is why target 8 passes
    // and 9 does not; target 7 passes with density because c.drawn has options. s.kick draws
    // c.plain, so target 0 is judged by that rule.
    const juce::String rules = R"(
        "p.main": {"kind": "pipeline", "stages": [{"id": "s.kick", "role": "kick", "draw": "c.plain"}, {"role": "kick", "rules": ["c.drawn", "c.weights"]}]},
        "c.plain": {"kind": "positions"},
        "c.drawn": {"kind": "choice", "options": {"a": 1, "b": 1}, "map": {"lo": 1}},
        "c.weights": {"kind": "positions", "weights": {"x": 1}})";

    // Target 3 gives two entries, one for each option c.drawn lacks. Target 10 has no field and is
    // judged as if it said weights. Target 14 writes its whole path in rule and has no field, so
    // the part reported missing is timing.mean, while target 13 splits the path and is told that
    // timing is missing.
    const juce::StringArray shape {
        "rules.bias.x target 0: c.plain has neither options nor, for weighBy syncopation, weights to weigh (the target cannot bite)",
        "rules.bias.x target 3 names option 'zz' of c.drawn, which has a, b",
        "rules.bias.x target 3 names option '' of c.drawn, which has a, b",
        "rules.bias.x target 4 names option '2' of c.drawn.count, which has no options (kind choice)",
        "rules.bias.x target 5 names options with field 'velocity': the engine applies options to the rule's options (field w), "
        "its count choice (field count), or a map of numbers the field path reaches - and 'velocity' is none of these",
        "rules.bias.x target 6 names option 'hi' of c.drawn.map, which has lo",
        "rules.bias.x target 9: c.weights has neither options nor, for weighBy syncopation, weights to weigh (the target cannot bite)",
        "rules.bias.x target 10: c.drawn has no field 'weights' (the bias cannot bite; a choice has no weights - name its options with field w)",
        "rules.bias.x target 12 names 'roles.tom', no such role (roles.<role>, roles.<role>.<path> or roles.*.<path>)",
        "rules.bias.x target 13: roles.kick has no 'timing' (the bias cannot bite)",
        "rules.bias.x target 14: roles.kick has no 'timing.mean' (the bias cannot bite)",
        "rules.bias.x target 15: no role carries 'timing.swing' (the bias cannot bite)",
        "rules.bias.x target 17: roles.kick has no field 'velocity' (the bias cannot bite)",
        "rules.bias.x target 19 names 'c.nothing', no such rule or role" };

    // Target 0 yields this line besides its shape finding, and it stays an error whether or not
    // the bias is reached.
    const auto weighs = "E rules.bias.x target 0 weighs c.plain (stage s.kick), which has neither options nor weights";
    // A stage name the pipeline lacks is a warning in both runs and adds no shape finding.
    const auto inert = "W rules.bias.x target 1 names stage 's.none', which this document's pipeline does not draw from: "
                       "that target is inert here";

    // The same findings on a target's shape are errors for a reachable bias and info for one nothing reaches.
    for (const auto reachable : { true, false })
    {
        SCOPED_TRACE (reachable);
        const auto document = juce::String (R"({"entry": {"rhythm": "p.main")") + (reachable ? R"(, "biases": ["bias.x"])" : "")
                            + R"(}, "roles": {"kick": {"gain": 1}}, "rules": {)" + rules
                            + R"(, "bias.x": {"kind": "bias", "macro": "rhythm.x", "targets": )" + targets + "}}}";

        juce::StringArray shapeLines;

        for (const auto& text : shape)
            shapeLines.add ((reachable ? "E " : "I ") + text);

        juce::StringArray expected { weighs };

        // Severity moves the shape lines within the report: as errors they come right after the
        // weighing error, as info they come last, behind the two warnings.
        if (reachable)
        {
            expected.addArray (shapeLines);
            expected.add (inert);
            // Only c.nothing goes unreached: the knob still works through the other targets.
            expected.add ("I rules.bias.x: c.nothing is named but not drawn in this style; the bias bites through its other targets");
        }
        else
        {
            expected.add (inert);
            expected.add ("W rules.bias.x is not reachable from entry");
            expected.addArray (shapeLines);
        }

        EXPECT_EQ (styleReportLines (lint (document)), expected.joinIntoString ("\n"));
    }
}

TEST (StyleLint, LanesThatCanNeverSound)
{
    // Roles without a sequencer belong to rhythm: hat, shaker and odd are reported in the rhythm
    // run and not in the melodic one. An absent presence counts as 1, while the text x and -1
    // count as 0. dbl doubles kick and gets no finding though no stage draws it, and text, not
    // being an object, is skipped.
    const juce::String roles = R"({
        "kick": {"instrument": 36}, "hat": {"instrument": 42}, "shaker": {"instrument": 70, "presence": 0},
        "odd": {"instrument": 1, "presence": "x"}, "half": {"instrument": 2, "presence": 0.5, "sequencer": "rhythm"},
        "dbl": {"instrument": 3, "doubles": "kick"}, "elsewhere": {"instrument": 4, "sequencer": "melodic"},
        "voice": {"sequencer": "melodic"}, "quiet": {"sequencer": "melodic", "presence": -1}, "text": "x"})";

    // toRawUTF8 points into a temporary String, which lives until the whole expectLines call ends;
    // storing the cases in a variable first would leave the pointers dangling. kick is drawn
    // through the role on the pipeline itself, voice through the roles of a stage. The empty role
    // in the rhythm stage gives no missing-role error, unlike an empty text in a roles list.
    expectLines ({
        { "rhythm", (R"({"entry": {"rhythm": "p.main"}, "roles": )" + roles
                      + R"(, "rules": {"p.main": {"kind": "pipeline", "role": "kick", "stages": [{"role": ""}]}}})").toRawUTF8(),
          { "E roles.hat has presence 1.00 but no stage of this style's pipeline draws it: the lane can never sound (give it a "
            "stage, or set its presence to 0)",
            "E roles.half has presence 0.50 but no stage of this style's pipeline draws it: the lane can never sound (give it a "
            "stage, or set its presence to 0)",
            "I roles.shaker is declared with presence 0 and no stage draws it: vocabulary a flavour or a child can switch on",
            "I roles.odd is declared with presence 0 and no stage draws it: vocabulary a flavour or a child can switch on" } },
        { "melodic", (R"({"entry": {"bass": "p.main"}, "roles": )" + roles
                       + R"(, "rules": {"p.main": {"kind": "pipeline", "stages": [{"roles": ["kick", "voice"]}]}}})").toRawUTF8(),
          { "E roles.elsewhere has presence 1.00 but no stage of this style's pipeline draws it: the lane can never sound (give "
            "it a stage, or set its presence to 0)",
            "I roles.quiet is declared with presence 0 and no stage draws it: vocabulary a flavour or a child can switch on" } },
        { "only a reachable pipeline draws",
          (R"({"entry": {"bass": "c.x"}, "roles": {"voice": {"sequencer": "melodic"}}, "rules": {"c.x": {"kind": "choice"}, )"
           R"("p.spare": {"kind": "pipeline", "role": "voice"}}})"),
          { "W rules.p.spare is not reachable from entry" } },
    });
}

TEST (StyleLint, RulesNothingReaches)
{
    // The first reason that fits decides: corpus.x is also a form with tier E1 but is called a
    // corpus bank, and t.old comes from parent but is explained by its tier. A source must be
    // exactly parent to soften the warning to info; flavour:dark (parent) merely contains the word
    // and still warns, as does c.unknown, which has no source.
    const auto report = lint (R"({"entry": {}, "rules": {
        "corpus.x": {"kind": "form", "tier": "E1"}, "f.alt": {"kind": "form"}, "t.old": {"kind": "choice", "tier": "E1"},
        "c.parent": {"kind": "choice"}, "c.own": {"kind": "choice"}, "c.user": {"kind": "choice"},
        "c.flavour": {"kind": "choice"}, "c.unknown": {"kind": "choice"}}})",
        parseValid (R"x({"c.parent": "parent", "c.own": "mine", "c.user": "user", "c.flavour": "flavour:dark (parent)",
                    "t.old": "parent"})x"));

    // Inside a severity the findings keep document order, so corpus.x, though written first,
    // follows the warnings and leads the info lines.
    EXPECT_EQ (styleReportLines (report), "W rules.c.own is not reachable from entry\n"
                                 "W rules.c.user is not reachable from entry\n"
                                 "W rules.c.flavour is not reachable from entry\n"
                                 "W rules.c.unknown is not reachable from entry\n"
                                 "I rules.corpus.x is not reachable from entry (a corpus bank nothing draws from)\n"
                                 "I rules.f.alt is not reachable from entry (an alternate form; entry.form picks one)\n"
                                 "I rules.t.old is not reachable from entry (tier E1: profile data the interpreter does not play)\n"
                                 "I rules.c.parent is not reachable from entry (inherited from parent, bypassed by this style's pipeline)");
}

TEST (StyleLint, TheReportKeysComeInOrder)
{
    const auto report = lint (R"({"entry": {"rhythm": "p.main"}, "rules": {"p.main": {"kind": "pipeline"}, "c.idle": {"kind": "choice"}}})");

    // The joined names fix the order of the report's keys, so building the report in another order
    // fails here.
    EXPECT_EQ (Service::propertyNames (report).joinIntoString (","), "id,sequencer,errors,warnings,info,reachable,rules");
    EXPECT_EQ (report["id"].toString(), "mine");
    EXPECT_EQ (report["sequencer"].toString(), "rhythm");
    // p.main counts as reached and c.idle does not, so 1 of 2.
    EXPECT_EQ ((int) report["reachable"], 1);
    EXPECT_EQ ((int) report["rules"], 2);

    // The part's key picks the sequencer; the value 1 names no rule and does not matter.
    EXPECT_EQ (lint (R"({"entry": {"x": 1}, "rules": {}})")["sequencer"].toString(), "chord");
    EXPECT_EQ (lint (R"({"entry": {"lead": 1}, "rules": {}})")["sequencer"].toString(), "melodic");
}

TEST (StyleLint, WithoutRulesOrEntryOnlyTheListsRemain)
{
    // One input serves the three cases and just its document is replaced, so the schema and loader
    // problems set here show up in each report.
    Service::StyleLintInput input;
    input.id = "mine";
    input.schemaProblem = "rules: must be an object";
    input.loaderError = "extends 'x', which does not exist";

    struct Shape { const char* document; const char* lines; };

    // An empty object counts as present, so the first two documents get one complaint each about
    // the missing half. An array for rules or a number for entry counts as absent.
    for (const auto& c : { Shape { R"({"entry": {}})", "E the document has no rules" },
                           Shape { R"({"rules": {}})", "E the document has no entry" },
                           Shape { R"({"rules": [], "entry": 3})", "E the document has no rules\nE the document has no entry" } })
    {
        SCOPED_TRACE (c.document);
        input.document = parseValid (c.document);
        const auto report = Service::lintStyleDocument (input);

        // Id, sequencer and the two counts are absent from this short form, so a reader of the
        // report cannot rely on them.
        EXPECT_EQ (Service::propertyNames (report).joinIntoString (","), "errors,warnings,info");
        // The problems handed in with the input follow the linter's own errors, schema before
        // loader.
        EXPECT_EQ (styleReportLines (report), juce::String (c.lines) + "\nE schema: rules: must be an object"
                                                              "\nE loader: extends 'x', which does not exist");
    }
}

TEST (StyleLint, TheDocumentIsNotChanged)
{
    // The bias names stage s, which draws c.x, and c.x has option a, so the target can bite and
    // the report is expected to be empty.
    const auto document = parseValid (R"({"entry": {"rhythm": "p.main", "biases": ["bias.x"]}, "rules": {
        "p.main": {"kind": "pipeline", "stages": [{"id": "s", "draw": "c.x"}]}, "c.x": {"kind": "choice", "options": {"a": 1}},
        "bias.x": {"kind": "bias", "targets": [{"stage": "s", "options": ["a"]}]}}})");
    // The input will share this document's objects by reference, so the text has to be taken
    // before the linter runs.
    const auto before = juce::JSON::toString (document);

    Service::StyleLintInput input;
    input.document = document;
    EXPECT_EQ (styleReportLines (Service::lintStyleDocument (input)), "");
    EXPECT_EQ (juce::JSON::toString (document), before);
}
