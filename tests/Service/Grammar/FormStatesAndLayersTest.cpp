/*
 * Checks how a song form is read from a style and turned into choices. The style's entry names a
 * form rule, the rule's states are put in order, and that order helps settle which state is home,
 * which state an automatic section draws and whether a layer is present at a state. Small helpers
 * build styles from JSON text and print results as short strings, so a case is one row of input
 * and expected text. The last two tests leave forms aside and clear one bar of a step track.
 */
#include "Service/Grammar/FormStatesAndLayers.h"
#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Utility/SeededUnitNoise.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
    using selkor::test::parse;

    // Hands the form straight to formStateOrder without a style around it, so these forms need no
    // "kind". An empty order joins to an empty string.
    juce::String orderOf (const char* form)
    {
        return Service::RhythmGrammar::formStateOrder (parse (form)).joinIntoString (",");
    }
}

TEST (FormStatesAndLayers, FindsTheFormRuleNamedByTheEntry)
{
    const juce::String goodRule = R"({"kind": "form", "start": "A", "states": {"A": {}}})";

    // The rule is stored under "song.form", a single key with a dot in it. The lookup has to take
    // the entry's text as one whole key; splitting it at the dot would find nothing.
    auto style = [] (const juce::String& entry, const juce::String& rule)
    {
        return parse (R"({"entry": )" + entry + R"(, "rules": {"song.form": )" + rule + "}}");
    };

    const auto found = Service::RhythmGrammar::findFormRule (style (R"({"form": "song.form"})", goodRule));
    EXPECT_EQ (found.getProperty ("start", {}).toString(), "A");

    struct Case { const char* entry; const char* rule; };

    // Each row spoils one condition: the entry names an absent rule, names none, or names it by a
    // list; the rule has another kind, has states that are empty, a list or absent, or is no
    // object at all. Void is the one answer for them, so callers have a single thing to test.
    for (const auto& c : { Case { R"({"form": "other"})", R"({"kind": "form", "states": {"A": {}}})" },
                           Case { R"({})", R"({"kind": "form", "states": {"A": {}}})" },
                           Case { R"({"form": ["song.form"]})", R"({"kind": "form", "states": {"A": {}}})" },
                           Case { R"({"form": "song.form"})", R"({"kind": "choice", "states": {"A": {}}})" },
                           Case { R"({"form": "song.form"})", R"({"kind": "form", "states": {}})" },
                           Case { R"({"form": "song.form"})", R"({"kind": "form", "states": ["A"]})" },
                           Case { R"({"form": "song.form"})", R"({"kind": "form"})" },
                           Case { R"({"form": "song.form"})", R"("form")" } })
    {
        SCOPED_TRACE (juce::String (c.entry) + " " + c.rule);
        EXPECT_TRUE (Service::RhythmGrammar::findFormRule (style (c.entry, c.rule)).isVoid());
    }

    EXPECT_TRUE (Service::RhythmGrammar::findFormRule (parse (R"({"rules": {}})")).isVoid());
}

TEST (FormStatesAndLayers, OrdersStatesAlongTheHeaviestExitsThenTheBacklog)
{
    // The walk starts at "start", moves to the heaviest open exit and keeps the other offered
    // exits as a backlog. States that no exit reaches follow in document order. Without a usable
    // start it begins at the first state of the document.
    struct Case { const char* form; const char* order; };

    for (const auto& c : {
             // A offers B at 1 and C at 3, so C comes next. C has no exits, so the walk falls back
             // to B. D is offered by nobody and is added last.
             Case { R"({"start": "A", "states": {"A": {"exits": {"B": 1, "C": 3}}, "B": {}, "C": {}, "D": {}}})",
                    "A,C,B,D" },
             Case { R"({"start": "A", "states": {"A": {"exits": {"B": 1, "C": 2}}, "C": {}, "B": {}}})", "A,C,B" },
             // Equal weights: the first wins; non-numbers weigh 0 and still beat the start of -1.
             Case { R"({"start": "A", "states": {"A": {"exits": {"B": 2, "C": 2}}, "B": {}, "C": {}}})", "A,B,C" },
             Case { R"({"start": "A", "states": {"A": {"exits": {"B": "9", "C": true}}, "B": {}, "C": {}}})",
                    "A,B,C" },
             // A dead end resumes at the most recently offered exit that is still open.
             Case { R"({"start": "A", "states": {"A": {"exits": {"B": 1, "C": 5}}, "B": {"exits": {"E": 1}},
                                                  "C": {"exits": {"D": 1}}, "D": {"exits": {"A": 9}}, "E": {}}})",
                    "A,C,D,B,E" },
             // Exits to unknown or visited states are not offered.
             Case { R"({"start": "A", "states": {"A": {"exits": {"Z": 9, "A": 9, "B": -5}}, "B": {}}})", "A,B" },
             Case { R"({"states": {"X": {}, "Y": {}}})", "X,Y" },
             Case { R"({"start": "nowhere", "states": {"X": {"exits": {"Y": 1}}, "Y": {}}})", "X,Y" },
             Case { R"({"start": "Y", "states": {"X": {}, "Y": {"exits": "X"}}})", "Y,X" },
             Case { R"({"start": "A", "states": []})", "" } })
    {
        SCOPED_TRACE (c.form);
        EXPECT_EQ (orderOf (c.form), juce::String (c.order));
    }
}

