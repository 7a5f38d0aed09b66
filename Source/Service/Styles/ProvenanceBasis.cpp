/*
 * Turns the basis a client declares into a checked record and holds the two records the process
 * shares. parseBasis reads kinds and sources out of the call's arguments, verifyBasisSources then
 * looks the claims up on disk or through the caller's callback, and describeBasis renders a record
 * as text. One table indexed by kind supplies ids, texts and flags to all of them, so parsing and
 * error messages cannot disagree. The session and last-write records change only through their
 * setters; parsing and verifying never touch them.
 */
#include "Service/Styles/ProvenanceBasis.h"

#include <array>
#include <mutex>

namespace Service
{
namespace
{
    struct KindRow
    {
        const char* id;
        const char* text;
        bool checked;
        bool engineOnly;
    };

    // The rows must stand in BasisKind order, because the enum value is the index: basisRepo is 1,
    // so row 1 has to be "repo". A row too few still compiles and leaves null texts at the end.
    const std::array<KindRow, basisKindCount> kindRows { {
        { "training",
          "the model's own training. No specific reference, and none claimed - a first-class answer that needs no "
          "sources. A user naming a genre or a scene is NOT a supplied source: they named the thing to build, not "
          "material to build it from.",
          false, false },
        { "repo",
          "a document in this repository. The path is part of the claim and is checked; a path that does not "
          "resolve refuses the write.",
          true, false },
        { "style",
          "an existing style document in this library. The id is part of the claim and is checked; an unknown id "
          "refuses the write.",
          true, false },
        { "measure", "numbers this session actually produced: generate {trials}, probe_style, a fingerprint.",
          false, false },
        { "trained",
          "a QCLM partition in Resources/training. WRITTEN BY THE ENGINE, never claimed: passing it is refused.",
          false, true },
        { "supplied", "something the person put in the conversation: a brief, a pasted spec, a described record.",
          false, false },
        { "works", "named records, artists or tracks. Recorded as the assertion it is.", false, false },
    } };

    // Guards each table lookup. basisKindCount (7) and negative numbers fail, so the "none" that
    // basisKindOf returns can go straight into the other kind functions.
    bool isKind (int kind)
    {
        return kind >= 0 && kind < basisKindCount;
    }

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text + "\"";
    }

    juce::String allKindNames()
    {
        return basisKindNames().joinIntoString (", ");
    }

    /** The claims of the sources: split at ";", "," and line breaks (a double-quoted part
        stays whole), each the token's text up to its first blank, or its quoted part when it
        begins with one ("Docs/my notes.md" and a remark). */
    juce::StringArray claimsOf (const juce::String& sources)
    {
        juce::StringArray tokens;
        // Quoted separators do not split, and the quotes stay in the token, which is how the loop
        // below recognises a quoted claim.
        tokens.addTokens (sources, ";,\r\n", "\"");

        juce::StringArray claims;

        for (auto token : tokens)
        {
            token = token.trim();

            // The sources "Docs/a.md section 2; dub" give the claims "Docs/a.md" and "dub". A path
            // with blanks needs quotes, or it ends at the first blank; a quote that is never
            // closed runs to the end of the token.
            const auto claim = token.startsWithChar ('"')
                                 ? token.substring (1).upToFirstOccurrenceOf ("\"", false, false).trim()
                                 : token.upToFirstOccurrenceOf (" ", false, false);

            // Doubled separators and the two characters of a Windows line break leave empty
            // tokens, which are no claims.
            if (claim.isNotEmpty())
                claims.add (claim);
        }

        return claims;
    }

    // One lock for both records: a reader sees the two as one writer left them.
    std::mutex& recordsLock()
    {
        // A local static is built on first use, and the language makes that thread-safe, so the
        // lock is ready even for calls made during static initialisation.
        static std::mutex lock;
        return lock;
    }

    // The reference is valid to read or write only while recordsLock() is held; the public
    // accessors below therefore copy.
    ProvenanceBasis& sessionRecord()
    {
        static ProvenanceBasis basis;
        return basis;
    }

    // The same rule as for sessionRecord(): hold recordsLock() while using the reference.
    WriteProvenance& lastWriteRecord()
    {
        static WriteProvenance record;
        return record;
    }
}

juce::String basisKindName (int kind)
{
    return isKind (kind) ? juce::String (kindRows[(size_t) kind].id) : juce::String();
}

juce::String basisKindText (int kind)
{
    return isKind (kind) ? juce::String (kindRows[(size_t) kind].text) : juce::String();
}

bool basisKindIsChecked (int kind)
{
    return isKind (kind) && kindRows[(size_t) kind].checked;
}

bool basisKindIsEngineOnly (int kind)
{
    return isKind (kind) && kindRows[(size_t) kind].engineOnly;
}

