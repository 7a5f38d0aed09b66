/*
 * Checks how a caller's stated basis for a change is parsed, described, verified and remembered.
 * Arguments become a list of kinds and a sources text, and verification then looks up style ids
 * through a callback or paths below the repository root, leaving kinds it cannot look up
 * unverified. The session basis and the last write are shared by the whole process, so the tests
 * that set them also clear them. The repository tests depend on an environment variable that a
 * fixture sets and removes. A final test reads the shared records from several threads while
 * another keeps rewriting them.
 */
#include "Service/Styles/ProvenanceBasis.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
    using Service::ProvenanceBasis;

    juce::var argumentsOf (const char* json)
    {
        return juce::JSON::parse (json);
    }

    // Gathers the return value and the two output arguments of parseBasis, because a false result
    // has two meanings that only the error text tells apart.
    struct Parsed
    {
        bool ok;
        ProvenanceBasis basis;
        juce::String error;
    };

    Parsed parse (const char* json)
    {
        Parsed parsed;
        parsed.ok = Service::parseBasis (argumentsOf (json), parsed.basis, parsed.error);
        return parsed;
    }

    // Starts out unverified, so a true flag seen later can only have been set by the check under
    // test.
    ProvenanceBasis basisOf (juce::StringArray kinds, const juce::String& sources)
    {
        return { std::move (kinds), sources, false };
    }

    /** SELKOR_REPO_ROOT set for one test: a folder holding Docs/x.md, beside a file outside it. */
    struct RepositoryFixture
    {
        // The members are already built when this body runs, so root is a valid path that does not
        // exist on disk yet.
        RepositoryFixture()
        {
            root.createDirectory();
            // File::create also makes the missing parent folder, so "Docs" comes into being here
            // and can be claimed as a path itself.
            root.getChildFile ("Docs/x.md").create();
            // A real file one level above the root: the claim "../secret.txt" must fail for lying
            // outside, not for being absent.
            temporary.folder.getChildFile ("secret.txt").create();
            // The final 1 overwrites a value already in the environment, so a developer's own
            // setting cannot leak into the test.
            setenv ("SELKOR_REPO_ROOT", root.getFullPathName().toRawUTF8(), 1);
        }

        // Runs before the members are destroyed, so the variable is gone before the folder object
        // is.
        ~RepositoryFixture() { unsetenv ("SELKOR_REPO_ROOT"); }

        selkor::test::TemporaryFolder temporary;
        // Has to stay below temporary, since members are initialised in order of declaration and
        // this one reads its folder.
        juce::File root { temporary.folder.getChildFile ("repo") };
    };

    // Both conditions are needed: verifyBasisSources also returns true for claims it does not look
    // up, and then leaves verified false.
    bool repoClaimVerifies (const juce::String& sources)
    {
        ProvenanceBasis result;
        juce::String error;
        const auto ok = Service::verifyBasisSources (basisOf ({ "repo" }, sources), {}, result, error);
        return ok && result.verified;
    }

    // The order matters: a kind's position in this list is its number in the table below, from
    // training at 0 to works at 6.
    const juce::String allKinds { "training, repo, style, measure, trained, supplied, works" };
}

TEST (ProvenanceBasis, KindTable)
{
    EXPECT_EQ (Service::basisKindNames().joinIntoString (", "), allKinds);

    struct Case { int kind; bool checked, engineOnly, needsSources; };

    // The numbers 7 and -1 lie just outside the list on either side and must answer false to all
    // three questions.
    for (const auto& c : { Case { 0, false, false, false }, Case { 1, true, false, true }, Case { 2, true, false, true },
                           Case { 3, false, false, true }, Case { 4, false, true, false }, Case { 5, false, false, true },
                           Case { 6, false, false, true }, Case { 7, false, false, false }, Case { -1, false, false, false } })
    {
        SCOPED_TRACE (c.kind);
        EXPECT_EQ (Service::basisKindIsChecked (c.kind), c.checked);
        EXPECT_EQ (Service::basisKindIsEngineOnly (c.kind), c.engineOnly);
        EXPECT_EQ (Service::basisKindNeedsSources (c.kind), c.needsSources);
        // A round trip from number to name and back. For 7 and -1 the name is empty, and looking
        // up an empty name gives 7, which doubles as the number of kinds and the "not found"
        // answer.
        EXPECT_EQ (Service::basisKindOf (Service::basisKindName (c.kind)), c.kind >= 0 && c.kind < 7 ? c.kind : 7);
    }

    EXPECT_EQ (Service::basisKindName (7), "");
    EXPECT_EQ (Service::basisKindText (-1), "");
    EXPECT_EQ (Service::basisKindText (6), "named records, artists or tracks. Recorded as the assertion it is.");
    // Lookup ignores outer spaces and letter case, but the whole word has to match: "styles" is
    // not found.
    EXPECT_EQ (Service::basisKindOf ("  Style "), 2);
    EXPECT_EQ (Service::basisKindOf ("styles"), 7);
}