namespace
{
    using namespace Service::RhythmGrammar;

    /** A style whose entry.form names a form rule with these states (and start). */
    juce::var formStyle (const juce::String& states, const juce::String& start = "")
    {
        // The states go in as raw JSON, while the start is placed between quotes. Callers
        // therefore pass an object's text for the first and a bare name for the second.
        return selkor::test::parseValid (R"({"entry": {"form": "song"}, "rules": {"song": {"kind": "form", "start": ")" + start
                                         + R"(", "states": )" + states + "}}}");
    }

    /** A JSON text as the tests print values: compact, numbers keeping their int or double kind. */
    juce::String jsonOf (const char* text)
    {
        // Expected text takes the same way through parser and printer as the actual value, so
        // blanks in a literal cannot make a comparison fail.
        return selkor::test::json (selkor::test::parseValidValue (text));
    }

    juce::String presenceText (const LayerPresence& presence)
    {
        // Indexed by the enum's integer value, so the words must stand in the order in which
        // LayerPresence::Mode declares its modes. A mode added or moved there needs the same
        // change here, or the tests print wrong words or read past the end.
        static const char* const modes[] = { "full", "off", "chance", "half", "thin" };
        return juce::String (modes[(int) presence.mode]) + (presence.mode == LayerPresence::Mode::chance ? " " + juce::String (presence.chance) : "");
    }

    /** The presence map at one state, as "layer=mode" joined by commas. */
    juce::String presencesAt (const char* states, const char* start, const char* state)
    {
        // Follows the order the calls need: find the rule, derive the state order from it, then
        // ask for the layers with both. Entries appear in the order the result iterates, and the
        // expected texts rely on that.
        const auto form = findFormRule (formStyle (states, start));
        juce::StringArray entries;

        for (const auto& [layer, presence] : layerPresenceAt (form, formStateOrder (form), state))
            entries.add (layer + "=" + presenceText (presence));

        return entries.joinIntoString (",");
    }
}

TEST (FormStatesAndLayers, TheHomeStateHasTheLongestDwell)
{
    struct Case { const char* states; const char* start; const char* home; };

    // In the first row main and break both dwell 16, and main wins because it comes earlier in
    // form order. In the second a missing dwell beats 5. In the third the range from 4 to 16
    // counts as its middle, 10, and so beats the fixed 9, while the state that is mere text loses.
    for (const auto& c : { Case { R"({"intro": {"dwell": 2}, "main": {"dwell": 16}, "break": {"dwell": 16}})", "intro", "main" },
                           Case { R"({"a": {"dwell": 5}, "b": {}, "c": 3})", "a", "b" },
                           Case { R"({"a": {"dwell": 9}, "b": "x", "c": {"dwell": {"lo": 4, "hi": 16}}})", "a", "c" },
                           // Form order decides between equals, not document order.
                           Case { R"({"x": {"dwell": 4}, "y": {"dwell": 4}})", "y", "y" },
                           // Dwells at -1 and below beat no state, yet the form keeps a home:
                           // its first state in form order.
                           Case { R"({"x": {"dwell": -4}})", "x", "x" },
                           Case { R"({"x": {"dwell": -4}, "y": {"dwell": -2}})", "y", "y" } })
    {
        SCOPED_TRACE (c.states);
        EXPECT_EQ (homeFormState (formStyle (c.states, c.start)), juce::String (c.home));
    }
}

