#pragma once

#include "Selkor.h"
#include "Support/FullPattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace selkor::test
{
    struct StateXmlCase
    {
        const char* name;
        juce::ValueTree tree;
    };

    /** Every character the writer escapes or passes: the C0 controls, the five the XML syntax
        uses, all printable ASCII, and characters of two, three and four bytes in UTF-8. */
    inline juce::String everyCharacterClass()
    {
        juce::String text;

        for (juce::juce_wchar c = 1; c < 0x80; ++c)
            text += c;

        return text + juce::String (juce::CharPointer_UTF8 ("\xc2\x80 \xc3\xa9 \xe2\x82\xac \xef\xbf\xbd \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"));
    }

    /** A text holding the given bytes as they are, valid UTF-8 or not. */
    inline juce::String rawText (const char* bytes)
    {
        return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
    }

    inline juce::ValueTree fullPatternTree()
    {
        juce::ValueTree root (selkor::stateType);
        addFullPattern (root);
        return root;
    }

    /** Trees whose XML text shows every form the framework writes: each property type, each
        character class, names with colons, nesting deeper than any state, empty nodes, blocks
        of bytes. */
    inline std::vector<StateXmlCase> stateXmlTrees()
    {
        std::vector<StateXmlCase> cases;

        {
            juce::ValueTree node ("Selkor");
            node.setProperty ("int", 42, nullptr);
            node.setProperty ("negative", -7, nullptr);
            node.setProperty ("intMin", std::numeric_limits<int>::min(), nullptr);
            node.setProperty ("intMax", std::numeric_limits<int>::max(), nullptr);
            node.setProperty ("int64", (juce::int64) 1234567890123, nullptr);
            node.setProperty ("int64Min", std::numeric_limits<juce::int64>::min(), nullptr);
            node.setProperty ("int64Max", std::numeric_limits<juce::int64>::max(), nullptr);
            node.setProperty ("true", true, nullptr);
            node.setProperty ("false", false, nullptr);
            node.setProperty ("text", "plain", nullptr);
            node.setProperty ("empty", juce::String(), nullptr);
            node.setProperty ("void", juce::var(), nullptr);
            node.setProperty ("undefined", juce::var::undefined(), nullptr);

            const double doubles[] { 0.0, -0.0, 0.1, 15.0, -15.0, 1.0e-7, 1.0e6, 999999.5, 123456.789,
                                     3.14159265358979, 1.0e300, -2.5e-12, 0.00001, 0.5, 2147483648.0, 1.0 / 3.0 };

            for (size_t i = 0; i < std::size (doubles); ++i)
                node.setProperty ("double" + juce::String ((int) i), doubles[i], nullptr);

            cases.push_back ({ "every property type", node });
        }

        {
            juce::ValueTree node ("Selkor");
            node.setProperty ("name", everyCharacterClass(), nullptr);
            node.setProperty ("quotes", "\"double\" and 'single'", nullptr);
            node.setProperty ("lines", "tab\there\nline feed\r\ncarriage return", nullptr);
            cases.push_back ({ "every character class", node });
        }

        {
            // Texts are normally UTF-8; these show the framework's reading of what is not.
            juce::ValueTree node ("Selkor");
            node.setProperty ("stray", rawText ("a\x80z"), nullptr);
            node.setProperty ("cut", rawText ("b\xc3"), nullptr);
            node.setProperty ("overlong", rawText ("c\xc1\x81" "d"), nullptr);
            node.setProperty ("lead", rawText ("\xe2\x82" "e"), nullptr);
            cases.push_back ({ "texts that are not UTF-8", node });
        }

        {
            juce::ValueTree node ("Selkor");
            juce::ValueTree automations ("automations");
            automations.appendChild (juce::ValueTree ("automation:automat3").setProperty ("sequencer", 127, nullptr), nullptr);
            automations.appendChild (juce::ValueTree ("deviation:mute").setProperty ("seed", 5, nullptr), nullptr);
            node.appendChild (automations, nullptr);
            node.appendChild (juce::ValueTree ("variant:A01"), nullptr);
            cases.push_back ({ "names with colons", node });
        }

        {
            juce::ValueTree root ("Selkor");
            auto node = root;

            for (int depth = 0; depth < 300; ++depth)
            {
                juce::ValueTree child ("level");
                child.setProperty ("depth", depth, nullptr);
                node.appendChild (child, nullptr);
                node = child;
            }

            cases.push_back ({ "300 levels deep", root });
        }

        {
            juce::ValueTree node ("Selkor");
            node.appendChild (juce::ValueTree ("rigs"), nullptr);
            node.appendChild (juce::ValueTree ("pluginStates"), nullptr);
            cases.push_back ({ "empty side trees", node });
            cases.push_back ({ "a root alone", juce::ValueTree ("Selkor") });
        }

        {
            juce::MemoryBlock bytes;

            for (int i = 0; i < 300; ++i)
                bytes.append (&i, 1);

            juce::ValueTree node ("Selkor");
            node.setProperty ("state", bytes, nullptr);
            node.setProperty ("emptyBlock", juce::MemoryBlock(), nullptr);
            node.setProperty ("after", 1, nullptr);
            cases.push_back ({ "blocks of bytes", node });

            juce::ValueTree clash ("Selkor");
            clash.setProperty ("base64:state", "given as text", nullptr);
            clash.setProperty ("between", 2, nullptr);
            clash.setProperty ("state", bytes, nullptr);
            cases.push_back ({ "a block whose attribute name a text property holds", clash });
        }

        cases.push_back ({ "full pattern", fullPatternTree() });
        return cases;
    }

    /** Equal values as the framework compares them, blocks of bytes by their bytes: the
        framework's own comparison hands an empty block's null data to memcmp, which is undefined
        even for no bytes. */
    inline bool sameStateValue (const juce::var& actual, const juce::var& expected)
    {
        const auto* actualBytes = actual.getBinaryData();
        const auto* expectedBytes = expected.getBinaryData();

        if (actualBytes == nullptr || expectedBytes == nullptr)
            return actual == expected;

        return actualBytes->getSize() == expectedBytes->getSize()
            && (actualBytes->isEmpty() || std::memcmp (actualBytes->getData(), expectedBytes->getData(), actualBytes->getSize()) == 0);
    }

    /** True when both nodes have one type and the same properties in one order, and as many
        children: the node itself as ValueTree::isEquivalentTo compares it. */
    inline bool sameNode (const juce::ValueTree& actual, const juce::ValueTree& expected)
    {
        if (actual.getType() != expected.getType() || actual.getNumProperties() != expected.getNumProperties()
            || actual.getNumChildren() != expected.getNumChildren())
            return false;

        for (int i = 0; i < expected.getNumProperties(); ++i)
        {
            const auto name = expected.getPropertyName (i);

            if (actual.getPropertyName (i) != name || ! sameStateValue (actual[name], expected[name]))
                return false;
        }

        return true;
    }

    /** True when both trees hold the same nodes, properties and values, each value of the same
        kind (the framework reads every attribute as text, or as a block of bytes). */
    inline ::testing::AssertionResult sameTreeAndTypes (const juce::ValueTree& actual, const juce::ValueTree& expected)
    {
        if (actual.isValid() != expected.isValid())
            return ::testing::AssertionFailure() << "one tree is invalid";

        if (! sameNode (actual, expected))
            return ::testing::AssertionFailure() << "trees differ:\n" << actual.toXmlString().substring (0, 2000)
                                                 << "\nexpected:\n" << expected.toXmlString().substring (0, 2000);

        for (int i = 0; i < expected.getNumProperties(); ++i)
        {
            const auto name = expected.getPropertyName (i);
            const auto& a = actual[name];
            const auto& e = expected[name];

            if (a.isString() != e.isString() || a.isBinaryData() != e.isBinaryData()
                || actual.getPropertyName (i) != name)
                return ::testing::AssertionFailure() << "property " << name.toString() << " of "
                                                     << expected.getType().toString() << " differs in kind or place";
        }

        for (int i = 0; i < expected.getNumChildren(); ++i)
        {
            auto result = sameTreeAndTypes (actual.getChild (i), expected.getChild (i));

            if (! result)
                return result;
        }

        return ::testing::AssertionSuccess();
    }
}
