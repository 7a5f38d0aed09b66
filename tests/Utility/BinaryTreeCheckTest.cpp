/*
 * Feeds byte buffers to Utility::isWellFormedBinaryTree, the check meant to run ahead of
 * juce::ValueTree::readFromData. Buffers come from three sources: trees JUCE serialised itself,
 * hand-written bytes that break one rule at a time, and generated chains of nested nodes. Together
 * they pin down both sides of the check: it accepts what the framework writes, and it refuses
 * truncation, false counts and nesting past 256 levels.
 */
#include "Utility/BinaryTreeCheck.h"

#include <juce_data_structures/juce_data_structures.h>
#include <gtest/gtest.h>

namespace
{
    juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    /** A tree with a value of every kind the framework writes, an array inside an array and
        two levels of children. */
    juce::ValueTree everyKind()
    {
        juce::ValueTree root ("Selkor");
        root.setProperty ("int", 42, nullptr);
        root.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
        root.setProperty ("double", 0.5, nullptr);
        root.setProperty ("yes", true, nullptr);
        root.setProperty ("no", false, nullptr);
        // The literal is split before "e" because that letter is a hex digit and would otherwise
        // be read as part of the \x9f escape.
        root.setProperty ("text", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e")), nullptr);
        root.setProperty ("binary", juce::var (juce::MemoryBlock ("\x00\x01\x02", 3)), nullptr);
        root.setProperty ("list", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0 } }, nullptr);
        juce::ValueTree child ("pattern");
        child.appendChild (juce::ValueTree ("step"), nullptr);
        root.appendChild (child, nullptr);
        return root;
    }

    // Writes a chain of nodes with no recursion: a child's bytes follow directly after its
    // parent's child count, so a flat loop is enough. Two levels give 'n' 0, 0, 1 1, then 'n' 0,
    // 0, 0; the last node counts no children and closes the chain.
    juce::MemoryBlock nested (int levels)
    {
        juce::MemoryOutputStream out;

        for (int level = 0; level < levels; ++level)
        {
            out.write ("n", 2);
            out.writeCompressedInt (0);
            out.writeCompressedInt (level + 1 < levels ? 1 : 0);
        }

        return out.getMemoryBlock();
    }
}

TEST (BinaryTreeCheck, WhatTheFrameworkWritesPassesWhole)
{
    const auto bytes = bytesOf (everyKind());
    EXPECT_TRUE (Utility::isWellFormedBinaryTree (bytes.getData(), bytes.getSize()));
    EXPECT_TRUE (juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()).isEquivalentTo (everyKind()));

    // Every cut short of the end loses a terminator, a value or a counted child.
    for (size_t length = 0; length < bytes.getSize(); ++length)
        EXPECT_FALSE (Utility::isWellFormedBinaryTree (bytes.getData(), length)) << length;
}

TEST (BinaryTreeCheck, LyingCountsAndLengthsAreRefused)
{
    struct Case { const char* name; std::vector<std::uint8_t> bytes; };

    // A node is a zero-terminated type, a property count, the properties, then a child count. A
    // count is a size byte followed by that many little-endian bytes, and the size byte's top bit
    // marks a negative, so 0x81 1 reads as -1. A property value is its length, a marker byte and
    // the payload: 1 3 1 0 0 claims three bytes, which leaves an int only two.
    const Case cases[] {
        { "an empty type",                     { 0, 0, 0 } },
        { "a property count beyond the bytes", { 'a', 0, 4, 0xFF, 0xFF, 0xFF, 0x7F, 0 } },
        { "a negative child count",            { 'a', 0, 0, 0x81, 1 } },
        { "a count wider than four bytes",     { 'a', 0, 5, 1, 0, 0, 0, 0, 0 } },
        { "a value longer than the buffer",    { 'a', 0, 1, 1, 'p', 0, 1, 9, 5, 'x', 0, 0 } },
        { "an int of the wrong width",         { 'a', 0, 1, 1, 'p', 0, 1, 3, 1, 0, 0, 0 } },
        { "an empty property name",            { 'a', 0, 1, 1, 0, 0, 0 } },
        { "an array count beyond its value",   { 'a', 0, 1, 1, 'p', 0, 1, 3, 7, 1, 9, 0 } },
        { "a name without its end",            { 'a', 0, 1, 1, 'p', 'q' } },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (Utility::isWellFormedBinaryTree (c.bytes.data(), c.bytes.size())) << c.name;

    // Marker 42 has a stated length of 3, so the marker and both sevens are stepped over and the
    // final 0 is still found as the child count.
    const std::uint8_t unknownMarkerSkipped[] { 'a', 0, 1, 1, 'p', 0, 1, 3, 42, 7, 7, 0 };
    EXPECT_TRUE (Utility::isWellFormedBinaryTree (unknownMarkerSkipped, sizeof (unknownMarkerSkipped)))
        << "the reader skips a value it does not know";
    EXPECT_FALSE (Utility::isWellFormedBinaryTree (nullptr, 4));
}

TEST (BinaryTreeCheck, NestingIsCappedBeforeTheRecursiveReaderSeesIt)
{
    const auto shallow = nested (256);
    const auto deep = nested (257);
    EXPECT_TRUE (Utility::isWellFormedBinaryTree (shallow.getData(), shallow.getSize()));
    EXPECT_FALSE (Utility::isWellFormedBinaryTree (deep.getData(), deep.getSize()));

    // About 500,000 bytes of otherwise valid nodes: the check has to return an answer here rather
    // than run out of stack itself.
    const auto hostile = nested (100000);
    EXPECT_FALSE (Utility::isWellFormedBinaryTree (hostile.getData(), hostile.getSize()));

    // Arrays nest as deep as nodes may.
    juce::var list = juce::Array<juce::var> { 1 };

    // Wraps the innermost array 300 times, which makes 301 arrays in a single property of a single
    // node, so only the array depth can cause the refusal.
    for (int level = 0; level < 300; ++level)
        list = juce::Array<juce::var> { list };

    juce::ValueTree tree ("a");
    tree.setProperty ("p", list, nullptr);
    const auto bytes = bytesOf (tree);
    EXPECT_FALSE (Utility::isWellFormedBinaryTree (bytes.getData(), bytes.getSize()));
}
