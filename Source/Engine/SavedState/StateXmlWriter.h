#pragma once

#include "Selkor.h"

#include <array>
#include <functional>
#include <vector>

namespace selkor
{
/** Writes value trees as the one-line XML text that the framework writes for them
    (juce::ValueTree::createXml, then XmlElement::writeTo with TextFormat().singleLine()), byte
    for byte, but straight from the trees: no XmlElement per node and no copy of a property.
    Attribute order, escaping and the text of every property type are the framework's, so no
    reader can tell the two texts apart. The text goes into a memory block from a given offset
    on, over whatever the block held there; the block grows geometrically and is trimmed to
    the text when the writer finishes.
    Any thread but the audio thread; the trees must not change while they are written. */
class StateXmlWriter
{
public:
    StateXmlWriter (juce::MemoryBlock& destination, size_t startOffset);
    ~StateXmlWriter();

    /** The declaration and the one space that follows it on the single line. */
    void writeDeclaration();

    /** A whole element: the node, its properties as attributes and its children, in order. */
    void writeElement (const juce::ValueTree& node);

    /** A node written in place of another (compared by identity) inside a subtree; an invalid
        replacement leaves the node out.
        One made by unlessHolding replaces only a node that turns out to hold another number of
        children of a type than it should: the node is written as it stands, those children
        counted on the same walk, and when the count is off the node is written again, from
        what replace makes of it (nothing changes when that is invalid). Replacements of nodes
        inside it apply to it as written, not to what replace makes. A check over a large
        subtree that rarely finds anything then reads the subtree once, with the writing,
        instead of on a walk of its own. */
    struct Substitution
    {
        juce::ValueTree original, replacement;
        juce::Identifier countedType {};
        int expectedCount = 0;
        std::function<juce::ValueTree (const juce::ValueTree&)> replace {};

        static Substitution unlessHolding (const juce::ValueTree& node, const juce::Identifier& childType, int count,
                                           std::function<juce::ValueTree (const juce::ValueTree&)> replace)
        {
            return { node, {}, childType, count, std::move (replace) };
        }

        bool isConditional() const noexcept     { return replace != nullptr; }
    };

    /** A whole element with some of its descendants written as others: for a subtree that is
        to be written changed in a few places, without copying the rest of it. */
    void writeElement (const juce::ValueTree& node, const std::vector<Substitution>& substitutions);

    /** The start tag of a node whose children the caller writes itself; with no children to
        follow it closes the element at once ("/>"), as the framework does. */
    void writeStartTag (const juce::ValueTree& node, bool childrenFollow);
    void writeEndTag (const juce::ValueTree& node);

    /** Bytes already written as they are: a piece of text this writer wrote before. */
    void writeWritten (const std::vector<char>& text);

    /** The number of bytes written so far, and where the bytes written since such a count
        begin (valid until the next write). */
    size_t getNumBytesWritten() const noexcept      { return position - start; }
    const char* getWrittenSince (size_t numBytesWritten) const noexcept    { return data + start + numBytesWritten; }

    /** Writes a zero byte after the text (not counted in it) and trims the block to the text
        and the zero; returns the number of text bytes written. */
    size_t finish();

    /** A test applied to every node whose start tag is written from now on, until it is set to
        null; whether any of them passed it since it was set. It lets a caller that must treat
        a few kinds of node otherwise find them on the walk that writes, not on one of its own. */
    using NodeCheck = bool (*) (const juce::ValueTree&);
    void setNodeCheck (NodeCheck check) noexcept    { nodeCheck = check; nodeCheckPassed = false; }
    bool hasNodeCheckPassed() const noexcept        { return nodeCheckPassed; }

    /** Drops what was written after the given count, as if it had not been written. */
    void rewind (size_t numBytesWritten) noexcept;

private:
    void writeWithSubstitutions (const juce::ValueTree& node, const std::vector<Substitution>& substitutions,
                                 const std::vector<juce::ValueTree>& ancestors);
    void writeUnlessMiscounted (const juce::ValueTree& node, const Substitution& substitution,
                                const std::vector<Substitution>& substitutions, const std::vector<juce::ValueTree>& ancestors);
    void writeProperties (const juce::ValueTree& node);
    void writePropertiesWithBinaryData (const juce::ValueTree& node);
    void writeAttribute (const juce::String& name, const juce::String& value);
    void writeAttributeValue (const juce::var& value);
    void writeEscaped (const char* utf8);
    void writeName (const juce::String& name);
    void writeName (const juce::Identifier& name);
    void writeInteger (juce::int64 value);
    void writeBytes (const char* bytes, size_t numBytes);
    void writeByte (char byte);
    void reserve (size_t numBytes);

    juce::MemoryBlock& block;
    char* data = nullptr;
    size_t position = 0, capacity = 0;
    const size_t start;
    bool finished = false;
    NodeCheck nodeCheck = nullptr;
    bool nodeCheckPassed = false;

    struct NameLength { const char* text = nullptr; size_t length = 0; };
    std::array<NameLength, 512> nameLengths {};

    JUCE_DECLARE_NON_COPYABLE (StateXmlWriter)
};
}
