#include "Utility/BoundedXml.h"

#include <cstring>
#include <limits>

namespace selkor::boundedxml
{
namespace
{
    /** The position just past the first occurrence of terminator at or after from; end when
        there is none. */
    size_t skipPast (const char* text, size_t from, size_t end, const char* terminator) noexcept
    {
        const auto length = std::strlen (terminator);

        for (auto i = from; i + length <= end; ++i)
            if (std::memcmp (text + i, terminator, length) == 0)
                return i + length;

        return end;
    }

    /** The position of the first byte at or after from that is the given one; end when none is. */
    size_t findByte (const char* text, size_t from, size_t end, char byte) noexcept
    {
        if (from >= end)
            return end;

        const auto* found = static_cast<const char*> (std::memchr (text + from, byte, end - from));
        return found != nullptr ? (size_t) (found - text) : end;
    }

    /** The position of the first "<" that opens neither an instruction nor a comment or
        declaration, or of one before it: where the first element can begin, at the earliest. */
    size_t firstElementStart (const char* text, size_t numBytes) noexcept
    {
        for (auto i = findByte (text, 0, numBytes, '<'); i < numBytes; i = findByte (text, i + 1, numBytes, '<'))
            if (i + 1 < numBytes && text[i + 1] != '?' && text[i + 1] != '!')
                return i;

        return numBytes;
    }

    bool startsWith (const char* text, size_t at, size_t end, const char* prefix) noexcept
    {
        const auto length = std::strlen (prefix);
        return at + length <= end && std::memcmp (text + at, prefix, length) == 0;
    }

    /** prefix must be upper case ASCII. */
    bool startsWithIgnoringCase (const char* text, size_t at, size_t end, const char* prefix) noexcept
    {
        const auto length = std::strlen (prefix);

        if (at + length > end)
            return false;

        for (size_t i = 0; i < length; ++i)
        {
            auto c = text[at + i];

            if (c >= 'a' && c <= 'z')
                c = (char) (c - 'a' + 'A');

            if (c != prefix[i])
                return false;
        }

        return true;
    }

    constexpr bool isSpace (char c) noexcept
    {
        return c == ' ' || (c >= 9 && c <= 13);
    }
}

bool holdsDeclarations (const char* text, size_t numBytes) noexcept
{
    // "!" is rare in a state, "<" is everywhere: look for the one, then at the byte before it.
    for (auto i = findByte (text, 1, numBytes, '!'); i < numBytes; i = findByte (text, i + 1, numBytes, '!'))
        if (text[i - 1] == '<'
            && (startsWithIgnoringCase (text, i + 1, numBytes, "DOCTYPE")
                || startsWithIgnoringCase (text, i + 1, numBytes, "ENTITY")))
            return true;

    return false;
}

int nestingDepth (const char* text, size_t numBytes, int stopAbove) noexcept
{
    int depth = 0;
    int deepest = 0;
    size_t i = 0;

    while (i < numBytes)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        // Nearly every "<" starts a tag: the sections are looked for only after "<!" and "<?".
        const auto next = i + 1 < numBytes ? text[i + 1] : '\0';

        if (next == '!' || next == '?')
        {
            if (startsWith (text, i, numBytes, "<!--"))
                i = skipPast (text, i + 4, numBytes, "-->");
            else if (startsWith (text, i, numBytes, "<![CDATA["))
                i = skipPast (text, i + 9, numBytes, "]]>");
            else
                i = skipPast (text, i + 2, numBytes, ">");

            continue;
        }

        const auto closing = i + 1 < numBytes && text[i + 1] == '/';

        // Scan to the end of the tag; a ">" inside a quoted attribute value does not end it.
        char quote = 0;
        auto j = i + 1;

        for (; j < numBytes; ++j)
        {
            const auto c = text[j];

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }
        }

        const auto selfClosing = j < numBytes && j > i + 1 && text[j - 1] == '/';

        if (closing)
        {
            depth = juce::jmax (0, depth - 1);
        }
        else if (! selfClosing)
        {
            deepest = juce::jmax (deepest, ++depth);

            if (deepest > stopAbove)
                return deepest;
        }
        else
        {
            deepest = juce::jmax (deepest, depth + 1);
        }

        i = j + 1;
    }

    return deepest;
}

bool holdsInstructionBeforeText (const char* text, size_t numBytes) noexcept
{
    // "?" is rare in a state: look for it, then at the byte before it.
    for (auto i = findByte (text, firstElementStart (text, numBytes), numBytes, '?'); i < numBytes;
         i = findByte (text, i + 1, numBytes, '?'))
    {
        if (text[i - 1] != '<')
            continue;

        // What the parser skips as space after it: space, comments, more instructions.
        auto after = skipPast (text, i + 1, numBytes, "?>");

        for (;;)
        {
            while (after < numBytes && isSpace (text[after]))
                ++after;

            if (startsWith (text, after, numBytes, "<!--"))
                after = skipPast (text, after + 4, numBytes, "-->");
            else if (startsWith (text, after, numBytes, "<?"))
                after = skipPast (text, after + 2, numBytes, "?>");
            else
                break;
        }

        if (after < numBytes && text[after] != '<' && text[after] != 0)
            return true;
    }

    return false;
}

juce::String refusalOf (const char* text, size_t numBytes, const Limits& limits)
{
    // The parser takes a text of at most an int's worth of bytes.
    const auto maxBytes = juce::jmin (limits.maxTextBytes, (juce::int64) std::numeric_limits<int>::max());

    if ((juce::int64) numBytes > maxBytes)
        return "larger than " + juce::String (maxBytes) + " bytes";

    if (holdsDeclarations (text, numBytes))
        return "holds a document type or entity declaration";

    if (nestingDepth (text, numBytes, limits.maxDepth) > limits.maxDepth)
        return "nested deeper than " + juce::String (limits.maxDepth) + " levels";

    if (holdsInstructionBeforeText (text, numBytes))
        return "holds a processing instruction followed by text inside an element";

    return {};
}

std::unique_ptr<juce::XmlElement> parse (const char* text, size_t numBytes, const Limits& limits, juce::String* refusal)
{
    if (text == nullptr)
        numBytes = 0;

    const auto reason = refusalOf (text, numBytes, limits);

    if (refusal != nullptr)
        *refusal = reason;

    if (reason.isNotEmpty())
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, const Limits& limits, juce::String* refusal)
{
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits, refusal);
}
}
