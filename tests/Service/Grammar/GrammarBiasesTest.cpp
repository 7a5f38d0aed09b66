/*
 * Checks how macro knobs bend a style's numbers. The entry lists bias ids, and each bias rule
 * holds a macro name and targets. The macro's value runs through a target's map and curve to an
 * amount, which is then multiplied into, added to or set on the numbers the target reaches. Edits
 * go into rule and role tables passed in by the caller, one after another, so the order of biases
 * and targets matters. A second query lists which macros of a sequencer really drive something.
 */
#include "Service/Grammar/GrammarBiases.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using selkor::test::json;
    using selkor::test::parseValid;
    using selkor::test::parseValidValue;

    /** A JSON text as the tests print values: compact, numbers keeping their int or double kind. */
    juce::String jsonOf (const char* text)
    {
        // The number kind carries meaning in these tests: an edited number is stored as a double
        // and prints as 30.0, while an untouched integer still prints as 10. A comparison thus
        // also shows whether a number was written at all.
        return selkor::test::json (selkor::test::parseValidValue (text));
    }

    /** A style whose entry lists the given biases and whose rules hold the given JSON members. */
    juce::var biasStyle (const char* biasIds, const juce::String& rules, const juce::String& entryExtra = {})
    {
        // The rules are bare members without their outer braces. Extra entry members are pasted
        // straight after the bias list, so they have to begin with a comma.
        return parseValid (juce::String (R"({"entry": {"biases": )") + biasIds + entryExtra + R"(}, "rules": {)" + rules + "}}");
    }

    /** Every macro at the same value. */
    std::function<int (const juce::String&)> macrosAt (int value)
    {
        // The value is captured by copy, so the returned function stays usable after this call has
        // ended.
        return [value] (const juce::String&) { return value; };
    }

    /** The style's rules and roles after the biases ran on copies, at one macro value. */
    struct BiasedTables
    {
        juce::var rules, roles;
    };

    BiasedTables biased (const juce::var& style, const juce::String& sequencer, int macro)
    {
        // Both tables must be deep clones, because a juce::var shares its objects and the biases
        // write in place. Without the clones the style would change and a second run would start
        // from numbers already moved.
        BiasedTables tables { style.getProperty ("rules", {}).clone(), style.getProperty ("roles", {}).clone() };
        Service::applyStyleBiases (style, tables.rules, tables.roles, sequencer, macrosAt (macro));
        return tables;
    }

    /** One target applied to one rule, the rule as compact JSON afterwards. */
    juce::String afterTarget (const char* rule, const char* target, double amount)
    {
        // Skips macro, map and curve: the amount is given directly, so a case shows nothing but
        // which numbers a target reaches and how it changes them.
        auto value = parseValid (rule);
        Service::applyBiasTarget (value, parseValid (target), amount);
        return json (value);
    }
}

TEST (GrammarBiases, TheSequencerWordSelectsTheBiases)
{
    // Each bias moves its own rule, so the run shows which one was chosen. For applying, the macro
    // name need only begin with the sequencer word, and that is why melodicX takes part in the
    // melodic run: 10 x 3 = 30.0 at macro 100.
    const auto style = biasStyle (R"(["fill.bias", "loose.bias"])",
                                  R"("fill.bias": {"macro": "rhythm.fill", "targets": [{"rule": "r", "field": "n", "map": [1, 3]}]},
                                     "loose.bias": {"macro": "melodicX", "targets": [{"rule": "s", "field": "n", "map": [1, 3]}]},
                                     "r": {"n": 10}, "s": {"n": 10})");

    const auto melodic = biased (style, "melodic", 100);
    EXPECT_EQ (json (melodic.rules["r"]), jsonOf (R"({"n":10})"));
    EXPECT_EQ (json (melodic.rules["s"]), jsonOf (R"({"n":30.0})"));

    const auto rhythm = biased (style, "rhythm", 100);
    EXPECT_EQ (json (rhythm.rules["r"]), jsonOf (R"({"n":30.0})"));
    EXPECT_EQ (json (rhythm.rules["s"]), jsonOf (R"({"n":10})"));

    // Listing needs the word and a dot: melodicX moves numbers but drives no melodic knob.
    EXPECT_EQ (Service::biasDrivenMacros (style, "melodic"), juce::StringArray());
    // The listed name comes without its sequencer prefix.
    EXPECT_EQ (Service::biasDrivenMacros (style, "rhythm"), juce::StringArray ("fill"));
}

