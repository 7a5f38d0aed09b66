#include "Service/JsonBounds.h"

namespace Service
{
namespace
{
    bool depthWithin (const juce::var& value, int levelsLeft)
    {
        const auto* array = value.getArray();
        auto* object = value.getDynamicObject();

        if (array == nullptr && object == nullptr)
            return true;

        if (levelsLeft <= 0)
            return false;

        if (array != nullptr)
        {
            for (const auto& element : *array)
                if (! depthWithin (element, levelsLeft - 1))
                    return false;

            return true;
        }

        for (const auto& property : object->getProperties())
            if (! depthWithin (property.value, levelsLeft - 1))
                return false;

        return true;
    }

    // Where the framework's parser may start a value or a property name: only there does a
    // quote open a string for it.
    bool opensValueOrName (juce::juce_wchar lastSignificant)
    {
        return lastSignificant == '[' || lastSignificant == '{' || lastSignificant == ','
            || lastSignificant == ':';
    }
}

bool jsonDepthWithin (const juce::var& value, int maxDepth)
{
    return depthWithin (value, maxDepth);
}

namespace
{
    enum class JsonTextProblem { none, tooDeep, longNumber, longExponent };

    bool isJsonDigit (juce::juce_wchar c) noexcept   { return c >= '0' && c <= '9'; }

    /** Follows the framework's parser character by character, because a count that believes
        itself inside a string while the parser is not would miss nesting or a number: the
        parser accepts strings in single quotes too, and after a minus sign it takes the next
        character (white space skipped) as a digit whatever it is, so "-]" or "-\"" never close
        an array or open a string for it. Wherever the two could still differ, the parser has
        already failed or the scan is the stricter one.

        The parser adds up the digits of a number before its "." or "e" in a 64-bit integer
        without looking: 19 digits can overflow it, 18 never do. An exponent's digits (but its
        leading zeros) go into an int: 10 can overflow it, 9 never do. */
    JsonTextProblem scanJsonText (const juce::String& text, int maxDepth)
    {
        auto p = text.getCharPointer();
        int depth = 0;
        juce::juce_wchar lastSignificant = 0;

        // The rest of a number whose first digit was read: its whole part, fraction and exponent.
        const auto numberProblem = [&p]
        {
            for (int digits = 1; isJsonDigit (*p); ++p)
                if (++digits > maxJsonIntegerDigits)
                    return JsonTextProblem::longNumber;

            if (*p == '.')
                for (++p; isJsonDigit (*p);)
                    ++p;

            if (*p != 'e' && *p != 'E')
                return JsonTextProblem::none;

            ++p;

            if (*p == '+' || *p == '-')
                ++p;

            while (*p == '0')
                ++p;

            for (int digits = 0; isJsonDigit (*p); ++p)
                if (++digits > maxJsonExponentDigits)
                    return JsonTextProblem::longExponent;

            return JsonTextProblem::none;
        };

        for (;;)
        {
            const auto c = *p;

            if (c == 0)
                return JsonTextProblem::none;

            ++p;

            if (juce::CharacterFunctions::isWhitespace (c))
                continue;

            const auto startsValue = lastSignificant == 0 || opensValueOrName (lastSignificant);

            if ((c == '"' || c == '\'') && opensValueOrName (lastSignificant))
            {
                for (;;)
                {
                    const auto s = *p;

                    if (s == 0)
                        return JsonTextProblem::none;

                    ++p;

                    if (s == c)
                        break;

                    if (s == '\\')
                    {
                        if (*p == 0)
                            return JsonTextProblem::none;

                        ++p;
                    }
                }
            }
            else if (c == '-' && startsValue)
            {
                p = p.findEndOfWhitespace();
                const auto first = *p;

                if (first != 0)
                    ++p;

                // Any character stands as the first digit there, even one worth a million.
                if (first != 0 && ! isJsonDigit (first) && isJsonDigit (*p))
                    return JsonTextProblem::longNumber;

                if (isJsonDigit (first))
                    if (const auto problem = numberProblem(); problem != JsonTextProblem::none)
                        return problem;
            }
            else if (isJsonDigit (c) && startsValue)
            {
                if (const auto problem = numberProblem(); problem != JsonTextProblem::none)
                    return problem;
            }
            else if (c == '{' || c == '[')
            {
                if (++depth > maxDepth)
                    return JsonTextProblem::tooDeep;
            }
            else if (c == '}' || c == ']')
            {
                depth = juce::jmax (0, depth - 1);
            }

            lastSignificant = c;
        }
    }
}

bool jsonTextDepthWithin (const juce::String& text, int maxDepth)
{
    return scanJsonText (text, maxDepth) != JsonTextProblem::tooDeep;
}

juce::String jsonTextRefusal (const juce::String& text, int maxDepth)
{
    switch (scanJsonText (text, maxDepth))
    {
        case JsonTextProblem::tooDeep:     return "nested deeper than " + juce::String (maxDepth) + " levels";
        case JsonTextProblem::longNumber:  return "holds a number of more than " + juce::String (maxJsonIntegerDigits) + " digits";
        case JsonTextProblem::longExponent:
            return "holds a number whose exponent has more than " + juce::String (maxJsonExponentDigits) + " digits";
        case JsonTextProblem::none:        break;
    }

    return {};
}

juce::String readBoundedJsonFile (const juce::File& file, juce::var& result)
{
    result = juce::var();

    // Read at most one byte past the cap rather than trusting the reported size, which is 0
    // for devices and pipes that never end.
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return {};

    juce::MemoryBlock data;
    const auto bytesRead = stream.readIntoMemoryBlock (data, (ssize_t) maxJsonFileBytes + 1);

    if ((juce::int64) bytesRead > maxJsonFileBytes)
        return file.getFileName() + ": larger than 4 MiB, not read";

    const auto text = juce::String::createStringFromData (data.getData(), (int) data.getSize());

    if (const auto refusal = jsonTextRefusal (text); refusal.isNotEmpty())
        return file.getFileName() + ": " + refusal + ", not read";

    result = juce::JSON::parse (text);
    return {};
}
}
