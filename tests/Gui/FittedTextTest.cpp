#include "Gui/FittedText.h"

#include <gtest/gtest.h>

namespace
{
    float lineWidth (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement line;
        line.addLineOfText (font, text, 0.0f, 0.0f);
        return line.getBoundingBox (0, -1, true).getWidth();
    }
}

TEST (FittedText, ALabelShortensToTheFirstFormThatFitsItsWidthOrTheShortest)
{
    const juce::Font font (14.0f);
    const juce::String text ("Humanise timing spread");
    const auto ladder = selkor::abbreviationLadder (text, selkor::AbbreviationMode::plain);
    ASSERT_GT (ladder.size(), 2);
    const auto full = lineWidth (font, text);

    struct Case { const char* name; float width; juce::String expected; };

    for (const auto& c : { Case { "room for all of it", full, text },
                           Case { "no room at all", 0.0f, ladder[ladder.size() - 1] },
                           Case { "room for the second form only", lineWidth (font, ladder[1]), ladder[1] } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (selkor::abbreviateToWidth (font, text, c.width, selkor::AbbreviationMode::plain), c.expected);
    }
}

TEST (FittedText, TheCacheAnswersAsTheFunctionAndEmptiesItselfPast511Entries)
{
    const juce::Font font (13.0f);
    selkor::AbbreviationCache cache;
    const auto plain = selkor::abbreviateToWidth (font, "Automation lane", 40.0f, selkor::AbbreviationMode::plain);

    EXPECT_EQ (selkor::abbreviateToWidthCached (cache, font, "Automation lane", 40.0f, selkor::AbbreviationMode::plain), plain);
    EXPECT_EQ (cache.size(), 1u);
    EXPECT_EQ (selkor::abbreviateToWidthCached (cache, font.boldened(), "Automation lane", 40.0f, selkor::AbbreviationMode::plain),
               selkor::abbreviateToWidth (font.boldened(), "Automation lane", 40.0f, selkor::AbbreviationMode::plain));
    EXPECT_EQ (cache.size(), 2u) << "the font's style is part of the key";

    for (int i = 0; cache.size() < 512; ++i)
        selkor::abbreviateToWidthCached (cache, font, "Lane " + juce::String (i), 30.0f, selkor::AbbreviationMode::plain);

    selkor::abbreviateToWidthCached (cache, font, "One more", 30.0f, selkor::AbbreviationMode::plain);
    EXPECT_EQ (cache.size(), 1u);
}
