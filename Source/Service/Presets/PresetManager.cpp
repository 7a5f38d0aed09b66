/*
 * Finds, lists, loads, saves and deletes the files of one library, presets or patterns. A name
 * passes through resolveFor, which maps its prefix to a folder, rejects names that are paths and
 * yields the file to load or delete. Loading reads that file under a size limit and hands the
 * resulting tree to the engine; saving builds XML from a copy of the engine's state and replaces
 * the file. The methods share the folders and the favourites list, which setFolders fills, so it
 * has to run before them; the constructor sees to that.
 */
#include "Service/Presets/PresetManager.h"

#include "SelkorEngine.h"
#include "Service/JsonFileWriting.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Presets/PatternSlotSync.h"
#include "Service/Presets/StateUpgrade.h"
#include "Utility/BoundedXml.h"

#include <algorithm>
#include <filesystem>

namespace
{
    namespace presetManagerIds = selkor::ids;

    const juce::StringArray& presetPrefixesInLookupOrder()
    {
        // Built on the first call rather than at program start, so the construction order of other
        // static objects does not matter.
        static const juce::StringArray prefixes { "Factory", "Tandrel", "User" };
        return prefixes;
    }

    /** The prefix a preset name begins with ("Factory", "Tandrel" or "User" followed by "\" or
        "/"), tested in that order; empty for none. */
    juce::String presetNamePrefix (const juce::String& name)
    {
        // The separator is part of the test: "User\Pad" gives "User", while "Username" gives no
        // prefix. Case counts, so "user/Pad" has none either.
        for (const auto& prefix : presetPrefixesInLookupOrder())
            if (name.startsWith (prefix + "\\") || name.startsWith (prefix + "/"))
                return prefix;

        return {};
    }

    /** The file's path with every link resolved, also when its last parts do not exist yet. */
    juce::File presetManagerCanonicalFile (const juce::File& file)
    {
        // A failure, such as a loop of links, arrives in error instead of as an exception and ends
        // as an empty File, which presetManagerLiesInside takes as not inside.
        std::error_code error;
        const auto canonical = std::filesystem::weakly_canonical (std::filesystem::path (file.getFullPathName().toStdString()), error);

        if (error || canonical.empty() || ! canonical.is_absolute())
            return {};

        return juce::File (juce::String (juce::CharPointer_UTF8 (canonical.string().c_str())));
    }

    // Compares the paths after links are resolved on both sides: a link in the folder that points
    // elsewhere is not inside, while a library folder that is itself a link still contains its
    // files. A folder does not lie inside itself, and an empty or unresolvable side gives false.
    bool presetManagerLiesInside (const juce::File& file, const juce::File& folder)
    {
        if (folder == juce::File() || file == juce::File())
            return false;

        const auto canonicalFolder = presetManagerCanonicalFile (folder);
        const auto canonicalFile = presetManagerCanonicalFile (file);
        return canonicalFolder != juce::File() && canonicalFile != juce::File() && canonicalFile.isAChildOf (canonicalFolder);
    }

    // Names are kept with backslashes whatever the platform, so a listed name and the current name
    // compare equal. resolveFor turns them into slashes again to reach the disk.
    juce::String presetManagerStoredName (const juce::String& name)
    {
        return name.replaceCharacter ('/', '\\');
    }

    /** Sub-folders of the preset folders that hold no presets of their own: the user and
        companion folders inside the fallback factory folder "Presets", the patterns, and the
        purged patterns of older versions. */
    bool isSkippedPresetSubFolder (const juce::String& name)
    {
        return name.startsWithChar ('.') || name == "User" || name == "Patterns" || name == "Tandrel"
            || name == ".Purged Selkor Melodic Patterns";
    }

    // Folders nest no deeper than this when listed, so a link loop ends.
    constexpr int maxListedPresetFolderDepth = 16;

