#pragma once

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace selkor::test
{
    /** The one-letter code of a property's var type in the canonical tree text: the framework's
        own tree comparison treats 1, 1L, true and "1" alike, the saved state and the audio side
        do not. */
    inline char varTypeCode (const juce::var& value)
    {
        if (value.isVoid())       return 'v';
        if (value.isUndefined())  return 'u';
        if (value.isBool())       return 'b';
        if (value.isInt())        return 'i';
        if (value.isInt64())      return 'l';
        if (value.isDouble())     return 'd';
        if (value.isString())     return 's';
        if (value.isArray())      return 'a';
        if (value.isBinaryData()) return 'm';
        if (value.isMethod())     return 'f';
        return 'o';
    }

    /** Length and 64-bit FNV-1a of a byte block, as text: a saved state compared byte for byte
        without keeping megabytes of it. */
    inline juce::String bytesDigest (const juce::MemoryBlock& bytes)
    {
        std::uint64_t hash = 14695981039346656037ull;

        for (size_t i = 0; i < bytes.getSize(); ++i)
            hash = (hash ^ (std::uint8_t) bytes[i]) * 1099511628211ull;

        return juce::String ((juce::int64) bytes.getSize()) + " " + juce::String::toHexString ((juce::int64) hash);
    }

    inline bool isMaskedProperty (const juce::Identifier& name, std::initializer_list<juce::Identifier> masked)
    {
        return std::find (masked.begin(), masked.end(), name) != masked.end();
    }

    inline juce::String canonicalValue (const juce::var& value)
    {
        return value.toString().replace ("\\", "\\\\").replace ("\n", "\\n").replace ("\r", "\\r").replace (" ", "\\s").replace (",", "\\c");
    }

    constexpr size_t longTableBytes = 256;

    /** Leaf nodes of one type whose properties have the same names and types, in the same order:
        the rows of one table in the canonical text. */
    inline bool isLeafLike (const juce::ValueTree& node, const juce::ValueTree& first)
    {
        if (node.getNumChildren() > 0 || node.getType() != first.getType()
            || node.getNumProperties() != first.getNumProperties())
            return false;

        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);

            if (name != first.getPropertyName (i) || varTypeCode (node[name]) != varTypeCode (first[name]))
                return false;
        }

        return true;
    }

    /** One line per node, indented by depth: the type, then name=value:type for each property in
        stored order. A run of alike leaf nodes (the steps of a deviation lane) is one line: the
        type, the count, the property names and types, then each node's values, or their digest
        when they are long. Values of the
        masked properties (a wall-clock time) read "*", their type kept. */
    inline void appendCanonicalTree (juce::MemoryOutputStream& text, const juce::ValueTree& node, int depth,
                                     std::initializer_list<juce::Identifier> masked)
    {
        const auto indent = juce::String::repeatedString (" ", depth);
        text << indent << node.getType().toString();

        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);
            const auto& value = node.getProperty (name);
            text << " " << name.toString() << "=" << (isMaskedProperty (name, masked) ? juce::String ("*") : canonicalValue (value))
                 << ":" << juce::String::charToString (varTypeCode (value));
        }

        text << "\n";

        for (int i = 0; i < node.getNumChildren();)
        {
            const auto first = node.getChild (i);
            auto end = i + 1;

            while (first.getNumChildren() == 0 && end < node.getNumChildren() && isLeafLike (node.getChild (end), first))
                ++end;

            if (end - i < 3)
            {
                for (; i < end; ++i)
                    appendCanonicalTree (text, node.getChild (i), depth + 1, masked);

                continue;
            }

            text << indent << " " << first.getType().toString() << " x" << (end - i) << " [";

            for (int p = 0; p < first.getNumProperties(); ++p)
                text << (p > 0 ? " " : "") << first.getPropertyName (p).toString() << ":"
                     << juce::String::charToString (varTypeCode (first[first.getPropertyName (p)]));

            text << "]";
            juce::MemoryOutputStream rows;

            for (; i < end; ++i)
            {
                const auto row = node.getChild (i);

                for (int p = 0; p < row.getNumProperties(); ++p)
                {
                    const auto name = row.getPropertyName (p);
                    rows << (p > 0 ? "," : " ") << (isMaskedProperty (name, masked) ? juce::String ("*") : canonicalValue (row[name]));
                }
            }

            // A long table (a deviation lane's values) is kept as its digest: its values are
            // draws that would outweigh the rest of the text many times over.
            text << (rows.getDataSize() > longTableBytes ? " #" + bytesDigest (rows.getMemoryBlock()) : rows.toUTF8());
            text << "\n";
        }
    }

    inline juce::String canonicalTree (const juce::ValueTree& node, std::initializer_list<juce::Identifier> masked = {})
    {
        juce::MemoryOutputStream text;
        appendCanonicalTree (text, node, 0, masked);
        return text.toUTF8();
    }

    /** A deep copy whose properties stand in name order: undo puts a removed property back last,
        and the framework's tree equality does not mind the order either. */
    inline juce::ValueTree withPropertiesInNameOrder (const juce::ValueTree& node)
    {
        juce::ValueTree copy (node.getType());
        juce::Array<juce::Identifier> names;

        for (int i = 0; i < node.getNumProperties(); ++i)
            names.add (node.getPropertyName (i));

        std::sort (names.begin(), names.end(), [] (const auto& a, const auto& b) { return a.toString() < b.toString(); });

        for (const auto& name : names)
            copy.setProperty (name, node[name], nullptr);

        for (const auto& child : node)
            copy.appendChild (withPropertiesInNameOrder (child), nullptr);

        return copy;
    }

    /** The tree as text for an equality that minds values and their types, not property order. */
    inline juce::String canonicalTreeInAnyOrder (const juce::ValueTree& node)
    {
        return node.isValid() ? canonicalTree (withPropertiesInNameOrder (node)) : juce::String ("(none)");
    }

    inline juce::String textDigest (const juce::String& text)
    {
        return bytesDigest (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    /** Where the golden files live in the source tree. */
    inline juce::File goldenFile (const juce::String& name)
    {
        return juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Fixtures/Golden").getChildFile (name + ".txt.gz");
    }

    /** SELKOR_WRITE_GOLDEN=1 writes the golden files from the code as it stands instead of
        comparing with them: run once, from the code whose results the files keep. */
    inline bool writingGoldenFiles()
    {
        const auto* flag = std::getenv ("SELKOR_WRITE_GOLDEN");
        return flag != nullptr && juce::String (flag) == "1";
    }

    inline bool writeGzippedText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);

        if (! stream.openedOk())
            return false;

        juce::GZIPCompressorOutputStream zipped (stream, 9, 15 + 16);   // 15 + 16: a gzip file, which gunzip reads
        return zipped.writeText (text, false, false, "\n");
    }

    inline juce::String readGzippedText (const juce::File& file)
    {
        juce::FileInputStream stream (file);

        if (! stream.openedOk())
            return {};

        juce::GZIPDecompressorInputStream unzipped (&stream, false, juce::GZIPDecompressorInputStream::gzipFormat);
        return unzipped.readEntireStreamAsString();
    }

    /** The first line where two texts part, with its number, for a failure message. */
    inline juce::String firstDifference (const juce::String& expected, const juce::String& actual)
    {
        const auto expectedLines = juce::StringArray::fromLines (expected);
        const auto actualLines = juce::StringArray::fromLines (actual);

        for (int i = 0; i < juce::jmax (expectedLines.size(), actualLines.size()); ++i)
            if (expectedLines[i] != actualLines[i])
                return "line " + juce::String (i + 1) + "\n  golden: " + expectedLines[i].substring (0, 400)
                     + "\n  actual: " + actualLines[i].substring (0, 400);

        return {};
    }

    /** Writes the golden file when writingGoldenFiles, else expects the text to equal it. */
    inline void expectMatchesGolden (const juce::String& name, const juce::String& text)
    {
        const auto file = goldenFile (name);

        if (writingGoldenFiles())
        {
            ASSERT_TRUE (writeGzippedText (file, text)) << file.getFullPathName();
            return;
        }

        ASSERT_TRUE (file.existsAsFile()) << "no golden file " << file.getFullPathName()
                                          << "; SELKOR_WRITE_GOLDEN=1 writes it from the code as it stands";
        const auto golden = readGzippedText (file);
        EXPECT_TRUE (golden == text) << name << " differs from its golden file at "
                                     << firstDifference (golden, text);
    }
}
