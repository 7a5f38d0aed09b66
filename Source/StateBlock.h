#pragma once

#include "Selkor.h"

/** Reads and writes the saved-state block: the framework's binary XML ("VC2!", a 32-bit
    little-endian text length, the XML text). Any thread but the audio thread. */
namespace selkor::stateblock
{
    /** Parses a state block. Returns null unless the header is intact, the declared text
        length fits inside the block and the text is well-formed XML. */
    std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes);

    /** Parses a state block and returns its tree, or an invalid tree when the block does
        not parse or its root is not of the given type. */
    juce::ValueTree parseTree (const void* data, int sizeInBytes, const juce::Identifier& rootType);

    /** Writes a tree as a state block, replacing what the block held. */
    void write (const juce::ValueTree& tree, juce::MemoryBlock& destination);
}