    // The directory search promises no order, so sorting makes the listing repeatable.
    void sortPresetFilesByPath (juce::Array<juce::File>& files)
    {
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
        });
    }

    // Appends this folder's files, then walks the sub-folders with a longer prefix: under "User",
    // the file Bass/Sub.slk is added by the call for Bass, whose prefix is "User\Bass", as
    // "User\Bass\Sub". Patterns come from the top folder only.
    void findLibraryNames (const juce::File& folder, const juce::String& prefix, bool listsPatterns, int depth,
                           juce::StringArray& names)
    {
        // Linux names are case-sensitive: "Warm.SLK" is not a preset file.
        auto files = folder.findChildFiles (juce::File::findFiles | (listsPatterns ? 0 : juce::File::ignoreHiddenFiles),
                                            false, "*");
        sortPresetFilesByPath (files);

        for (const auto& file : files)
        {
            const auto fileName = file.getFileName();

            if (! (fileName.endsWith (".slk") || fileName.endsWith (".xml")))
                continue;

            // Hidden (a leading dot) preset files are left out; pattern files are all listed.
            if (! listsPatterns && fileName.startsWithChar ('.'))
                continue;

            if (listsPatterns && file.getFileNameWithoutExtension() == "favorites")
                continue;

            // Both accepted extensions are four characters long, dot included, so one cut fits
            // either. An extension of another length would need its own.
            const auto entry = presetManagerStoredName (file.getRelativePathFrom (folder)).dropLastCharacters (4);
            names.add (prefix.isEmpty() ? entry : prefix + "\\" + entry);
        }

        // The first call has depth 0, so the files of a folder at depth 16 are still listed, but
        // its sub-folders are not entered.
        if (listsPatterns || depth >= maxListedPresetFolderDepth)
            return;

        auto subFolders = folder.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false, "*");
        sortPresetFilesByPath (subFolders);

        for (const auto& subFolder : subFolders)
        {
            const auto name = subFolder.getFileName();

            if (isSkippedPresetSubFolder (name))
                continue;

            findLibraryNames (subFolder, prefix.isEmpty() ? name : prefix + "\\" + name, false, depth + 1, names);
        }
    }
}

