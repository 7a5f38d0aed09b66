#pragma once

#include <juce_core/juce_core.h>

/** Readers of a style's form: the small state machine of sections (intro, groove, break ...)
    that a rule of kind "form" describes, named by entry.form. Pure functions of a style
    document; they change nothing. Any thread. */
namespace Service::RhythmGrammar
{
    /** The form rule, or void when entry.form names no rule, or the rule is no object, is not
        of kind "form" or has no states. The value shares its objects with the document. */
    juce::var findFormRule (const juce::var& style);

    /** The form's state names in playing order, each once: from "start" along the heaviest
        exit to a state not yet listed, back to the most recently offered unlisted exit at a
        dead end, then every state no walk reached, in document order. */
    juce::StringArray formStateOrder (const juce::var& form);

    /** The state names of a form rule in form order: the name the style checks and the section
        menus use for formStateOrder. */
    inline juce::StringArray formStateNamesOfRule (const juce::var& form) { return formStateOrder (form); }
}
