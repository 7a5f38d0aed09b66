#pragma once

#include <juce_core/juce_core.h>

/** The pure helpers of the style library's writing operations: the id a new style gets, the
    hint added to a schema message, and the list of changes between two documents. Plain
    functions without state; any thread. */
namespace Service
{
    /** The slug of a text, the form every written style id has: lower-cased, the runs of "a"
        to "z" and "0" to "9" joined by single "-", and "user-" in front when that is empty or
        does not begin with a letter ("Café Style" gives "caf-style", "5th Avenue"
        "user-5th-avenue", "!!!" "user-"). */
    juce::String makeUserId (const juce::String& text);

    /** The schema message of a document with a hint on where the thing belongs: a knob written
        straight under "macros" is pointed to the part that has it, a rule without "kind" to
        the whole-rule form. Other messages come back unchanged, an empty one empty. */
    juce::String explainSchemaError (const juce::var& document, const juce::String& message);

    /** Appends the differences from oldDocument to newDocument, under the dotted path prefix
        (empty for the whole document), as objects {"path", "op", "from", "to"}: "add" (with
        "to"), "remove" (with "from") or "change" (with both, each left out when void). Objects
        are compared key by key (old keys first, then new ones), arrays of equal length element
        by element; values equal by the strict deep equality add nothing. */
    void diffDocuments (const juce::var& oldDocument, const juce::var& newDocument, const juce::String& path,
                        juce::Array<juce::var>& changes);
}