//==============================================================================
namespace Service::presetfiles
{
// Gives the reason a relative name is refused, or an empty text when it may be used; resolveFor
// puts the reason in its log line. The checks look at the text alone, so links are left to
// presetManagerLiesInside.
juce::String nameRefusal (const juce::String& name)
{
    if (name.isEmpty())
        return "an empty name";

    // getChildFile takes a path with a leading slash as absolute and would drop the library
    // folder. A backslash counts as well, because it becomes a slash before that call.
    if (name.startsWithChar ('\\') || name.startsWithChar ('/'))
        return "a leading separator";

    if (name.length() >= 2 && name[1] == ':')
        return "a drive prefix";

    // A text ends at its first NUL, so none can hide a second name behind one.

    juce::StringArray segments;
    // Empty tokens are kept: "Bass//Sub" gives "Bass", "" and "Sub", and a trailing separator
    // gives an empty last token, so the loop refuses both.
    segments.addTokens (name, "\\/", {});

    for (const auto& segment : segments)
    {
        if (segment.isEmpty())
            return "an empty folder name";

        if (segment == "." || segment == "..")
            return "a \"" + segment + "\" folder";
    }

    return {};
}

// Gives a normalised absolute file: "/a/b/../c" becomes "/a/c". Blank or relative text gives an
// empty File, which loadPresetNamed takes as the sign of a library name and defaultFolders as no
// root.
juce::File toFile (const juce::String& pathText)
{
    const auto text = pathText.trim();

    if (text.isEmpty() || ! juce::File::isAbsolutePath (text))
        return {};

    // The framework expands "~"; the dots are resolved here, where a trailing ".." and one above
    // the root are too (the framework leaves the first and turns the second into a relative path).
    const auto expanded = text.startsWithChar ('~') ? juce::File (text).getFullPathName() : text;
    const auto normal = std::filesystem::path (expanded.toStdString()).lexically_normal();
    auto resolved = juce::String (juce::CharPointer_UTF8 (normal.string().c_str()));

    // Normalising "/a/b/.." leaves "/a/", so the last separator is cut, except when the path is
    // the root "/" itself.
    if (resolved.length() > 1 && resolved.endsWithChar ('/'))
        resolved = resolved.dropLastCharacters (1);

    return resolved.startsWithChar ('/') ? juce::File (resolved) : juce::File();
}

// Builds the path of a file that need not exist yet, as savePreset needs. The text is checked
// before the path is built and the links afterwards; either refusal gives an empty File.
juce::File containedFile (const juce::File& folder, const juce::String& relativePath)
{
    if (folder == juce::File() || nameRefusal (relativePath).isNotEmpty())
        return {};

    const auto file = folder.getChildFile (relativePath.replaceCharacter ('\\', '/'));
    return presetManagerLiesInside (file, folder) ? file : juce::File();
}

juce::String patternStamp (const juce::String& generated, int side)
{
    auto stamp = generated;
    const auto plus = stamp.indexOfChar ('+');

    // Drops the offset and the last digit of the milliseconds: 2025-03-07T14:05:09.12.
    if (plus > 0)
        stamp = stamp.substring (0, plus - 1);

    stamp = stamp.replaceCharacter ('T', ' ').replaceCharacter (':', '.');

    if (side == 1 || side == 2)
        stamp << (side == 2 ? " B" : " A");

    return stamp;
}

int patternStampBaseLength (int side)
{
    return side == 1 || side == 2 ? 24 : 22;
}

AuthorIdentity authorIdentity (UserSettings& settings)
{
    // Personal data: only what the user wrote into the settings, never the system account.
    AuthorIdentity identity;

    // Without a settings file both fields stay empty, which stampAuthorship writes as "Anonymous"
    // and no email.
    if (auto* file = settings.getUserSettings())
    {
        identity.name = file->getValue ("author/name").trim();
        identity.email = file->getValue ("author/email").trim();
    }

    return identity;
}

// Removing the old attributes also matters when the author has no email: the one from an earlier
// author would otherwise stay in the file.
void stampAuthorship (juce::XmlElement& root, const AuthorIdentity& author)
{
    // Removed first, so a state that carries them from an earlier file still gets them last.
    for (const auto& name : { presetManagerIds::date, presetManagerIds::user, presetManagerIds::email })
        root.removeAttribute (name);

    root.setAttribute (presetManagerIds::date, juce::Time::getCurrentTime().toISO8601 (true));
    root.setAttribute (presetManagerIds::user, author.name.isNotEmpty() ? author.name : juce::String ("Anonymous"));

    if (author.email.isNotEmpty())
        root.setAttribute (presetManagerIds::email, author.email);
}

/** The bytes of a library file that may be read: within maxBytes (else one log line naming
    the file) and holding "<?xml"; false otherwise. */
static bool loadLibraryText (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    const auto size = file.getSize();

    // Tested before loading, so an oversized file is not brought into memory. A file of exactly
    // maxBytes is still read.
    if (size > maxBytes)
    {
        SelkorEngine::logMessage ("%s not read: larger than %lld bytes", file.getFullPathName().toRawUTF8(),
                                  (long long) maxBytes);
        return false;
    }

    if (! file.loadFileAsData (bytes))
        return false;

    const auto* text = static_cast<const char*> (bytes.getData());
    const auto numBytes = bytes.getSize();
    static constexpr char declaration[] = "<?xml";

    // The declaration may stand anywhere in the bytes, so a byte order mark before it does no
    // harm. The 5 leaves out the array's closing NUL, and the null test covers a block without
    // data.
    return text != nullptr && std::search (text, text + numBytes, declaration, declaration + 5) != text + numBytes;
}

/** What the bounded reader makes of a library file's text: read makes it (given the text, its
    size, the limits and the refusal), a refusal is logged with the file's name. */
template <typename Result, typename Reader>
static Result readLibraryFile (const juce::File& file, juce::int64 maxBytes, Reader&& read)
{
    juce::MemoryBlock bytes;

    // The default result is a null pointer for readLibraryXml and an invalid tree for
    // readLibraryTree; callers test for these.
    if (! loadLibraryText (file, maxBytes, bytes))
        return {};

    selkor::boundedxml::Limits limits;
    // The reader gets the same byte limit as the file check above, and the other limits keep their
    // defaults.
    limits.maxTextBytes = maxBytes;
    juce::String refusal;
    auto result = read (static_cast<const char*> (bytes.getData()), bytes.getSize(), limits, &refusal);

    if (refusal.isNotEmpty())
        SelkorEngine::logMessage ("%s not read: %s", file.getFullPathName().toRawUTF8(), refusal.toRawUTF8());

    return result;
}

std::unique_ptr<juce::XmlElement> readLibraryXml (const juce::File& file, juce::int64 maxBytes)
{
    // The lambda only passes its arguments on, so this reader and readLibraryTree share the
    // loading, the limits and the logging.
    return readLibraryFile<std::unique_ptr<juce::XmlElement>> (file, maxBytes, [] (auto&&... arguments)
    {
        return selkor::boundedxml::parse (arguments...);
    });
}

juce::ValueTree readLibraryTree (const juce::File& file, juce::int64 maxBytes)
{
    return readLibraryFile<juce::ValueTree> (file, maxBytes, [] (auto&&... arguments)
    {
        return selkor::boundedxml::readTree (arguments...);
    });
}
}

