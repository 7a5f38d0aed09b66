#include "Service/Styles/StyleLoader.h"

#include "Service/JsonBounds.h"
#include "Service/Styles/StyleDocumentWalk.h"

namespace Service
{
namespace
{
    // Sorted by full path ignoring case (upper-case folding, so "_" comes after letters), the
    // exact path breaking ties so that the order never depends on the file system.
    void sortByPath (juce::Array<juce::File>& files)
    {
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
        {
            const auto& pathA = a.getFullPathName();
            const auto& pathB = b.getFullPathName();
            const auto order = pathA.compareIgnoreCase (pathB);
            return order != 0 ? order < 0 : pathA.compare (pathB) < 0;
        });
    }

    juce::String plural (int count, const char* noun)
    {
        return juce::String (count) + " " + noun + (count == 1 ? "" : "s");
    }
}

StyleLoader::StyleLoader (const juce::File& factoryFolderToUse, const juce::File& userFolderToUse)
    : factoryFolder (factoryFolderToUse),
      userFolder (userFolderToUse)
{
    rebuildBakedTable();
}

int StyleLoader::loadStyleLibrary()
{
    const juce::ScopedWriteLock writeLock (lock);

    {
        const juce::ScopedLock cacheLock (userChangeCacheLock);
        userChangeCache.clear();
    }

    rebuildBakedTable();
    aliases.clear();

    juce::StringArray problems;

    // A schema that is missing, unreadable or refused leaves every document conforming.
    juce::var schema;
    const auto schemaFile = factoryFolder.getChildFile ("style.schema.json");

    if (factoryFolder != juce::File() && schemaFile.existsAsFile())
    {
        const auto refusal = readBoundedJsonFile (schemaFile, schema);

        if (refusal.isNotEmpty())
            problems.add (refusal);
    }

    validator.setSchema (schema);

    const auto chordFolder = factoryFolder.getChildFile ("chord");

    if (factoryFolder == juce::File() || ! chordFolder.isDirectory())
    {
        status = "baked style table: " + chordFolder.getFullPathName() + " not found";
        reloads.fetch_add (1, std::memory_order_acq_rel);
        return 0;
    }

    scanFolder (chordFolder, false, problems, "chord");

    for (const auto* kind : { "rhythm", "melodic" })
    {
        const auto folder = factoryFolder.getChildFile (kind);

        if (! folder.isDirectory())
            continue;

        scanFolder (folder, false, problems, kind);

        // The file system lists folders in no stable order; sorting them like the files keeps
        // "the first one scanned wins" the same on every machine.
        auto subfolders = folder.findChildFiles (juce::File::findDirectories, false);
        sortByPath (subfolders);

        for (const auto& subfolder : subfolders)
            scanFolder (subfolder, false, problems, kind);
    }

    if (userFolder != juce::File() && userFolder.isDirectory())
        scanFolder (userFolder, true, problems, {});

    resolveAll (styles);

    for (const auto& record : styles)
    {
        if (record.isUser)
            continue;

        const auto meta = record.document.getProperty ("meta", {});

        if (hasNamedProperty (meta, "x-aliases"))
            registerAliases (record, meta.getProperty ("x-aliases", {}), {}, problems);

        if (auto* flavours = meta.getProperty ("x-flavours", {}).getDynamicObject())
            for (const auto& flavour : flavours->getProperties())
                if (hasNamedProperty (flavour.value, "x-aliases"))
                    registerAliases (record, flavour.value.getProperty ("x-aliases", {}),
                                     flavour.name.toString(), problems);
    }

    int userStyles = 0;

    for (auto& record : styles)
    {
        setFlags (record);

        // Counted before the chord table is built, so a user chord style that fails its
        // conversion still counts.
        if (record.isUser && record.error.isEmpty())
            ++userStyles;
    }

    const auto counts = placeChordStyles (problems);

    status = juce::String (counts.factoryPlaced) + "/12 chord genres from " + chordFolder.getFullPathName();

    if (counts.userAppended > 0)
        status << ", " << plural (counts.userAppended, "user chord style");

    if (counts.userPatched > 0)
        status << ", " << plural (counts.userPatched, "chord style") << " user-patched";

    if (counts.differFromBaked > 0)
        status << ", " << counts.differFromBaked << " differ from the baked table";

    if (! problems.isEmpty())
        status << "; skipped: " << problems.joinIntoString ("; ");

    if (userStyles > 0)
        status << "; " << plural (userStyles, "user style") << " in all";

    reloads.fetch_add (1, std::memory_order_acq_rel);
    return counts.factoryPlaced;
}

juce::String StyleLoader::statusText() const
{
    const juce::ScopedReadLock readLock (lock);
    return status;
}

