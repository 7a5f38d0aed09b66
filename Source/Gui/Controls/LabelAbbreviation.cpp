#include "Gui/Controls/LabelAbbreviation.h"

#include <cstdlib>
#include <map>
#include <vector>

namespace selkor
{
namespace
{
    const juce::String separatorCharacters { " -./:_" };
    const juce::String vowels { "aeiouAEIOU" };

    bool isVowel (juce::juce_wchar c)
    {
        return vowels.containsChar (c);
    }

    /** A word split into the part that may shorten and the numeric suffix that never does. */
    struct SplitWord
    {
        explicit SplitWord (const juce::String& word)
            : core (word.dropLastCharacters (numericSuffixLength (word))),
              suffix (word.getLastCharacters (numericSuffixLength (word)))
        {
        }

        /** The shortened core put back together with the suffix. */
        juce::String rejoin (const juce::String& shortenedCore) const
        {
            return suffix.isEmpty() ? trimTrailingSeparators (shortenedCore) : shortenedCore + suffix;
        }

        juce::String core, suffix;
    };

    juce::String withoutCharacterAt (const juce::String& text, int index)
    {
        return text.substring (0, index) + text.substring (index + 1);
    }

    int lastInnerVowel (const juce::String& core)
    {
        for (int i = core.length() - 1; i >= 1; --i)
            if (isVowel (core[i]))
                return i;

        return -1;
    }

    /** The index of the "h" of the last "ch", "gh", "ph", "sh", "th" or "wh". */
    int lastSilentH (const juce::String& core)
    {
        static const juce::String leaders { "cgpstw" };

        for (int i = core.length() - 1; i >= 1; --i)
            if (juce::CharacterFunctions::toLowerCase (core[i]) == 'h'
                && leaders.containsChar (juce::CharacterFunctions::toLowerCase (core[i - 1])))
                return i;

        return -1;
    }

    /** The index of the second letter of the last doubled letter. */
    int lastDoubledLetter (const juce::String& core)
    {
        for (int i = core.length() - 1; i >= 1; --i)
            if (juce::CharacterFunctions::isLetter (core[i])
                && juce::CharacterFunctions::toLowerCase (core[i]) == juce::CharacterFunctions::toLowerCase (core[i - 1]))
                return i;

        return -1;
    }

    juce::String shortenCore (const juce::String& core)
    {
        for (const auto index : { lastInnerVowel (core), lastSilentH (core), lastDoubledLetter (core) })
            if (index >= 0)
                return withoutCharacterAt (core, index);

        return core.dropLastCharacters (1);
    }

    juce::StringArray wordsOf (const juce::String& text)
    {
        juce::StringArray words;
        words.addTokens (text, " ", {});
        words.removeEmptyStrings();
        return words;
    }

    int coreLength (const juce::String& word)
    {
        return word.length() - numericSuffixLength (word);
    }

    /** A known short form of a word, matched in lower case; empty when there is none. */
    juce::String dictionaryShortForm (const juce::String& word)
    {
        const auto lower = word.toLowerCase();

        if (lower == "previous")
            return "prev";

        if (lower == "next")
            return "next";

        return {};
    }

    /** One word of a ladder in the making, with what the dictionary mode remembers of it. */
    struct LadderWord
    {
        juce::String text;
        bool settled = false;
        bool shortened = false;
    };

    /** The word's next form, or the word itself when it cannot shorten. Marks the word as the
        dictionary mode needs when the step is taken. */
    juce::String nextForm (const LadderWord& word, AbbreviationMode mode, bool& settles)
    {
        settles = false;

        if (mode != AbbreviationMode::dictionary)
            return shortenWord (word.text);

        if (word.settled)
            return word.text;

        const auto shortForm = dictionaryShortForm (word.text);

        if (shortForm.isNotEmpty())
        {
            settles = true;

            // "Next" is its own short form: a change of case alone would shorten nothing.
            return shortForm.equalsIgnoreCase (word.text) ? word.text : shortForm;
        }

        if (! word.shortened)
        {
            const auto withoutVowels = dropInnerVowels (word.text);

            if (withoutVowels != word.text)
                return withoutVowels;
        }

        return shortenWord (word.text);
    }

    juce::String joined (const std::vector<LadderWord>& words)
    {
        juce::StringArray texts;

        for (const auto& word : words)
            texts.add (word.text);

        return texts.joinIntoString (" ");
    }