//==============================================================================
juce::File PresetManager::userFilesFolder()
{
   #if JUCE_LINUX || JUCE_BSD
    // The framework's user application data folder is the home folder itself here.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".config").getChildFile (selkor::companyName).getChildFile (selkor::productName);
   #else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (selkor::companyName).getChildFile (selkor::productName);
   #endif
}

// Works out the folders and creates none. A root of /p gives /p/User and /p/Tandrel for presets or
// /p/Patterns for patterns, in place of those under userBase. The factory folder does not depend
// on the root, as it comes from the resources.
PresetManager::Folders PresetManager::defaultFolders (int libraryKind, const juce::String& presetsRoot,
                                                      const juce::File& resources, const juce::File& userBase)
{
    const auto root = Service::presetfiles::toFile (presetsRoot);
    const auto hasRoot = root != juce::File();
    Folders result;

    if (libraryKind == patterns)
    {
        result.own = hasRoot ? root.getChildFile ("Patterns") : userBase.getChildFile ("Patterns");
        return result;
    }

    const auto presetsBase = userBase.getChildFile ("Presets");
    result.own = hasRoot ? root.getChildFile ("User") : presetsBase.getChildFile ("User");
    result.companion = hasRoot ? root.getChildFile ("Tandrel") : presetsBase.getChildFile ("Tandrel");

    // Without resources the factory folder stays an empty File, which resolveFor and
    // listPresetFiles test for and skip.
    if (resources != juce::File())
    {
        const auto factoryBase = resources.getChildFile ("Presets");
        const auto factory = factoryBase.getChildFile ("Factory");
        // In the fallback, "Presets" itself is the factory folder and may also hold "User" and
        // "Tandrel". The factory listing therefore has to skip these, and isFactoryFile has to
        // rule them out.
        result.factory = factory.isDirectory() ? factory : factoryBase;
    }

    return result;
}

PresetManager::PresetManager (SelkorEngine& owner, int libraryKind)
    : PresetManager (owner, libraryKind,
                     defaultFolders (libraryKind, owner.getLaunchOptions().presetsRoot, selkor::resourcesFolder(),
                                     userFilesFolder()))
{
}

PresetManager::PresetManager (SelkorEngine& owner, int libraryKind, const Folders& libraryFolders)
    : engine (owner), kind (libraryKind)
{
    setFolders (libraryFolders);
}

void PresetManager::setFolders (const Folders& libraryFolders)
{
    folders = libraryFolders;

    // A pattern library has its own folder only, whatever the caller passed in.
    if (kind == patterns)
        folders.factory = folders.companion = juce::File();

    // Only the own folder is created, since it is the one savePreset writes to; the other two may
    // be missing.
    if (folders.own != juce::File() && ! folders.own.isDirectory())
        folders.own.createDirectory();

    loadFavourites();
}

// Empties the list in memory and leaves the file alone; the next setFolders reads a pattern
// library's favourites again.
void PresetManager::releaseNameLists()
{
    favourites.clear();
}

void PresetManager::releaseListeners()
{
}

//==============================================================================
juce::String PresetManager::currentPresetName() const
{
    // A property that is not set reads as an empty text, which callers take as no current name.
    return engine.parameters.state[kind == presets ? selkor::ids::presetName : selkor::ids::patternName].toString();
}

