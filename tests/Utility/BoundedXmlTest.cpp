/*
 * Exercises three entry points that share one set of limits: refusalOf names the reason a text is
 * turned down or returns an empty string, parse gives an XML element, and readTree gives a
 * ValueTree. The tests hold them to the same verdicts on size, depth, declarations and
 * instructions before text. They also cover texts built to mislead a depth count and bytes that
 * are not valid UTF-8, where a wrong step over one byte changes what counts as markup.
 */
#include "Utility/BoundedXml.h"
#include "Support/HostileXmlTexts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace boundedxml = selkor::boundedxml;

namespace
{
    // Measures the text with strlen, so it suits only literals without an embedded zero; other
    // texts pass their size explicitly. Leaving out limits applies the defaults.
    juce::String refusalOf (const char* text, boundedxml::Limits limits = {})
    {
        return boundedxml::refusalOf (text, std::strlen (text), limits);
    }
}

TEST (BoundedXml, DepthIsCountedWhereTheParserRecurses)
{
    // Each text is read at its own depth and refused one level below it: comments, CDATA
    // sections, instructions and quoted values open no element.
    struct Case { const char* text; int depth; };

    // Limits are given as bytes first, then depth. The last text hides a lone quote in a comment
    // inside a start tag: a scan that took it for the start of a value would pair it with a later
    // quote and miscount the three real levels.
    for (const auto& c : { Case { "<a/>", 1 },
                           Case { "<a><b/><c></c></a>", 2 },
                           Case { "<?xml version=\"1.0\"?> <a><!-- <b><c><d> --><b/></a>", 2 },
                           Case { "<a t=\"x/>\" u='<b>'><b/></a>", 2 },
                           Case { "<a><![CDATA[<b><c>]]></a>", 1 },
                           Case { "<a <!-- \" --> x='\"'><b><c/></b></a>", 3 } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (refusalOf (c.text, { 1000, c.depth }), "");
        // One level less must fail, which proves the count is exact and not merely large enough.
        // For "<a/>" the cap becomes 0, so even a lone root is refused.
        EXPECT_EQ (refusalOf (c.text, { 1000, c.depth - 1 }), "nested deeper than " + juce::String (c.depth - 1) + " levels");
    }

    // A thousand open tags and a thousand end tags take 7000 bytes, far below the cap of 1 << 20,
    // so depth alone decides the outcome on both sides of the boundary.
    const auto deep = juce::String::repeatedString ("<a>", 1000) + juce::String::repeatedString ("</a>", 1000);
    EXPECT_EQ (refusalOf (deep.toRawUTF8(), { 1 << 20, 999 }), "nested deeper than 999 levels");
    EXPECT_EQ (refusalOf (deep.toRawUTF8(), { 1 << 20, 1000 }), "");
    EXPECT_EQ (refusalOf ("<a><b><c>"), "is not well-formed XML") << "never closed";
}

TEST (BoundedXml, DeclarationsSizeAndDepthAreRefusedBeforeParsing)
{
    const char* nested = "<Selkor><a><b><c/></b></a></Selkor>";   // four levels deep
    // The text is 35 bytes long, so a cap one lower produces the "larger than 34 bytes" message
    // below.
    const auto nestedBytes = (juce::int64) std::strlen (nested);

    struct Case { const char* name; const char* text; boundedxml::Limits limits; const char* refusal; };

    // The framework's parser would read these for ever.
    const auto* instructionBeforeText = "holds a processing instruction followed by text inside an element";

    // Empty braces stand for the default limits. Declarations are refused whatever their case and
    // wherever they stand, while escaped text and a comment merely mentioning DOCTYPE pass. For
    // instructions, what follows matters: inside an element, "<?p?>t" is refused even across
    // comments, spaces or further instructions, yet "<?p?> <b/>t" passes because an element comes
    // between. Before the root, nothing is refused unless another one stands inside.
    for (const auto& c : { Case { "within both caps", nested, { 1000, 4 }, "" },
                           Case { "one level too deep", nested, { 1000, 3 }, "nested deeper than 3 levels" },
                           Case { "one byte too long", nested, { nestedBytes - 1, 4 }, "larger than 34 bytes" },
                           Case { "entity", "<!DOCTYPE a [<!ENTITY x \"&x;\">]><a v=\"&x;\"/>", {},
                                  "holds a document type or entity declaration" },
                           Case { "bare doctype", "<!DOCTYPE x><Selkor/>", {}, "holds a document type or entity declaration" },
                           Case { "lower case entity", "<a/><!entity y \"\">", {}, "holds a document type or entity declaration" },
                           Case { "escaped in a value", "<a v=\"&lt;!ENTITY x &quot;&amp;x;&quot;&gt;\"/>", {}, "" },
                           Case { "a comment that is not a declaration", "<!-- DOCTYPE --><a/>", {}, "" },
                           Case { "an instruction before text", "<a><b/><?p x?>t</a>", {}, instructionBeforeText },
                           Case { "an instruction, a comment, then text", "<a><?p?> <!-- c --><?q?>\n t</a>", {}, instructionBeforeText },
                           Case { "after a start tag holding a comment", "<a <!--/>--> ><?p?>text</a>", {}, instructionBeforeText },
                           Case { "after a start tag holding an instruction", "<a <?/>?>><?p?>text</a>", {}, instructionBeforeText },
                           Case { "after an end tag holding quotes", "<a><b></b\"><c>\"></c><?p?>text</a>", {}, instructionBeforeText },
                           Case { "instructions before the root and inside it", "<?xml?><?p?><a><?q?>t</a>", {}, instructionBeforeText },
                           Case { "looked at wherever it stands, in a quoted value too", "<a v=\"<?p?>\">t</a>", {}, instructionBeforeText },
                           Case { "an instruction before an element", "<a><?p?> <b/>t</a>", {}, "" },
                           Case { "an instruction before the root", "<?xml version=\"1.0\"?> <?p?>\n<a>t</a>", {}, "" } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (refusalOf (c.text, c.limits), c.refusal);
        // Ties parse to refusalOf: an element comes back exactly when the refusal is empty, so the
        // two cannot drift apart unnoticed.
        EXPECT_EQ (boundedxml::parse (juce::String (c.text), c.limits) != nullptr, juce::String (c.refusal).isEmpty());
    }
}

TEST (BoundedXml, ParseReportsWhyItRefusedAndReadsWhatItAccepts)
{
    // Starts with leftover text so that the test can tell a refusal that was written from one left
    // untouched. The accepted text further down must likewise clear the earlier message.
    juce::String refusal ("stale");
    EXPECT_EQ (boundedxml::parse (juce::String ("<!DOCTYPE x><x/>"), {}, &refusal), nullptr);
    EXPECT_EQ (refusal, "holds a document type or entity declaration");

    const auto accepted = boundedxml::parse (juce::String ("<a v=\"&lt;!ENTITY&gt;\"/>"), {}, &refusal);
    ASSERT_NE (accepted, nullptr);
    EXPECT_TRUE (refusal.isEmpty());
    EXPECT_EQ (accepted->getStringAttribute ("v"), "<!ENTITY>");

    EXPECT_EQ (boundedxml::parse (nullptr, 10), nullptr);
    EXPECT_EQ (boundedxml::parse (juce::String ("not xml")), nullptr);
}

TEST (BoundedXml, TreesAreReadAsTheFrameworkReadsThemWithoutItsParser)
{
    juce::String refusal ("stale");
    const auto tree = boundedxml::readTree (juce::String ("<?xml version=\"1.0\"?>\n<Selkor a=\"1 &amp; 2\">\n  <b c=\"x\"/>\n</Selkor>"),
                                            {}, &refusal);
    ASSERT_TRUE (tree.isValid());
    EXPECT_TRUE (refusal.isEmpty());
    // The expected tree comes from the same markup without the declaration, line breaks and
    // indentation, so equality shows that white space between elements adds no children.
    EXPECT_TRUE (tree.isEquivalentTo (juce::ValueTree::fromXml (*juce::parseXML ("<Selkor a=\"1 &amp; 2\"><b c=\"x\"/></Selkor>"))));

    // An unknown entity is read by the framework's parser, its way.
    const auto handedOver = boundedxml::readTree (juce::String ("<a x=\"&unknown;\"/>"));
    ASSERT_TRUE (handedOver.isValid());
    // The entity's name is kept without its ampersand and semicolon.
    EXPECT_EQ (handedOver["x"].toString(), "unknown");

    EXPECT_FALSE (boundedxml::readTree (juce::String ("<a><b></a>"), {}, &refusal).isValid());
    EXPECT_EQ (refusal, "is not well-formed XML");
    EXPECT_FALSE (boundedxml::readTree (nullptr, 10).isValid());
}

//==============================================================================
TEST (BoundedXmlRobustness, NestingHiddenFromACountOfTheRawTextIsRefused)
{
    // Runs with the default limits and compares the reason as well as the failure, since a text
    // refused merely as malformed would not prove that its nesting was noticed.
    for (const auto& hostile : selkor::test::hostileXmlTexts())
    {
        SCOPED_TRACE (hostile.name);
        const auto* text = hostile.text.data();
        const auto size = hostile.text.size();

        EXPECT_TRUE (selkor::test::isHiddenNestingRefusal (boundedxml::refusalOf (text, size)));

        juce::String refusal;
        EXPECT_EQ (boundedxml::parse (text, size, {}, &refusal), nullptr);
        EXPECT_TRUE (selkor::test::isHiddenNestingRefusal (refusal)) << refusal;

        // Emptied so that the next check reads the message from readTree and not the one parse
        // left behind.
        refusal.clear();
        EXPECT_FALSE (boundedxml::readTree (text, size, {}, &refusal).isValid());
        EXPECT_TRUE (selkor::test::isHiddenNestingRefusal (refusal)) << refusal;
    }
}

TEST (BoundedXmlRobustness, BytesThatAreNotUtf8AreReplacedBeforeAnyParserSeesThem)
{
    // The framework steps over a lead byte's whole sequence without looking: 0xC2 swallowed the
    // closing quote, so the next value's "<b>" were read as nested elements; 0xF1 at the end
    // stepped past the text's last byte.
    std::string swallowed ("<Selkor><a x=\"\xc2\" y=\"");

    for (int i = 0; i < 60000; ++i)
        swallowed += "<b>";

    swallowed += "\"/></Selkor>";

    const auto tree = boundedxml::readTree (swallowed.data(), swallowed.size());
    ASSERT_TRUE (tree.isValid());
    ASSERT_EQ (tree.getNumChildren(), 1);
    // The bad byte alone becomes U+FFFD, whose UTF-8 form is EF BF BD. The quote after it survives
    // and ends the value, so x holds that one character.
    EXPECT_EQ (tree.getChild (0)["x"].toString(), juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd")));
    EXPECT_TRUE (tree.getChild (0)["y"].toString().startsWith ("<b><b>"));

    const auto element = boundedxml::parse (swallowed.data(), swallowed.size());
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getNumChildElements(), 1);

    struct Case { const char* name; std::string text; bool reads; };

    // Replacing bad bytes does not make a text acceptable by itself. 0xE9 announces three bytes
    // and stands before a quote, but with the byte replaced the value closes and the text reads.
    // The second text still lacks its closing quote and tag, and the third is left with a
    // replacement character in its element name.
    for (const auto& c : { Case { "a lead byte before the closing quote", "<a x=\"caf\xe9\"/>", true },
                           Case { "a lead byte at the very end", "<a x=\"\xf1", false },
                           Case { "a stray continuation byte in a name", "<a\x80/>", false } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (boundedxml::parse (c.text.data(), c.text.size()) != nullptr, c.reads);
        EXPECT_EQ (boundedxml::readTree (c.text.data(), c.text.size()).isValid(), c.reads);
    }
}
