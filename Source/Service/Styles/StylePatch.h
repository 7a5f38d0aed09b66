#pragma once

#include <juce_core/juce_core.h>

/** The merges of style documents and the reader of dotted paths. Documents are the
    framework's JSON values; every function builds its result on deep copies and changes
    neither argument. Plain functions without state; any thread. */
namespace Service
{
    /** Applies a style patch: a JSON merge patch (objects merge key by key, null deletes,
        anything else replaces) whose keys may also be dotted paths. A dotted key reads an
        existing dotted key such as "chord.density" as one piece, an all-digit piece as an
        index into an array (the array's size appends, null removes), and a whole rule (an
        object with "kind") lands as one dotted key where no such rule exists yet.

        A patch that is not an object replaces the target. Each key that cannot be applied is
        skipped and, when errors is given, described by one line beginning with the key. */
    juce::var applyStylePatch (const juce::var& target, const juce::var& patch,
                               juce::StringArray* errors = nullptr);

    /** A copy of the value at a dotted path (addressed as in applyStylePatch, the longest
        existing dotted key winning), the whole value for a blank path, or void. */
    juce::var valueAtPath (const juce::var& value, const juce::String& path);

    /** Merges an overlay document over a base document for inheritance. Objects merge key by
        key; anything else in the overlay, arrays included, replaces. A rule whose "kind"
        changes is replaced whole; with optionsRule on, an "options" object that shares no
        name with the inherited one replaces it. Base keys keep their places, new keys are
        appended in overlay order. When either is not an object the result is the overlay. */
    juce::var mergeStyle (const juce::var& base, const juce::var& overlay, bool optionsRule);

    /** document."flavours".<flavour>."patch" when the flavour is non-empty and that value is
        an object (a copy), else void. */
    juce::var flavourPatchOf (const juce::var& document, const juce::String& flavour);
}
