#include "Utility/BoundedXml.h"

#include "Engine/SavedState/StateXmlReader.h"
#include "Utility/Utf8Text.h"

#include <cstring>
#include <limits>
#include <string>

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

namespace
{
    /** The text as the checks and the parser see it: itself when it is UTF-8 up to its first
        zero byte (where the parser stops), else a copy with the broken bytes replaced. */
    class WholeUtf8Text
    {
    public:
        WholeUtf8Text (const char* text, size_t numBytes)
        {
            const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes));
            const auto readBytes = zero != nullptr ? (size_t) (zero - text) : numBytes;

            if (Utility::isWholeUtf8 (text, readBytes))
            {
                data = text;
                size = readBytes;
                return;
            }

            replaced = Utility::withBrokenUtf8Replaced (text, readBytes);
            data = replaced.data();
            size = replaced.size();
        }

        const char* data = nullptr;
        size_t size = 0;

    private:
        std::string replaced;
    };

    juce::String tooDeepRefusal (const Limits& limits)
    {
        return "nested deeper than " + juce::String (limits.maxDepth) + " levels";
    }

    constexpr const char* notWellFormedRefusal = "is not well-formed XML";

    /** The refusal of a text already made whole UTF-8, from the checks on its bytes and one
        reading that builds nothing. */
    juce::String refusalOfWholeText (const char* text, size_t numBytes, const Limits& limits)
    {
        if (auto reason = refusalBeforeReading (text, numBytes, limits); reason.isNotEmpty())
            return reason;

        switch (StateXmlReader::check (text, numBytes, limits.maxDepth))
        {
            case StateXmlReader::Outcome::refused:          return notWellFormedRefusal;
            case StateXmlReader::Outcome::tooDeep:          return tooDeepRefusal (limits);
            case StateXmlReader::Outcome::read:
            case StateXmlReader::Outcome::needsFullParser:  break;
        }

        return {};
    }

    std::unique_ptr<juce::XmlElement> parseWholeText (const char* text, size_t numBytes)
    {
        return juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));
    }

    void tellRefusal (juce::String* refusal, const juce::String& reason)
    {
        if (refusal != nullptr)
            *refusal = reason;
    }
}

juce::String refusalBeforeReading (const char* text, size_t numBytes, const Limits& limits)
{
    // The parser takes a text of at most an int's worth of bytes.
    const auto maxBytes = juce::jmin (limits.maxTextBytes, (juce::int64) std::numeric_limits<int>::max());

    if ((juce::int64) numBytes > maxBytes)
        return "larger than " + juce::String (maxBytes) + " bytes";

    if (text == nullptr)
        return {};

    if (holdsDeclarations (text, numBytes))
        return "holds a document type or entity declaration";

    if (holdsInstructionBeforeText (text, numBytes))
        return "holds a processing instruction followed by text inside an element";

    return {};
}

juce::String refusalOf (const char* text, size_t numBytes, const Limits& limits)
{
    if (auto reason = refusalBeforeReading (text, numBytes, limits); reason.isNotEmpty())
        return reason;

    if (text == nullptr)
        return notWellFormedRefusal;

    const WholeUtf8Text whole (text, numBytes);
    return refusalOfWholeText (whole.data, whole.size, limits);
}

std::unique_ptr<juce::XmlElement> parse (const char* text, size_t numBytes, const Limits& limits, juce::String* refusal)
{
    tellRefusal (refusal, {});

    if (text == nullptr)
        return {};

    if (auto reason = refusalBeforeReading (text, numBytes, limits); reason.isNotEmpty())
    {
        tellRefusal (refusal, reason);
        return {};
    }

    const WholeUtf8Text whole (text, numBytes);

    if (auto reason = refusalOfWholeText (whole.data, whole.size, limits); reason.isNotEmpty())
    {
        tellRefusal (refusal, reason);
        return {};
    }

    return parseWholeText (whole.data, whole.size);
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, const Limits& limits, juce::String* refusal)
{
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits, refusal);
}

juce::ValueTree readTree (const char* text, size_t numBytes, const Limits& limits, juce::String* refusal)
{
    tellRefusal (refusal, {});

    if (text == nullptr)
        return {};

    if (auto reason = refusalBeforeReading (text, numBytes, limits); reason.isNotEmpty())
    {
        tellRefusal (refusal, reason);
        return {};
    }

    const WholeUtf8Text whole (text, numBytes);
    auto result = StateXmlReader::read (whole.data, whole.size, StateXmlReader::smallestTextReadInParallel, {},
                                        limits.maxDepth);

    switch (result.outcome)
    {
        case StateXmlReader::Outcome::read:
            return result.tree;

        case StateXmlReader::Outcome::refused:
            tellRefusal (refusal, notWellFormedRefusal);
            return {};

        case StateXmlReader::Outcome::tooDeep:
            tellRefusal (refusal, tooDeepRefusal (limits));
            return {};

        case StateXmlReader::Outcome::needsFullParser:
            break;
    }

    // Well formed and within the caps, as the reading just found.
    if (const auto xml = parseWholeText (whole.data, whole.size))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

juce::ValueTree readTree (const juce::String& text, const Limits& limits, juce::String* refusal)
{
    return readTree (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits, refusal);
}
}
