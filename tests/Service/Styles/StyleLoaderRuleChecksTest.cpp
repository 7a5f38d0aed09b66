/*
 * Checks what the loader says about a style's rules: which source last wrote a rule, and which
 * problems lintStyle finds. Small style trees are written to disk, loaded and then queried by id
 * or alias. The two answers are linked, as the last writer of an unreachable rule decides whether
 * the lint warns or merely informs. The later tests lint the shipped chord styles and a library
 * that reloads meanwhile.
 */
#include "Service/Styles/JsonSchemaValidator.h"
#include "Service/Styles/StyleDocumentWalk.h"
#include "Service/Styles/StyleLoader.h"
#include "Service/Styles/StyleWriting.h"
#include "Support/StyleTree.h"

#include "Support/JsonText.h"
#include "Support/StyleReportLines.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::StyleTree;

    using selkor::test::json;

    using selkor::test::styleReportLines;

    /** An empty factory tree the library accepts: it gives up without a chord folder. */
    struct RhythmTree : StyleTree
    {
        RhythmTree() { factory.getChildFile ("chord").createDirectory(); }
    };

    /** A parent and a child style, each with a selected flavour and a user patch. */
    struct FamilyLibrary
    {
        // The order is files, load, flavours. EXPECT is used because GoogleTest's ASSERT macros
        // return from the function, which a constructor does not allow.
        FamilyLibrary()
        {
            tree.write ("factory/rhythm/parent.style.json", R"({"id": "parent", "entry": {"rhythm": "r.one"},
                "rules": {"r.one": {"kind": "choice"}, "r.two": {"kind": "choice"}, "r.three": {"kind": "choice"},
                          "r.four": {"kind": "choice"}},
                "flavours": {"dark": {"patch": {"rules.r.three.p": 1}}}})");
            tree.write ("factory/rhythm/child.style.json", R"({"id": "child", "extends": "parent",
                "rules": {"r.own": {"kind": "choice"}},
                "flavours": {"light": {"patch": {"rules": {"r.four": {"p": 1}}}}},
                "meta": {"x-aliases": ["kid"]}})");
            // Patches come in two spellings, nested objects and dotted paths. Rule ids hold dots
            // themselves, so "rules.r.one.p" in the child's patch means property p of rule r.one.
            tree.write ("user/parent.user.json", R"({"rules": {"r.two": {"p": 3}}})");
            tree.write ("user/child.user.json", R"({"rules.r.one.p": 2})");

            loader.loadStyleLibrary();
            EXPECT_TRUE (loader.setFlavour ("parent", "dark").wasOk());
            EXPECT_TRUE (loader.setFlavour ("child", "light").wasOk());
        }

        // The tree is declared before the loader because members are built in that order and the
        // loader takes its folders.
        RhythmTree tree;
        Service::StyleLoader loader { tree.factory, tree.user };
    };
}

TEST (StyleLoaderRuleChecks, RuleSourcesNameTheLastWriterAlongTheChain)
{
    FamilyLibrary library;

    // r.one is written by parent and then by the child's user patch, and the later writer counts.
    // A patch or flavour of an ancestor carries the ancestor's id, as in user:parent. The raw
    // string needs the x delimiter because its text holds a bracket followed by a quote.
    EXPECT_EQ (json (library.loader.ruleSources ("child")),
               R"x({"r.one": "user", "r.two": "user:parent", "r.three": "flavour:dark (parent)", "r.four": "flavour:light", "r.own": "child"})x");
    EXPECT_EQ (json (library.loader.ruleSources ("kid")), json (library.loader.ruleSources ("child")));
    // Asked about directly, parent has no suffixes, and the child's patch to r.one does not reach
    // up to it.
    EXPECT_EQ (json (library.loader.ruleSources ("parent")),
               R"({"r.one": "parent", "r.two": "user", "r.three": "flavour:dark", "r.four": "parent"})");
    EXPECT_TRUE (library.loader.ruleSources ("nobody").isVoid());
}

TEST (StyleLoaderRuleChecks, ABrokenOrCyclicChainSimplyEnds)
{
    RhythmTree tree;
    tree.write ("factory/rhythm/orphan.style.json", R"({"id": "orphan", "extends": "missing", "rules": {"o.one": {"kind": "choice"}}})");
    tree.write ("factory/rhythm/cycle-a.style.json", R"({"id": "A", "extends": "B", "rules": {"a.one": {"kind": "choice"}}})");
    tree.write ("factory/rhythm/cycle-b.style.json", R"({"id": "B", "extends": "A", "rules": {"b.one": {"kind": "choice"}}})");
    Service::StyleLoader loader { tree.factory, tree.user };
    loader.loadStyleLibrary();

    EXPECT_EQ (json (loader.ruleSources ("orphan")), R"({"o.one": "orphan"})");
    // From A the chain goes to B, meets A again and ends; the ancestor's rules are listed first.
    EXPECT_EQ (json (loader.ruleSources ("A")), R"({"b.one": "B", "a.one": "A"})");
}