TEST (FormStatesAndLayers, AutoDrawsByDwellAndNamesMustMatchExactly)
{
    // The dwells 2 and 6 add up to 8, so short owns the first 2/8 = 0.25 of the draw and long the
    // rest.
    const auto style = formStyle (R"({"short": {"dwell": 2}, "long": {"dwell": 6}})", "short");
    int shortPicks = 0;

    for (std::uint64_t seed = 1; seed <= 40; ++seed)
    {
        // Repeats the draw that chooseFormState is expected to make for this seed. The prediction
        // holds only while both use the same arguments, so a change to them there must be made
        // here too.
        const auto draw = selkor::seededUnitNoise (seed, 4000, 0, 0);
        const auto expected = draw < 0.25 ? "short" : "long";
        shortPicks += draw < 0.25 ? 1 : 0;

        // The word for an automatic section is matched without regard to case or surrounding
        // blanks, unlike the state names further down.
        for (const auto* section : { "AUTO", " auto ", "Auto" })
        {
            SCOPED_TRACE (juce::String (section) + " seed " + juce::String ((int) seed));
            juce::String warning;
            EXPECT_EQ (chooseFormState (style, section, seed, &warning), juce::String (expected));
            EXPECT_TRUE (warning.isEmpty());
        }

        // A dwell of 0 or less still counts 1: weights 1 and 3.
        EXPECT_EQ (chooseFormState (formStyle (R"({"a": {"dwell": 0}, "b": {"dwell": 3}})", "a"), "auto", seed),
                   juce::String (draw <= 0.25 ? "a" : "b"));
    }

    // Both states must turn up within the 40 seeds. Otherwise the loop could pass without ever
    // having tested one side of the 0.25 border.
    EXPECT_GT (shortPicks, 0);
    EXPECT_LT (shortPicks, 40);

    const auto named = formStyle (R"({"intro": {"dwell": 2}, "main": {"dwell": 16}})", "intro");
    juce::String warning;
    // Blanks around a state name are trimmed before the exact comparison, so this is a plain match
    // and gives no warning.
    EXPECT_EQ (chooseFormState (named, " intro ", 1, &warning), "intro");
    EXPECT_TRUE (warning.isEmpty());
    // The result alone would not show that case matters, because the home state here is main as
    // well. The warning is what proves that "Main" was not matched and that main plays as the
    // fallback.
    EXPECT_EQ (chooseFormState (named, "Main", 1, &warning), "main");
    EXPECT_EQ (warning, "section 'Main' is not a state of this style's form; the home state plays");
    EXPECT_EQ (chooseFormState (named, "", 1, &warning), "main");
    // The warning pointer may be left out; an unknown name still falls back to the home state.
    EXPECT_EQ (chooseFormState (named, "nowhere", 1), "main");
}

TEST (FormStatesAndLayers, StateMacrosAreWholeKnobValues)
{
    const auto style = formStyle (R"({"main": {"macros": {"a": 140, "b": -3, "c": 37.9, "d": "x", "e": 1e300, "f": -1e300, "g": true}},
                                      "bare": {"macros": [1]}, "text": "main"})", "main");

    // Values are held within 0 to 100 and lose their fraction: 140 gives 100, -3 gives 0 and 37.9
    // gives 37. Text and booleans are left out instead of counting as 0. The huge values must be
    // limited before they become int, since C++ leaves converting a double outside int's range
    // undefined.
    const std::map<juce::String, int> expected { { "a", 100 }, { "b", 0 }, { "c", 37 }, { "e", 100 }, { "f", 0 } };
    EXPECT_EQ (formStateMacros (style, "main"), expected);

    // In turn: macros that are a list, a state that is text, an empty name and an unknown name.
    // None of them may fail; each gives an empty map.
    for (const auto* state : { "bare", "text", "", "nowhere" })
    {
        SCOPED_TRACE (state);
        EXPECT_TRUE (formStateMacros (style, state).empty());
    }
}

TEST (FormStatesAndLayers, StateObjectsAreCopies)
{
    const auto style = formStyle (R"({"main": {"dwell": 4, "layers": {"hat": 0.5}}})", "main");
    // A juce::var shares its object when copied, so a plain copy would let a caller edit the
    // style. The result has to be a deep clone.
    auto state = formStateObject (style, "main");
    EXPECT_EQ (selkor::test::json (state), jsonOf (R"({"dwell":4,"layers":{"hat":0.5}})"));

    state.getDynamicObject()->setProperty ("dwell", 99);
    // The nested edit matters as much as the one above: a clone of the top level alone would still
    // share "layers" with the style.
    state["layers"].getDynamicObject()->setProperty ("hat", false);
    EXPECT_EQ (selkor::test::json (formStateObject (style, "main")), jsonOf (R"({"dwell":4,"layers":{"hat":0.5}})"));

    // Names are compared exactly, so "Main" does not reach main, and there is no fallback to the
    // home state as in chooseFormState.
    EXPECT_TRUE (formStateObject (style, "Main").isVoid());
    EXPECT_TRUE (formStateObject (style, "").isVoid());
    EXPECT_EQ (formStateNames (style), juce::StringArray ("main"));
}

