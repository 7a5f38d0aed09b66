#include "Utility/BoundedXml.h"

#include <gtest/gtest.h>

#include <cstring>

namespace boundedxml = selkor::boundedxml;

namespace
{
    juce::String refusalOf (const char* text, boundedxml::Limits limits = {})
    {
        return boundedxml::refusalOf (text, std::strlen (text), limits);
    }
}

TEST (BoundedXml, NestingDepthIsCountedOnTheRawText)
{
    struct Case { const char* text; int depth; };

    for (const auto& c : { Case { "", 0 },
                           Case { "<a/>", 1 },
                           Case { "<a><b/><c></c></a>", 2 },
                           Case { "<?xml version=\"1.0\"?> <a><!-- <b><c><d> --><b/></a>", 2 },
                           Case { "<a t=\"x/>\" u='<b>'><b/></a>", 2 },
                           Case { "<a><![CDATA[<b><c>]]></a>", 1 },
                           Case { "<a><b><c>", 3 } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (boundedxml::nestingDepth (c.text, std::strlen (c.text), 100), c.depth);
    }

    const auto deep = juce::String::repeatedString ("<a>", 1000);
    EXPECT_EQ (boundedxml::nestingDepth (deep.toRawUTF8(), deep.getNumBytesAsUTF8(), 10), 11)
        << "counting stops just past the cap";
}

TEST (BoundedXml, DeclarationsSizeAndDepthAreRefusedBeforeParsing)
{
    const char* nested = "<Selkor><a><b><c/></b></a></Selkor>";   // four levels deep
    const auto nestedBytes = (juce::int64) std::strlen (nested);

    struct Case { const char* name; const char* text; boundedxml::Limits limits; const char* refusal; };

    // The framework's parser would read these for ever.
    const auto* instructionBeforeText = "holds a processing instruction followed by text inside an element";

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
        EXPECT_EQ (boundedxml::parse (juce::String (c.text), c.limits) != nullptr, juce::String (c.refusal).isEmpty());
    }
}

TEST (BoundedXml, ParseReportsWhyItRefusedAndReadsWhatItAccepts)
{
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
