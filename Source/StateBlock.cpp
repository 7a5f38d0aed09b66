#include "StateBlock.h"

namespace selkor::stateblock
{
namespace
{
    constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!" read little-endian
    constexpr int headerBytes = 8;
}

std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return {};

    // The framework would quietly parse a truncated text; a block shorter than its own
    // header says is damaged and must not half-load.
    const auto declaredLength = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt (bytes + 4));
    const auto availableLength = static_cast<juce::int64> (sizeInBytes - headerBytes);

    if (declaredLength <= 0 || declaredLength > availableLength)
        return {};

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}

juce::ValueTree parseTree (const void* data, int sizeInBytes, const juce::Identifier& rootType)
{
    if (auto xml = parse (data, sizeInBytes))
        if (xml->hasTagName (rootType.toString()))
            return juce::ValueTree::fromXml (*xml);

    return {};
}

void write (const juce::ValueTree& tree, juce::MemoryBlock& destination)
{
    destination.reset();

    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}
}
