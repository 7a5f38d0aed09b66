#include "Engine/SavedState/StateXmlWriter.h"

#include "Utility/TreeRelease.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace selkor
{
namespace
{
    /** The characters the framework writes as they are; every other one becomes an entity or a
        numeric character reference (juce_XmlElement.cpp, LegalCharLookupTable). */
    constexpr bool isWrittenAsItIs (unsigned int c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == ' ' || c == '.' || c == ',' || c == ';' || c == ':' || c == '-' || c == '('
            || c == ')' || c == '_' || c == '+' || c == '=' || c == '?' || c == '!' || c == '$'
            || c == '#' || c == '@' || c == '[' || c == ']' || c == '/' || c == '|' || c == '*'
            || c == '%' || c == '~' || c == '{' || c == '}' || c == '\'' || c == '\\';
    }

    constexpr std::array<bool, 256> makeAsItIsTable() noexcept
    {
        std::array<bool, 256> table {};

        for (unsigned int c = 0; c < 256; ++c)
            table[c] = isWrittenAsItIs (c);

        return table;
    }

    constexpr auto asItIs = makeAsItIsTable();

    /** The longest form one character can take: "&#" , ten digits of a 32-bit value, ";". */
    constexpr size_t longestCharacterForm = 16;
}

StateXmlWriter::StateXmlWriter (juce::MemoryBlock& destination, size_t startOffset)
    : block (destination), position (startOffset), start (startOffset)
{
    capacity = block.getSize();
    data = static_cast<char*> (block.getData());
    reserve (4096);
}

StateXmlWriter::~StateXmlWriter()
{
    if (! finished)
        finish();
}

size_t StateXmlWriter::finish()
{
    writeByte (0);
    block.setSize (position, false);
    finished = true;
    return position - start - 1;
}

void StateXmlWriter::rewind (size_t numBytesWritten) noexcept
{
    jassert (numBytesWritten <= position - start);
    position = start + juce::jmin (numBytesWritten, position - start);
}

void StateXmlWriter::writeWritten (const std::vector<char>& text)
{
    writeBytes (text.data(), text.size());
}

void StateXmlWriter::writeDeclaration()
{
    static constexpr char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    writeBytes (declaration, sizeof (declaration) - 1);
}

void StateXmlWriter::writeElement (const juce::ValueTree& node)
{
    const auto numChildren = node.getNumChildren();
    writeStartTag (node, numChildren > 0);

    if (numChildren == 0)
        return;

    for (const auto& child : node)
        writeElement (child);

    writeEndTag (node);
}

void StateXmlWriter::writeElement (const juce::ValueTree& node, const std::vector<Substitution>& substitutions)
{
    if (substitutions.empty())
    {
        writeElement (node);
        return;
    }

    // The nodes on the way from the subtree's root down to each replaced node: only their
    // children are looked up.
    std::vector<juce::ValueTree> ancestors;

    for (const auto& substitution : substitutions)
    {
        for (auto parent = substitution.original.getParent(); parent.isValid(); parent = parent.getParent())
        {
            if (std::find (ancestors.begin(), ancestors.end(), parent) == ancestors.end())
                ancestors.push_back (parent);

            if (parent == node)
                break;
        }
    }

    writeWithSubstitutions (node, substitutions, ancestors);
}

void StateXmlWriter::writeWithSubstitutions (const juce::ValueTree& node, const std::vector<Substitution>& substitutions,
                                             const std::vector<juce::ValueTree>& ancestors)
{
    const auto substitutionOf = [&substitutions] (const juce::ValueTree& child)
    {
        return std::find_if (substitutions.begin(), substitutions.end(),
                             [&child] (const Substitution& s) { return s.original == child; });
    };

    int numWritten = 0;

    for (const auto& child : node)
    {
        const auto found = substitutionOf (child);
        numWritten += found == substitutions.end() || found->isConditional() || found->replacement.isValid() ? 1 : 0;
    }

    writeStartTag (node, numWritten > 0);

    for (const auto& child : node)
    {
        const auto found = substitutionOf (child);

        if (found != substitutions.end())
        {
            if (found->isConditional())
                writeUnlessMiscounted (child, *found, substitutions, ancestors);
            else if (found->replacement.isValid())
                writeElement (found->replacement);
        }
        else if (std::find (ancestors.begin(), ancestors.end(), child) != ancestors.end())
        {
            writeWithSubstitutions (child, substitutions, ancestors);
        }
        else
        {
            writeElement (child);
        }
    }

    if (numWritten > 0)
        writeEndTag (node);
}

void StateXmlWriter::writeUnlessMiscounted (const juce::ValueTree& node, const Substitution& substitution,
                                            const std::vector<Substitution>& substitutions,
                                            const std::vector<juce::ValueTree>& ancestors)
{
    const auto before = getNumBytesWritten();
    int counted = 0;

    if (std::find (ancestors.begin(), ancestors.end(), node) != ancestors.end())
    {
        // Rare: replacements inside it; its children are counted after, while still in the cache.
        writeWithSubstitutions (node, substitutions, ancestors);

        for (const auto& child : node)
            counted += child.hasType (substitution.countedType) ? 1 : 0;
    }
    else
    {
        const auto numChildren = node.getNumChildren();
        writeStartTag (node, numChildren > 0);

        for (const auto& child : node)
        {
            counted += child.hasType (substitution.countedType) ? 1 : 0;
            writeElement (child);
        }

        if (numChildren > 0)
            writeEndTag (node);
    }

    if (counted == substitution.expectedCount)
        return;

    if (auto replacement = substitution.replace (node); replacement.isValid())
    {
        rewind (before);
        writeElement (replacement);

        // A lane's resized copy is a node per step: the framework would free it walking the
        // subtree below each node once more.
        Utility::releaseTree (std::move (replacement));
    }
}

void StateXmlWriter::writeStartTag (const juce::ValueTree& node, bool childrenFollow)
{
    if (nodeCheck != nullptr && ! nodeCheckPassed)
        nodeCheckPassed = nodeCheck (node);

    writeByte ('<');
    writeName (node.getType());
    writeProperties (node);

    if (childrenFollow)
        writeByte ('>');
    else
        writeBytes ("/>", 2);
}

void StateXmlWriter::writeEndTag (const juce::ValueTree& node)
{
    writeBytes ("</", 2);
    writeName (node.getType());
    writeByte ('>');
}

void StateXmlWriter::writeProperties (const juce::ValueTree& node)
{
    const auto numProperties = node.getNumProperties();
    const auto start = position;

    for (int i = 0; i < numProperties; ++i)
    {
        const auto name = node.getPropertyName (i);
        const auto& value = node.getProperty (name);

        if (value.isBinaryData())
        {
            // Rare: written again from the start, the framework's way.
            position = start;
            writePropertiesWithBinaryData (node);
            return;
        }

        writeByte (' ');
        writeName (name);
        writeBytes ("=\"", 2);
        writeAttributeValue (value);
        writeByte ('"');
    }
}

void StateXmlWriter::writePropertiesWithBinaryData (const juce::ValueTree& node)
{
    // The framework writes a block of bytes as "base64:" + name; setting an attribute whose
    // name is already taken replaces that one's value in its place, so a text property named
    // like a block's attribute is written where the first of the two stood.
    std::vector<std::pair<juce::String, juce::String>> attributes;

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto& name = node.getPropertyName (i);
        const auto& value = node.getProperty (name);
        const auto* bytes = value.getBinaryData();
        auto attributeName = bytes != nullptr ? "base64:" + name.toString() : name.toString();
        auto text = bytes != nullptr ? bytes->toBase64Encoding() : value.toString();

        auto existing = std::find_if (attributes.begin(), attributes.end(),
                                      [&] (const auto& a) { return a.first == attributeName; });

        if (existing != attributes.end())
            existing->second = std::move (text);
        else
            attributes.emplace_back (std::move (attributeName), std::move (text));
    }

    for (const auto& [name, text] : attributes)
        writeAttribute (name, text);
}