TEST (FormStatesAndLayers, AFormOfAnotherKindGivesEmptyResults)
{
    // The rule is complete apart from its kind, so the empty results below can come only from
    // "choice" standing where "form" is required.
    const auto style = selkor::test::parseValid (R"({"entry": {"form": "song"},
        "rules": {"song": {"kind": "choice", "start": "main", "states": {"main": {"dwell": 4, "macros": {"a": 5}}}}}})");

    EXPECT_TRUE (formStateNames (style).isEmpty());
    EXPECT_TRUE (homeFormState (style).isEmpty());
    EXPECT_TRUE (chooseFormState (style, "auto", 1).isEmpty());
    EXPECT_TRUE (chooseFormState (style, "main", 1).isEmpty());
    EXPECT_TRUE (formStateMacros (style, "main").empty());
    EXPECT_TRUE (formStateObject (style, "main").isVoid());
}

TEST (FormStatesAndLayers, ExpectedValuesOfNumberSpecs)
{
    struct Case { const char* spec; double expected; };

    // The fallback is 8. A range gives its middle; a missing or non-numeric lo becomes the
    // fallback, so hi 12 alone gives (8 + 12) / 2 = 10, while a missing hi becomes lo. Options
    // give the weighted mean of their keys: (4 x 1 + 8 x 3) / 4 = 7. A key that is no number
    // counts 0, hence (4 + 0) / 2 = 2. Negative weights count 0, and without any weight the
    // fallback returns.
    for (const auto& c : { Case { "6", 6.0 }, Case { "-2.5", -2.5 }, Case { R"({"lo": 4, "hi": 12})", 8.0 }, Case { R"({"lo": 4})", 4.0 },
                           Case { R"({"hi": 12})", 10.0 }, Case { R"({"lo": "4", "hi": 12})", 10.0 },
                           Case { R"({"options": {"4": 1, "8": 3}})", 7.0 }, Case { R"({"options": {"4": 1, "x": 1}})", 2.0 },
                           Case { R"({"options": {"4": 1, "8": -3}})", 4.0 }, Case { R"({"options": {"4": "1", "8": 0}})", 8.0 },
                           Case { R"({"options": {}})", 8.0 }, Case { R"({"options": [4], "lo": 2})", 2.0 },
                           Case { "{}", 8.0 }, Case { R"("12")", 8.0 }, Case { "true", 8.0 }, Case { "[12]", 8.0 } })
    {
        SCOPED_TRACE (c.spec);
        EXPECT_DOUBLE_EQ (expectedValue (selkor::test::parseValidValue (c.spec), 8.0), c.expected);
    }

    EXPECT_DOUBLE_EQ (expectedValue (juce::var(), 3.0), 3.0);
}

TEST (FormStatesAndLayers, LayerPresenceValues)
{
    struct Case { const char* value; const char* presence; };

    // Numbers up to 0 are off, from 1 on full, and between them a chance. The word "half" must
    // match exactly; other text, even empty, means thin. Objects and lists count as full, whatever
    // they hold.
    for (const auto& c : { Case { "0.5", "chance 0.5" }, Case { "1.7", "full" }, Case { "1", "full" }, Case { "0", "off" },
                           Case { "-2", "off" }, Case { "false", "off" }, Case { "true", "full" }, Case { R"("half")", "half" },
                           Case { R"("Half")", "thin" }, Case { R"("sparse")", "thin" }, Case { R"("")", "thin" },
                           Case { R"({"p": 0})", "full" }, Case { "[0]", "full" } })
    {
        SCOPED_TRACE (c.value);
        const auto value = selkor::test::parseValidValue (c.value);
        const auto presence = parseLayerPresence (value);
        EXPECT_EQ (presenceText (presence), juce::String (c.presence));
        // Outside the chance mode the chance stays at 1.0, so code that reads it without looking
        // at the mode gets a neutral factor.
        EXPECT_EQ (presence.chance, presence.mode == LayerPresence::Mode::chance ? 0.5 : 1.0);
    }

    EXPECT_EQ (presenceText (parseLayerPresence (juce::var())), "full");
}