TEST (GrammarBiases, TheMapAndCurveGiveTheAmount)
{
    struct Case { const char* target; int macro; double expected; };

    // The straight map from 1 to 3 gives 1 + (3 - 1) x 0.5 = 2 at macro 50. The exponential curve
    // gives 1 x (3 / 1)^0.5, the root of 3. An exponential map that starts at 0 stays 0 at every
    // macro value, even at 100 where the map says 2. The curve name must match exactly, so "EXP"
    // is straight.
    for (const auto& c : { Case { R"({"rule": "r", "field": "n", "map": [1, 3]})", 50, 2.0 },
                           Case { R"({"rule": "r", "field": "n", "map": [1, 3]})", 0, 1.0 },
                           Case { R"({"rule": "r", "field": "n", "map": [1, 3], "curve": "exp"})", 50, std::sqrt (3.0) },
                           Case { R"({"rule": "r", "field": "n", "map": [1, 3], "curve": "exp"})", 100, 3.0 },
                           Case { R"({"rule": "r", "field": "n", "map": [0, 2], "curve": "exp"})", 0, 0.0 },
                           Case { R"({"rule": "r", "field": "n", "map": [0, 2], "curve": "exp"})", 73, 0.0 },
                           Case { R"({"rule": "r", "field": "n", "map": [0, 2], "curve": "exp"})", 100, 0.0 },
                           // A non-numeric entry counts 1; extra entries are ignored.
                           Case { R"({"rule": "r", "field": "n", "map": ["x", 3, 99]})", 50, 2.0 },
                           Case { R"({"rule": "r", "field": "n", "map": [2, null]})", 100, 1.0 },
                           Case { R"({"rule": "r", "field": "n", "map": [1, 3], "curve": "EXP"})", 50, 2.0 } })
    {
        SCOPED_TRACE (juce::String (c.target) + " at " + juce::String (c.macro));
        // The rule's number is 1, so after multiplying it equals the amount itself.
        const auto style = parseValid (juce::String (R"({"entry": {"biases": ["b"]}, "rules": {"b": {"macro": "rhythm.x", "targets": [)")
                                       + c.target + R"(]}, "r": {"n": 1}}})");
        const auto tables = biased (style, "rhythm", c.macro);
        EXPECT_NEAR ((double) tables.rules["r"]["n"], c.expected, 1e-9);
    }
}

TEST (GrammarBiases, RoleTargetsEditOnlyRolesThatHoldTheField)
{
    // The star stands for every role. At macro 50 the map from 0 to 4 gives 2, which is added:
    // kick goes from 1 to 3.0 and hat from 2.5 to 4.5.
    auto style = biasStyle (R"(["timing.bias"])",
                            R"("timing.bias": {"macro": "rhythm.looseness",
                                               "targets": [{"rule": "roles.*.timing", "field": "sigma", "mode": "add", "map": [0, 4]}]})");
    style.getDynamicObject()->setProperty ("roles", parseValid (R"({"kick": {"timing": {"sigma": 1}},
                                                                   "hat": {"timing": {"sigma": 2.5, "mean": 3}},
                                                                   "snare": {"timing": {"mean": 3}},
                                                                   "clap": {"timing": {"sigma": "wide"}},
                                                                   "rim": {},
                                                                   "odd": 7})"));

    const auto tables = biased (style, "rhythm", 50);
    // The whole table is compared, so the test also catches a sigma newly created for snare or
    // rim, or a changed neighbour such as mean.
    EXPECT_EQ (json (tables.roles), jsonOf (R"({"kick":{"timing":{"sigma":3.0}},"hat":{"timing":{"sigma":4.5,"mean":3}},)"
                                    R"("snare":{"timing":{"mean":3}},"clap":{"timing":{"sigma":"wide"}},"rim":{},"odd":7})"));

    // One role by name, with the path ending in the field itself.
    auto named = biasStyle (R"(["b"])", R"("b": {"macro": "rhythm.x", "targets": [{"rule": "roles.hat.timing.sigma", "mode": "set", "map": [5, 5]}]})");
    // Both ends of the map are 5, so the macro value has no influence, and "set" drops the old
    // number. Kick keeps its integer 1 because the path names hat alone.
    named.getDynamicObject()->setProperty ("roles", parseValid (R"({"kick": {"timing": {"sigma": 1}}, "hat": {"timing": {"sigma": 2}}})"));
    EXPECT_EQ (json (biased (named, "rhythm", 50).roles), jsonOf (R"({"kick":{"timing":{"sigma":1}},"hat":{"timing":{"sigma":5.0}}})"));
}