void StateXmlWriter::writeAttribute (const juce::String& name, const juce::String& value)
{
    writeByte (' ');
    writeName (name);
    writeBytes ("=\"", 2);
    writeEscaped (value.toRawUTF8());
    writeByte ('"');
}

void StateXmlWriter::writeAttributeValue (const juce::var& value)
{
    // The framework writes var::toString(); integers and switches are written here without
    // building that text, everything else (doubles above all) through it.
    if (value.isString())
        writeEscaped (value.toString().toRawUTF8());
    else if (value.isInt())
        writeInteger ((int) value);
    else if (value.isInt64())
        writeInteger ((juce::int64) value);
    else if (value.isBool())
        writeByte ((bool) value ? '1' : '0');
    else
        writeEscaped (value.toString().toRawUTF8());
}

void StateXmlWriter::writeEscaped (const char* utf8)
{
    auto* p = reinterpret_cast<const unsigned char*> (utf8);

    for (;;)
    {
        const auto* run = p;

        while (asItIs[*p])
            ++p;

        if (p != run)
            writeBytes (reinterpret_cast<const char*> (run), (size_t) (p - run));

        if (*p == 0)
            return;

        // Decoded as the framework decodes it, malformed sequences included: a sequence that
        // decodes to 0 ends the text there, and one that decodes to a plain character is
        // written as that character.
        juce::CharPointer_UTF8 character (reinterpret_cast<const char*> (p));
        const auto c = (juce::uint32) character.getAndAdvance();
        p = reinterpret_cast<const unsigned char*> (character.getAddress());

        if (c == 0)
            return;

        reserve (longestCharacterForm);

        if (c < 128 && asItIs[c])
        {
            data[position++] = (char) c;
            continue;
        }

        switch (c)
        {
            case '&':  writeBytes ("&amp;", 5); break;
            case '"':  writeBytes ("&quot;", 6); break;
            case '>':  writeBytes ("&gt;", 4); break;
            case '<':  writeBytes ("&lt;", 4); break;
            default:
                writeBytes ("&#", 2);
                writeInteger ((int) c);
                writeByte (';');
                break;
        }
    }
}