TEST (StyleLoaderRuleChecks, TheLintReadsTheResolvedStyleAndItsSources)
{
    FamilyLibrary library;

    // Only r.one is reached. A rule the style writes itself, or that a flavour wrote, is a warning;
    // one it inherits is explained, also when an ancestor's user patch last wrote it.
    const auto expected = juce::String ("W rules.r.three is not reachable from entry\n"
                                        "W rules.r.four is not reachable from entry\n"
                                        "W rules.r.own is not reachable from entry\n"
                                        "I rules.r.two is not reachable from entry (inherited from user:parent, bypassed by this style's pipeline)");

    for (const auto* id : { "child", "kid" })
    {
        SCOPED_TRACE (id);
        const auto report = library.loader.lintStyle (id);
        // The report repeats the name it was asked for, so the alias is not turned into child.
        EXPECT_EQ (report["id"].toString(), id);
        EXPECT_EQ (report["sequencer"].toString(), "rhythm");
        EXPECT_EQ (styleReportLines (report), expected);
        // One rule reached, three warnings and one information line add up to the five rules, four
        // from parent and r.own.
        EXPECT_EQ ((int) report["reachable"], 1);
        EXPECT_EQ ((int) report["rules"], 5);
    }

    EXPECT_TRUE (library.loader.lintStyle ("nobody").isVoid());
}

TEST (StyleLoaderRuleChecks, TheLintReportsTheSchemaAndTheLoader)
{
    RhythmTree tree;
    tree.copyShipped ("style.schema.json");
    tree.write ("factory/rhythm/loose.style.json", R"({"id": "loose", "entry": {"rhythm": "c.one"}, "rules": {"c.one": {"kind": "choice"}}})");
    tree.write ("factory/rhythm/orphan.style.json", R"({"spec": "selkor-style/1", "id": "orphan", "extends": "missing"})");
    Service::StyleLoader loader { tree.factory, tree.user };
    loader.loadStyleLibrary();

    const auto loose = loader.writtenDocument ("loose");
    const auto schema = juce::JSON::parse (tree.factory.getChildFile ("style.schema.json"));
    const auto schemaMessage = Service::explainSchemaError (loose, Service::validateAgainstSchema (loose, schema));
    // The expected text comes from the validator itself, so an empty message would mean the schema
    // accepts this document and the comparison below shows nothing.
    ASSERT_TRUE (schemaMessage.isNotEmpty());
    EXPECT_EQ (styleReportLines (loader.lintStyle ("loose")), "E schema: " + schemaMessage);

    const auto orphan = loader.lintStyle ("orphan");
    // A style whose parent is missing gets a report without id, sequencer or counts.
    EXPECT_EQ (Service::propertyNames (orphan).joinIntoString (","), "errors,warnings,info");
    EXPECT_TRUE (Service::elementTexts (orphan["errors"]).contains ("loader: extends 'missing' but no style has that id"));
}

TEST (StyleLoaderRuleChecks, EveryFactoryChordStyleLintsClean)
{
    StyleTree tree;
    tree.copyShipped ("style.schema.json");
    const auto shipped = juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles/chord");
    const auto files = shipped.findChildFiles (juce::File::findFiles, false, "*.style.json");
    // With no files the loops below would pass without checking anything.
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
        tree.copyShipped ("chord/" + file.getFileName());

    Service::StyleLoader loader { tree.factory, tree.user };
    loader.loadStyleLibrary();

    for (const auto& file : files)
    {
        // The file name up to its first dot serves as the id, so pop.style.json is looked up as
        // pop. A name the loader does not know gives a void report and fails on the sequencer.
        const auto id = file.getFileName().upToFirstOccurrenceOf (".", false, false);
        SCOPED_TRACE (id);
        const auto report = loader.lintStyle (id);

        EXPECT_EQ (report["sequencer"].toString(), "chord");
        EXPECT_EQ (styleReportLines (report), "");
        EXPECT_EQ ((int) report["reachable"], 8);
        EXPECT_EQ ((int) report["rules"], 8);
    }
}

TEST (StyleLoaderRuleChecksConcurrency, TheLintSeesOneWholeLibraryWhileItReloads)
{
    FamilyLibrary library;

    const auto wrongReads = selkor::test::wrongReadsWhileReloading (library.loader, 20, 200, [&]
    {
        const auto report = library.loader.lintStyle ("child");
        // Three warnings need both selected flavours: without them r.three and r.four would be
        // plainly inherited and only r.own would warn. So this also checks that the selections
        // survive a reload.
        return (int) report["rules"] == 5 && Service::elementTexts (report["warnings"]).size() == 3;
    });

    EXPECT_EQ (wrongReads, 0);
}
