#include "Utility/BoundedXml.h"

#include "Engine/SavedState/StateXmlReader.h"
#include "Utility/Utf8Text.h"

#include <cstring>
#include <limits>
#include <optional>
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
                original = text;
                originalSize = readBytes;
            }
            else
            {
                replaced = Utility::withBrokenUtf8Replaced (text, readBytes);
            }
        }

        const char* data() const noexcept   { return original != nullptr ? original : replaced.data(); }
        size_t size() const noexcept        { return original != nullptr ? originalSize : replaced.size(); }

    private:
        const char* original = nullptr;
        size_t originalSize = 0;
        std::string replaced;
    };

    constexpr const char* notWellFormedRefusal = "is not well-formed XML";

    /** The refusal of what the saved-state reader found; empty for a text it read or hands on. */
    juce::String refusalOfReading (StateXmlReader::Outcome outcome, const Limits& limits)
    {
        switch (outcome)
        {
            case StateXmlReader::Outcome::refused:          return notWellFormedRefusal;
            case StateXmlReader::Outcome::tooDeep:          return "nested deeper than " + juce::String (limits.maxDepth) + " levels";
            case StateXmlReader::Outcome::read:
            case StateXmlReader::Outcome::needsFullParser:  break;
        }

        return {};
    }

    /** The text made whole UTF-8 once the checks on its raw bytes let it through; nothing, with
        the reason in refusal, otherwise. */
    std::optional<WholeUtf8Text> screened (const char* text, size_t numBytes, const Limits& limits, juce::String& refusal)
    {
        refusal = refusalBeforeReading (text, numBytes, limits);

        if (refusal.isNotEmpty())
            return std::nullopt;

        if (text == nullptr)
        {
            refusal = notWellFormedRefusal;
            return std::nullopt;
        }

        return WholeUtf8Text (text, numBytes);
    }

    std::unique_ptr<juce::XmlElement> parseWholeText (const WholeUtf8Text& whole)
    {
        return juce::parseXML (juce::String::fromUTF8 (whole.data(), (int) whole.size()));
    }

    /** The reason goes to the caller's refusal when it asked for one. */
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
    juce::String refusal;

    if (const auto whole = screened (text, numBytes, limits, refusal))
        return refusalOfReading (StateXmlReader::check (whole->data(), whole->size(), limits.maxDepth), limits);

    return refusal;
}

std::unique_ptr<juce::XmlElement> parse (const char* text, size_t numBytes, const Limits& limits, juce::String* refusal)
{
    juce::String reason;
    const auto whole = screened (text, numBytes, limits, reason);

    if (whole.has_value())
        reason = refusalOfReading (StateXmlReader::check (whole->data(), whole->size(), limits.maxDepth), limits);

    tellRefusal (refusal, text != nullptr ? reason : juce::String());
    return whole.has_value() && reason.isEmpty() ? parseWholeText (*whole) : nullptr;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, const Limits& limits, juce::String* refusal)
{
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits, refusal);
}

juce::ValueTree readTree (const char* text, size_t numBytes, const Limits& limits, juce::String* refusal)
{
    juce::String reason;
    const auto whole = screened (text, numBytes, limits, reason);
    tellRefusal (refusal, text != nullptr ? reason : juce::String());

    if (! whole.has_value())
        return {};

    auto result = StateXmlReader::read (whole->data(), whole->size(), StateXmlReader::smallestTextReadInParallel, {},
                                        limits.maxDepth);

    if (result.outcome == StateXmlReader::Outcome::read)
        return result.tree;

    if (result.outcome != StateXmlReader::Outcome::needsFullParser)
    {
        tellRefusal (refusal, refusalOfReading (result.outcome, limits));
        return {};
    }

    // Well formed and within the caps, as the reading just found.
    if (const auto xml = parseWholeText (*whole))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

juce::ValueTree readTree (const juce::String& text, const Limits& limits, juce::String* refusal)
{
    return readTree (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits, refusal);
}
}