void PresetManager::setCurrentPresetName (const juce::String& name, juce::UndoManager* undoManager)
{
    engine.parameters.state.setProperty (kind == presets ? selkor::ids::presetName : selkor::ids::patternName,
                                         name, undoManager);
}

// Gives the existing file behind the current name or, when there is none, the path it would have
// as a ".slk" in the own folder.
juce::File PresetManager::currentPresetFile() const
{
    const auto name = currentPresetName();

    if (name.isEmpty())
        return {};

    auto refused = false;
    const auto found = resolveFor ("currentPresetFile", name, refused);

    // A refused name leaves here with an empty File, so it does not get a path in the own folder
    // below.
    if (refused || found != juce::File())
        return found;

    const auto prefix = kind == presets ? presetNamePrefix (name) : juce::String();
    // Skips the prefix and its separator: for "User\Pad" the prefix has 4 characters, so the text
    // from index 5 is "Pad".
    const auto relative = prefix.isEmpty() ? name : name.substring (prefix.length() + 1);
    return Service::presetfiles::containedFile (folders.own, relative + ".slk");
}

// The flag is dropped because resolveFor has already logged the refusal; callers get an empty File
// for a refused and for a missing name alike.
juce::File PresetManager::resolvePresetFile (const juce::String& name) const
{
    auto refused = false;
    return resolveFor ("resolvePresetFile", name, refused);
}

// Finds the existing file for a name. It sets refused to true but does not reset it, so callers
// start with false; an empty File with refused still false means that nothing was found. The
// operation only appears in the log lines.
juce::File PresetManager::resolveFor (const char* operation, const juce::String& name, bool& refused) const
{
    const auto prefix = kind == presets ? presetNamePrefix (name) : juce::String();
    const auto relative = prefix.isEmpty() ? name : name.substring (prefix.length() + 1);
    // The check runs on what follows the prefix, so "User\/etc/x" is refused for the leading
    // separator of "/etc/x", and "User\" alone as an empty name.
    const auto refusal = Service::presetfiles::nameRefusal (relative);

    if (refusal.isNotEmpty())
    {
        refused = true;
        SelkorEngine::logMessage ("%s: refused the name '%s' (%s)", operation, name.toRawUTF8(), refusal.toRawUTF8());
        return {};
    }

    // A file that is there but lies outside its folder once links are resolved is refused
    // like a path, before anything reads it.
    auto outside = juce::File();
    const auto existing = [&outside] (const juce::File& folder, const juce::String& relativeName)
    {
        if (folder == juce::File())
            return juce::File();

        // The order decides when both files exist: the ".slk" wins.
        for (const auto* extension : { ".slk", ".xml" })
        {
            const auto file = folder.getChildFile ((relativeName + extension).replaceCharacter ('\\', '/'));

            if (! file.existsAsFile())
                continue;

            if (presetManagerLiesInside (file, folder))
                return file;

            // The first outside file is only remembered and the search goes on, so a file that
            // does lie in its folder can still be found later.
            if (outside == juce::File())
                outside = file;
        }

        return juce::File();
    };

    // Wraps the last step of a search: a remembered outside file turns into a refusal only when no
    // folder gave a usable file.
    const auto found = [&] (const juce::File& file)
    {
        if (file != juce::File() || outside == juce::File())
            return file;

        refused = true;
        SelkorEngine::logMessage ("%s: refused the name '%s' (%s lies outside its library folder)", operation,
                                  name.toRawUTF8(), outside.getFullPathName().toRawUTF8());
        return juce::File();
    };

    if (kind == patterns)
        return found (existing (folders.own, relative));

    // A name without a prefix is looked up in the own folder first, just like one with "User".
    const auto folder = prefix == "Factory" ? folders.factory : prefix == "Tandrel" ? folders.companion : folders.own;

    if (auto file = existing (folder, relative); file != juce::File())
        return file;

    // There is no folder left to try, but an outside file seen above must still be reported as a
    // refusal.
    if (folders.factory == juce::File())
        return found ({});

    // The second try takes the whole name, prefix included, below the factory folder:
    // "Tandrel\Bell" leads to Tandrel/Bell.slk there. It also finds a factory preset named without
    // a prefix.
    if (auto file = existing (folders.factory, presetManagerStoredName (name)); file != juce::File())
        return file;

    // The last try drops the prefix, so "User\Bell" can end at Bell.slk in the factory folder.
    // Without a prefix this would repeat the try before it.
    return found (prefix.isNotEmpty() ? existing (folders.factory, relative) : juce::File());
}

