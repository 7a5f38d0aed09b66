/*
 * Reads headings out of the manual's HTML, matches them against a typed query and paints the
 * resulting list rows. parseHeadings builds the heading list, filterHeadings picks the indices to
 * show, and paintHeadingListRow turns a visible row back into a heading for paintHeadingRow, which
 * asks headingMatchRanges what to highlight. Filter and highlighter put heading and query through
 * the same normalisation and word splitting and try the same two matching steps, so a change to
 * one must be made to the other. Nothing is kept between calls; the file-level values are
 * constants.
 */
#include "Gui/Manual/ManualHeadingIndex.h"

#include "Selkor.h"

#include <algorithm>

namespace
{
    // Character indices matter here (positions map back into heading texts), so the work is done
    // on code points rather than on juce::String's UTF-8 storage.
    using CodePoints = std::basic_string<juce::juce_wchar>;

    CodePoints manualIndexCodePoints (const juce::String& text)
    {
        CodePoints out;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            out.push_back (p.getAndAdvance());
        return out;
    }

    juce::String manualIndexString (const CodePoints& codePoints, size_t start = 0, size_t end = CodePoints::npos)
    {
        // Clamping lets callers pass npos straight from a failed find, meaning up to the end; an
        // empty or reversed range gives an empty string.
        end = std::min (end, codePoints.size());
        if (start >= end)
            return {};
        // The explicit length is needed because the range may stop before the buffer's terminator.
        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (codePoints.data() + start)),
                             end - start);
    }

    CodePoints manualIndexLiteral (const char* ascii)
    {
        CodePoints out;
        while (*ascii != 0)
            out.push_back ((juce::juce_wchar) (unsigned char) *ascii++);
        return out;
    }

    /** The fold of one lower-cased character, or nothing for a separator. */
    const char* manualIndexFoldOf (juce::juce_wchar c)
    {
        // Expects a character already through manualIndexLowerCase, since upper-case codes such as
        // 192 have no entry. A null result also covers letters that need no fold, such as b, so
        // manualIndexNormalise still has to run the letter test on it.
        if (c >= 224 && c <= 229) return "a";
        if (c == 231) return "c";
        if (c >= 232 && c <= 235) return "e";
        if (c >= 236 && c <= 239) return "i";
        if (c == 241) return "n";
        if ((c >= 242 && c <= 246) || c == 248) return "o";
        if (c >= 249 && c <= 252) return "u";
        if (c == 253 || c == 255) return "y";
        if (c == 223) return "ss";
        if (c == 230) return "ae";
        if (c == 339) return "oe";
        return nullptr;
    }

    // Lower-casing and the letter test go by code point for Latin-1 and the two oe ligatures:
    // the C library's wide-character functions know only ASCII under the "C" locale a plug-in
    // host may leave in place, and the fold table depends on these letters.
    juce::juce_wchar manualIndexLowerCase (juce::juce_wchar c)
    {
        // In this block the lower-case letter lies 32 above its capital, so 192 becomes 224, which
        // then folds to "a". 215 is the multiplication sign and stays as it is; 338 pairs with
        // 339, one above it.
        if ((c >= 192 && c <= 222 && c != 215) || c == 338)
            return c + (c == 338 ? 1 : 32);
        return juce::CharacterFunctions::toLowerCase (c);
    }

    bool manualIndexIsLetterOrDigit (juce::juce_wchar c)
    {
        // 215 and 247 are the multiplication and division signs, the only non-letters in this
        // range, so they separate words.
        if (c >= 192 && c <= 255)
            return c != 215 && c != 247;
        return c == 170 || c == 181 || c == 186 || c == 338 || c == 339 || juce::CharacterFunctions::isLetterOrDigit (c);
    }

    // Builds the searchable text and its map in step: each push or pop on one is mirrored on the
    // other, so both keep the same length and the map never decreases. For two spaces followed by
    // "É-b" the result is "e b" with the map 2, 3, 4.
    CodePoints manualIndexNormalise (const juce::String& text, std::vector<int>& positionMap)
    {
        positionMap.clear();
        CodePoints out;
        bool separated = true;   // nothing written yet counts as a separator

        int index = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++index)
        {
            const auto c = manualIndexLowerCase (p.getAndAdvance());
            if (const auto* fold = manualIndexFoldOf (c))
            {
                // A two-letter fold records the same source index twice, so "Größe" becomes
                // "grosse" with the map 0, 1, 2, 3, 3, 4.
                for (; *fold != 0; ++fold)
                {
                    out.push_back ((juce::juce_wchar) *fold);
                    positionMap.push_back (index);
                }
                separated = false;
            }
            else if (manualIndexIsLetterOrDigit (c))
            {
                out.push_back (c);
                positionMap.push_back (index);
                separated = false;
            }
            else if (! separated)
            {
                // Only the first separator of a run is written, and the space maps to that
                // character.
                out.push_back (' ');
                positionMap.push_back (index);
                separated = true;
            }
        }

        // At most one trailing space can exist, so a single pop is enough. For text without
        // letters or digits the flag is still set but there is nothing to remove.
        if (separated && ! out.empty())
        {
            out.pop_back();
            positionMap.pop_back();
        }
        return out;
    }

    // Two parallel lists: words[i] begins at starts[i], so they must grow together.
    struct NormalisedWords
    {
        std::vector<CodePoints> words;
        std::vector<int> starts;   // index of each word in the normalised text
    };

    // Splits the normalised text at its spaces; "Side chain" gives "side" at 0 and "chain" at 5.
    // Only highlighting needs to get back to source characters, so other callers leave the map
    // out.
    NormalisedWords manualIndexWordsOf (const juce::String& text, std::vector<int>* positionMap = nullptr)
    {
        std::vector<int> ignoredMap;
        const auto normalised = manualIndexNormalise (text, positionMap != nullptr ? *positionMap : ignoredMap);

        NormalisedWords result;
        size_t start = 0;
        while (start < normalised.size())
        {
            auto end = normalised.find (' ', start);
            if (end == CodePoints::npos)
                end = normalised.size();
            if (end > start)
            {
                result.words.push_back (normalised.substr (start, end - start));
                result.starts.push_back ((int) start);
            }
            start = end + 1;
        }
        return result;
    }

    bool manualIndexStartsWith (const CodePoints& text, const CodePoints& prefix)
    {
        // The size test must come first, because this form of std::equal reads as many characters
        // from the text as the prefix has.
        return text.size() >= prefix.size() && std::equal (prefix.begin(), prefix.end(), text.begin());
    }

    // The neighbour test lets "sidechain" find "Side chain". Only two adjacent words are joined,
    // so "abc" does not find "a b c".
    bool manualIndexWordMatches (const CodePoints& queryWord, const std::vector<CodePoints>& words)
    {
        for (size_t i = 0; i < words.size(); ++i)
        {
            if (manualIndexStartsWith (words[i], queryWord))
                return true;
            if (i + 1 < words.size() && manualIndexStartsWith (words[i] + words[i + 1], queryWord))
                return true;
        }
        return false;
    }

    bool manualIndexAllWordsMatch (const std::vector<CodePoints>& queryWords, const std::vector<CodePoints>& words)
    {
        // Each query word is tested on its own, so their order does not matter and two of them may
        // match the same heading word.
        return std::all_of (queryWords.begin(), queryWords.end(),
                            [&words] (const CodePoints& w) { return manualIndexWordMatches (w, words); });
    }

    CodePoints manualIndexJoined (const std::vector<CodePoints>& words)
    {
        CodePoints joined;
        for (const auto& w : words)
            joined += w;
        return joined;
    }

    /** Collects the normalised-text ranges each query word matches; false when some query word
        matches no word of the heading. */
    bool manualIndexCollectRanges (const std::vector<CodePoints>& queryWords, const NormalisedWords& heading,
                                   std::vector<Gui::HeadingMatchRange>& ranges)
    {
        const auto& words = heading.words;
        for (const auto& w : queryWords)
        {
            const auto length = (int) w.size();
            bool matched = false;
            // Runs through all the words instead of stopping at the first match, since each
            // occurrence is to be highlighted.
            for (size_t i = 0; i < words.size(); ++i)
            {
                const auto start = heading.starts[i];
                if (manualIndexStartsWith (words[i], w))
                {
                    ranges.emplace_back (start, start + length);
                    matched = true;
                }
                else if (i + 1 < words.size() && words[i].size() < w.size()
                         && manualIndexStartsWith (words[i] + words[i + 1], w))
                {
                    // The match is split in two so that the separator between the words stays out.
                    // "sidech" on "Side chain" has length 6 and firstLength 4, giving 0 to 4 and 5
                    // to 7.
                    const auto firstLength = (int) words[i].size();
                    const auto nextStart = heading.starts[i + 1];
                    ranges.emplace_back (start, start + firstLength);
                    ranges.emplace_back (nextStart, nextStart + length - firstLength);
                    matched = true;
                }
            }
            if (! matched)
                return false;
        }
        return true;
    }

    // Ends are exclusive, so 0 to 2 and 2 to 4 share no character but touch, and count as meeting.
    bool manualIndexRangesMeet (const Gui::HeadingMatchRange& a, const Gui::HeadingMatchRange& b)
    {
        const bool overlap = a.first < b.second && b.first < a.second;
        const bool touch = a.first == b.second || a.second == b.first;
        return overlap || touch;
    }

    const juce::Colour manualRowHeadingColour { selkor::palette::textPrimary };
    const juce::Colour manualRowSubheadingColour { selkor::palette::textDim };
    const juce::String manualRowEllipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
}

