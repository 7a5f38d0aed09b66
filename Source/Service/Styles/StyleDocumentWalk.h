#pragma once

#include <juce_core/juce_core.h>

/** Small readers over style documents that the library, the chord conversion and the style
    checks share: named children, numbers and weights, the names mentioned inside a value, and
    how names map to a document's rule ids and role names. Pure functions without state or
    lock; callers hold the library lock when the values come from the library. */
namespace Service
{
    bool isObject (const juce::var& value);

    /** The text of a string, number or boolean. An object, an array or void gives the empty
        text: as text they would read as an address or as nothing useful. */
    juce::String scalarText (const juce::var& value);

    /** The scalarText of a property; empty when the value is no object or lacks it. */
    juce::String propertyText (const juce::var& value, const juce::String& name);

    /** The property names of an object value in document order; none for anything else. */
    juce::StringArray propertyNames (const juce::var& value);

    /** The scalarText of each element of an array value, in order; none for anything else. */
    juce::StringArray elementTexts (const juce::var& array);

    /** The property of an object value, or null when the value is no object, the name is empty
        or the object lacks it. */
    const juce::var* childProperty (const juce::var& value, const juce::String& name);

    /** True, with the number, when the property exists and is an integer or floating number
        (booleans and numeric texts are not numbers). */
    bool numberProperty (const juce::var& value, const juce::String& name, double& number);

    /** As numberProperty; when the property exists but is no number, its "w" is tried the same
        way (an option written as { "w": 0.3 }). */
    bool weightProperty (const juce::var& value, const juce::String& name, double& number);

    /** Neither is less than the other. */
    bool numbersEqual (double a, double b);

    /** The nearest multiple of 0.001, halves away from zero. */
    double toThousandths (double value);

    /** The texts as a JSON array of strings, in order. */
    juce::var textArray (const juce::StringArray& texts);

    /** Trimmed of white space and cut to its first 2000 characters. */
    juce::String clipText (const juce::String& text);

    /** Appends every text inside the value, depth first in document order: a string itself,
        each element of an array, and each property name of an object followed by the names in
        its value. */
    void collectNames (const juce::var& value, juce::StringArray& names);

    /** The longest rule id that equals the text or that the text continues with "."; the first
        of equally long ones; empty when none. */
    juce::String longestRuleIdPrefix (const juce::StringArray& ruleIds, const juce::String& text);

    /** The rule ids a patch writes to, without repeats, in discovery order: the keys of a
        "rules" object and the paths after "rules.", each mapped to the longest rule id it
        continues, or kept as it is when it continues none. */
    juce::StringArray touchedRuleIds (const juce::var& patch, const juce::StringArray& ruleIds);

    /** Sorts the names inside a value into known rule ids and known role names (a role also
        when written "roles.<name>"), appending each once. */
    void classifyReferencedNames (const juce::var& value, const juce::StringArray& knownRules,
                                  const juce::StringArray& knownRoles, juce::StringArray& rules,
                                  juce::StringArray& roles);

    /** False for an empty name or a value that is no object; else whether it has the property. */
    bool hasNamedProperty (const juce::var& object, const juce::String& name);

    /** Both are objects and some property name of the second is a property of the first. */
    bool sharesAnyKey (const juce::var& first, const juce::var& second);
}
