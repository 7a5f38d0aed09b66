/*
 * Checks the heading list of a manual from its HTML to its painted rows. Parsing yields headings
 * with level, id and text; normalising folds a heading or a query to plain lower-case words and
 * maps each character back to its source; filtering and match ranges follow the same folding to
 * choose headings and mark the matched parts; painting draws a row with those parts in the accent
 * colour. The text tests are tables of input and expected output. The painting tests compare
 * pixels with JUCE's own text drawing or with measured text widths, and also save pictures.
 */
#include "Gui/Manual/ManualHeadingIndex.h"

#include "Selkor.h"
#include "Support/GuiSnapshot.h"
#include "Support/TextWidths.h"

#include <gtest/gtest.h>

namespace
{
    using Gui::ManualHeading;
    using Ranges = std::vector<Gui::HeadingMatchRange>;

    std::vector<ManualHeading> headingsNamed (std::initializer_list<const char*> texts)
    {
        std::vector<ManualHeading> headings;
        for (const auto* text : texts)
            headings.push_back ({ 2, "h" + juce::String ((int) headings.size()), juce::CharPointer_UTF8 (text) });
        return headings;
    }

    // juce::String takes a plain char pointer as ASCII, so the bytes of accented letters need the
    // UTF-8 reader.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
}

TEST (ManualHeadingIndex, ParsesOnlyLowerCaseHeadingsOneToThreeWithIdAndText)
{
    // Ten headings go in and four come out. The rest fall away for an upper-case tag, a level
    // above 3, a missing id or a text that is blank once its tags are stripped; head, header and
    // hr share the first letter without being headings.
    const auto headings = Gui::parseHeadings (
        "<head><title>t</title></head><header>x</header><hr>"
        "<h1 id=\"intro\">Intro</h1>"
        "<H2 id=\"upper\">Upper</H2>"
        "<h4 id=\"four\">Four</h4><h5 id=\"five\">Five</h5><h6 id=\"six\">Six</h6>"
        "<h2>No id</h2>"
        "<h2 id=\"empty\"> <b> </b> </h2>"
        "<h3 class=\"c\" data-id=\"first\" id=\"second\">  Both <em>ids</em>  </h3>"
        "<h2 id=\"noquote>Unquoted</h2>"
        "<h2 id=\"refs\">Tom &amp; Jerry&nbsp;show &amp;lt; &eacute;t&eacute;</h2>");

    ASSERT_EQ (headings.size(), 4u);
    EXPECT_EQ (headings[0].level, 1);
    EXPECT_EQ (headings[0].id, "intro");
    EXPECT_EQ (headings[0].text, "Intro");
    EXPECT_EQ (headings[1].level, 3);
    // The search already finds id=" inside data-id, which stands before the tag's real id.
    EXPECT_EQ (headings[1].id, "first");        // the first id=" of the tag counts
    EXPECT_EQ (headings[1].text, "Both ids");
    EXPECT_EQ (headings[2].id, "noquote");      // no closing quote: the id runs to the tag's end
    EXPECT_EQ (headings[2].text, "Unquoted");
    // A reference that appears only through decoding is left alone, and the unknown one for an
    // accented e stays as written.
    EXPECT_EQ (headings[3].text, "Tom & Jerry show &lt; &eacute;t&eacute;");
}

TEST (ManualHeadingIndex, AnUnclosedHeadingEndsTheReading)
{
    const auto headings = Gui::parseHeadings ("<h1 id=\"a\">A</h1><h2 id=\"b\">B never closes<h3 id=\"c\">C</h3>");
    // "</h2" is never found, so nothing after the opening of b is read.
    ASSERT_EQ (headings.size(), 1u);
    EXPECT_EQ (headings[0].id, "a");

    EXPECT_TRUE (Gui::parseHeadings ("<h1 id=\"a\"").empty());
    EXPECT_TRUE (Gui::parseHeadings ("text <h").empty());
    EXPECT_TRUE (Gui::parseHeadings ({}).empty());
}