namespace Gui
{
    std::vector<ManualHeading> parseHeadings (const juce::String& html)
    {
        const auto text = manualIndexCodePoints (html);
        const auto opening = manualIndexLiteral ("<h");
        const auto idAttribute = manualIndexLiteral ("id=\"");

        std::vector<ManualHeading> headings;
        size_t pos = 0;
        while (pos < text.size())
        {
            const auto d = text.find (opening, pos);
            if (d == CodePoints::npos)
                break;
            // Moving past "<h" before the digit test keeps the loop advancing when a tag such as
            // "<hr>" or "<head>" is skipped by the continue below.
            pos = d + 2;

            if (d + 2 >= text.size())
                break;
            const auto digit = text[d + 2];
            if (digit != '1' && digit != '2' && digit != '3')
                continue;

            const auto e = text.find ('>', d);
            // The closing tag must carry the same digit, so an h2 is not ended by "</h3".
            auto close = manualIndexLiteral ("</h");
            close.push_back (digit);
            const auto f = e == CodePoints::npos ? CodePoints::npos : text.find (close, e);
            if (e == CodePoints::npos || f == CodePoints::npos)
                break;   // an unclosed heading ends the reading

            const auto tag = text.substr (d, e - d);
            juce::String id;
            const auto idStart = tag.find (idAttribute);
            if (idStart != CodePoints::npos)
            {
                // In <h2 id="eq"> the attribute is found at 4, the value starts at 8 and the quote
                // is at 10, which yields "eq". Without a closing quote the value runs to the end
                // of the tag.
                const auto valueStart = idStart + idAttribute.size();
                const auto quote = tag.find ('"', valueStart);
                id = manualIndexString (tag, valueStart, quote);
            }

            auto content = stripTagsAndDecode (manualIndexString (text, e + 1, f));
            if (id.isNotEmpty() && content.isNotEmpty())
                headings.push_back ({ (int) (digit - '0'), id, std::move (content) });

            // Reading resumes after the closing tag, so a heading nested in this one's content
            // gets no entry of its own.
            pos = f + close.size();
        }
        return headings;
    }