bool basisKindNeedsSources (int kind)
{
    return isKind (kind) && kind != basisTraining && kind != basisTrained;
}

int basisKindOf (const juce::String& text)
{
    // The comparison is case-sensitive and the table's ids are lower case, hence the folding: "
    // Repo " becomes "repo", index 1. The index is the kind because the names are listed in table
    // order.
    const auto index = basisKindNames().indexOf (text.trim().toLowerCase());
    return index >= 0 ? index : (int) basisKindCount;
}

const juce::StringArray& basisKindNames()
{
    // Built once from the table, so the returned reference stays good for later calls.
    static const juce::StringArray names = []
    {
        juce::StringArray all;

        for (const auto& row : kindRows)
            all.add (row.id);

        return all;
    }();

    return names;
}

bool basisHasKind (const ProvenanceBasis& basis, int kind)
{
    // basisKindName is empty for a number that is no kind; the range check keeps that empty name
    // from being searched for.
    return isKind (kind) && basis.kinds.contains (basisKindName (kind));
}

juce::String describeBasis (const ProvenanceBasis& basis)
{
    if (basis.kinds.isEmpty())
        return {};

    auto text = "basis: " + basis.kinds.joinIntoString (", ");

    // Kinds repo and style with the sources "Docs/a.md; dub" read "basis: repo, style (Docs/a.md;
    // dub)". The closing remark is for training alone; other records without sources end after the
    // kinds.
    if (basis.sources.isNotEmpty())
        text << " (" << basis.sources << ")";
    else if (basis.kinds.size() == 1 && basis.kinds[0] == basisKindName (basisTraining))
        text << " - no specific source";

    return text;
}

juce::String sourcesText (const juce::var& value)
{
    // The joining "; " is one of the separators claimsOf splits at, so separate array items are
    // looked up as separate claims later.
    if (const auto* items = value.getArray())
    {
        juce::StringArray texts;

        for (const auto& item : *items)
            if (const auto text = item.toString().trim(); text.isNotEmpty())
                texts.add (text);

        return texts.joinIntoString ("; ");
    }

    return value.toString().trim();
}

bool parseBasis (const juce::var& arguments, ProvenanceBasis& basis, juce::String& error)
{
    // Both outputs are reset first, since the caller tells a missing basis from a wrong one by
    // whether error is empty.
    basis = {};
    error.clear();

    const auto declared = arguments.getProperty ("basis", {});

    // Only an absent or blank value counts as missing. An empty array was declared, so it goes on
    // and ends in the "give at least one" error.
    if (declared.isVoid() || (declared.isString() && declared.toString().trim().isEmpty()))
        return false;

    juce::Array<juce::var> items;

    // A single value is treated as a list of one. Text is not split here: "repo, style" as one
    // string is an unknown kind, while the array ["repo", "style"] is two kinds.
    if (const auto* array = declared.getArray())
        items = *array;
    else
        items.add (declared);

    for (const auto& item : items)
    {
        const auto text = item.toString().trim().toLowerCase();

        if (text.isEmpty())
            continue;

        const auto kind = basisKindOf (text);

        if (kind == basisKindCount)
        {
            error = "basis: " + quoted (text) + " is not one of " + allKindNames();
            return false;
        }

        // Checked apart from unknown ids, so that the client learns why a kind it has seen listed
        // is refused.
        if (basisKindIsEngineOnly (kind))
        {
            error = "basis: " + quoted (text) + " is written by the engine, never declared. A Trained roll draws on "
                    "a partition the engine picked, so there is nothing for you to claim. Declare what YOU worked "
                    "from.";
            return false;
        }

        // The text is already trimmed and lower-cased, so it equals the table's id, and "Repo" and
        // "repo" collapse into one entry. After a later failure the kinds gathered so far remain;
        // use basis only when true is returned.
        basis.kinds.addIfNotAlreadyThere (text);
    }

    if (basis.kinds.isEmpty())
    {
        error = "basis: give at least one of " + allKindNames();
        return false;
    }

    basis.sources = sourcesText (arguments.getProperty ("sources", {}));

    // All kinds share one sources text, so any non-empty text satisfies each of them here.
    // ["training"] passes without sources, while ["training", "works"] fails at "works".
    for (const auto& id : basis.kinds)
    {
        const auto kind = basisKindOf (id);

        if (basisKindNeedsSources (kind) && basis.sources.isEmpty())
        {
            error = "basis " + quoted (id) + " names something outside your training, so sources must say what: "
                    + basisKindText (kind);
            return false;
        }
    }

    return true;
}

