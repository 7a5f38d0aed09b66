#include "Engine/SavedState/StateBlock.h"

#include "Engine/SavedState/StateXmlReader.h"
#include "Engine/SavedState/StateXmlWriter.h"

#include <cstring>

namespace selkor::stateblock
{
namespace
{
    constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!" read little-endian
    constexpr int headerBytes = 8;

    struct BlockText
    {
        const char* text = nullptr;
        size_t numBytes = 0;
    };

    /** The text of a block as the framework finds it: the size must exceed 8, the first four
        bytes must be the magic and the length field, read as a signed 32-bit integer, must be
        above 0; the text is the next min (length, size - 8) bytes. Null text otherwise, and for
        a text that the bounded reader refuses before reading it (size, declarations). */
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

        if (boundedxml::refusalBeforeReading (bytes + headerBytes, textBytes, limits).isNotEmpty())
            return {};

        return { bytes + headerBytes, textBytes };
    }
}

std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes, const Limits& limits)
{
    const auto found = findText (data, sizeInBytes, limits);

    if (found.text == nullptr)
        return {};

    return boundedxml::parse (found.text, found.numBytes, limits);
}

juce::ValueTree readTree (const void* data, int sizeInBytes, const Limits& limits)
{
    std::vector<StateXmlReader::Element> elements;
    return readTree (data, sizeInBytes, limits, {}, elements);
}

juce::ValueTree readTree (const void* data, int sizeInBytes, const Limits& limits,
                          const StateXmlReader::KnownElementFinder& findKnown,
                          std::vector<StateXmlReader::Element>& elements,
                          const StateXmlReader::RecycledElementFinder& findRecycled,
                          const StateXmlReader::ElementReadHook& afterReading)
{
    elements.clear();
    const auto found = findText (data, sizeInBytes, limits);

    if (found.text == nullptr)
        return {};

    auto result = StateXmlReader::read (found.text, found.numBytes, StateXmlReader::smallestTextReadInParallel, findKnown,
                                        limits.maxDepth, findRecycled, 0, afterReading);

    if (result.outcome != StateXmlReader::Outcome::needsFullParser)
    {
        elements = std::move (result.elements);
        return result.tree;
    }

    // Text that is not UTF-8 is made so there, before it is read again.
    return boundedxml::readTree (found.text, found.numBytes, limits);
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