void StyleLoader::scanFolder (const juce::File& folder, bool isUser, juce::StringArray& problems,
                              const juce::String& folderKind)
{
    // Names are matched ignoring case, as the framework's own wildcard does on Linux, but
    // without depending on it. Links are followed and hidden files count.
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    files.removeIf ([] (const juce::File& file) { return ! file.getFileName().endsWithIgnoreCase (".style.json"); });
    sortByPath (files);

    for (const auto& file : files)
    {
        Loaded record;
        record.file = file;
        record.isUser = isUser;
        record.folderKind = folderKind;

        const auto refusal = readBoundedJsonFile (file, record.document);

        if (refusal.isNotEmpty())
        {
            problems.add (refusal);
            continue;
        }

        auto* document = record.document.getDynamicObject();
        record.id = document != nullptr ? scalarText (document->getProperty ("id")) : juce::String();

        if (record.id.isEmpty())
        {
            problems.add (file.getFileName() + ": no id");
            continue;
        }

        if (findById (record.id) != nullptr)
        {
            problems.add (file.getFileName() + (isUser ? ": id '" + record.id + "' collides with a factory style"
                                                       : ": duplicate id '" + record.id + "'"));
            continue;
        }

        record.extends = scalarText (document->getProperty ("extends"));
        readUserPatch (record, problems);
        styles.add (record);
    }
}

void StyleLoader::readUserPatch (Loaded& record, juce::StringArray& problems) const
{
    // Without a user folder there are no user files, and nothing may be looked up elsewhere.
    if (userFolder == juce::File())
        return;

    const auto patchFile = userFileNamed (record.id + ".user.json");

    if (patchFile == juce::File())
    {
        problems.add (record.file.getFileName() + ": id '" + record.id
                      + "' cannot name a patch file; its user patch is ignored");
        return;
    }

    if (! patchFile.existsAsFile())
        return;

    juce::var patch;
    const auto refusal = readBoundedJsonFile (patchFile, patch);

    if (refusal.isNotEmpty())
        problems.add (refusal);
    else if (patch.getDynamicObject() == nullptr)
        problems.add (patchFile.getFileName() + ": not a JSON object, ignored");
    else
        record.userPatch = patch;
}

juce::File StyleLoader::userFileNamed (const juce::String& fileName) const
{
    // A juce::String cannot hold a NUL, so "/" is the only separator left to refuse. The
    // parent test also catches names the framework reads as paths of their own ("~user").
    if (userFolder == juce::File() || fileName.isEmpty() || fileName == "." || fileName == ".."
        || fileName.containsChar ('/'))
        return {};

    const auto file = userFolder.getChildFile (fileName);
    return file.getParentDirectory() == userFolder ? file : juce::File();
}

void StyleLoader::registerAliases (const Loaded& record, const juce::var& aliasList,
                                   const juce::String& flavour, juce::StringArray& problems)
{
    const auto* list = aliasList.getArray();

    if (list == nullptr)
        return;

    for (const auto& element : *list)
    {
        const auto alias = scalarText (element).trim();

        // An id always wins over an alias, silently.
        if (alias.isEmpty() || alias == record.id || findById (alias) != nullptr)
            continue;

        const auto existing = aliases.find (alias);

        if (existing == aliases.end())
        {
            aliases[alias] = { record.id, flavour };
            continue;
        }

        const auto& owner = existing->second;

        if (owner.styleId != record.id || owner.flavour != flavour)
            problems.add ("alias '" + alias + "' is claimed by " + owner.styleId + " and " + record.id + "; "
                          + owner.styleId + " keeps it");
    }
}

void StyleLoader::setFlags (Loaded& record)
{
    record.isChord = record.hasRhythm = record.hasMelodic = false;

    const auto& document = record.resolved;

    if (document.getDynamicObject() == nullptr)
        return;

    // A part counts only in the factory folder of its kind: a rhythm entry in a melodic style
    // is not a rhythm style.
    const auto entry = document.getProperty ("entry", {});
    const auto kind = record.folderKind;

    record.hasRhythm = hasNamedProperty (entry, "rhythm") && (kind.isEmpty() || kind == "rhythm");
    record.hasMelodic = (hasNamedProperty (entry, "bass") || hasNamedProperty (entry, "lead"))
                     && (kind.isEmpty() || kind == "melodic");

    if (hasNamedProperty (document.getProperty ("meta", {}).getProperty ("trained", {}), "chord"))
        record.isChord = true;
    else if (! record.hasRhythm && ! record.hasMelodic)
        record.isChord = hasNamedProperty (document.getProperty ("rules", {}), "chord.roleWalk");
}
}
