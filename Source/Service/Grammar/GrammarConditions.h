#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The "if" and "when" conditions both style grammars read in their rules. Each grammar hands
    in what a condition may ask of its run; the reading of the document is the same for both.
    Pure on its arguments; the caller's thread. */
namespace Service
{
    /** What a condition reads from a run. */
    struct GrammarConditionReader
    {
        /** The option a choice rule drew in this run, or null when it drew none. */
        std::function<const juce::String* (const juce::String& rule)> drawnOption;
        /** A macro's value 0..100 from its name. */
        std::function<int (const juce::String& macro)> macroValue;
        /** The flavour in effect. */
        juce::String flavour;
        /** The rhythm role exists in this run and plays. */
        std::function<bool (const juce::String& role)> hasRole;
        /** The bar of the phrase the condition is asked in, counted from 1. */
        int barOfPhrase = 1;
    };

    /** A value that is not an object holds. Otherwise the first of "drew", "macro", "flavour",
        "hasRole" and "barOfPhrase" that the object has decides; none of them holds.
        "macro" compares by its "op" ("<", "<=", "==", ">="; any other text is ">"). */
    bool evaluateGrammarCondition (const juce::var& condition, const GrammarConditionReader& reader);
}