    juce::String stripTagsAndDecode (const juce::String& text)
    {
        juce::String outside;
        outside.preallocateBytes (text.getNumBytesAsUTF8());
        bool insideTag = false;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (c == '<')
                insideTag = true;
            else if (c == '>')
                insideTag = false;
            else if (! insideTag)
                outside += juce::String::charToString (c);
        }
        // Decoding comes after the tags are gone, so "&lt;b&gt;" survives as the visible text
        // "<b>" instead of being stripped as a tag. Trimming comes last so that spaces from
        // "&nbsp;" at either end go too.
        return decodeHtmlEntities (outside).trim();
    }

    juce::String decodeHtmlEntities (const juce::String& text)
    {
        static const std::pair<const char*, const char*> references[] = {
            { "&amp;", "&" }, { "&lt;", "<" }, { "&gt;", ">" },
            { "&quot;", "\"" }, { "&#39;", "'" }, { "&nbsp;", " " }
        };

        juce::String out;
        out.preallocateBytes (text.getNumBytesAsUTF8());
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            if (*p == '&')
            {
                bool replaced = false;
                for (const auto& [reference, replacement] : references)
                {
                    const auto length = (int) std::strlen (reference);
                    // The comparison is limited to the reference's length, so whatever follows it
                    // in the text does not matter.
                    if (p.compareUpTo (juce::CharPointer_ASCII (reference), length) == 0)
                    {
                        out += replacement;
                        // Skipping the whole reference in the source is what keeps this a single
                        // pass: "&amp;lt;" becomes "&lt;" and stays so.
                        p += length;
                        replaced = true;
                        break;
                    }
                }
                if (replaced)
                    continue;
            }
            out += juce::String::charToString (p.getAndAdvance());
        }
        return out;
    }

    juce::String normaliseForSearch (const juce::String& text, std::vector<int>& positionMap)
    {
        return manualIndexString (manualIndexNormalise (text, positionMap));
    }

    std::vector<int> filterHeadings (const std::vector<ManualHeading>& headings, const juce::String& query)
    {
        const auto queryWords = manualIndexWordsOf (query).words;
        // A list of one, so that the same matcher can take the query with its spaces removed.
        const std::vector<CodePoints> joined { manualIndexJoined (queryWords) };

        std::vector<int> matching;
        for (int i = 0; i < (int) headings.size(); ++i)
        {
            if (queryWords.empty())
            {
                matching.push_back (i);
                continue;
            }
            const auto words = manualIndexWordsOf (headings[(size_t) i].text).words;
            // The joined attempt lets "re verb" find "Reverb", where "verb" alone is no prefix.
            // With a single query word it would only repeat the first test.
            if (manualIndexAllWordsMatch (queryWords, words)
                || (queryWords.size() > 1 && manualIndexAllWordsMatch (joined, words)))
                matching.push_back (i);
        }
        return matching;
    }

    std::vector<HeadingMatchRange> headingMatchRanges (const juce::String& headingText, const juce::String& query)
    {
        std::vector<int> positions;
        // positions leads from the normalised heading back to characters of headingText; the query
        // needs no such map.
        const auto heading = manualIndexWordsOf (headingText, &positions);
        const auto queryWords = manualIndexWordsOf (query).words;
        if (queryWords.empty())
            return {};

        std::vector<HeadingMatchRange> collected;
        auto found = manualIndexCollectRanges (queryWords, heading, collected);
        if (! found && queryWords.size() > 1)
        {
            // The failed first attempt may have left ranges of the words that did match.
            collected.clear();
            found = manualIndexCollectRanges ({ manualIndexJoined (queryWords) }, heading, collected);
        }
        if (! found)
            return {};

        std::vector<HeadingMatchRange> merged;
        for (const auto& [a, b] : collected)
        {
            // Guards the two lookups below, which read positions at a and at b - 1.
            if (a == b || a < 0 || b > (int) positions.size())
                continue;
            const auto start = positions[(size_t) a];
            // The end comes from the last matched character plus one, because b itself may lie
            // past the map or behind a separator. For "gros" on "Größe", 0 to 4 maps to 0 and 3 +
            // 1, so the whole ß is highlighted.
            const HeadingMatchRange mapped { start, std::max (start, positions[(size_t) (b - 1)] + 1) };

            auto meeting = std::find_if (merged.begin(), merged.end(),
                                         [&mapped] (const HeadingMatchRange& r) { return manualIndexRangesMeet (mapped, r); });
            if (meeting != merged.end())
                *meeting = { std::min (meeting->first, mapped.first), std::max (meeting->second, mapped.second) };
            else
                merged.push_back (mapped);
        }
        // Ranges arrive in the order of the query words, but paintHeadingRow walks them from left
        // to right.
        std::sort (merged.begin(), merged.end());
        return merged;
    }

    void paintHeadingRow (juce::Graphics& g, const ManualHeading& heading, const juce::String& searchText,
                          int width, int height, bool rowIsSelected)
    {
        if (rowIsSelected)
            g.fillAll (selkor::palette::listRowSelected);

        const juce::Font font (heading.level == 1 ? 13.5f : 12.5f);
        const auto textColour = heading.level == 1 ? manualRowHeadingColour : manualRowSubheadingColour;
        // Levels 1, 2 and 3 start at 6, 16 and 26 pixels.
        const auto x0 = heading.level * 10 - 4;
        const auto right = width - 4;
        g.setFont (font);

        const auto ranges = headingMatchRanges (heading.text, searchText);
        // With nothing to highlight, one drawText call does the whole row and adds its own
        // ellipsis.
        if (ranges.empty())
        {
            g.setColour (textColour);
            g.drawText (heading.text, x0, 0, right - x0, height, juce::Justification::centredLeft, true);
            return;
        }

        const auto& text = heading.text;
        const auto available = (float) (right - x0);
        // n becomes the number of characters that fit. The ellipsis is measured along with them,
        // so it has room after the cut; in a very narrow row n can reach 0.
        auto n = text.length();
        bool truncated = false;
        if (font.getStringWidthFloat (text) > available)
        {
            truncated = true;
            while (n > 0 && font.getStringWidthFloat (text.substring (0, n) + manualRowEllipsis) > available)
                --n;
        }

        // Measures from the start of the text each time instead of adding up segment widths, so
        // rounding errors do not build up along the row.
        const auto xAt = [&] (int characters) { return x0 + juce::roundToInt (font.getStringWidthFloat (text.substring (0, characters))); };
        const auto drawSegment = [&] (int from, int to, juce::Colour colour)
        {
            const auto x = xAt (from);
            g.setColour (colour);
            g.drawText (text.substring (from, to), x, 0, std::max (0, right - x), height, juce::Justification::centredLeft, false);
        };

        // The cursor marks how far the text is drawn and only moves forward, so no character is
        // painted twice. With n at 5 and a match from 3 to 8, 0 to 3 is plain, 3 to 5 is accented
        // and the rest is left to the ellipsis.
        int cursor = 0;
        for (const auto& [start, end] : ranges)
        {
            const auto plainEnd = std::min (start, n);
            if (cursor < plainEnd)
            {
                drawSegment (cursor, plainEnd, textColour);
                cursor = plainEnd;
            }
            const auto matchEnd = std::min (end, n);
            if (cursor < matchEnd)
            {
                drawSegment (cursor, matchEnd, selkor::palette::accent);
                cursor = matchEnd;
            }
        }
        if (cursor < n)
            drawSegment (cursor, n, textColour);

        if (truncated)
        {
            // The ellipsis starts where the kept text ends and uses the plain colour even when the
            // cut falls inside a match.
            const auto x = xAt (n);
            g.setColour (textColour);
            g.drawText (manualRowEllipsis, x, 0, std::max (0, right - x), height, juce::Justification::centredLeft, false);
        }
    }

    void paintHeadingListRow (juce::Graphics& g, const std::vector<ManualHeading>& headings,
                              const std::vector<int>& visibleRows, int row, const juce::String& searchText,
                              int width, int height, bool rowIsSelected)
    {
        if (row < 0 || row >= (int) visibleRows.size())
            return;
        // The row selects an entry of visibleRows, and that entry selects the heading. Both are
        // checked, so an index beyond the current headings paints nothing.
        const auto index = visibleRows[(size_t) row];
        if (index < 0 || index >= (int) headings.size())
            return;
        paintHeadingRow (g, headings[(size_t) index], searchText, width, height, rowIsSelected);
    }
}
