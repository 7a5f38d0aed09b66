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

bool jsonTextDepthWithin (const juce::String& text, int maxDepth)
{
    // The count follows the framework's parser character by character, because a count that
    // believes itself inside a string while the parser is not would miss nesting: the parser
    // accepts strings in single quotes too, and after a minus sign it takes the next
    // character (white space skipped) as a digit whatever it is, so "-]" or "-\"" never close
    // an array or open a string for it. Wherever the two could still differ, the parser has
    // already failed or the count is the higher one.
    auto p = text.getCharPointer();
    int depth = 0;
    juce::juce_wchar lastSignificant = 0;

    for (;;)
    {
        const auto c = *p;

        if (c == 0)
            return true;

        ++p;

        if (juce::CharacterFunctions::isWhitespace (c))
            continue;

        if ((c == '"' || c == '\'') && opensValueOrName (lastSignificant))
        {
            for (;;)
            {
                const auto s = *p;

                if (s == 0)
                    return true;

                ++p;

                if (s == c)
                    break;

                if (s == '\\')
                {
                    if (*p == 0)
                        return true;

                    ++p;
                }
            }
        }
        else if (c == '-' && opensValueOrName (lastSignificant))
        {
            p = p.findEndOfWhitespace();

            if (*p != 0)
                ++p;
        }
        else if (c == '{' || c == '[')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == '}' || c == ']')
        {
            depth = juce::jmax (0, depth - 1);
        }

        lastSignificant = c;
    }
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

    if (! jsonTextDepthWithin (text))
        return file.getFileName() + ": nested deeper than 128 levels, not read";

    result = juce::JSON::parse (text);
    return {};
}
}
