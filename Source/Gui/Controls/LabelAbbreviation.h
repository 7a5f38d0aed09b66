#pragma once

#include <juce_core/juce_core.h>

/** Shortening labels step by step so that rows of controls can shed width: the abbreviation
    ladder and the word rules under it. A word's numeric suffix (closing brackets and the digits
    before them, "Osc (12)", "Velocity2") is never shortened; the rest of the word is its core.
    Pure; any thread. */
namespace selkor
{
    /** How a ladder shortens: plainly; plainly but cut before a word keeps fewer than half of
        its core letters; or with the short-form dictionary ("previous" becomes "prev") and a
        first pass that drops a word's inner vowels. */
    enum class AbbreviationMode
    {
        plain = 0,
        keepHalf = 1,
        dictionary = 2
    };

    /** The text first, then ever shorter forms, each one word shortened by one step (the
        longest word that can still shorten, the leftmost among equals). */
    juce::StringArray abbreviationLadder (const juce::String& text, AbbreviationMode mode);

    /** One step: drop the core's last vowel after its first letter; else the "h" of its last
        "ch", "gh", "ph", "sh", "th" or "wh"; else the second of its last doubled letter; else
        its last letter. A core of 2 letters or fewer stays. */
    juce::String shortenWord (const juce::String& word);

    /** The core's first letter and every later letter that is not a vowel; the word itself when
        the core has 2 letters or fewer or fewer than 2 would remain. */
    juce::String dropInnerVowels (const juce::String& word);

    /** The length of the word's numeric suffix: closing brackets at its end and the digits
        before them, a "." counting when a digit stands before it. */
    int numericSuffixLength (const juce::String& word);

    /** The text without trailing blanks, "-", ".", "/", ":" and "_", keeping at least one
        character. */
    juce::String trimTrailingSeparators (const juce::String& text);

    /** "+3 semitones", "0 semitones", "-1 semitone". */
    juce::String formatSemitones (int semitones);
}
