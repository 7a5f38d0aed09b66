/*
 * Pins down how a label is shortened, by listing the texts expected from one step to the next.
 * Whole ladders come first, then the rule that their entries keep getting shorter, then the word
 * helpers on their own, and last the wording of semitone counts. The tests share no state, but
 * several cover the same rules from different sides. A change to how a word loses its letters can
 * therefore show in more than one of them.
 */
#include "Gui/Controls/LabelAbbreviation.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::AbbreviationMode;

    juce::String ladderOf (const juce::String& text, AbbreviationMode mode)
    {
        return selkor::abbreviationLadder (text, mode).joinIntoString (" | ");
    }
}

TEST (LabelAbbreviation, Ladders)
{
    // In plain mode a word loses its vowels one at a time from the right, then consonants:
    // "Velocity2" drops i, o and e, then y, t and c, while the 2 stays. In dictionary mode
    // "Previous" turns into "prev" at once, and "Pattern" loses both vowels in a single step to
    // become "Pttrn".
    struct Case { const char* text; AbbreviationMode mode; const char* ladder; };

    // For "Swing Grid" the word lengths run 5 and 4, 4 and 4, 3 and 4, 3 and 3, 2 and 3, 2 and 2,
    // where the ladder ends.
    for (const auto& c : {
             Case { "Previous Pattern", AbbreviationMode::dictionary,
                    "Previous Pattern | prev Pattern | prev Pttrn | prev Ptrn | prev Ptr | prev Pt" },
             Case { "Velocity2", AbbreviationMode::plain,
                    "Velocity2 | Velocty2 | Velcty2 | Vlcty2 | Vlct2 | Vlc2 | Vl2" },
             Case { "Osc (12)", AbbreviationMode::plain, "Osc (12) | Os (12)" },
             // "next" is its own short form: it never shortens.
             Case { "Next Phrase", AbbreviationMode::dictionary,
                    "Next Phrase | Next Phrs | Next Prs | Next Pr" },
             // Plain mode knows no dictionary: "Previous" shortens letter by letter.
             Case { "Previous", AbbreviationMode::plain,
                    "Previous | Previos | Previs | Prevs | Prvs | Prv | Pr" },
             // The longest word shortens first, the leftmost among equals.
             Case { "Swing Grid", AbbreviationMode::plain,
                    "Swing Grid | Swng Grid | Swn Grid | Swn Grd | Sw Grd | Sw Gr" },
             Case { "", AbbreviationMode::plain, "" },
             Case { "ab", AbbreviationMode::dictionary, "ab" },
             // Keeping half of every word's letters: "Prvs" (4 of 8) is the last.
             Case { "Previous", AbbreviationMode::keepHalf, "Previous | Previos | Previs | Prevs | Prvs" },
         })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (ladderOf (c.text, c.mode), juce::String (c.ladder));
    }
}

TEST (LabelAbbreviation, EveryLadderEntryIsShorterThanTheOneBefore)
{
    for (auto mode : { AbbreviationMode::plain, AbbreviationMode::keepHalf, AbbreviationMode::dictionary })
    {
        for (auto* text : { "Previous Pattern", "Rhythm Swing Grid", "Automation 12", "Vel.1.5 (x)", "a-b-c" })
        {
            const auto ladder = selkor::abbreviationLadder (text, mode);
            // An index outside a StringArray gives an empty string, so without this stop an empty
            // ladder would fail below with a misleading message.
            ASSERT_FALSE (ladder.isEmpty());
            EXPECT_EQ (ladder[0], juce::String (text));

            // Strictly shorter, so an entry that merely repeats the one before fails too.
            for (int i = 1; i < ladder.size(); ++i)
                EXPECT_LT (ladder[i].length(), ladder[i - 1].length()) << text << " / " << ladder[i];
        }
    }
}

TEST (LabelAbbreviation, ShortenWordStepByStep)
{
    juce::StringArray steps;

    // A word that cannot be shortened comes back unchanged, and that ends the loop. The start word
    // itself is not recorded. "Shuffle" loses e, u, h, one f and l, which takes it from 7 letters
    // to 2 in five steps.
    for (juce::String word ("Shuffle"), next; (next = selkor::shortenWord (word)) != word; word = next)
        steps.add (next);

    EXPECT_EQ (steps.joinIntoString (","), "Shuffl,Shffl,Sffl,Sfl,Sf");

    struct Case { const char* word; const char* shortened; };

    for (const auto& c : { Case { "ab", "ab" }, Case { "Os", "Os" }, Case { "(12)", "(12)" },
                           Case { "Phrase", "Phras" }, Case { "Grph", "Grp" }, Case { "Btch", "Btc" },
                           Case { "Lvl", "Lv" }, Case { "Ptt", "Pt" },
                           // Separators left at the end go; a suffix keeps them.
                           Case { "Lv-x", "Lv" }, Case { "A-1", "A-1" }, Case { "Lane-1", "Lan-1" } })
    {
        SCOPED_TRACE (c.word);
        EXPECT_EQ (selkor::shortenWord (c.word), juce::String (c.shortened));
    }
}

TEST (LabelAbbreviation, SuffixesVowelsAndSeparators)
{
    struct Suffix { const char* word; int length; };

    // The suffix is counted back from the end: in "x1.5]" it is "1.5]", so 4. Closing brackets
    // count even without a digit, as in "a))", but a lone full stop does not, as in "v.".
    for (const auto& c : { Suffix { "Velocity2", 1 }, Suffix { "(12)", 3 }, Suffix { "Osc", 0 }, Suffix { "x1.5]", 4 },
                           Suffix { "v.", 0 }, Suffix { "12", 2 }, Suffix { "", 0 }, Suffix { "a))", 2 } })
        EXPECT_EQ (selkor::numericSuffixLength (c.word), c.length) << c.word;

    struct Text { const char* text; const char* expected; };

    // The first letter stays even if it is a vowel, and a numeric suffix is left alone. "Audio"
    // may go down to two letters, while "Aeio" would be left with just its A and is returned
    // unchanged.
    for (const auto& c : { Text { "Pattern", "Pttrn" }, Text { "Audio", "Ad" }, Text { "Aeio", "Aeio" },
                           Text { "Oscar2", "Oscr2" }, Text { "ab", "ab" } })
        EXPECT_EQ (selkor::dropInnerVowels (c.text), juce::String (c.expected)) << c.text;

    // Trimming stops at the last remaining character, so "---" keeps one hyphen. A separator
    // between letters stays.
    for (const auto& c : { Text { "Lane -", "Lane" }, Text { "a_:/.", "a" }, Text { "---", "-" }, Text { "", "" },
                           Text { "x-y", "x-y" } })
        EXPECT_EQ (selkor::trimTrailingSeparators (c.text), juce::String (c.expected)) << c.text;
}

TEST (LabelAbbreviation, FormatSemitones)
{
    struct Case { int n; const char* text; };

    // Zero takes the plural and no sign, while 1 and -1 take the singular.
    for (const auto& c : { Case { 1, "+1 semitone" }, Case { 0, "0 semitones" }, Case { -12, "-12 semitones" },
                           Case { -1, "-1 semitone" }, Case { 3, "+3 semitones" } })
        EXPECT_EQ (selkor::formatSemitones (c.n), juce::String (c.text)) << c.n;
}
