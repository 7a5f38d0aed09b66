#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

/** The manual's heading index: the h1-h3 headings read out of the manual's HTML text, the
    accent-free normalisation that typing is matched with, the filter that narrows the list and
    the ranges of a heading that a query highlights. Plain text work, so the list works without a
    browser. Message thread (it runs on every keystroke of the manual's search field). */
namespace Gui
{
    struct ManualHeading
    {
        int level = 1;           // 1, 2 or 3: the digit of the h element
        juce::String id;         // the id attribute as written in the page; never empty when stored
        juce::String text;       // content without tags, references decoded, trimmed; never empty when stored
    };

    /** A character range of a heading's text, end exclusive. */
    using HeadingMatchRange = std::pair<int, int>;

    /** The headings of levels 1 to 3 that carry an id and some text, in document order. Only the
        exact lower-case "<h1" .. "<h3" open a heading; an unclosed one ends the reading, keeping
        what came before it. */
    std::vector<ManualHeading> parseHeadings (const juce::String& html);

    /** The text without tags, with the six character references decoded, trimmed. */
    juce::String stripTagsAndDecode (const juce::String& text);

    /** Decodes &amp; &lt; &gt; &quot; &#39; &nbsp; in one left-to-right pass: what a replacement
        yields is not read again, and any other reference stays as written. */
    juce::String decodeHtmlEntities (const juce::String& text);

    /** Lower case, Latin accents folded (ß gives "ss"), words of letters and digits separated by
        single spaces, none at either end. positionMap receives, for each output character, the
        index of the source character that produced it. */
    juce::String normaliseForSearch (const juce::String& text, std::vector<int>& positionMap);

    /** The indices of the headings the query matches, in order; every index for a query with no
        words. A query word matches a word it prefixes, or a word joined to its right neighbour. */
    std::vector<int> filterHeadings (const std::vector<ManualHeading>& headings, const juce::String& query);

    /** The merged, sorted character ranges of the heading text that the query matches; empty when
        it does not match. */
    std::vector<HeadingMatchRange> headingMatchRanges (const juce::String& headingText, const juce::String& query);

    /** Paints one row of the headings list: indented by level, the matched parts in the accent
        colour, cut with an ellipsis when too long. */
    void paintHeadingRow (juce::Graphics& g, const ManualHeading& heading, const juce::String& searchText,
                          int width, int height, bool rowIsSelected);

    /** The list row r of the visible rows (indices into the headings); a row outside them paints nothing. */
    void paintHeadingListRow (juce::Graphics& g, const std::vector<ManualHeading>& headings,
                              const std::vector<int>& visibleRows, int row, const juce::String& searchText,
                              int width, int height, bool rowIsSelected);
}
