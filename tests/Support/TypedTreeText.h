#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace selkor::test
{
    /** The name of a value's type as the state keeps it: ValueTree::isEquivalentTo treats 1, 1.0
        and "1" alike, a saved file and the snapshot builder do not. */
    inline const char* varTypeName (const juce::var& value)
    {
        if (value.isVoid())      return "void";
        if (value.isUndefined()) return "undefined";
        if (value.isBool())      return "bool";
        if (value.isInt())       return "int";
        if (value.isInt64())     return "int64";
        if (value.isDouble())    return "double";
        if (value.isString())    return "string";
        if (value.isArray())     return "array";
        if (value.isBinaryData()) return "binary";
        if (value.isMethod())    return "method";
        return "object";
    }

    /** A value with its type, doubles written with every digit that tells two apart. */
    inline juce::String typedValueText (const juce::var& value)
    {
        juce::String text;

        if (value.isDouble())
        {
            char digits[40];
            std::snprintf (digits, sizeof (digits), "%.17g", (double) value);
            text = digits;
        }
        else if (value.isArray())
        {
            for (const auto& element : *value.getArray())
                text << (text.isEmpty() ? "" : ",") << typedValueText (element);

            text = "[" + text + "]";
        }
        else if (value.isBinaryData())
        {
            text = value.getBinaryData()->toBase64Encoding();
        }
        else
        {
            text = value.toString();
        }

        return juce::String (varTypeName (value)) + ":" + text.replace ("\n", "\\n");
    }

    /** One node's line: its type, then each property in order as name=type:value. */
    inline std::string typedNodeLine (const juce::ValueTree& node)
    {
        auto line = node.getType().toString().toStdString();

        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);
            line += " " + name.toString().toStdString() + "=" + typedValueText (node[name]).toStdString();
        }

        return line;
    }

    /** 64-bit FNV-1a: the same on every build and machine, enough to tell two trees apart. */
    inline std::uint64_t stableDigest (const void* data, size_t numBytes, std::uint64_t digest = 14695981039346656037ull)
    {
        const auto* bytes = static_cast<const std::uint8_t*> (data);

        for (size_t i = 0; i < numBytes; ++i)
            digest = (digest ^ bytes[i]) * 1099511628211ull;

        return digest;
    }

    inline juce::String digestText (std::uint64_t digest)
    {
        return juce::String::toHexString ((juce::int64) digest).paddedLeft ('0', 16);
    }

    /** The subtree's lines (types, properties with their types, children in order) folded into
        one digest, and how many nodes it holds. */
    inline std::uint64_t typedTreeDigest (const juce::ValueTree& tree, int& numNodes, std::uint64_t digest = 14695981039346656037ull)
    {
        const auto line = typedNodeLine (tree) + "\n";
        digest = stableDigest (line.data(), line.size(), digest);
        ++numNodes;

        for (const auto& child : tree)
            digest = typedTreeDigest (child, numNodes, digest) ^ 0x9e3779b97f4a7c15ull;

        return stableDigest ("}", 1, digest);
    }

    /** A typed text of a tree: every node down to maxDepth written out, each deeper subtree as
        one line with its digest and node count, so a golden file of a state of millions of
        nodes stays small and still shows where two states part. */
    inline void appendTypedTreeText (std::string& out, const juce::ValueTree& tree, int maxDepth, int depth = 0)
    {
        out.append ((size_t) depth * 2, ' ');
        out += typedNodeLine (tree);

        if (depth >= maxDepth && tree.getNumChildren() > 0)
        {
            int numNodes = 0;
            const auto digest = typedTreeDigest (tree, numNodes);
            out += " {" + std::to_string (numNodes) + " nodes " + digestText (digest).toStdString() + "}\n";
            return;
        }

        out += "\n";

        for (const auto& child : tree)
            appendTypedTreeText (out, child, maxDepth, depth + 1);
    }

    inline std::string typedTreeText (const juce::ValueTree& tree, int maxDepth = 1000)
    {
        std::string out;
        appendTypedTreeText (out, tree, maxDepth);
        return out;
    }

    /** Where two texts first part, line by line, with both lines; empty when they are equal. */
    inline std::string firstDifferentLine (const std::string& expected, const std::string& actual)
    {
        if (expected == actual)
            return {};

        juce::StringArray want, got;
        want.addLines (juce::String (expected));
        got.addLines (juce::String (actual));

        for (int i = 0; i < juce::jmax (want.size(), got.size()); ++i)
            if (want[i] != got[i])
                return "line " + std::to_string (i + 1) + "\n  expected: " + want[i].toStdString()
                     + "\n  actual:   " + got[i].toStdString();

        return "the texts differ in their line ends";
    }
}
