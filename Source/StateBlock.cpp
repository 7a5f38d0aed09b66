#include "StateBlock.h"

namespace selkor::stateblock
{
namespace
{
    constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!" read little-endian
    constexpr int headerBytes = 8;
}

std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes, const Limits& limits)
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

    return boundedxml::parse (bytes + headerBytes, textBytes, limits);
}

bool hasRootType (const juce::XmlElement& element, const juce::Identifier& rootType)
{
    // XmlElement::hasTagName compares the same way but asserts on a case mismatch.
    return element.getTagName().equalsIgnoreCase (rootType.toString());
}

juce::ValueTree parseTree (const void* data, int sizeInBytes, const juce::Identifier& rootType)
{
    if (auto xml = parse (data, sizeInBytes))
        if (hasRootType (*xml, rootType))
            return juce::ValueTree::fromXml (*xml);

    return {};
}

void write (const juce::XmlElement& element, juce::MemoryBlock& destination)
{
    destination.reset();
    juce::AudioProcessor::copyXmlToBinary (element, destination);
}

void write (const juce::ValueTree& tree, juce::MemoryBlock& destination)
{
    destination.reset();

    if (auto xml = tree.createXml())
        write (*xml, destination);
}
}