void StateXmlWriter::writeName (const juce::String& name)
{
    // The framework writes as many bytes as the text takes when decoded and encoded again,
    // which is all of them for any name that is valid UTF-8.
    const auto text = name.getCharPointer();
    writeBytes (text.getAddress(), juce::CharPointer_UTF8::getBytesRequiredFor (text));
}

void StateXmlWriter::writeName (const juce::Identifier& name)
{
    // A state spells a few hundred names millions of times, each from the one pooled text of
    // its identifier: their lengths are kept by the text's address.
    const auto* text = name.getCharPointer().getAddress();
    auto& known = nameLengths[(reinterpret_cast<std::uintptr_t> (text) >> 4) % nameLengths.size()];

    if (known.text != text)
        known = { text, juce::CharPointer_UTF8::getBytesRequiredFor (name.getCharPointer()) };

    writeBytes (text, known.length);
}

void StateXmlWriter::writeInteger (juce::int64 value)
{
    // Negated as an unsigned value, so the smallest int64 has a magnitude too.
    auto magnitude = value < 0 ? (juce::uint64) 0 - (juce::uint64) value : (juce::uint64) value;
    size_t length = value < 0 ? 2 : 1;

    for (auto rest = magnitude / 10; rest > 0; rest /= 10)
        ++length;

    // Written in place, from the last digit back.
    reserve (length);
    auto* digit = data + position + length;
    position += length;

    do
    {
        *--digit = (char) ('0' + (int) (magnitude % 10));
        magnitude /= 10;
    }
    while (magnitude > 0);

    if (value < 0)
        *--digit = '-';
}

void StateXmlWriter::writeBytes (const char* bytes, size_t numBytes)
{
    reserve (numBytes);
    auto* destination = data + position;
    position += numBytes;

    // Nearly every piece is a few bytes long: copied in two overlapping words where it fits
    // (a byte loop here is turned into a call to memcpy).
    if (numBytes >= 8 && numBytes <= 16)
    {
        std::memcpy (destination, bytes, 8);
        std::memcpy (destination + numBytes - 8, bytes + numBytes - 8, 8);
    }
    else if (numBytes >= 4 && numBytes < 8)
    {
        std::memcpy (destination, bytes, 4);
        std::memcpy (destination + numBytes - 4, bytes + numBytes - 4, 4);
    }
    else if (numBytes < 4)
    {
        for (size_t i = 0; i < numBytes; ++i)
            destination[i] = bytes[i];
    }
    else
    {
        std::memcpy (destination, bytes, numBytes);
    }
}

void StateXmlWriter::writeByte (char byte)
{
    reserve (1);
    data[position++] = byte;
}

void StateXmlWriter::reserve (size_t numBytes)
{
    if (position + numBytes <= capacity)
        return;

    // Doubling keeps the number of moves logarithmic; large blocks are moved by remapping
    // their pages, not by copying them.
    capacity = juce::jmax (position + numBytes, capacity * 2, (size_t) 4096);
    block.setSize (capacity, false);
    data = static_cast<char*> (block.getData());
}
}