TEST (GrammarBiases, WeighByScalesEachOptionByItsOnsets)
{
    struct Case { const char* rule; const char* target; double amount; const char* expected; };

    // The amount is first scaled by the share, as 1 + (amount - 1) x share, and then applied by
    // the mode. With amount 3 and half of the onsets off the beat that is 2: a missing weight
    // counts 1 and becomes 2.0, and in add mode 4 becomes 6.0. Four onsets make a density of 4 /
    // 16 = 0.25 and a factor of 1.5. Blanks around an onset are ignored, so " 3 " is on the beat.
    for (const auto& c : {
             // Syncopation: the share of off-beat onsets; a plain number has no onsets and stays.
             Case { R"({"options": {"a": 2, "b": {"onsets": ["1", "1&"]}}})",
                    R"({"weighBy": "syncopation"})", 3.0, R"({"options":{"a":2.0,"b":{"onsets":["1","1&"],"w":2.0}}})" },
             Case { R"({"options": {"b": {"onsets": [" 3 ", "4a"], "w": 4}}})",
                    R"({"weighBy": "swing", "mode": "add"})", 3.0, R"({"options":{"b":{"onsets":[" 3 ","4a"],"w":6.0}}})" },
             // Density: onsets per sixteen steps, at most 1.
             Case { R"({"options": {"a": {"onsets": ["1", "2", "3", "4"]}, "b": {"onsets": []}}})",
                    R"({"weighBy": "density"})", 3.0, R"({"options":{"a":{"onsets":["1","2","3","4"],"w":1.5},"b":{"onsets":[],"w":1.0}}})" },
             // Without an options object, syncopation moves the off-beat weights only.
             Case { R"({"weights": {"1": 1, "1&": 2, "2e": "x"}})",
                    R"({"weighBy": "syncopation"})", 3.0, R"({"weights":{"1":1,"1&":6.0,"2e":"x"}})" },
             Case { R"({"weights": {"1": 1, "1&": 2}})", R"({"weighBy": "density"})", 3.0, R"({"weights":{"1":1,"1&":2}})" } })
    {
        SCOPED_TRACE (c.rule);
        // In the weights rows an off-beat position takes the full amount, so 2 x 3 = 6.0, and
        // density finds no onsets to measure and changes nothing.
        EXPECT_EQ (afterTarget (c.rule, c.target, c.amount), jsonOf (c.expected));
    }
}

TEST (GrammarBiases, FieldsOptionsAndPositionsChooseTheNumbers)
{
    struct Case { const char* rule; const char* target; const char* expected; };

    // The amount is 2 throughout, so multiplying doubles, "add" adds 2 and "set" writes 2.0.
    // Positions and options may be named together and both apply. An option object without "w"
    // counts as weight 1 and gains "w": 2.0, while the unknown option "zz" is not created.
    // Booleans and lists are no numbers and stay, as does a path that ends nowhere.
    for (const auto& c : {
             // An object with "default" is edited only there.
             Case { R"({"chance": {"default": 0.5, "lo": 1}})", R"({"field": "chance"})", R"({"chance":{"default":1.0,"lo":1}})" },
             Case { R"({"chance": {"default": "x", "lo": 1}})", R"({"field": "chance"})", R"({"chance":{"default":"x","lo":1}})" },
             // Without a field the weights move: every number, or only the named positions.
             Case { R"({"weights": {"1": 1, "2": 2, "3": {"default": 1}}})", R"({})", R"({"weights":{"1":2.0,"2":4.0,"3":{"default":1}}})" },
             Case { R"({"weights": {"1": 1, "2": 2, "3": 3}})", R"({"positions": ["2"], "field": "weights"})",
                    R"({"weights":{"1":1,"2":4.0,"3":3}})" },
             Case { R"({"weights": {"1": 1, "2": 2, "3": 3}})", R"({"positions": ["1"], "options": ["3"], "field": "weights"})",
                    R"({"weights":{"1":2.0,"2":2,"3":6.0}})" },
             // Named options of the option table, or of the count's.
             Case { R"({"options": {"a": 1, "b": {"x": 1}, "c": 3}})", R"({"options": ["b", "a", "zz"]})",
                    R"({"options":{"a":2.0,"b":{"x":1,"w":2.0},"c":3}})" },
             Case { R"({"count": {"options": {"2": 1, "4": 1}}, "options": {"2": 5}})", R"({"options": ["4"], "field": "count"})",
                    R"({"count":{"options":{"2":1,"4":2.0}},"options":{"2":5}})" },
             // Paths go into arrays by index only.
             Case { R"({"steps": [1, {"v": 3}]})", R"({"field": "steps.1.v"})", R"({"steps":[1,{"v":6.0}]})" },
             Case { R"({"steps": [1, {"v": 3}]})", R"({"field": "steps.x.v"})", R"({"steps":[1,{"v":3}]})" },
             Case { R"({"steps": [1, {"v": 3}]})", R"({"field": "steps.7"})", R"({"steps":[1,{"v":3}]})" },
             Case { R"({"n": 3})", R"({"field": "n", "mode": "set"})", R"({"n":2.0})" },
             Case { R"({"n": 3})", R"({"field": "n", "mode": "add"})", R"({"n":5.0})" },
             Case { R"({"n": true})", R"({"field": "n"})", R"({"n":true})" },
             Case { R"({"n": [3]})", R"({"field": "n"})", R"({"n":[3]})" } })
    {
        SCOPED_TRACE (juce::String (c.rule) + " " + c.target);
        // The rule is compared as a whole, so a number changed by mistake beside the intended one
        // also fails the case.
        EXPECT_EQ (afterTarget (c.rule, c.target, 2.0), jsonOf (c.expected));
    }
}