juce::StringArray PresetManager::findPresetNames (const juce::File& folder, const juce::String& prefix) const
{
    juce::StringArray names;

    if (folder.isDirectory())
        findLibraryNames (folder, prefix, kind == patterns, 0, names);

    return names;
}

juce::StringArray PresetManager::listPresetFiles() const
{
    juce::StringArray names;

    if (kind == patterns)
    {
        names = findPresetNames (folders.own, {});
    }
    else
    {
        // The prefixes given here are the ones resolveFor maps back to the same folders; pattern
        // names carry none.
        if (folders.factory != juce::File())
            names.addArray (findPresetNames (folders.factory, "Factory"));

        names.addArray (findPresetNames (folders.own, "User"));
    }

    // loadStep moves by position in this list, so this order, which ignores case, decides what
    // next and previous mean.
    names.sort (true);
    return names;
}

int PresetManager::loadNextPreset()
{
    return loadStep (1);
}

int PresetManager::loadPreviousPreset()
{
    return loadStep (-1);
}

// Returns the index of the name it asked to load, or -1 when the library is empty.
int PresetManager::loadStep (int direction)
{
    const auto names = listPresetFiles();

    if (names.isEmpty())
        return -1;

    const auto position = names.indexOf (currentPresetName());
    int index;

    // A current name that is not in the list starts at the first entry going forward and at the
    // last going back. Otherwise the step wraps: with 5 names, going back from position 0 gives (0
    // - 1 + 5) % 5 = 4, and adding the size keeps the remainder from being negative.
    if (position < 0)
        index = direction > 0 ? 0 : names.size() - 1;
    else
        index = (position + direction + names.size()) % names.size();

    loadPresetFile (names[index]);
    return index;
}

//==============================================================================
juce::String PresetManager::savePreset (const juce::String& name)
{
    // The engine stores the pattern itself, so name is not used for this kind.
    if (kind == patterns)
        return engine.storePattern (0);

    if (name.isEmpty())
        return {};

    // Presets are saved to the own folder whatever the prefix: "Factory\Bass\Sub" is written there
    // as Bass/Sub.slk and becomes current as "User\Bass\Sub".
    const auto prefix = presetNamePrefix (name);
    const auto relative = (prefix == "User" || prefix == "Factory") ? name.substring (prefix.length() + 1) : name;

    // Checked against the same folder before anything is written, so a link inside the user
    // folder that leads out of it is refused like a path.
    const auto file = Service::presetfiles::containedFile (folders.own, relative + ".slk");

    // The name is tested again without its extension, because "Bass\" would pass containedFile as
    // "Bass\.slk". The test for ".." is stricter than nameRefusal and turns down "Pad..2" as well.
    if (Service::presetfiles::nameRefusal (relative).isNotEmpty() || relative.contains ("..") || file == juce::File())
    {
        SelkorEngine::logMessage ("savePreset: refused the name '%s' (a path, not a name)", name.toRawUTF8());
        engine.postToast (Toast::warning, "Preset not saved", "A preset name cannot be a path.");
        return {};
    }

    // The file carries the name it is saved under, so the name is current before the copy.
    const auto previousName = currentPresetName();
    setCurrentPresetName ("User\\" + presetManagerStoredName (relative), nullptr);

    const auto xml = createPresetXml();
    // A name with folders, such as "Bass\Sub", needs its folder to exist before the file is
    // written.
    file.getParentDirectory().createDirectory();

    // replaceFileWithText returns an empty text for success, so a text that is not empty counts as
    // a failed write.
    if (xml == nullptr || Service::replaceFileWithText (file, xml->toString()).isNotEmpty())
    {
        // A preset that was not written is not current: the old name goes back.
        setCurrentPresetName (previousName, nullptr);
        SelkorEngine::logMessage ("Could not create preset file: %s", file.getFullPathName().toRawUTF8());
        engine.postToast (Toast::error, "Preset not saved", "Could not write " + file.getFullPathName());
        return {};
    }

    // Reached only once the file is written, so a failed save does not clear the modified mark.
    engine.setPresetModified (false);
    return file.getFullPathName();
}