TEST (ProvenanceBasis, ParsesKindsAndSources)
{
    const auto training = parse (R"({"basis": " Training "})");
    ASSERT_TRUE (training.ok);
    EXPECT_EQ (training.basis.kinds.joinIntoString (","), "training");
    EXPECT_EQ (Service::describeBasis (training.basis), "basis: training - no specific source");

    // "REPO" falls away as a repeat of "repo" once case is ignored, and blank entries are dropped
    // from both lists. The two remaining sources are trimmed and joined with "; ", the same
    // separator verification splits on.
    const auto repeated = parse (R"({"basis": ["repo", "REPO", "", "works"], "sources": [" Docs/a.md ", "", "b"]})");
    ASSERT_TRUE (repeated.ok);
    EXPECT_EQ (repeated.basis.kinds.joinIntoString (","), "repo,works");
    EXPECT_EQ (repeated.basis.sources, "Docs/a.md; b");
    EXPECT_EQ (Service::describeBasis (repeated.basis), "basis: repo, works (Docs/a.md; b)");

    // "training" beside another kind without sources is described without the remark.
    EXPECT_EQ (Service::describeBasis (basisOf ({ "training", "measure" }, {})), "basis: training, measure");
    // An empty basis gives no text at all, not even the "basis:" prefix.
    EXPECT_EQ (Service::describeBasis ({}), "");
}

TEST (ProvenanceBasis, RefusalsAndTheirMessages)
{
    struct Case { const char* arguments; const char* error; };

    // An array without a usable kind is an error, unlike an absent basis. One bad kind spoils a
    // list that also holds a good one, as with "trained" beside "training". Sources of two spaces
    // count as none, so "supplied" is refused even though "training" alone would need no source.
    for (const auto& c : {
             Case { R"({"basis": []})", "basis: give at least one of training, repo, style, measure, trained, supplied, works" },
             Case { R"({"basis": ["", "  "]})", "basis: give at least one of training, repo, style, measure, trained, supplied, works" },
             Case { R"({"basis": "guess"})", "basis: \"guess\" is not one of training, repo, style, measure, trained, supplied, works" },
             Case { R"({"basis": ["training", "trained"]})",
                    "basis: \"trained\" is written by the engine, never declared. A Trained roll draws on a partition "
                    "the engine picked, so there is nothing for you to claim. Declare what YOU worked from." },
             Case { R"({"basis": ["training", "supplied"], "sources": "  "})",
                    "basis \"supplied\" names something outside your training, so sources must say what: something "
                    "the person put in the conversation: a brief, a pasted spec, a described record." },
         })
    {
        SCOPED_TRACE (c.arguments);
        const auto parsed = parse (c.arguments);
        EXPECT_FALSE (parsed.ok);
        EXPECT_EQ (parsed.error, juce::String (c.error));
    }

    // A missing basis is no error: the caller falls back to the session's.
    for (auto* missing : { R"({})", R"({"basis": "   "})", R"({"sources": "Docs/a.md"})" })
    {
        // A blank string counts as missing, while the array of blanks in the table above is
        // refused. The empty error is what tells the caller to fall back instead of reporting a
        // problem.
        const auto parsed = parse (missing);
        EXPECT_FALSE (parsed.ok) << missing;
        EXPECT_TRUE (parsed.error.isEmpty()) << missing;
        EXPECT_TRUE (parsed.basis.kinds.isEmpty()) << missing;
    }
}

TEST (ProvenanceBasis, StyleClaimsCheckEveryId)
{
    // Records the ids in the order they are looked up, which shows how the sources text was split.
    juce::StringArray asked;
    const Service::StyleExists styleExists = [&asked] (const juce::String& id)
    {
        asked.add (id);
        return id == "id2";
    };

    ProvenanceBasis result;
    juce::String error;

    // The text splits at the semicolon and the first word of each part is the id. "id1" is unknown
    // but "id2" is still tried, and one hit is enough to verify the claim.
    EXPECT_TRUE (Service::verifyBasisSources (basisOf ({ "style" }, "id1 remark; id2 remark"), styleExists, result, error));
    EXPECT_EQ (asked.joinIntoString (","), "id1,id2");
    EXPECT_TRUE (result.verified);
    EXPECT_EQ (result.sources, "id1 remark; id2 remark");

    // A quoted part stays one token and is the claim; commas and line breaks split too.
    asked.clear();
    // "works" comes first and is not looked up, but that does not excuse the style claim beside
    // it. The text splits into "a, b" c, then d, then e; the quotes shield the inner comma and are
    // removed for the lookup, and c is dropped as a remark.
    EXPECT_FALSE (Service::verifyBasisSources (basisOf ({ "works", "style" }, "\"a, b\" c,d\ne"), styleExists, result, error));
    EXPECT_EQ (asked.joinIntoString ("|"), "a, b|d|e");
    EXPECT_FALSE (result.verified);
    // The error repeats the sources as they were given, quotes and line break included, which is
    // why two quotes stand together.
    EXPECT_EQ (error, "basis \"style\" claims a style in this library informed the change, and no id in sources "
                      "resolves here: \"\"a, b\" c,d\ne\". If you did not read it here, you did not read it: use style "
                      "{action: list} for the ids, or restate your basis.");

    // Kinds that are not looked up, and a style check without a library, pass unverified.
    for (const auto& basis : { basisOf ({ "works" }, "anything"), basisOf ({}, {}), basisOf ({ "style" }, "nothing") })
    {
        // The same result and error are reused from the failed claim above, so the checks below
        // also show that a passing call resets both.
        EXPECT_TRUE (Service::verifyBasisSources (basis, {}, result, error));
        EXPECT_FALSE (result.verified);
        EXPECT_TRUE (error.isEmpty());
    }
}