bool verifyBasisSources (const ProvenanceBasis& basis, const StyleExists& styleExists,
                         ProvenanceBasis& result, juce::String& error)
{
    error.clear();
    // The result starts as a copy with the flag cleared, so a verified flag the caller brought
    // along never counts as a finding.
    result = basis;
    result.verified = false;

    const bool claimsRepo = basisHasKind (basis, basisRepo);
    const bool claimsStyle = basisHasKind (basis, basisStyle);

    // Kinds that are not looked up are accepted as asserted: true is returned and verified stays
    // false.
    if (basis.kinds.isEmpty() || (! claimsRepo && ! claimsStyle))
        return true;

    const auto claims = claimsOf (basis.sources);

    if (claimsRepo)
    {
        // Without a repository folder there is nothing to check against, so the claim passes
        // without being marked verified.
        if (const auto root = findRepositoryRoot(); root != juce::File())
        {
            // One path that resolves is enough. The claims are not sorted by kind, so with repo
            // and style together "Docs/a.md; dub" may satisfy the first with the path and the
            // second with the id.
            for (const auto& claim : claims)
                if (repositoryPathExists (root, claim))
                {
                    result.verified = true;
                    break;
                }

            if (! result.verified)
            {
                error = "basis \"repo\" claims a document in this repository, and none of the paths in sources "
                        "resolves here: " + quoted (basis.sources) + ". Give a path relative to the repository "
                        "root (Docs/selkor-style-spec-schema-design.md), or restate your basis.";
                return false;
            }
        }
    }

    // A path found above does not excuse the style claim: when both kinds can be looked up, both
    // must succeed. Without a callback the style claim goes unchecked and verified keeps what the
    // repo lookup gave it.
    if (claimsStyle && styleExists != nullptr)
    {
        for (const auto& claim : claims)
            if (styleExists (claim))
            {
                result.verified = true;
                return true;
            }

        error = "basis \"style\" claims a style in this library informed the change, and no id in sources resolves "
                "here: " + quoted (basis.sources) + ". If you did not read it here, you did not read it: use style "
                "{action: list} for the ids, or restate your basis.";
        return false;
    }

    return true;
}

juce::File findRepositoryRoot()
{
    const auto named = juce::SystemStats::getEnvironmentVariable ("SELKOR_REPO_ROOT", {});

    // The absolute-path test comes first because juce::File expects a full path. A value that
    // names no folder is ignored and the walk below decides.
    if (named.isNotEmpty() && juce::File::isAbsolutePath (named) && juce::File (named).isDirectory())
        return juce::File (named);

    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    // Level 0 is the module's own folder, so up to thirteen folders are examined.
    for (int level = 0; level <= 12; ++level)
    {
        const auto build = folder.getChildFile ("CMakeLists.txt");

        // The file is read only once both names exist. The project line tells the top-level build
        // file from those of subfolders.
        if (build.existsAsFile() && folder.getChildFile ("Docs").isDirectory()
            && build.loadFileAsString().contains ("project (Selkor "))
            return folder;

        const auto parent = folder.getParentDirectory();

        // At the root of the file system JUCE returns the same folder as its parent, which ends
        // the walk early.
        if (parent == folder)
            break;

        folder = parent;
    }

    return {};
}

bool repositoryPathExists (const juce::File& root, const juce::String& claim)
{
    // Backslashes are refused because Windows treats them as separators, and the segment check
    // below splits at "/" only.
    if (claim.isEmpty() || juce::File::isAbsolutePath (claim) || claim.containsChar ('\\'))
        return false;

    juce::StringArray segments;
    segments.addTokens (claim, "/", {});

    // Whole segments are compared: "Docs/../x" is refused, while a name such as "notes..md" is
    // allowed.
    if (segments.contains (".."))
        return false;

    const auto target = root.getChildFile (claim);
    // A folder is not its own child, so a claim that resolves to root itself does not count.
    return target.isAChildOf (root) && target.exists();
}

ProvenanceBasis sessionBasis()
{
    const std::lock_guard<std::mutex> guard (recordsLock());
    // The copy is made before the guard releases the lock, so the caller owns a complete record.
    return sessionRecord();
}

void setSessionBasis (const ProvenanceBasis& basis)
{
    const std::lock_guard<std::mutex> guard (recordsLock());
    sessionRecord() = basis;
}

void clearSessionBasis()
{
    // Leaves the locking to the setter: the mutex is not recursive, so taking it here as well
    // would deadlock.
    setSessionBasis ({});
}

WriteProvenance lastWriteProvenance()
{
    const std::lock_guard<std::mutex> guard (recordsLock());
    return lastWriteRecord();
}

void setLastWriteProvenance (const juce::String& toolName, const ProvenanceBasis& basis)
{
    const std::lock_guard<std::mutex> guard (recordsLock());
    // Tool name and basis are replaced under one lock, so a reader never pairs one call's name
    // with another's basis.
    lastWriteRecord() = { toolName, basis };
}

void clearLastWriteProvenance()
{
    setLastWriteProvenance ({}, {});
}
}
