#pragma once

#include "Selkor.h"
#include "Engine/SavedState/StateXmlReader.h"
#include "Utility/BoundedXml.h"

#include <functional>

namespace selkor
{
class StateXmlWriter;
}

/** Reads and writes the saved-state block: the framework's binary XML ("VC2!", a 32-bit
    little-endian text length, the XML text on one line, a closing zero byte). The one place
    that knows the format; everything else hands it trees or elements. Any thread but the
    audio thread. */
namespace selkor::stateblock
{
    /** Caps applied to a block's text before the framework's XML parser sees it: a block comes
        from outside (a host project, a file). */
    using Limits = boundedxml::Limits;

    /** Parses a block the way the framework reads it: the size must exceed 8, the first four
        bytes must be the magic and the length field, read as a signed 32-bit integer, must be
        above 0; the text is the next min (length, size - 8) bytes. A text above the limits is
        refused unparsed (see boundedxml::refusalOf). Returns null for anything that is not a readable document. */
    std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes, const Limits& limits = {});

    /** Reads a block's document straight into a tree: the tree ValueTree::fromXml makes of what
        parse returns, property types included, without building the element (the few texts
        only the framework's parser reads its way go through it). An invalid tree for anything
        that is not a readable document; see StateXmlReader for the malformed texts refused
        here that the framework's parser would read in part. */
    juce::ValueTree readTree (const void* data, int sizeInBytes, const Limits& limits = {});

    /** As readTree, asking the finder for elements known already (see StateXmlReader), and
        giving the elements two levels below the root with their texts when the reading lists
        them; those the finder knew (or the recycled finder gave a node to read into) await
        their known node. The texts point into data. afterReading is called for each element
        read on several threads (see StateXmlReader). */
    juce::ValueTree readTree (const void* data, int sizeInBytes, const Limits& limits,
                              const StateXmlReader::KnownElementFinder& findKnown,
                              std::vector<StateXmlReader::Element>& elements,
                              const StateXmlReader::RecycledElementFinder& findRecycled = {},
                              const StateXmlReader::ElementReadHook& afterReading = {});

    /** Reads a block and returns its tree, or an invalid tree when the block does not read or
        its root is not of the given type (compared without regard to case). */
    juce::ValueTree parseTree (const void* data, int sizeInBytes, const juce::Identifier& rootType);

    /** True when the element's tag (or the tree's type) names the type, compared without regard
        to case. */
    bool hasRootType (const juce::XmlElement& element, const juce::Identifier& rootType);
    bool hasRootType (const juce::ValueTree& tree, const juce::Identifier& rootType);

    /** Writes an element as a block, replacing what the block held. */
    void write (const juce::XmlElement& element, juce::MemoryBlock& destination);

    /** Writes a tree as a block, replacing what the block held: the same bytes as the
        framework's createXml and write, without building the element. */
    void write (const juce::ValueTree& tree, juce::MemoryBlock& destination);

    /** Writes a block whose text the function writes through the writer it is given (the
        declaration and one root element), replacing what the block held. */
    void write (juce::MemoryBlock& destination, const std::function<void (StateXmlWriter&)>& writeText);
}
