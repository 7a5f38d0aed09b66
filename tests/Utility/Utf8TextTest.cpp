/*
 * Tests the check for well-formed UTF-8 and the repair of text that fails it. Both functions take
 * a pointer and a length, and the repaired text is put through the check again, so the two have to
 * agree on what counts as broken.
 */
#include "Utility/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

TEST (Utf8Text, WholeUtf8IsToldFromCutOverlongAndOutOfRangeSequences)
{
    struct Case { const char* name; std::string bytes; bool whole; };

    // The lead followed by ASCII is written as two literals because a is a hex digit and would
    // otherwise be read as part of the escape.
    const Case cases[] {
        { "nothing", "", true },
        { "ASCII longer than one word", "sixteen letters!", true },
        { "two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf", true },
        { "the smallest of each length", "\xc2\x80\xe0\xa0\x80\xf0\x90\x80\x80", true },
        { "a stray continuation byte", "abc\x80", false },
        { "cut after the lead", "abc\xe2\x82", false },
        { "a lead followed by ASCII", "\xc3" "a", false },
        { "overlong two bytes", "\xc1\x81", false },
        { "overlong three bytes", "\xe0\x80\x80", false },
        { "overlong four bytes", "\xf0\x80\x80\x80", false },
        { "a surrogate", "\xed\xa0\x80", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "a lead that starts nothing", "\xf5\x80\x80\x80", false },
        { "a bad byte after a long ASCII run", "plain ASCII text\xff tail", false },
        { "a cut sequence at the end of a long ASCII run", "plain ASCII text\xf0\x9f\x98", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (Utility::isWholeUtf8 (c.bytes.data(), c.bytes.size()), c.whole);
    }
}

TEST (Utf8Text, BrokenBytesAreEachReplacedAndWholeTextIsKept)
{
    // The replacement character U+FFFD takes three bytes in UTF-8, so the text grows by two for
    // each broken byte.
    const std::string replacement ("\xef\xbf\xbd");

    struct Case { const char* name; std::string bytes; std::string expected; };

    // A cut sequence of two bytes gives two replacements, not one. The case with a zero byte
    // passes its length, since a plain literal would end at the zero.
    const Case cases[] {
        { "whole text", "caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80" },
        { "a Latin-1 byte before a quote", "caf\xe9\"/>", "caf" + replacement + "\"/>" },
        { "a lead byte at the end", "a\xf1", "a" + replacement },
        { "a cut sequence: each byte", "\xe2\x82z", replacement + replacement + "z" },
        { "a surrogate", "\xed\xa0\x80", replacement + replacement + replacement },
        { "a zero byte is kept", std::string ("a\0\xff", 3), std::string ("a\0", 2) + replacement },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto replaced = Utility::withBrokenUtf8Replaced (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (replaced, c.expected);
        EXPECT_TRUE (Utility::isWholeUtf8 (replaced.data(), replaced.size()));
    }
}