TEST (GrammarBiases, ShortMapsAndUnknownTargetsDoNothing)
{
    // The list mixes a usable bias with an id that has no rule, an id that is a number and a rule
    // that is a list. The targets of the usable one each lack something: a second map entry, a
    // map, an existing rule or stage, any rule or stage at all, or a map that is a list.
    const auto style = biasStyle (R"(["b", "missing", 7, "notObject"])",
                                  R"("b": {"macro": "rhythm.x", "targets": [{"rule": "r", "field": "n", "map": [5]},
                                                                          {"rule": "r", "field": "n"},
                                                                          {"rule": "nowhere", "field": "n", "map": [2, 2]},
                                                                          {"stage": "nowhere", "field": "n", "map": [2, 2]},
                                                                          {"field": "n", "map": [2, 2]},
                                                                          {"rule": "r", "field": "n", "map": "2"}]},
                                     "notObject": [1], "r": {"n": 3})");

    const auto tables = biased (style, "rhythm", 100);
    // Compared with the style's own rules, including the number kind: even a multiplication by 1
    // would show, as 3 would turn into 3.0.
    EXPECT_EQ (json (tables.rules), json (style["rules"]));
}

TEST (GrammarBiases, AStageTargetEditsItsDrawingRule)
{
    // The stage is found in steps: the entry's "rhythm" names the pipeline, the pipeline's stage
    // with id "hats" names "hat.weights" under "draw", and that rule takes the edit. Its count
    // goes from 4 to 8.0, while the rule "other" with the same field stays.
    const auto style = biasStyle (R"(["b"])",
                                  R"("b": {"macro": "rhythm.density", "targets": [{"stage": "hats", "field": "count", "map": [1, 2]}]},
                                     "groove": {"kind": "pipeline", "stages": [{"id": "hats", "draw": "hat.weights"}]},
                                     "hat.weights": {"count": 4}, "other": {"count": 4})",
                                  R"(, "rhythm": "groove")");

    const auto tables = biased (style, "rhythm", 100);
    EXPECT_EQ (json (tables.rules["hat.weights"]), jsonOf (R"({"count":8.0})"));
    EXPECT_EQ (json (tables.rules["other"]), jsonOf (R"({"count":4})"));
    // A stage target that leads to a rule makes its macro count as driven, just as a direct rule
    // target does.
    EXPECT_EQ (Service::biasDrivenMacros (style, "rhythm"), juce::StringArray ("density"));
}

TEST (GrammarBiases, TargetsAndBiasesCompoundInOrder)
{
    // Each map has equal ends, so the amounts are 2, 2 and 1 at any macro value and the result
    // depends on the order alone.
    const auto style = biasStyle (R"(["double", "plus"])",
                                  R"("double": {"macro": "rhythm.a", "targets": [{"rule": "r", "field": "n", "map": [2, 2]},
                                                                               {"rule": "r", "field": "n", "map": [2, 2]}]},
                                     "plus": {"macro": "rhythm.b", "targets": [{"rule": "r", "field": "n", "mode": "add", "map": [1, 1]}]},
                                     "r": {"n": 3})");

    // (3 x 2 x 2) + 1; in the other order it would be (3 + 1) x 4.
    EXPECT_EQ (json (biased (style, "rhythm", 50).rules["r"]), jsonOf (R"({"n":13.0})"));
    // The edits landed in the clones, so the style still holds its integer 3.
    EXPECT_EQ (json (style["rules"]["r"]), jsonOf (R"({"n":3})"));
}

