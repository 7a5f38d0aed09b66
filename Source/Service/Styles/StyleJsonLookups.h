#pragma once

#include <juce_core/juce_core.h>

/** Lenient readers of parsed style documents for the grammars, the generation commands and
    the style fingerprint. A number here is an int, a 64-bit int or a double, never a boolean
    or a numeric text: the framework would happily turn true into 1 and "3" into 3.
    Pure functions; any thread except the audio thread. */
namespace selkor
{
    /** The named property of an object value, or null when the value is no object, the name is
        empty or the object lacks it. Valid while the document is not changed. */
    const juce::var* findJsonProperty (const juce::var& value, const juce::String& name);

    /** The value as a double when it is a number, else the fallback. */
    double getJsonNumber (const juce::var& value, double fallback);

    /** True exactly when getJsonNumber would not use its fallback. The one test of "a JSON number"
        for every reader of parsed documents (styles, schemas, equality). */
    bool isJsonNumber (const juce::var& value);

    /** The named property of an object value, or void when the name is empty or the property
        is missing. The copy shares its objects and arrays with the document: clone it before
        changing it. */
    juce::var getJsonPropertyByName (const juce::var& object, const juce::String& name);

    /** The default tempo of a style in BPM, 0 for none: meta.tempoDefault when it is a number
        (as it is, even 0 or negative), else the mean of the first two numbers of
        meta.tempoBand when both are above 0. */
    double styleDefaultTempo (const juce::var& style);
}
