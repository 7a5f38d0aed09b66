/*
 * Checks the two ways a text is made to fit its area. abbreviateToWidth picks a shorter wording
 * from a ladder of forms, and its cached variant must give the same answers while keeping its
 * cache bounded. drawTextFitted keeps the wording and narrows the glyphs instead, cutting what
 * still does not fit. The drawing is judged by pixels, against plain drawText pictures made with
 * the same font, text and area.
 */
#include "Gui/FittedText.h"
#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

namespace
{
    float lineWidth (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement line;
        // The count of -1 takes in all glyphs and true includes white space, so this is the width
        // of the whole line.
        line.addLineOfText (font, text, 0.0f, 0.0f);
        return line.getBoundingBox (0, -1, true).getWidth();
    }
}

TEST (FittedText, ALabelShortensToTheFirstFormThatFitsItsWidthOrTheShortest)
{
    const juce::Font font (14.0f);
    const juce::String text ("Humanise timing spread");
    const auto ladder = selkor::abbreviationLadder (text, selkor::AbbreviationMode::plain);
    // With only two forms the second would also be the shortest, and the last two cases below
    // could not be told apart.
    ASSERT_GT (ladder.size(), 2);
    const auto full = lineWidth (font, text);

    // The widths are exactly those of the expected forms, so a form that just fills its room must
    // count as fitting.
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

    // The loop ends by the cache's size, not by i: each label is a new key. Starting from 2
    // entries, 510 labels bring it to 512.
    for (int i = 0; cache.size() < 512; ++i)
        selkor::abbreviateToWidthCached (cache, font, "Lane " + juce::String (i), 30.0f, selkor::AbbreviationMode::plain);

    selkor::abbreviateToWidthCached (cache, font, "One more", 30.0f, selkor::AbbreviationMode::plain);
    // The new key found the cache full, so the old entries went and it alone is left.
    EXPECT_EQ (cache.size(), 1u);
}

namespace
{
    /** The text drawn by draw into a 200 x 30 image, white on transparent. */
    template <typename Draw>
    juce::Image fittedTextPicture (const juce::Font& font, Draw&& draw)
    {
        juce::Image image (juce::Image::ARGB, 200, 30, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        // The font is set before draw runs because drawTextFitted takes no font and works with the
        // current one.
        g.setFont (font);
        draw (g);
        return image;
    }

    int inkColumnsFrom (const juce::Image& image, int fromX)
    {
        int columns = 0;

        for (int x = fromX; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    // One inked pixel is enough for a column, and leaving the inner loop keeps it
                    // from being counted twice.
                    ++columns;
                    break;
                }

        return columns;
    }
}

TEST (FittedText, TextThatFitsIsDrawnAsItIsAndTextTooWideIsSqueezedThenCut)
{
    const juce::Font font (16.0f);
    const juce::String text ("Velocity spread");
    const auto width = font.getStringWidthFloat (text);
    const juce::Rectangle<int> roomy (0, 0, (int) std::ceil (width) + 4, 30);

    const auto fitted = fittedTextPicture (font, [&] (juce::Graphics& g)
    {
        selkor::drawTextFitted (g, text, roomy, juce::Justification::centredLeft);
        EXPECT_EQ (g.getCurrentFont(), font) << "the font is left as it was";
    });
    EXPECT_EQ (0, selkor::test::countDifferingPixels (fitted, fittedTextPicture (font, [&] (juce::Graphics& g)
                                                          { g.drawText (text, roomy, juce::Justification::centredLeft, false); })));

    // 20 % too wide: all of it, narrowed to the area.
    const juce::Rectangle<int> tight (0, 0, (int) (width / 1.2f), 30);
    const auto squeezed = fittedTextPicture (font, [&] (juce::Graphics& g)
    {
        selkor::drawTextFitted (g, text, tight, juce::Justification::centredLeft);
        EXPECT_EQ (g.getCurrentFont(), font);
    });
    // A text 120 px wide would get an area of 100 px and a scale of 0.833, still above the 70 % at
    // which cutting begins.
    const auto narrowed = font.withHorizontalScale ((float) tight.getWidth() / width);
    EXPECT_EQ (0, selkor::test::countDifferingPixels (squeezed, fittedTextPicture (narrowed, [&] (juce::Graphics& g)
                                                            { g.drawText (text, tight, juce::Justification::centredLeft, false); })));

    // Twice too wide: narrowed to 70 % and cut, so that nothing is drawn beyond the area.
    const juce::Rectangle<int> half (0, 0, (int) (width / 2.0f), 30);
    const auto cut = fittedTextPicture (font, [&] (juce::Graphics& g)
                                        { selkor::drawTextFitted (g, text, half, juce::Justification::centredLeft); });
    // The count starts one column past the edge, so a trace of ink in the column right at the edge
    // is tolerated.
    EXPECT_EQ (inkColumnsFrom (cut, half.getRight() + 1), 0);
    // An empty picture would pass the check above, so this one asks for ink in more than half as
    // many columns as the area has.
    EXPECT_GT (inkColumnsFrom (cut, 0), half.getWidth() / 2);
}