TEST (GrammarBiases, TheMacroValueIsAskedByItsFullName)
{
    const auto style = biasStyle (R"(["b"])", R"("b": {"macro": "rhythm.fill", "targets": [{"rule": "r", "field": "n", "map": [0, 100]}]},
                                                "r": {"n": 1})");
    auto rules = style["rules"].clone();
    // The style has no roles, so a void value is passed, which the call must accept.
    juce::var roles;
    juce::StringArray asked;

    Service::applyStyleBiases (style, rules, roles, "rhythm", [&asked] (const juce::String& name) { asked.add (name); return 30; });

    // The callback receives the name with its sequencer prefix, not the short form that
    // biasDrivenMacros returns, and for this single target it is asked once.
    EXPECT_EQ (asked, juce::StringArray ("rhythm.fill"));
    // The returned 30 lies at 30 on the map from 0 to 100, and 1 x 30 = 30.
    EXPECT_NEAR ((double) rules["r"]["n"], 30.0, 1e-9);
}

TEST (GrammarBiases, DrivenMacrosCountTargetsThatReachSomething)
{
    // One reachable target is enough, so fill counts although its first target leads nowhere, and
    // listing it twice gives one entry. A role target counts once it names a field, even though
    // this style has no roles; without a field it does not. Targets that are an object instead of
    // a list are ignored.
    const auto style = biasStyle (R"(["fill", "fill", "none", "roles", "emptyRole", "other", "noTargets"])",
                                  R"("fill": {"macro": "rhythm.fx.fill", "targets": [{"rule": "nowhere"}, {"rule": "r"}]},
                                     "none": {"macro": "rhythm.none", "targets": [{"rule": "nowhere"}, {"stage": "nowhere"}]},
                                     "roles": {"macro": "rhythm.swing", "targets": [{"rule": "roles.hat", "field": "timing.swing"}]},
                                     "emptyRole": {"macro": "rhythm.empty", "targets": [{"rule": "roles.hat"}]},
                                     "other": {"macro": "melodic.range", "targets": [{"rule": "r"}]},
                                     "noTargets": {"macro": "rhythm.lost", "targets": {"rule": "r"}},
                                     "r": {})");

    // Names keep the order of the bias list, and of "rhythm.fx.fill" only the part after the last
    // dot remains.
    EXPECT_EQ (Service::biasDrivenMacros (style, "rhythm"), juce::StringArray ("fill", "swing"));
    EXPECT_EQ (Service::biasDrivenMacros (style, "melodic"), juce::StringArray ("range"));
    // The entry lists a bias, but the style has no rules to look it up in, so the list is empty.
    EXPECT_EQ (Service::biasDrivenMacros (parseValid (R"({"entry": {"biases": ["r"]}})"), "rhythm"), juce::StringArray());
}

TEST (GrammarBiases, PathsReachTheStoredSlot)
{
    auto value = parseValid (R"({"a": {"b": [10, {"c": 4}]}, "d.e": 1})");

    struct Case { const char* path; const char* found; };

    // An empty path is the value itself. List parts must be plain digits within range, so signs
    // are refused and a huge index must not wrap round to a real one. Empty parts, also after a
    // closing dot, find nothing. The member "d.e" cannot be reached, because its dot is read as a
    // separator.
    for (const auto& c : { Case { "a.b.0", "10" }, Case { "a.b.1.c", "4" }, Case { "", R"({"a":{"b":[10,{"c":4}]},"d.e":1})" },
                           Case { "a.b.2", nullptr }, Case { "a.b.-1", nullptr }, Case { "a.b.+1", nullptr },
                           Case { "a.b.", nullptr }, Case { "a..b", nullptr }, Case { "d.e", nullptr },
                           Case { "a.b.99999999999999999999", nullptr }, Case { "a.x", nullptr } })
    {
        SCOPED_TRACE (c.path);
        const auto* slot = Service::ruleValueAtPath (value, c.path);

        // The null test comes before the slot is read, so a path that wrongly finds nothing is
        // reported as a failure and does not crash the run.
        if (c.found == nullptr)
            EXPECT_EQ (slot, nullptr);
        else if (slot != nullptr)
            EXPECT_EQ (json (*slot), jsonOf (c.found));
        else
            ADD_FAILURE() << "nothing found";
    }

    // The slot is the document's own: a write through it shows in the value.
    *Service::ruleValueAtPath (value, "a.b.1.c") = 5.5;
    EXPECT_EQ (json (value), jsonOf (R"({"a":{"b":[10,{"c":5.5}]},"d.e":1})"));
}
