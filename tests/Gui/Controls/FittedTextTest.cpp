/*
 * Checks how a text is made to fit a width, and how a glossy pad is painted. Labels are shortened
 * along a ladder of forms, with or without a cache. Single lines are squeezed down to 70 % of
 * their width and then cut. The tests compare computed results first and then, where drawing
 * matters, render small images and compare their pixels with a plain drawing or look for ink
 * outside the area. Helpers build those images and save them under the case's name.
 */
#include "Gui/Controls/FittedText.h"
#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    using selkor::AbbreviationMode;

    float lineWidth (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement line;
        line.addLineOfText (font, text, 0.0f, 0.0f);
        // The -1 takes in the glyphs up to the end, and true counts whitespace, so the blank at
        // the end of "Mix A - " adds to the width. The cutting test relies on that to place its
        // cut.
        return line.getBoundingBox (0, -1, true).getWidth();
    }

    const juce::Colour fittedTextBackground { 0xff1a1a1a };

    /** A dark strip with the area's edges marked in grey on its first and last row, and the
        text drawn into the area in white by the given drawing, in the font. */
    juce::Image textStrip (const juce::Font& font, juce::Rectangle<int> area,
                           const std::function<void (juce::Graphics&)>& drawText)
    {
        juce::Image image (juce::Image::ARGB, 320, 28, true);
        juce::Graphics g (image);
        g.fillAll (fittedTextBackground);
        // The marks sit on rows 0 and 27, clear of the text areas used here, which span rows 2 to
        // 25. Mid grey is brighter than the threshold in inkColumns, which is why that function
        // skips these two rows.
        g.setColour (juce::Colours::grey);
        g.fillRect (area.getX(), 0, area.getWidth(), 1);
        g.fillRect (area.getX(), image.getHeight() - 1, area.getWidth(), 1);
        g.setFont (font);
        g.setColour (juce::Colours::white);
        drawText (g);
        return image;
    }

    /** The strip with the text drawn by drawTextFitted; the context's font afterwards is kept. */
    juce::Image drawnFitted (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                             juce::Font* fontAfterwards = nullptr)
    {
        return textStrip (font, area, [&] (juce::Graphics& g)
        {
            selkor::drawTextFitted (g, text, area, juce::Justification::centredLeft);

            // The font has to be read in here, because the graphics context is local to textStrip
            // and gone once it returns.
            if (fontAfterwards != nullptr)
                *fontAfterwards = g.getCurrentFont();
        });
    }

    /** The columns between which the strip's rows 1 .. height-2 hold light ink; {-1, -1} for none. */
    juce::Range<int> inkColumns (const juce::Image& image)
    {
        // Both bounds are inked columns, so the range's end is the last column with ink and not
        // one past it. With no ink both stay -1.
        int first = -1, last = -1;

        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 1; y < image.getHeight() - 1; ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.35f)
                {
                    if (first < 0)
                        first = x;

                    last = x;
                    break;
                }

        return { first, last };
    }

    /** Several strips stacked into one picture, for a person to look at. */
    void keepStrips (const std::vector<juce::Image>& strips, const juce::String& caseName)
    {
        // Strips are 28 rows high and placed 32 apart, which leaves 4 black rows between
        // neighbours.
        juce::Image sheet (juce::Image::ARGB, 320, (int) strips.size() * 32, true);
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::black);

        for (size_t i = 0; i < strips.size(); ++i)
            g.drawImageAt (strips[i], 0, (int) i * 32);

        EXPECT_TRUE (selkor::test::writePng (sheet, selkor::test::artefactFileFor (caseName)));
    }
}

