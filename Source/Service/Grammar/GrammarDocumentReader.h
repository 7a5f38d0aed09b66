#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The values of a style document that both style grammars read alike: numbers with a default and
    "when" cases, counts drawn from a number, a range or weighted options, option weights, the rule
    a stage names, and the report line of a rule's trig block.

    What differs between the grammars is handed in: how a run tests a condition and how it draws a
    keyed value. Each grammar keeps its own noise, seed and salts, so a document read here draws
    exactly what the grammar itself would have drawn. Pure on its arguments and callables; the
    caller's thread, never the audio thread. */
namespace Service
{
    class GrammarDocumentReader
    {
    public:
        /** Whether an "if" or "when" condition holds in the run. */
        using ConditionTest = std::function<bool (const juce::var& condition)>;

        /** The run's keyed draw: a value in [0, 1) for the keys (a, b, c), the same whenever the
            keys are. */
        using KeyedDraw = std::function<double (int a, int b, int c)>;

        GrammarDocumentReader (ConditionTest conditionHolds, KeyedDraw keyedDraw);

        /** A number as it is (a NaN included). An object: its numeric "default" replaces the
            fallback, then the first item of a "when" array that has both "if" and "value" and
            whose "if" holds gives its "value" read as a number (that fallback when it is none).
            Anything else, or an object without a case that holds: the fallback. */
        double number (const juce::var& value, double fallback) const;

        /** A count >= 0, at most 1e6: a number rounded (halves away from zero); an object with
            weighted "options" (count text to weight) walked with the draw (a, b, 1), the fallback
            when no weight is positive or the walk ends without an option; any other object drawn
            between its numeric "lo" (else the fallback) and "hi" (else lo) with (a, b, 2). The
            fallback for anything that is neither a number nor an object. */
        int count (const juce::var& value, int fallback, int a, int b) const;

        /** A choice option's weight before the grammar holds it to its range: an object's "w"
            read by number (1 without one), a number as it is, 0 for anything else. */
        double optionWeight (const juce::var& option) const;

        /** The rule of that id in the run's rules, to be applied now: void when its "when" fails,
            and void, with "<id> (missing)" added to skipped once, when the id names no object.
            The copy shares the rule's object, so it stays alive if applying it edits the rules. */
        juce::var ruleToApply (const juce::var& rules, const juce::String& ruleId, juce::StringArray& skipped) const;

        /** "<id> -> cnd <cnd>, ratio <ratio>" for a rule with a "cnd" or a "ratio" (each part
            only when present); empty when it has neither. */
        static juce::String trigBlockDrawLine (const juce::String& ruleId, const juce::var& rule);

        /** True for a non-empty text of digits only: an option key that is a count. */
        static bool isCountKey (const juce::String& key);

    private:
        ConditionTest conditionHolds;
        KeyedDraw keyedDraw;
    };
}
