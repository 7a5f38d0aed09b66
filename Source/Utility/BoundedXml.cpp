#include "BoundedXml.h"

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

    /** True when "<?" occurs after the first "<" that opens neither an instruction nor a
        comment or declaration: the only place an instruction can stand inside an element. */
    bool mayHoldInstructionInsideAnElement (const char* text, size_t numBytes) noexcept
    {
        size_t firstElement = 0;

        for (;;)
        {
            firstElement = findByte (text, firstElement, numBytes, '<');

            if (firstElement + 1 >= numBytes)
                return false;

            if (text[firstElement + 1] != '?' && text[firstElement + 1] != '!')
                break;

            ++firstElement;
        }

        // "?" is rare in a state: look for it, then at the byte before it.
        for (auto i = findByte (text, firstElement, numBytes, '?'); i < numBytes; i = findByte (text, i + 1, numBytes, '?'))
            if (text[i - 1] == '<')
                return true;

        return false;
    }

    bool startsWith (const char* text, size_t at, size_t end, const char* prefix) noexcept
    {
        const auto length = std::strlen (prefix);
        return at + length <= end && std::memcmp (text + at, prefix, length) == 0;
    }

    constexpr bool isSpace (char c) noexcept
    {
        return c == ' ' || (c >= 9 && c <= 13);
    }

    /** Walks the markup of a raw text as the parser meets it: comments, CDATA sections and
        declarations are skipped, and a ">" inside a quoted attribute value does not end a tag.
        onTag (closing, selfClosing) is called for each tag and onInstruction (the position
        just after it) for each processing instruction; either stops the walk by returning false. */
    template <typename OnTag, typename OnInstruction>
    void walkMarkup (const char* text, size_t numBytes, OnTag&& onTag, OnInstruction&& onInstruction) noexcept
    {
        size_t i = 0;

        while (i < numBytes)
        {
            if (text[i] != '<')
            {
                ++i;
                continue;
            }

            if (startsWith (text, i, numBytes, "<!--"))
            {
                i = skipPast (text, i + 4, numBytes, "-->");
                continue;
            }

            if (startsWith (text, i, numBytes, "<![CDATA["))
            {
                i = skipPast (text, i + 9, numBytes, "]]>");
                continue;
            }

            if (startsWith (text, i, numBytes, "<?"))
            {
                i = skipPast (text, i + 2, numBytes, "?>");

                if (! onInstruction (i))
                    return;

                continue;
            }

            if (startsWith (text, i, numBytes, "<!"))
            {
                i = skipPast (text, i + 2, numBytes, ">");
                continue;
            }

            const auto closing = i + 1 < numBytes && text[i + 1] == '/';
            char quote = 0;
            auto j = i + 1;

            for (; j < numBytes; ++j)
            {
                const auto c = text[j];

                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }

            const auto selfClosing = j < numBytes && j > i + 1 && text[j - 1] == '/';

            if (! onTag (closing, ! closing && selfClosing))
                return;

            i = j + 1;
        }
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

    walkMarkup (text, numBytes, [&] (bool closing, bool selfClosing)
    {
        if (closing)
        {
            depth = juce::jmax (0, depth - 1);
            return true;
        }

        deepest = juce::jmax (deepest, depth + 1);
        depth += selfClosing ? 0 : 1;
        return deepest <= stopAbove;
    },
    [] (size_t) { return true; });

    return deepest;
}

bool holdsInstructionBeforeText (const char* text, size_t numBytes) noexcept
{
    if (! mayHoldInstructionInsideAnElement (text, numBytes))
        return false;

    int depth = 0;
    bool found = false;

    walkMarkup (text, numBytes, [&depth] (bool closing, bool selfClosing)
    {
        depth = closing ? juce::jmax (0, depth - 1) : depth + (selfClosing ? 0 : 1);
        return true;
    },
    [&] (size_t after)
    {
        if (depth == 0)
            return true;

        // What the parser skips as space after it: space, comments, more instructions.
        auto i = after;

        for (;;)
        {
            while (i < numBytes && isSpace (text[i]))
                ++i;

            if (startsWith (text, i, numBytes, "<!--"))
                i = skipPast (text, i + 4, numBytes, "-->");
            else if (startsWith (text, i, numBytes, "<?"))
                i = skipPast (text, i + 2, numBytes, "?>");
            else
                break;
        }

        found = i < numBytes && text[i] != '<' && text[i] != 0;
        return ! found;
    });

    return found;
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