TEST (FittedText, ALabelShortensToTheFirstFormThatFitsItsWidthOrTheShortest)
{
    const juce::Font font (14.0f);
    const juce::String text ("Humanise timing spread");
    const auto ladder = selkor::abbreviationLadder (text, AbbreviationMode::plain);
    // The cases below read ladder[2], so at least three forms are needed.
    ASSERT_GT (ladder.size(), 2);
    const auto full = lineWidth (font, text);

    struct Case { const char* name; float width; juce::String expected; };

    // A form fits when its width equals the room exactly; 0.01 less moves on to the next form.
    // With no room at all, the last form is still returned, not an empty text.
    for (const auto& c : { Case { "room for all of it", full, text },
                           Case { "no room at all", 0.0f, ladder[ladder.size() - 1] },
                           Case { "room for the second form only", lineWidth (font, ladder[1]), ladder[1] },
                           Case { "a hair less than the second form", lineWidth (font, ladder[1]) - 0.01f, ladder[2] } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (selkor::abbreviateToWidth (font, text, c.width, AbbreviationMode::plain), c.expected);
    }
}

TEST (FittedText, TheCacheAnswersAsTheFunctionForEveryVocabulary)
{
    const juce::Font font (13.0f);
    selkor::AbbreviationCache cache;

    for (const auto* label : { "Automation lane", "Previous pattern", "Velocity2 spread", "Next", "" })
        for (const auto width : { 0.0f, 24.0f, 40.0f, 70.0f, 400.0f })
            for (const auto vocabulary : { AbbreviationMode::plain, AbbreviationMode::keepHalf, AbbreviationMode::dictionary })
            {
                SCOPED_TRACE (juce::String (label) + " / " + juce::String (width) + " / " + juce::String ((int) vocabulary));
                // The overload without a cache is the reference that both cached routes are held
                // to.
                const auto expected = selkor::abbreviateToWidth (font, label, width, vocabulary);

                // The first answer is computed, the second remembered: both must agree.
                EXPECT_EQ (selkor::abbreviateToWidthCached (cache, font, label, width, vocabulary), expected);
                EXPECT_EQ (selkor::abbreviateToWidthCached (cache, font, label, width, vocabulary), expected);
                // By now the entry exists, so this overload is checked on a remembered answer.
                EXPECT_EQ (selkor::abbreviateToWidth (cache, font, label, width, vocabulary), expected);
            }

    // Repeated calls add nothing, so there is one entry per combination: 5 labels, 5 widths and 3
    // vocabularies make 75. The empty label and the zero width take entries like the others.
    EXPECT_EQ (cache.size(), 5u * 5u * 3u);

    // The key's fields in their order, numbers as the framework writes them.
    selkor::AbbreviationCache one;
    selkor::abbreviateToWidthCached (one, font.withHorizontalScale (0.75f), "Next", 24.5f, AbbreviationMode::keepHalf);
    ASSERT_EQ (one.size(), 1u);
    // The fields are the text, typeface name, style, height, horizontal scale, extra kerning,
    // width and mode as a number, with a line break between them. Leaving one out would let two
    // different requests share an answer.
    EXPECT_EQ (one.begin()->first, "Next\n" + font.getTypefaceName() + "\n" + font.getTypefaceStyle() + "\n13\n0.75\n0\n24.5\n1");
}

TEST (FittedText, TheCacheKeysOnEveryFontPropertyAndEmptiesItselfPast511Entries)
{
    const juce::Font font (13.0f);
    const juce::String label ("Automation lane");

    struct Case { const char* name; juce::Font other; };

    // Each case changes a single property of the font, so a key that leaves that property out ends
    // with one entry instead of two.
    for (const auto& c : { Case { "style", font.boldened() },
                           Case { "height", font.withHeight (14.0f) },
                           Case { "horizontal scale", font.withHorizontalScale (0.8f) },
                           Case { "tracking", font.withExtraKerningFactor (0.1f) } })
    {
        SCOPED_TRACE (c.name);
        selkor::AbbreviationCache cache;

        // A narrow font fits a longer form: a shared key would hand it the wide font's answer.
        EXPECT_EQ (selkor::abbreviateToWidthCached (cache, font, label, 60.0f, AbbreviationMode::plain),
                   selkor::abbreviateToWidth (font, label, 60.0f, AbbreviationMode::plain));
        EXPECT_EQ (selkor::abbreviateToWidthCached (cache, c.other, label, 60.0f, AbbreviationMode::plain),
                   selkor::abbreviateToWidth (c.other, label, 60.0f, AbbreviationMode::plain));
        EXPECT_EQ (cache.size(), 2u);
    }

    selkor::AbbreviationCache cache;

    // Counting entries rather than calls fills the cache to exactly 512. The loop ends because
    // each new number makes a new label and so a new key. "Lane 0" is the first one stored, which
    // makes it a certain hit below.
    for (int i = 0; cache.size() < 512; ++i)
        selkor::abbreviateToWidthCached (cache, font, "Lane " + juce::String (i), 30.0f, AbbreviationMode::plain);

    // A hit on a full cache keeps it; the next miss empties it before storing.
    selkor::abbreviateToWidthCached (cache, font, "Lane 0", 30.0f, AbbreviationMode::plain);
    EXPECT_EQ (cache.size(), 512u);
    EXPECT_EQ (selkor::abbreviateToWidthCached (cache, font, "One more", 30.0f, AbbreviationMode::plain),
               selkor::abbreviateToWidth (font, "One more", 30.0f, AbbreviationMode::plain));
    // One entry remains, the text just stored: the 512 older ones were dropped together, not one
    // at a time.
    EXPECT_EQ (cache.size(), 1u);
}

TEST (FittedText, AFittingTextIsDrawnUnchanged)
{
    const juce::Font font (15.0f);
    const juce::String text ("Generate");
    // Rounding up and adding 20 leaves clear room, so neither squeezing nor cutting may start.
    const juce::Rectangle<int> area (10, 2, (int) std::ceil (lineWidth (font, text)) + 20, 24);

    const auto line = selkor::fitTextLine (font, text, (float) area.getWidth());
    EXPECT_EQ (line.text, text);
    EXPECT_EQ (line.font, font);

    const auto plain = textStrip (font, area, [&] (juce::Graphics& g)
    {
        // The last argument turns the ellipsis off, so this is the framework's plain drawing. The
        // fitted one must match it pixel for pixel.
        g.drawText (text, area, juce::Justification::centredLeft, false);
    });

    const auto fitted = drawnFitted (font, text, area);
    keepStrips ({ fitted }, "fits");
    EXPECT_EQ (selkor::test::countDifferingPixels (fitted, plain), 0);
}

TEST (FittedText, ATooWideTextIsSqueezedThenCutWithoutAnEllipsis)
{
    const juce::Font font (15.0f);
    const juce::String text ("Humanise the timing spread");
    const auto full = lineWidth (font, text);
    std::vector<juce::Image> strips;

    {
        SCOPED_TRACE ("20 % too wide: whole, narrowed to about 83 %");
        // The scale needed is 1 / 1.2, about 0.833. That is above the 0.7 limit, so narrowing
        // alone is enough and no character is lost.
        const auto width = full / 1.2f;
        const auto line = selkor::fitTextLine (font, text, width);
        EXPECT_EQ (line.text, text);
        EXPECT_NEAR (line.font.getHorizontalScale(), 1.0f / 1.2f, 0.002f);
        // Narrowing is horizontal: the height stays, so squeezed text is not simply set in a
        // smaller font.
        EXPECT_FLOAT_EQ (line.font.getHeight(), font.getHeight());

        const juce::Rectangle<int> area (10, 2, (int) std::ceil (width), 24);
        juce::Font after;
        strips.push_back (drawnFitted (font, text, area, &after));
        EXPECT_EQ (after, font) << "the context's font is put back";

        const auto ink = inkColumns (strips.back());
        EXPECT_LE (ink.getEnd(), area.getRight());
        EXPECT_GT (ink.getLength(), 0.9f * area.getWidth()) << "the whole text fills the area";
    }

    {
        SCOPED_TRACE ("twice too wide: narrowed to 70 %, then cut");
        // Half the width would need a scale of 0.5, so narrowing stops at 0.7. The text then takes
        // 0.7 of its full width where 0.5 is available, and only about 71 % of it can stay.
        const auto width = full / 2.0f;
        const auto line = selkor::fitTextLine (font, text, width);
        EXPECT_FLOAT_EQ (line.font.getHorizontalScale(), 0.7f);
        ASSERT_TRUE (line.text.isNotEmpty());
        EXPECT_TRUE (text.startsWith (line.text));
        EXPECT_LT (line.text.length(), text.length());
        EXPECT_LE (lineWidth (line.font, line.text), width);
        EXPECT_FALSE (line.text.endsWith ("...") || line.text.endsWithChar (0x2026));
        // This holds when the cut falls behind a character that is kept. Had trailing blanks or
        // separators been dropped, a start one character longer could still fit.
        EXPECT_GT (lineWidth (line.font, text.substring (0, line.text.length() + 1)), width)
            << "the longest start that fits is kept";

        // Here the width is rounded down, so the drawing gets no more room than the line measured
        // above.
        const juce::Rectangle<int> area (10, 2, (int) width, 24);
        juce::Font after;
        strips.push_back (drawnFitted (font, text, area, &after));
        EXPECT_EQ (after, font);
        EXPECT_LE (inkColumns (strips.back()).getEnd(), area.getRight());
    }

    keepStrips (strips, "squeezed_and_cut");
}

TEST (FittedText, ACutTextLosesTrailingBlanksAndSeparatorsButNotItsFirstCharacter)
{
    const juce::Font font (15.0f);
    // This is the narrowest scale the fitting uses, so widths measured with it tell where a cut
    // will fall.
    const auto narrowed = font.withHorizontalScale (0.7f);
    const juce::String tail ("Wide tail of words that makes the text far too long");
    std::vector<juce::Image> strips;

    struct Case { juce::String kept; juce::String shown; };

    for (const auto& c : { Case { "Mix A -", "Mix A" }, Case { "Mix A.", "Mix A" }, Case { "Mix A/", "Mix A" },
                           Case { "Mix A:", "Mix A" }, Case { "Mix A_", "Mix A" }, Case { "Mix A - ", "Mix A" },
                           Case { "Mix AB", "Mix AB" } })
    {
        SCOPED_TRACE (c.kept);
        const auto text = c.kept + tail;
        // The room is exactly that of the kept part, so the cut lands right behind it and trimming
        // does the rest. For "Mix A - " the blank, the dash and the blank before it go in turn,
        // leaving "Mix A". "Mix AB" ends in a letter and loses nothing.
        const auto width = lineWidth (narrowed, c.kept);
        // A text at least twice as wide as the room needs a scale of 0.5 or less, which is under
        // the limit, so the narrowed font applies. At a milder scale the cut would fall elsewhere.
        ASSERT_GE (lineWidth (font, text), 2.0f * width) << "the text must be narrowed all the way";

        EXPECT_EQ (selkor::fitTextLine (font, text, width).text, c.shown);
        strips.push_back (drawnFitted (font, text, { 10, 2, (int) std::ceil (width), 24 }));
    }

    for (const auto* text : { "Wide tail", "- leading separator" })
    {
        SCOPED_TRACE (text);
        // One pixel is too little for a character, yet the first one is kept. That includes the
        // leading dash, which would be trimmed if it stood at the end of a longer cut.
        EXPECT_EQ (selkor::fitTextLine (font, text, 1.0f).text, juce::String (text).substring (0, 1));
        strips.push_back (drawnFitted (font, text, { 10, 2, 1, 24 }));
    }

    keepStrips (strips, "trailing_separators");
}

TEST (FittedText, AnEmptyTextOrAZeroWidthIsNeitherSqueezedNorCut)
{
    const juce::Font font (15.0f);

    struct Case { const char* name; juce::String text; float width; };

    // The text comes back whole and in its own font even when there is no width. Callers of
    // fitTextLine therefore can't take an unchanged line as proof that it fits.
    for (const auto& c : { Case { "empty text", {}, 40.0f }, Case { "zero width", "Generate", 0.0f },
                           Case { "negative width", "Generate", -5.0f } })
    {
        SCOPED_TRACE (c.name);
        const auto line = selkor::fitTextLine (font, c.text, c.width);
        EXPECT_EQ (line.text, c.text);
        EXPECT_EQ (line.font, font);
    }

    juce::Font after;
    const auto image = drawnFitted (font, "Generate", { 10, 2, 0, 24 }, &after);
    keepStrips ({ image }, "zero_width");
    EXPECT_EQ (after, font);
    // The line itself keeps its text at zero width, so it is the drawing that has to leave it out.
    // The grey marks are zero wide here as well.
    EXPECT_EQ (inkColumns (image).getStart(), -1) << "nothing is drawn into no width";
}

TEST (FittedText, AGlossyPadBrightensItsTopWithinItsRoundedBounds)
{
    const auto pad = juce::Colour (0xffc02020);
    // The pad spans 10 to 50, and grown by 1.5 it reaches from 8.5 to 51.5. The pixels at 7 and 52
    // sampled below are therefore just outside. Pixel (8, 8) overlaps the grown square's corner
    // and stays untouched only because the corners are rounded.
    const juce::Rectangle<float> area (10.0f, 10.0f, 40.0f, 40.0f);

    const auto paintedPad = [&] (float intensity)
    {
        juce::Image image (juce::Image::ARGB, 60, 60, true);
        juce::Graphics g (image);
        g.fillAll (fittedTextBackground);
        g.setColour (pad);
        g.fillRoundedRectangle (area, 3.0f);
        selkor::paintGlossyPad (g, area, pad, intensity);
        return image;
    };

    const auto lit = paintedPad (1.0f);
    const auto dimmed = paintedPad (0.5f);
    // The pad at zero intensity is the baseline for the comparisons below, since its solid fill is
    // the same as in the other two.
    const auto unlit = paintedPad (0.0f);

    EXPECT_TRUE (selkor::test::writePng (lit, selkor::test::artefactFileFor ("lit")));
    EXPECT_TRUE (selkor::test::writePng (dimmed, selkor::test::artefactFileFor ("dimmed")));

    const auto brightness = [] (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getPerceivedBrightness(); };

    // The light from the top, weaker at half intensity; above the centre no layer reaches.
    EXPECT_GT (brightness (lit, 30, 12), brightness (dimmed, 30, 12) + 0.02f);
    EXPECT_GT (brightness (dimmed, 30, 12), brightness (unlit, 30, 12) + 0.02f);
    // Row 27 lies just above the pad's centre at 30, between the light from the top and the
    // reflection at the bottom, so full intensity must leave it exactly as it was.
    EXPECT_EQ (lit.getPixelAt (30, 27), unlit.getPixelAt (30, 27));
    EXPECT_GT (brightness (lit, 30, 47), brightness (unlit, 30, 47)) << "the reflection at the bottom";
    EXPECT_GT (brightness (lit, 12, 30), brightness (unlit, 12, 30)) << "the edge light on the left";
    EXPECT_GT (brightness (lit, 47, 30), brightness (unlit, 47, 30)) << "the edge light on the right";

    // Nothing outside the area grown by 1.5: the clip holds.
    for (const auto& outside : { juce::Point<int> (7, 30), juce::Point<int> (52, 30), juce::Point<int> (30, 7),
                                 juce::Point<int> (30, 52), juce::Point<int> (8, 8) })
        EXPECT_EQ (lit.getPixelAt (outside.x, outside.y), unlit.getPixelAt (outside.x, outside.y))
            << outside.toString();
}

TEST (FittedText, AGlossyPadWithoutIntensityOrAreaTouchesNothingBeyondItsClip)
{
    juce::Image before (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (before);
        // Over a gradient the pixels differ from place to place, so a stray layer can't go
        // unnoticed by matching one flat background colour.
        g.setGradientFill (juce::ColourGradient (juce::Colours::darkblue, 0.0f, 0.0f, juce::Colours::orange, 40.0f, 40.0f, false));
        g.fillAll();
    }

    const auto paintedOver = [&before] (juce::Rectangle<float> area, float intensity)
    {
        // A plain copy of a juce::Image shares its pixels, so painting on it would change before
        // as well and the comparison would find no difference.
        auto image = before.createCopy();
        juce::Graphics g (image);
        selkor::paintGlossyPad (g, area, juce::Colours::white, intensity);
        return image;
    };

    // The area is a normal 30 x 30 one here, so the missing intensity alone must keep the image
    // unchanged.
    EXPECT_EQ (selkor::test::countDifferingPixels (paintedOver ({ 4.0f, 4.0f, 30.0f, 30.0f }, 0.0f), before), 0);

    // An empty area at (20, 20) may only touch the 3 x 3 square from 18.5 to 21.5.
    const auto empty = paintedOver ({ 20.0f, 20.0f, 0.0f, 0.0f }, 1.0f);
    EXPECT_TRUE (selkor::test::writePng (empty, selkor::test::artefactFileFor ("empty_area")));
    // The span from 18.5 to 21.5 touches pixels 18, 19, 20 and 21, the outer two by half, so the
    // square allowed here is 4 wide rather than 3.
    const juce::Rectangle<int> square (18, 18, 4, 4);

    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
        {
            if (! square.contains (x, y))
            {
                // Asserted so that the first stray pixel ends the test, instead of reporting up to
                // 1584 of them.
                ASSERT_EQ (empty.getPixelAt (x, y), before.getPixelAt (x, y)) << x << ", " << y;
            }
        }
}

namespace
{
    /** The text drawn by draw into a 200 x 30 image, white on transparent. */
    template <typename Draw>
    juce::Image fittedTextPicture (const juce::Font& font, Draw&& draw)
    {
        // The image starts out transparent, so a pixel with some alpha is ink. That lets
        // inkColumnsFrom do without a brightness threshold.
        juce::Image image (juce::Image::ARGB, 200, 30, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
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
                    ++columns;
                    // One inked pixel is enough for a column, so each is counted once. Gaps
                    // between letters don't count, which makes the result smaller than the text's
                    // extent.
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
        // Checked inside the drawing, while the context still exists.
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
    // The cast above drops the fraction of the width, so the scale is taken from the whole pixels
    // of the area and not from 1 / 1.2. Using the latter could shift glyph edges and break the
    // exact match.
    const auto narrowed = font.withHorizontalScale ((float) tight.getWidth() / width);
    EXPECT_EQ (0, selkor::test::countDifferingPixels (squeezed, fittedTextPicture (narrowed, [&] (juce::Graphics& g)
                                                            { g.drawText (text, tight, juce::Justification::centredLeft, false); })));

    // Twice too wide: narrowed to 70 % and cut, so that nothing is drawn beyond the area.
    const juce::Rectangle<int> half (0, 0, (int) (width / 2.0f), 30);
    const auto cut = fittedTextPicture (font, [&] (juce::Graphics& g)
                                        { selkor::drawTextFitted (g, text, half, juce::Justification::centredLeft); });
    // The column right at the edge is left out, which allows for a glyph's soft edge spilling over
    // by one.
    EXPECT_EQ (inkColumnsFrom (cut, half.getRight() + 1), 0);
    // A lower bound as well: an empty or far too short cut would pass the check above, so more
    // than half of the area's columns must hold ink.
    EXPECT_GT (inkColumnsFrom (cut, 0), half.getWidth() / 2);
}