TEST (ManualHeadingIndex, DecodesTheSixReferencesInOnePass)
{
    // A second pass would turn the escaped less-than reference into a bare sign; here it must stop
    // at the reference. Lone ampersands and a reference cut short pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        { "&amp;", "&" }, { "&lt;&gt;", "<>" }, { "&quot;x&quot;", "\"x\"" }, { "it&#39;s", "it's" },
        { "a&nbsp;b", "a b" }, { "&amp;lt;", "&lt;" }, { "&amp;amp;", "&amp;" }, { "&eacute;", "&eacute;" },
        { "& alone &", "& alone &" }, { "&am", "&am" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ (Gui::decodeHtmlEntities (input), expected) << input;

    EXPECT_EQ (Gui::stripTagsAndDecode ("  <b>Bold</b> &amp; <i class=\"x\">it</i>  "), "Bold & it");
}

TEST (ManualHeadingIndex, NormalisesFoldsAndMapsPositions)
{
    // map holds, for each character of the normalised text, the index of the character it came
    // from.
    struct Case { const char* text; const char* normalised; std::vector<int> map; };
    // In the German word the sharp s at index 4 becomes two letters, so 4 appears twice. In the
    // Tempo row the comma at 9 and the spaces at 10 and 11 shrink to one space mapped to 9, the
    // first of them; separators at the ends give nothing.
    const Case cases[] = {
        { "Note length", "note length", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        { u8"R\u00e9-glage", "re glage", { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { u8"Stra\u00dfe", "strasse", { 0, 1, 2, 3, 4, 4, 5 } },
        { u8"\u00c6ther \u0152uvre", "aether oeuvre", { 0, 0, 1, 2, 3, 4, 5, 6, 6, 7, 8, 9, 10 } },
        { "  --Tempo,  sync!! ", "tempo sync", { 4, 5, 6, 7, 8, 9, 12, 13, 14, 15 } },
        { "?!", "", {} },
        { "", "", {} },
        { "Mk2 x", "mk2 x", { 0, 1, 2, 3, 4 } },
    };
    for (const auto& c : cases)
    {
        // The leftover 99 must be gone afterwards: the function replaces the map, even when the
        // text is empty.
        std::vector<int> map { 99 };
        EXPECT_EQ (Gui::normaliseForSearch (utf8 (c.text), map), c.normalised) << c.text;
        EXPECT_EQ (map, c.map) << c.text;
    }
}

TEST (ManualHeadingIndex, FilterMatchesPrefixesJoinedWordsAndTheJoinedQuery)
{
    const auto headings = headingsNamed ({ "Note length", "Notelength", "Andere Sachen", "Reglage", "Tempo", u8"Stra\u00dfe" });
    struct Case { const char* query; std::vector<int> expected; };
    // A query word matches at the start of a heading's word, and all query words must match in the
    // same heading: "tempo note" finds nothing although each word occurs in some heading. Words
    // may also match once joined. A query that folds to nothing keeps the whole list.
    const Case cases[] = {
        { "note len", { 0, 1 } },       // "Notelength" matches through the joined query "notelen"
        { "notelength", { 0, 1 } },     // two adjacent words joined
        { "note length", { 0, 1 } },
        { u8"\u00c4nde", { 2 } },
        { u8"R\u00e9-glage", { 3 } },   // "re glage" fails word by word, the joined "reglage" matches
        { "strass", { 5 } },
        { "tempo note", {} },
        { "xyz", {} },
        { "", { 0, 1, 2, 3, 4, 5 } },
        { " ,.;! ", { 0, 1, 2, 3, 4, 5 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Gui::filterHeadings (headings, utf8 (c.query)), c.expected) << c.query;
}

TEST (ManualHeadingIndex, MatchRangesMapBackMergeAndSort)
{
    // Ranges are start and end positions in the original heading, the end not included: "len" in
    // "Note length" is 5 to 8.
    struct Case { const char* heading; const char* query; Ranges expected; };
    // The end is the source position of the last matched character plus one. For "stras" that
    // character is the first half of the sharp s at 4, so the range ends at 5 and covers the whole
    // letter, as it does for "strass". One query word without a match, as in "note tempo", leaves
    // the heading unmarked, and so does an empty query, which the filter lets through.
    const Case cases[] = {
        { "Note length", "note len", { { 0, 4 }, { 5, 8 } } },
        { "Note length", "notelength", { { 0, 4 }, { 5, 11 } } },    // joined across the space, each word's part
        { "Tempo", "te tem", { { 0, 3 } } },                         // overlapping ranges merge
        { "Note length", "len note", { { 0, 4 }, { 5, 8 } } },       // sorted by start
        { "Swing and swing feel", "sw", { { 0, 2 }, { 10, 12 } } },  // a word prefixing two words highlights both
        { u8"Stra\u00dfe", "strass", { { 0, 5 } } },                 // "ss" highlights the sharp s it matched
        { u8"Stra\u00dfe", "stras", { { 0, 5 } } },
        { "Reglage", u8"R\u00e9-glage", { { 0, 7 } } },
        { "Note length", "", {} },
        { "Note length", "!!", {} },
        { "Note length", "tempo", {} },
        { "Note length", "note tempo", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Gui::headingMatchRanges (utf8 (c.heading), utf8 (c.query)), c.expected)
            << c.heading << " / " << c.query;
}

namespace
{
    constexpr int manualRowWidth = 240;
    constexpr int manualRowHeight = 20;

    juce::Image paintedRow (const ManualHeading& heading, const juce::String& query, bool selected, int width = manualRowWidth)
    {
        juce::Image image (juce::Image::ARGB, width, manualRowHeight, true);
        juce::Graphics g (image);
        g.fillAll (selkor::palette::surfaceDark);
        Gui::paintHeadingRow (g, heading, query, width, manualRowHeight, selected);
        return image;
    }

    /** The first column at which a pixel near the colour appears, or -1. */
    int firstColumnOf (const juce::Image& image, juce::Colour colour, int tolerance = 60)
    {
        for (int x = 0; x < image.getWidth(); ++x)
            if (selkor::test::countPixelsNear (image, { x, 0, 1, image.getHeight() }, colour, tolerance) > 0)
                return x;
        return -1;
    }

    int lastColumnOf (const juce::Image& image, juce::Colour colour, int tolerance = 60)
    {
        for (int x = image.getWidth() - 1; x >= 0; --x)
            if (selkor::test::countPixelsNear (image, { x, 0, 1, image.getHeight() }, colour, tolerance) > 0)
                return x;
        return -1;
    }

    /** Stacks row pictures into one for a person to look at. */
    void keepRows (const std::vector<juce::Image>& rows, const juce::String& caseName)
    {
        const auto width = rows.empty() ? 1 : rows.front().getWidth();
        juce::Image sheet (juce::Image::ARGB, width, manualRowHeight * (int) std::max<size_t> (1, rows.size()), true);
        juce::Graphics g (sheet);
        for (size_t i = 0; i < rows.size(); ++i)
            g.drawImageAt (rows[i], 0, (int) i * manualRowHeight);
        EXPECT_TRUE (selkor::test::writePng (sheet, selkor::test::artefactFileFor (caseName)));
    }
}

TEST (ManualHeadingIndex, RowsIndentByLevelInTheirFontAndColour)
{
    // Without a match a row is the framework's own text drawing: level 1 at x 6 in 13.5 points
    // white, level 3 at x 26 in 12.5 points grey; a selected row is filled first.
    const auto expectedRow = [] (float fontHeight, juce::Colour colour, int x, juce::Colour fill, const juce::String& text)
    {
        juce::Image image (juce::Image::ARGB, manualRowWidth, manualRowHeight, true);
        juce::Graphics g (image);
        g.fillAll (fill);
        g.setFont (juce::Font (fontHeight));
        g.setColour (colour);
        // The text area stops 4 pixels short of the row's right edge: 230 wide at x 6 and 210 at x
        // 26. The last argument lets JUCE end a text that does not fit in an ellipsis.
        g.drawText (text, x, 0, manualRowWidth - 4 - x, manualRowHeight, juce::Justification::centredLeft, true);
        return image;
    };

    const ManualHeading top { 1, "a", "Getting started" };
    const ManualHeading second { 2, "b", "Getting started" };
    const ManualHeading third { 3, "c", "Getting started with a heading far too long for its row of the list" };
    const auto topRow = paintedRow (top, {}, false);
    // A query that matches nothing must paint like no query at all.
    const auto secondRow = paintedRow (second, "nothing like it", false);
    const auto thirdRow = paintedRow (third, {}, true);
    keepRows ({ topRow, secondRow, thirdRow }, "levels");

    const auto background = selkor::palette::surfaceDark;
    EXPECT_EQ (selkor::test::countDifferingPixels (topRow, expectedRow (13.5f, juce::Colour (0xFFFFFFFF), 6, background, top.text)), 0);
    EXPECT_EQ (selkor::test::countDifferingPixels (secondRow, expectedRow (12.5f, juce::Colour (0xFF9A9A9A), 16, background, second.text)), 0);
    EXPECT_EQ (selkor::test::countDifferingPixels (thirdRow, expectedRow (12.5f, juce::Colour (0xFF9A9A9A), 26, juce::Colour (0xFF2A2A2A), third.text)), 0);

    // The same picture is not reached with a neighbouring size or place.
    EXPECT_GT (selkor::test::countDifferingPixels (topRow, expectedRow (12.5f, juce::Colour (0xFFFFFFFF), 6, background, top.text)), 0);
    EXPECT_GT (selkor::test::countDifferingPixels (topRow, expectedRow (13.5f, juce::Colour (0xFFFFFFFF), 7, background, top.text)), 0);
}

TEST (ManualHeadingIndex, MatchedPartsTakeTheAccentAndStopAtTheCut)
{
    const ManualHeading shortHeading { 1, "a", "Note length and tempo" };
    const ManualHeading longHeading { 1, "b", "Tempo and the swing of every voice in the rhythm part, when the host leads" };
    const auto shortRow = paintedRow (shortHeading, "len", false);
    const auto longRow = paintedRow (longHeading, "swing", false);
    const auto longTail = paintedRow (longHeading, "leads", false);
    const auto plainLong = paintedRow (longHeading, {}, false);
    keepRows ({ shortRow, longRow, longTail, plainLong }, "matches");

    const selkor::test::TextWidths widths (juce::Font (13.5f));
    // The accent covers "len" and nothing else: glyph edges sit inside the advance widths.
    const auto accentStart = firstColumnOf (shortRow, selkor::palette::accent, 40);
    const auto accentEnd = lastColumnOf (shortRow, selkor::palette::accent, 40);
    // The level 1 text starts at x 6, so measured widths give the place of each letter; a pixel of
    // slack takes up rounding.
    EXPECT_GE (accentStart, 6 + juce::roundToInt (widths.of ("Note ")) - 1);
    EXPECT_LT (accentStart, 6 + widths.of ("Note l"));
    EXPECT_GT (accentEnd, 6 + widths.of ("Note le"));
    EXPECT_LE (accentEnd, 6 + widths.of ("Note len") + 1);
    EXPECT_GT (firstColumnOf (shortRow, selkor::palette::textPrimary), 0);
    EXPECT_GT (lastColumnOf (shortRow, selkor::palette::textPrimary), accentEnd);

    // The long heading is cut: its ellipsis ends before the right margin.
    const auto right = manualRowWidth - 4;
    EXPECT_LE (lastColumnOf (longRow, selkor::palette::textPrimary), right);
    EXPECT_GT (firstColumnOf (longRow, selkor::palette::accent, 40), 6 + juce::roundToInt (widths.of ("Tempo and the ")) - 2);

    // A match beyond the cut shows no accent at all.
    EXPECT_LT (firstColumnOf (longTail, selkor::palette::accent, 40), 0);

    // The cut keeps as many characters as fit with the ellipsis.
    int kept = longHeading.text.length();
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    // The expected cut is worked out here apart from the painter: letters go from the end until
    // the rest and the ellipsis fit in 236 - 6 = 230 pixels.
    while (kept > 0 && widths.of (longHeading.text.substring (0, kept) + ellipsis) > (float) (right - 6))
        --kept;
    const auto ellipsisX = 6 + juce::roundToInt (widths.of (longHeading.text.substring (0, kept)));
    const auto lastWhite = lastColumnOf (longRow, selkor::palette::textPrimary);
    EXPECT_GT (lastWhite, ellipsisX);
    EXPECT_LE (lastWhite, ellipsisX + widths.of (ellipsis) + 1);
}

TEST (ManualHeadingIndex, AListRowOutsideTheVisibleRowsPaintsNothing)
{
    const auto headings = headingsNamed ({ "One", "Two" });
    juce::Image image (juce::Image::ARGB, manualRowWidth, manualRowHeight, true);
    juce::Graphics g (image);
    // Three ways to miss: row 1 of a one-row list, a row that points to heading 7 of two, and a
    // negative row. All are called as selected, so even the selection fill must stay away.
    Gui::paintHeadingListRow (g, headings, { 1 }, 1, {}, manualRowWidth, manualRowHeight, true);
    Gui::paintHeadingListRow (g, headings, { 7 }, 0, {}, manualRowWidth, manualRowHeight, true);
    Gui::paintHeadingListRow (g, headings, { 1 }, -1, {}, manualRowWidth, manualRowHeight, true);
    // The image starts out transparent and gets no background, so an untouched one has all 240 x
    // 20 = 4800 pixels transparent.
    EXPECT_EQ (selkor::test::countPixelsNear (image, image.getBounds(), juce::Colours::transparentBlack, 0),
               manualRowWidth * manualRowHeight);

    // A valid row does paint, which shows that the calls above could have; pixel 1, 1 lies left of
    // the text and has the selection colour.
    Gui::paintHeadingListRow (g, headings, { 1 }, 0, {}, manualRowWidth, manualRowHeight, true);
    EXPECT_EQ (selkor::test::pixelAt (image, 1, 1), selkor::palette::listRowSelected);
}
