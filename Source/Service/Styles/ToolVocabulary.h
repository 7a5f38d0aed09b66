#pragma once

#include "Service/Styles/ProvenanceBasis.h"

/** The vocabulary of the tool interface for AI clients: tool names, the calls that only read,
    what each writing call writes, and the gate that makes every writing call say what it was
    working from. Pure apart from the session basis it falls back to; any thread. */
namespace Service
{
    /** The tools that only read, in their listed order; built once. */
    const juce::StringArray& readToolNames();

    /** A lower-case letter, then only "a".."z", "0".."9" and "_". */
    bool isToolName (const juce::String& text);

    /** Whether a call needs no basis: a read tool, or a writing tool called as a dry run,
        a preview or a query. */
    bool callNeedsNoBasis (const juce::String& toolName, const juce::var& arguments);

    /** What a writing call changes, as the missing-basis message names it ("the rig", "the
        piece", ...). */
    juce::String whatToolWrites (const juce::String& toolName);

    /** The gate of every call: true when it needs no basis or carries one (its own, else the
        session's); false with the message for the client otherwise. */
    bool resolveBasis (const juce::String& toolName, const juce::var& arguments, ProvenanceBasis& basis,
                       juce::String& error);

    /** The text with the line appended on a line of its own, unless the line is blank or
        repeats the text's last non-empty line from its first double blank on (the whole line
        when it has none), so a repeated message under a new time stamp is kept once. */
    juce::String appendLineUnlessRepeated (const juce::String& text, const juce::String& line);
}