std::unique_ptr<juce::XmlElement> PresetManager::createPresetXml()
{
    // The host's save keeps "virgin" and the instance's own "unifiedLocal", stores the live
    // pattern into its slot and sorts the root properties; a preset is a state to hand on, so
    // it keeps neither, and keeps the properties in tree order with the authorship last.
    auto copy = engine.parameters.copyState();

    // savePreset treats the null result like a failed write and puts the old name back.
    if (! copy.isValid())
        return {};

    // This and the tree edits below work on the copy, so saving does not alter the live state.
    engine.generationLedger.writeToState (copy);
    copy.setProperty (presetManagerIds::version, selkor::versionString, nullptr);
    Service::syncFutureWithPatternParameter (copy);
    pruneAutomationLanes (copy);
    copy.removeProperty (presetManagerIds::virgin, nullptr);
    copy.removeChild (copy.getChildWithName (presetManagerIds::unifiedLocal), nullptr);
    upgradeStateTree (copy);

    auto xml = copy.createXml();

    if (xml == nullptr)
        return {};

    // These two add to the XML rather than to the tree, so they have to follow createXml.
    engine.appendRigsXml (*xml);
    engine.appendPluginStatesXml (*xml);
    Service::presetfiles::stampAuthorship (*xml, Service::presetfiles::authorIdentity (engine.settings));
    return xml;
}

// The loading methods end here. A given file is used as it is, and name then only becomes the
// current name; without one, name is resolved in the library. The early returns leave the engine's
// state and the current name unchanged.
void PresetManager::loadPresetFile (const juce::String& name, const juce::File& givenFile)
{
    if (name.isEmpty())
        return;

    auto refused = false;
    const auto file = givenFile != juce::File() ? givenFile : resolveFor ("loadPresetFile", name, refused);

    if (refused)
        return;

    if (! file.existsAsFile())
    {
        SelkorEngine::logMessage ("%s file for '%s' does not exist", kind == patterns ? "Pattern" : "Preset",
                                  name.toRawUTF8());
        return;
    }

    // The two kinds have separate size limits.
    const auto tree = Service::presetfiles::readLibraryTree (file, kind == patterns ? Service::presetfiles::maxPatternFileBytes
                                                                                     : Service::presetfiles::maxPresetFileBytes);

    if (! tree.isValid())
        return;

    if (kind == patterns)
    {
        engine.loadPattern (tree, name);
        setCurrentPresetName (name, nullptr);
        return;
    }

    // The tree read from the file is this call's alone: the load takes it instead of a copy
    // (a preset with 128 used variants is millions of nodes).
    const auto source = file.getFileNameWithoutExtension();
    engine.loadState (tree, "preset", source, false, false, true, source, false, true, true);
    // Set after the load and through the engine's undo manager, whereas a pattern's name above is
    // set without undo.
    setCurrentPresetName (name, &engine.undoManager);
}

// The bare file name becomes the current name: Sub.slk gives "Sub". Listed presets carry a prefix,
// so loadStep will not find this one and starts from an end of the list.
void PresetManager::loadPresetFromFile (const juce::File& file)
{
    loadPresetFile (file.getFileNameWithoutExtension(), file);
}

void PresetManager::loadPresetNamed (const juce::String& fileName)
{
    // An absolute path, or one starting with "~", is loaded as a file. Other text, such as
    // "Factory\Bass", makes toFile return an empty File and is looked up in the library.
    if (const auto file = Service::presetfiles::toFile (fileName); file != juce::File())
        loadPresetFromFile (file);
    else
        loadPresetFile (fileName);
}

