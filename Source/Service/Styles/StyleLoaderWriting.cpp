/*
 * Takes whole style documents and merge patches from a caller and stores them in the user folder.
 * Both entry points hold the write lock from the first check to the last reload, so no other
 * change comes between check and write. writeStyle checks a merged copy, writes the file, reloads,
 * and puts the old state back when the loader reports a problem. patchStyle instead resolves a
 * trial copy of all styles in memory and writes only when no style is newly broken.
 */
#include "Service/Styles/StyleLoader.h"

#include "Service/Chords/ChordStyleConversion.h"
#include "Service/JsonBounds.h"
#include "Service/JsonEquality.h"
#include "Service/JsonFileWriting.h"
#include "Service/Styles/StyleDocumentWalk.h"
#include "Service/Styles/StylePatch.h"
#include "Service/Styles/StyleProvenance.h"
#include "Service/Styles/StyleWriting.h"

namespace Service
{
namespace
{
    // Missing levels fall back to a void var, so a document without meta or trained simply gives
    // false.
    bool hasTrainedChord (const juce::var& document)
    {
        return hasNamedProperty (document.getProperty ("meta", {}).getProperty ("trained", {}), "chord");
    }
}

// Creates a user style or replaces one with the same id. idOut is set only on success.
juce::Result StyleLoader::writeStyle (const juce::var& document, juce::String& idOut)
{
    const juce::ScopedWriteLock writeLock (lock);

    // Checked before anything walks or copies the document: the copies recurse.
    if (! jsonDepthWithin (document))
        return juce::Result::fail ("rejected: the document is nested deeper than 128 levels");

    auto* object = document.getDynamicObject();

    if (object == nullptr)
        return juce::Result::fail ("the style must be a JSON object (a selkor-style/1 document)");

    const auto id = scalarText (object->getProperty ("id")).trim();

    if (id.isEmpty())
        return juce::Result::fail ("the document needs an id (a slug: lower-case letters, digits and hyphens)");

    // An id must already be its own slug. It is refused with a suggestion rather than changed, so
    // the caller knows under which id the style is stored.
    if (makeUserId (id) != id)
        return juce::Result::fail ("'" + id + "' is not a style id; use " + makeUserId (id));

    const auto* existing = findById (id);

    if (existing != nullptr && ! existing->isUser)
        return juce::Result::fail ("'" + id + "' is a factory style and cannot be overwritten: patch it "
                                   "(style action=patch), or give the document another id");

    // This copy serves the checks only. The file gets the document with its extends link intact,
    // so the style keeps following its parent.
    auto check = document.clone();

    if (const auto parentId = scalarText (check.getProperty ("extends", {})); parentId.isNotEmpty())
    {
        const auto* parent = findById (parentId);

        if (parent == nullptr)
            return juce::Result::fail ("extends '" + parentId + "' but no style has that id");

        // The parent's content is merged in on the next line, so the child's link has done its
        // work and must not show up in the result.
        check.getDynamicObject()->removeProperty ("extends");
        check = mergeStyle (parent->resolved, check, true);
    }

    if (const auto problem = schemaProblem (check); problem.isNotEmpty())
        return juce::Result::fail ("rejected: " + problem);

    if (hasTrainedChord (check))
    {
        ChordGenreSettings settings;
        std::string genre;

        if (const auto problem = chordSettingsFromDocument (check, settings, genre); problem.isNotEmpty())
            return juce::Result::fail ("rejected: " + problem);
    }

    if (const auto folder = prepareUserFolder(); folder.failed())
        return folder;

    // A user style of this id is replaced in its own file, whatever that is called.
    const auto target = existing != nullptr ? existing->file : userFileNamed (id + ".style.json");

    // File names need not match ids: another style may live in the very file this id would get,
    // and writing there would destroy it.
    for (const auto& record : styles)
        if (record.file == target && record.id != id)
            return juce::Result::fail ("'" + target.getFileName() + "' holds the style '" + record.id
                                       + "'; give the document another id");

    // A clone, because the marks set below must not appear in the caller's document.
    auto written = document.clone();
    auto* writtenObject = written.getDynamicObject();
    auto meta = writtenObject->getProperty ("meta");

    if (! isObject (meta))
    {
        meta = new juce::DynamicObject();
        writtenObject->setProperty ("meta", meta);
    }

    meta.getDynamicObject()->setProperty ("x-userStyle", true);
    stampOrigin (written, OriginAction::write, existing != nullptr ? existing->document : juce::var(), {});

    // The previous file is kept beside the target, byte for byte, until the new document has
    // loaded; its temporary name never ends in ".style.json", so the reload skips it.
    std::unique_ptr<juce::TemporaryFile> previous;

    if (target.existsAsFile())
    {
        // TemporaryFile deletes its file when it goes out of scope, so the backup vanishes on each
        // way out unless it was moved back over the target.
        previous = std::make_unique<juce::TemporaryFile> (target);

        if (! target.copyFileTo (previous->getFile()))
            return juce::Result::fail ("cannot write " + target.getFullPathName());
    }

    if (const auto problem = writeJsonFile (target, written); problem.isNotEmpty())
        return juce::Result::fail (problem);

    loadStyleLibrary();

    // The reload rebuilds the library, so the record is looked up again; existing must not be used
    // from here on. A record of that id from another file means the written one did not win.
    const auto* loaded = findById (id);
    const auto problem = loaded == nullptr || loaded->file != target ? juce::String ("the document did not load (see the status)")
                                                                      : loaded->error;

    // A base style is accepted even when the loader reports an error for it.
    if (problem.isEmpty() || (loaded != nullptr && loaded->isBase))
    {
        idOut = id;
        return juce::Result::ok();
    }

    // A replaced style gets its former file back, a new one is deleted. The second reload is
    // needed because the library now holds the rejected document.
    if (previous != nullptr)
        previous->overwriteTargetFileWithTemporary();
    else
        target.deleteFile();

    loadStyleLibrary();
    return juce::Result::fail ("rejected: " + problem);
}

// Adds a patch to the style's stored user patch. With dryRun the same checks run and the report is
// filled, but nothing is written or reloaded. id must be exact.
juce::Result StyleLoader::patchStyle (const juce::String& id, const juce::var& patch, bool dryRun, juce::var* report)
{
    const juce::ScopedWriteLock writeLock (lock);

    if (! jsonDepthWithin (patch))
        return juce::Result::fail ("patch rejected: the patch is nested deeper than 128 levels");

    // An index rather than a pointer, because it addresses the same style in styles and in the
    // trial copy.
    int index = -1;

    for (int i = 0; i < styles.size() && index < 0; ++i)
        if (styles.getReference (i).id == id)
            index = i;

    if (index < 0)
        return juce::Result::fail ("unknown style '" + id + "'");

    if (! isObject (patch))
        return juce::Result::fail ("patch must be a JSON object (RFC 7396 merge patch)");

    juce::File patchFile;

    if (const auto named = userFileOfStyle (id, ".user.json", patchFile); named.failed())
        return named;

    const auto& record = styles.getReference (index);
    juce::StringArray problems;
    // Run only for its problems, such as a path that leads nowhere; the patched document is
    // dropped. The real result comes from the trial below.
    applyStylePatch (record.resolved, patch, &problems);

    if (! problems.isEmpty())
        return juce::Result::fail ("patch rejected: " + problems.joinIntoString ("; "));

    // Failures from here on leave a void report until the trial has passed; the earlier ones leave
    // the caller's value untouched.
    if (report != nullptr)
        *report = juce::var();

    // Merged, not applied, so that deletions stay in the stored patch. With {"a": 1} stored and
    // {"a": null} coming in, the result is {"a": null}, which still removes "a" from the style.
    // Applying it would give {} and let the style's own "a" come back.
    const auto combined = isObject (record.userPatch) ? mergeStyle (record.userPatch, patch, false) : patch.clone();

    // The trial resolves copies of the records: their fields are replaced, never changed in
    // place, so the live records and the documents they share stay as they are.
    auto trial = styles;
    trial.getReference (index).userPatch = combined;
    resolveAll (trial);

    juce::Array<juce::var> changes;
    juce::StringArray alsoChanged;

    // Every style is compared, since a patch on a parent also reaches the styles that extend it.
    for (int i = 0; i < trial.size(); ++i)
    {
        auto& candidate = trial.getReference (i);
        const auto& live = styles.getReference (i);

        if (strictDeepEquals (live.resolved, candidate.resolved))
            continue;

        // Must run before isChord and isBase are read below, as the patch may have changed what
        // they depend on.
        setFlags (candidate);
        const auto isTarget = i == index;
        const auto prefix = isTarget ? juce::String ("patch rejected: ") : "patch rejected: " + candidate.id + ": ";

        // Only the patched style gets a detailed list of changes; the others are reported by id.
        if (isTarget)
            diffDocuments (live.resolved, candidate.resolved, {}, changes);
        else
            alsoChanged.add (candidate.id);

        // A style that already failed before the patch does not block it.
        if (schemaProblem (live.resolved).isEmpty())
            if (const auto problem = schemaProblem (candidate.resolved); problem.isNotEmpty())
                return juce::Result::fail (prefix + problem);

        // Chord styles must still convert to a genre row. One that already had a loader error is
        // passed over, so an old fault does not block the patch.
        if (candidate.isChord && ! candidate.isBase && live.error.isEmpty())
        {
            auto problem = candidate.error;

            if (problem.isEmpty())
            {
                ChordGenreSettings settings;
                std::string genre;
                genreRowOf (candidate.resolved, settings, genre, problem);
            }

            if (problem.isNotEmpty())
                return juce::Result::fail (prefix + problem);
        }
    }

    // Filled before the dry run returns and before the write, so it also describes the change when
    // writing fails.
    if (report != nullptr)
    {
        auto* reportObject = new juce::DynamicObject();
        *report = juce::var (reportObject);
        reportObject->setProperty ("changes", changes);
        reportObject->setProperty ("alsoChanged", textArray (alsoChanged));
    }

    if (dryRun)
        return juce::Result::ok();

    if (const auto folder = prepareUserFolder(); folder.failed())
        return folder;

    // The stamp goes on a copy made after the trial, so it does not count among the reported
    // changes.
    auto written = combined.clone();
    stampOrigin (written, OriginAction::patch, record.resolved, id);

    if (const auto problem = writeJsonFile (patchFile, written); problem.isNotEmpty())
        return juce::Result::fail (problem);

    loadStyleLibrary();
    return juce::Result::ok();
}
}