TEST (ProvenanceBasis, RepoClaimsStayInsideTheRepository)
{
    RepositoryFixture repository;
    // Asserted first because the path checks below mean nothing if another root is in use.
    ASSERT_EQ (Service::findRepositoryRoot(), repository.root);

    EXPECT_TRUE (repoClaimVerifies ("Docs/x.md"));
    // The first path is missing, yet the second resolves and carries the claim; the words after it
    // are a remark, not part of the path.
    EXPECT_TRUE (repoClaimVerifies ("nothing.md; Docs/x.md the design notes"));
    // A folder inside the root counts as well as a file, although the root itself, claimed as ".",
    // does not.
    EXPECT_TRUE (repoClaimVerifies ("Docs"));

    // Existing files outside the root never verify: the check must not tell what exists there.
    for (auto* outside : { "../../etc/passwd", "/etc/passwd", "../secret.txt", "Docs/../../secret.txt", "~/secret.txt",
                           ".", "Docs/missing.md" })
        EXPECT_FALSE (repoClaimVerifies (outside)) << outside;

    ProvenanceBasis result;
    juce::String error;
    EXPECT_FALSE (Service::verifyBasisSources (basisOf ({ "repo" }, "/etc/passwd"), {}, result, error));
    // The answer says that nothing resolves here and repeats the claim, without saying whether the
    // outside path exists.
    EXPECT_EQ (error, "basis \"repo\" claims a document in this repository, and none of the paths in sources resolves "
                      "here: \"/etc/passwd\". Give a path relative to the repository root "
                      "(Docs/selkor-style-spec-schema-design.md), or restate your basis.");
}

TEST (ProvenanceBasis, SessionAndLastWriteRecordsAreCopies)
{
    // Another test in the same process may have left records behind, so both are emptied before
    // the first check.
    Service::clearSessionBasis();
    Service::clearLastWriteProvenance();
    EXPECT_TRUE (Service::sessionBasis().kinds.isEmpty());

    auto basis = basisOf ({ "supplied" }, "the brief");
    Service::setSessionBasis (basis);
    Service::setLastWriteProvenance ("write_style", basis);
    // Changes the local object after it was stored. Had the records shared its data, "works" would
    // show up in the session basis below.
    basis.kinds.add ("works");

    EXPECT_EQ (Service::sessionBasis().kinds.joinIntoString (","), "supplied");
    EXPECT_EQ (Service::lastWriteProvenance().toolName, "write_style");
    EXPECT_EQ (Service::lastWriteProvenance().basis.sources, "the brief");

    Service::clearSessionBasis();
    Service::clearLastWriteProvenance();
    EXPECT_TRUE (Service::sessionBasis().kinds.isEmpty());
    EXPECT_TRUE (Service::lastWriteProvenance().toolName.isEmpty());
}

TEST (ProvenanceBasisConcurrency, ReadersNeverSeeAHalfWrittenRecord)
{
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };

    // Each record repeats one kind name in all its fields, so a record mixing two writes can be
    // recognised by fields that differ.
    std::thread writer ([&stop]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            const auto kind = Service::basisKindName (i % 7);
            Service::setSessionBasis (basisOf ({ kind }, kind));
            Service::setLastWriteProvenance (kind, basisOf ({ kind }, kind));
        }
    });

    std::vector<std::thread> readers;

    // Three readers with 20000 rounds each make 60000 readings of both records while the writer
    // runs.
    for (int r = 0; r < 3; ++r)
        readers.emplace_back ([&torn]
        {
            for (int i = 0; i < 20000; ++i)
            {
                const auto session = Service::sessionBasis();
                const auto last = Service::lastWriteProvenance();

                // Each record is compared only with itself, because the writer may move on between
                // the two reads and the records may then hold different kinds. A record not yet
                // written passes too, as its fields are all empty.
                if (session.kinds.joinIntoString ("") != session.sources
                    || last.toolName != last.basis.sources)
                    torn.fetch_add (1);
            }
        });

    // The readers finish before the writer is told to stop, so it keeps writing for as long as
    // they read.
    for (auto& reader : readers)
        reader.join();

    stop.store (true);
    writer.join();

    EXPECT_EQ (torn.load(), 0);
    // Clearing has to wait until the writer has been joined, or a late write would leave a record
    // for the next test.
    Service::clearSessionBasis();
    Service::clearLastWriteProvenance();
}