void PresetManager::deletePreset (const juce::String& name)
{
    if (name.isEmpty())
        return;

    auto refused = false;
    const auto file = resolveFor ("deletePreset", name, refused);

    if (refused)
        return;

    if (file == juce::File())
    {
        SelkorEngine::logMessage ("Preset file for '%s' does not exist", name.toRawUTF8());
        return;
    }

    // Judged by the file and not by the name, because resolveFor can lead a name such as
    // "User\Bell" to a factory file.
    if (kind == presets && isFactoryFile (file))
    {
        SelkorEngine::logMessage ("Cannot delete factory preset: %s", name.toRawUTF8());
        return;
    }

    if (file.deleteFile())
    {
        clearCurrentPresetName();
        return;
    }

    SelkorEngine::logMessage ("Preset file %s could not be deleted", file.getFullPathName().toRawUTF8());
    engine.postToast (Toast::error, "Preset not deleted", "Could not remove " + file.getFullPathName());
}

// When the factory folder is "Presets", Presets/Pad.slk is a factory file, but
// Presets/User/Pad.slk also lies in the own folder and so is not. Without a factory folder the
// answer is false.
bool PresetManager::isFactoryFile (const juce::File& file) const
{
    // By containment, not by a text prefix of the path: "/x/Presets" is a prefix of
    // "/x/PresetsOld/a.slk", and the fallback factory folder "Presets" holds "Presets/User".
    return presetManagerLiesInside (file, folders.factory) && ! presetManagerLiesInside (file, folders.own)
        && ! presetManagerLiesInside (file, folders.companion);
}

void PresetManager::deleteNonFavourites()
{
    const auto current = currentPresetName();

    // The list is built once before the loop, so deleting files does not disturb the walk. For
    // presets it includes factory names, which deletePreset turns down with a log line.
    for (const auto& name : listPresetFiles())
    {
        if (favourites.contains (name.isEmpty() ? current : name))
            continue;

        SelkorEngine::logMessage ("delete %s", name.toRawUTF8());
        deletePreset (name);
    }
}

//==============================================================================
void PresetManager::setFavourite (bool add)
{
    const auto name = currentPresetName();
    const auto position = favourites.indexOf (name);

    // A name is held once at most and an empty one is not added; removing a name that is not there
    // changes nothing.
    if (add && position < 0 && name.isNotEmpty())
        favourites.add (name);
    else if (! add && position >= 0)
        favourites.remove (position);

    // Runs even when the list did not change. For presets it writes nothing, so their favourites
    // are held in memory only.
    writeFavourites();
}

bool PresetManager::isFavourite (const juce::String& name) const
{
    // An empty name asks about the current one.
    return favourites.contains (name.isEmpty() ? currentPresetName() : name);
}

void PresetManager::loadFavourites()
{
    // Cleared before anything can fail, so a missing or unreadable file leaves an empty list and
    // not the previous one.
    favourites.clear();

    if (kind != patterns || ! favouritesFile().existsAsFile())
        return;

    const auto xml = Service::presetfiles::readLibraryXml (favouritesFile(), Service::presetfiles::maxPatternFileBytes);

    // The root must have the tag that writeFavourites gives it; a file with another root counts as
    // having no favourites.
    if (xml == nullptr || ! xml->hasTagName (selkor::stateType.toString()))
        return;

    if (const auto* list = xml->getChildByName (presetManagerIds::favorites.toString()))
    {
        for (const auto* favourite : list->getChildWithTagNameIterator (presetManagerIds::favorite.toString()))
        {
            const auto name = favourite->getStringAttribute (selkor::ids::pattern.toString());

            // An entry without the attribute reads as an empty text and is skipped, since an empty
            // name stands for the current one in isFavourite.
            if (name.isNotEmpty())
                favourites.add (name);
        }
    }
}

// Writes the whole list anew in its order, which loadFavourites then restores. True only when the
// file was replaced; presets give false without writing.
bool PresetManager::writeFavourites()
{
    if (kind != patterns)
        return false;

    juce::XmlElement root (selkor::stateType.toString());
    root.setAttribute (presetManagerIds::date, juce::Time::getCurrentTime().toISO8601 (true));
    auto* list = root.createNewChildElement (presetManagerIds::favorites.toString());

    for (const auto& name : favourites)
        list->createNewChildElement (presetManagerIds::favorite.toString())->setAttribute (selkor::ids::pattern, name);

    const auto file = favouritesFile();

    if (Service::replaceFileWithText (file, root.toString()).isEmpty())
        return true;

    SelkorEngine::logMessage ("Could not create favourites file: %s", file.getFullPathName().toRawUTF8());
    return false;
}
