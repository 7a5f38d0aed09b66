/*
 * Turns an id into display words in one pass over its characters. Ordinary characters gather in a
 * builder's pending word; a separator, or a step from a lower-case to an upper-case letter,
 * finishes that word. Finishing chooses the word's capitals and writes it together with its
 * separator, so the words come out in id order. The builder carries the pending word and the word
 * count between calls, and a last finish after the loop must flush the tail.
 */
#include "Service/Styles/StyleDisplayName.h"

namespace Service
{
namespace
{
    bool isAcronym (const juce::String& lowerWord)
    {
        static const juce::StringArray acronyms { "uk", "us", "edm", "idm", "ebm", "nrg", "bc",
                                                  "dj", "tr", "bpm", "lfo", "fx", "ep", "lp" };
        return acronyms.contains (lowerWord);
    }

    bool isSmallWord (const juce::String& lowerWord)
    {
        static const juce::StringArray smallWords { "n", "and", "of", "the", "a", "an", "de", "le", "la" };
        return smallWords.contains (lowerWord);
    }

    bool hasInnerCapital (const juce::String& word)
    {
        // Starts at 1 because a leading capital alone does not make a word mixed.
        for (int i = 1; i < word.length(); ++i)
            if (juce::CharacterFunctions::isUpperCase (word[i]))
                return true;

        return false;
    }

    juce::String wordPiece (const juce::String& word, bool isFirstWord)
    {
        const auto lower = word.toLowerCase();

        // Tested before the small words, so "plan_A" keeps its "A" while "plan_a" ends in "a".
        if (word.length() == 1 && juce::CharacterFunctions::isUpperCase (word[0]))
            return word;

        if (isAcronym (lower))
            return word.toUpperCase();

        // Keeps words such as "DJs" or "HOUSE"; a capital right after a lower-case letter has
        // already started a new word.
        if (juce::CharacterFunctions::isUpperCase (word[0]) && hasInnerCapital (word))
            return word;

        if (! isFirstWord && isSmallWord (lower))
            return lower;

        return word.substring (0, 1).toUpperCase() + word.substring (1).toLowerCase();
    }

    struct WordBuilder
    {
        juce::String output;
        juce::String word;
        // Counts words with text only, so in "_the_end" the word "the" still counts as first and
        // reads "The".
        int finishedWords = 0;
        bool idIsLongerThanOneCharacter = false;

        void finish (const juce::String& separator)
        {
            if (word.isEmpty())
            {
                // A separator with no word before it is written as it comes: "a--b" gives "A--B".
                output << separator;
                return;
            }

            const auto piece = wordPiece (word, finishedWords == 0);

            // A lone first letter hangs on to the next word: "x_ray" reads "X-Ray".
            if (piece.length() == 1 && finishedWords == 0 && separator == " " && idIsLongerThanOneCharacter)
                output << piece << "-";
            else
                output << piece << separator;

            word.clear();
            ++finishedWords;
        }
    };
}

juce::String displayNameFromId (const juce::String& id)
{
    WordBuilder builder;
    builder.idIsLongerThanOneCharacter = id.length() > 1;

    juce::juce_wchar previous = 0;
    bool isFirstCharacter = true;

    for (auto p = id.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == ' ' || c == '-')
        {
            builder.finish (juce::String::charToString (c));
        }
        else if (c == '_')
        {
            builder.finish (" ");
        }
        else
        {
            // The capital belongs to the next word, so the old one is finished before it is
            // appended. "UKGarage" has no lower-to-upper step and stays one word.
            if (! isFirstCharacter && juce::CharacterFunctions::isUpperCase (c)
                && juce::CharacterFunctions::isLowerCase (previous))
                builder.finish (" ");

            builder.word << juce::String::charToString (c);
        }

        previous = c;
        isFirstCharacter = false;
    }

    // No separator follows the last word; without this call it would be lost.
    builder.finish ({});
    return builder.output.trim();
}
}