    /** The entries from the first while every word keeps at least half of its core letters. */
    juce::StringArray keepHalf (const juce::StringArray& ladder, const juce::String& text)
    {
        const auto original = wordsOf (text);
        juce::StringArray kept;

        for (const auto& entry : ladder)
        {
            const auto words = wordsOf (entry);
            bool keeps = words.size() == original.size();

            for (int i = 0; keeps && i < words.size(); ++i)
                keeps = 2 * coreLength (words[i]) >= coreLength (original[i]);

            if (! keeps)
                break;

            kept.add (entry);
        }

        return kept.isEmpty() ? ladder : kept;
    }
}

namespace
{
    juce::StringArray buildAbbreviationLadder (const juce::String& text, AbbreviationMode mode)
    {
        juce::StringArray ladder { text };
        std::vector<LadderWord> words;

        for (const auto& word : wordsOf (text))
            words.push_back ({ word });

        for (;;)
        {
            int candidate = -1;
            juce::String candidateForm;
            bool candidateSettles = false;

            for (int i = 0; i < (int) words.size(); ++i)
            {
                const auto& word = words[(size_t) i];

                if (candidate >= 0 && word.text.length() <= words[(size_t) candidate].text.length())
                    continue;

                bool settles = false;
                const auto form = nextForm (word, mode, settles);

                // The dictionary may settle a word on its own form ("next"): nothing to append.
                if (settles && form == word.text)
                    words[(size_t) i].settled = true;

                if (form != word.text)
                {
                    candidate = i;
                    candidateForm = form;
                    candidateSettles = settles;
                }
            }

            if (candidate < 0)
                break;

            auto& chosen = words[(size_t) candidate];
            chosen.text = candidateForm;
            chosen.shortened = true;
            chosen.settled = chosen.settled || candidateSettles;

            const auto entry = joined (words);

            if (entry != ladder[ladder.size() - 1])
                ladder.add (entry);
        }

        return mode == AbbreviationMode::keepHalf ? keepHalf (ladder, text) : ladder;
    }
}

juce::StringArray abbreviationLadder (const juce::String& text, AbbreviationMode mode)
{
    // Every layout pass of the toolbars and panels asks again for the same few labels; a ladder
    // depends only on its text and mode. One memo per thread keeps this free of locks.
    struct Key
    {
        juce::String text;
        AbbreviationMode mode;
        bool operator< (const Key& other) const { return mode != other.mode ? mode < other.mode : text < other.text; }
    };

    thread_local std::map<Key, juce::StringArray> ladders;

    Key key { text, mode };
    if (const auto found = ladders.find (key); found != ladders.end())
        return found->second;

    // Labels come from a bounded set (toolbar items, lane and voice names), but user names may
    // grow it: start again rather than without limit.
    if (ladders.size() >= 4096)
        ladders.clear();

    auto ladder = buildAbbreviationLadder (text, mode);
    ladders.emplace (std::move (key), ladder);
    return ladder;
}

juce::String shortenWord (const juce::String& word)
{
    const SplitWord split (word);

    if (split.core.length() <= 2)
        return word;

    return split.rejoin (shortenCore (split.core));
}

juce::String dropInnerVowels (const juce::String& word)
{
    const SplitWord split (word);

    if (split.core.length() <= 2)
        return word;

    juce::String kept = split.core.substring (0, 1);

    for (int i = 1; i < split.core.length(); ++i)
        if (! isVowel (split.core[i]))
            kept += split.core[i];

    if (split.suffix.isEmpty())
        kept = trimTrailingSeparators (kept);

    if (kept.length() < 2)
        return word;

    return kept + split.suffix;
}

int numericSuffixLength (const juce::String& word)
{
    auto end = word.length();

    while (end > 0 && (word[end - 1] == ')' || word[end - 1] == ']'))
        --end;

    auto start = end;

    while (start > 0)
    {
        const auto c = word[start - 1];
        const bool digit = juce::CharacterFunctions::isDigit (c);
        const bool pointAfterDigit = c == '.' && start >= 2 && juce::CharacterFunctions::isDigit (word[start - 2]);

        if (! digit && ! pointAfterDigit)
            break;

        --start;
    }

    return word.length() - start;
}

juce::String trimTrailingSeparators (const juce::String& text)
{
    auto end = text.length();

    while (end > 1 && separatorCharacters.containsChar (text[end - 1]))
        --end;

    return text.substring (0, end);
}

juce::String formatSemitones (int semitones)
{
    const auto number = semitones > 0 ? "+" + juce::String (semitones) : juce::String (semitones);
    return number + (std::abs (semitones) == 1 ? " semitone" : " semitones");
}
}
