#include "StateBlock.h"

#include "StateXmlReader.h"
#include "StateXmlWriter.h"

#include <cstring>

namespace selkor::stateblock
{
namespace
{
    constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!" read little-endian
    constexpr int headerBytes = 8;

    /** The position just past the first occurrence of terminator at or after from; end when
        there is none. */
    size_t skipPast (const char* text, size_t from, size_t end, const char* terminator)
    {
        const auto length = std::strlen (terminator);

        for (auto i = from; i + length <= end; ++i)
            if (std::memcmp (text + i, terminator, length) == 0)
                return i + length;

        return end;
    }

    bool startsWith (const char* text, size_t at, size_t end, const char* prefix)
    {
        const auto length = std::strlen (prefix);
        return at + length <= end && std::memcmp (text + at, prefix, length) == 0;
    }

    struct BlockText
    {
        const char* text = nullptr;
        size_t numBytes = 0;
    };

    /** The text of a block as the framework finds it: the size must exceed 8, the first four
        bytes must be the magic and the length field, read as a signed 32-bit integer, must be
        above 0; the text is the next min (length, size - 8) bytes. Null text otherwise, and for
        a text above the limits. */
    BlockText findText (const void* data, int sizeInBytes, const Limits& limits)
    {
        if (data == nullptr || sizeInBytes <= headerBytes)
            return {};

        const auto* bytes = static_cast<const char*> (data);

        if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
            return {};

        const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

        if (declaredLength <= 0)
            return {};

        // Only the bytes present are read, as the framework does for a length that runs past the end.
        const auto textBytes = (size_t) juce::jmin (declaredLength, sizeInBytes - headerBytes);

        if ((juce::int64) textBytes > limits.maxTextBytes
            || nestingDepth (bytes + headerBytes, textBytes, limits.maxDepth) > limits.maxDepth)
            return {};

        return { bytes + headerBytes, textBytes };
    }
}

int nestingDepth (const char* text, size_t numBytes, int stopAbove)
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

        if (startsWith (text, i, numBytes, "<?") || startsWith (text, i, numBytes, "<!"))
        {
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

std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes, const Limits& limits)
{
    if (findText (data, sizeInBytes, limits).text == nullptr)
        return {};

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}

juce::ValueTree readTree (const void* data, int sizeInBytes, const Limits& limits)
{
    const auto found = findText (data, sizeInBytes, limits);

    if (found.text == nullptr)
        return {};

    auto result = StateXmlReader::read (found.text, found.numBytes);

    if (result.outcome != StateXmlReader::Outcome::needsFullParser)
        return result.tree;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

bool hasRootType (const juce::XmlElement& element, const juce::Identifier& rootType)
{
    // XmlElement::hasTagName compares the same way but asserts on a case mismatch.
    return element.getTagName().equalsIgnoreCase (rootType.toString());
}

bool hasRootType (const juce::ValueTree& tree, const juce::Identifier& rootType)
{
    return tree.getType().toString().equalsIgnoreCase (rootType.toString());
}

juce::ValueTree parseTree (const void* data, int sizeInBytes, const juce::Identifier& rootType)
{
    const auto tree = readTree (data, sizeInBytes);
    return tree.isValid() && hasRootType (tree, rootType) ? tree : juce::ValueTree();
}

void write (const juce::XmlElement& element, juce::MemoryBlock& destination)
{
    destination.reset();
    juce::AudioProcessor::copyXmlToBinary (element, destination);
}

void write (const juce::ValueTree& tree, juce::MemoryBlock& destination)
{
    if (! tree.isValid())
    {
        destination.reset();
        return;
    }

    write (destination, [&tree] (StateXmlWriter& writer)
    {
        writer.writeDeclaration();
        writer.writeElement (tree);
    });
}

void write (juce::MemoryBlock& destination, const std::function<void (StateXmlWriter&)>& writeText)
{
    // The layout copyXmlToBinary writes: magic, text length, the text, a zero byte. The
    // block's memory is written over rather than given back: a caller that saves into the same
    // block again does not wait for fresh pages.
    if (destination.getSize() < (size_t) headerBytes)
        destination.setSize (headerBytes, false);

    auto* header = static_cast<char*> (destination.getData());
    const auto magic = juce::ByteOrder::swapIfBigEndian (binaryXmlMagic);
    std::memcpy (header, &magic, 4);

    StateXmlWriter writer (destination, headerBytes);
    writeText (writer);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) writer.finish());
    std::memcpy (static_cast<char*> (destination.getData()) + 4, &length, 4);
}
}