TEST (FormStatesAndLayers, LayersAtAStateLookBackAndAhead)
{
    // The last mention at or before the state decides. If there is none, the first later mention
    // does: a layer that enters there is off until then, and one that is switched off there gets
    // no entry.
    struct Case { const char* states; const char* start; const char* state; const char* presences; };

    for (const auto& c : {
             // Only the last state has the layer: off before it, as the state says at it.
             Case { R"({"a": {}, "b": {}, "c": {"layers": {"hat": "half"}}})", "a", "a", "hat=off" },
             Case { R"({"a": {}, "b": {}, "c": {"layers": {"hat": "half"}}})", "a", "b", "hat=off" },
             Case { R"({"a": {}, "b": {}, "c": {"layers": {"hat": "half"}}})", "a", "c", "hat=half" },
             // Off in a later state, then on after it: no entry.
             Case { R"({"a": {}, "b": {"layers": {"hat": false}}, "c": {"layers": {"hat": 1}}})", "a", "a", "" },
             Case { R"({"a": {}, "b": {"layers": {"hat": 0}}, "c": {"layers": {"hat": 1}}})", "a", "b", "hat=off" },
             // A later state up to the current one replaces an earlier one; later ones do not.
             Case { R"({"a": {"layers": {"hat": 0.25, "kick": true}}, "b": {"layers": {"hat": "half"}}, "c": {"layers": {"hat": false}}})",
                    "a", "b", "hat=half,kick=full" },
             Case { R"({"a": {"layers": {"hat": 0.25}}, "b": {"layers": {"hat": "half"}}})", "a", "a", "hat=chance 0.25" },
             // Form order, not document order: b comes first.
             Case { R"({"a": {"layers": {"hat": "thin"}}, "b": {"exits": {"a": 1}}})", "b", "b", "hat=off" },
             // A state outside the order: every layer whose first mention is not off is off.
             Case { R"({"a": {"layers": {"hat": 0.5, "kick": false}}, "b": {"layers": {"kick": true, "perc": "x"}}})", "a", "nowhere",
                    "hat=off,perc=off" } })
    {
        // In the last row the state is unknown, so every mention counts as later: hat and perc
        // first appear playing and are off now, while kick first appears as false and is left out.
        SCOPED_TRACE (juce::String (c.states) + " at " + c.state);
        EXPECT_EQ (presencesAt (c.states, c.start, c.state), juce::String (c.presences));
    }
}

TEST (FormStatesAndLayers, SilenceBarClearsOneBarsMarks)
{
    RoleTrack track;

    for (int i = 0; i < 48; ++i)
    {
        const auto step = (size_t) i;
        track.hit[step] = track.accent[step] = track.ratchet[step] = true;
        track.fillMark[step] = 2;
        track.velocity[step] = 90;
        track.probability[step] = 70;
        track.condition[step] = 3;
    }

    // Bars count from 0, so bar 1 of 16 steps covers steps 16 to 31. Hits, accents, ratchets and
    // fill marks are cleared there; velocity, probability and condition keep their values.
    silenceBar (track, 1, BarShape { 16, 3, 48 });

    for (int i = 0; i < 48; ++i)
    {
        SCOPED_TRACE (i);
        const auto step = (size_t) i;
        const auto silenced = i >= 16 && i < 32;
        EXPECT_EQ (track.hit[step], ! silenced);
        EXPECT_EQ (track.accent[step], ! silenced);
        EXPECT_EQ (track.ratchet[step], ! silenced);
        EXPECT_EQ (track.fillMark[step], silenced ? 0 : 2);
        EXPECT_EQ (track.velocity[step], 90);
        EXPECT_EQ (track.probability[step], 70);
        EXPECT_EQ (track.condition[step], 3);
    }
}

TEST (FormStatesAndLayersRobustness, SilenceBarStaysInsideTheTrack)
{
    struct Case { int bar; int barSteps; };

    // Only the first row clears anything: 7 x 16 = 112 leaves exactly 16 of the 128 steps. The
    // others start at or past the end, have a negative bar, or have no positive bar length.
    for (const auto& c : { Case { 7, 16 }, Case { 8, 16 }, Case { -1, 16 }, Case { 0, 0 }, Case { 2, -16 }, Case { 1, 1000 },
                           Case { 2147483647, 16 }, Case { 3, 2147483647 } })
    {
        SCOPED_TRACE (juce::String (c.bar) + " x " + juce::String (c.barSteps));
        RoleTrack track;
        track.hit.fill (true);

        silenceBar (track, c.bar, BarShape { c.barSteps, 8, 128 });

        int cleared = 0;

        for (const auto hit : track.hit)
            cleared += hit ? 0 : 1;

        // The product is formed in long long because 3 x 2147483647 does not fit an int, and a
        // wrapped start could land inside the track.
        const auto first = (long long) c.bar * c.barSteps;
        const auto expected = (c.bar < 0 || c.barSteps <= 0 || first >= 128) ? 0 : (int) std::min<long long> (c.barSteps, 128 - first);
        EXPECT_EQ (cleared, expected);
    }
}
