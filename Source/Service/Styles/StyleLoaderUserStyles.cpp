/*
 * Changes the user's side of the style library: the chosen flavour, user styles saved from a base,
 * and user patches. Each public operation takes the write lock, finds the style, makes its change
 * in selectedFlavours or in the user folder, and then reloads the whole library instead of editing
 * records in place. Pointers to records are therefore good only up to the reload. The helpers at
 * the end settle file names, the user folder and schema messages for these operations.
 */
#include "Service/Styles/StyleLoader.h"

#include "Service/Chords/ChordStyleConversion.h"
#include "Service/JsonFileWriting.h"
#include "Service/Styles/StyleDocumentWalk.h"
#include "Service/Styles/StyleProvenance.h"
#include "Service/Styles/StyleWriting.h"

namespace Service
{
namespace
{
    // The object at key of an object, put there new when missing or not an object.
    juce::var objectAt (juce::DynamicObject& parent, const juce::Identifier& key)
    {
        // The parent and the returned var share one object. A caller may thus keep the raw pointer
        // after the var is gone, as long as the parent keeps the property.
        auto value = parent.getProperty (key);

        if (! isObject (value))
        {
            value = new juce::DynamicObject();
            parent.setProperty (key, value);
        }

        return value;
    }
}

// Chooses a flavour by name, or clears the choice when the name is empty. An unknown name fails
// before anything is changed.
juce::Result StyleLoader::setFlavour (const juce::String& idOrAlias, const juce::String& flavour)
{
    const juce::ScopedWriteLock writeLock (lock);

    const auto* record = find (idOrAlias);

    if (record == nullptr)
        return juce::Result::fail ("unknown style '" + idOrAlias + "'");

    // The choice is stored under the record's own id, so setting it through an alias reaches the
    // same entry.
    const auto id = record->id;

    if (flavour.isNotEmpty() && ! hasNamedProperty (record->merged.getProperty ("flavours", {}), flavour))
        return juce::Result::fail ("style '" + id + "' has no flavour '" + flavour + "'");

    if (flavour.isEmpty())
        selectedFlavours.erase (id);
    else
        selectedFlavours[id] = flavour;

    loadStyleLibrary();
    return juce::Result::ok();
}

// Saves a full snapshot of the base's resolved document as a new style, with the given knob values
// on top. baseId must be an exact id, since aliases are not looked up here. newId is set only once
// the file is written, so a failure leaves it as it was.
juce::Result StyleLoader::createUserStyle (const juce::String& name, const juce::String& baseId, const juce::var& knobs,
                                           juce::String& newId, const juce::String& part)
{
    const juce::ScopedWriteLock writeLock (lock);

    const auto* base = findById (baseId);

    if (base == nullptr || base->isBase)
        return juce::Result::fail ("unknown style '" + baseId + "'");

    if (! base->isChord && ! base->hasRhythm && ! base->hasMelodic)
        return juce::Result::fail ("'" + baseId + "' is neither a chord, a rhythm nor a melodic style");

    const auto trimmedName = name.trim();

    if (trimmedName.isEmpty())
        return juce::Result::fail ("a user style needs a name");

    if (const auto folder = prepareUserFolder(); folder.failed())
        return folder;

    const auto slug = makeUserId (trimmedName);
    auto id = slug;

    // A file can occupy a name without a loaded style of that id, so both are tested. With "warm"
    // and "warm-2" taken, the loop ends at "warm-3".
    for (int n = 2; findById (id) != nullptr || userFileNamed (id + ".style.json").exists(); ++n)
        id = slug + "-" + juce::String (n);

    auto document = base->resolved.clone();
    auto* object = document.getDynamicObject();

    if (object == nullptr)
        return juce::Result::fail ("style '" + baseId + "' has no document");

    // The copy already holds what the base inherited and its flavour added. Keeping extends or
    // flavours would apply them a second time.
    object->setProperty ("id", id);
    object->setProperty ("name", trimmedName);
    object->removeProperty ("extends");
    object->removeProperty ("flavours");

    const auto flavour = defaultFlavour (baseId);
    auto* meta = objectAt (*object, "meta").getDynamicObject();
    meta->setProperty ("description", "User style based on '" + baseId + "'"
                                          + (flavour.isNotEmpty() ? " (flavour " + flavour + ")" : juce::String())
                                          + ", saved from the Generator panel.");
    meta->setProperty ("x-userStyle", true);
    // computeUserChangeKind finds the base through this id when it decides whether the style is
    // still only a patch of it.
    meta->setProperty ("basedOn", baseId);
    meta->removeProperty ("x-genreIndex");

    // Knobs are set one at a time, so macros of the base that are not named here survive. A knob
    // "swing" with an empty part lands at macros.chord.swing. Anything but an object is ignored.
    if (auto* knobValues = knobs.getDynamicObject())
    {
        auto* macros = objectAt (*object, "macros").getDynamicObject();
        auto* knobsOfPart = objectAt (*macros, part.isEmpty() ? juce::String ("chord") : part).getDynamicObject();

        for (const auto& knob : knobValues->getProperties())
            knobsOfPart->setProperty (knob.name, knob.value.clone());
    }

    // Stamped before the checks, so the schema sees the document just as it will be written.
    stampOrigin (document, OriginAction::derive, base->resolved, baseId);

    // A base that fails the schema itself does not block the styles saved from it.
    if (const auto problem = schemaProblem (document); problem.isNotEmpty() && schemaProblem (base->resolved).isEmpty())
        return juce::Result::fail ("cannot save: " + problem);

    // A chord style must also convert to settings. The converted values are dropped; only the
    // problem text matters.
    if (base->isChord)
    {
        ChordGenreSettings settings;
        std::string genre;

        if (const auto problem = chordSettingsFromDocument (document, settings, genre); problem.isNotEmpty())
            return juce::Result::fail ("cannot save: " + problem);
    }

    if (const auto problem = writeJsonFile (userFileNamed (id + ".style.json"), document); problem.isNotEmpty())
        return juce::Result::fail (problem);

    newId = id;
    loadStyleLibrary();
    return juce::Result::ok();
}

// Removes a user style together with its patch and its chosen flavour. Other styles are refused,
// as they can only have their patch reset.
juce::Result StyleLoader::deleteUserStyle (const juce::String& id)
{
    const juce::ScopedWriteLock writeLock (lock);

    const auto* record = findById (id);

    if (record == nullptr)
        return juce::Result::fail ("unknown style '" + id + "'");

    if (! record->isUser)
        return juce::Result::fail ("'" + id + "' is a factory style; reset its user patch instead");

    // The patch name is settled before anything is deleted, so a bad name leaves the style's own
    // file in place.
    juce::File patchFile;

    if (const auto named = userFileOfStyle (id, ".user.json", patchFile); named.failed())
        return named;

    // A file that is already gone is no failure: the reload below then brings the library in line
    // with the disk.
    if (record->file.exists() && ! record->file.deleteFile())
        return juce::Result::fail ("cannot delete " + record->file.getFullPathName());

    // The style is gone already; a patch left behind only waits for a style of that id.
    if (patchFile.existsAsFile())
        patchFile.deleteFile();

    // Otherwise a later style with the same id would start with this one's flavour.
    selectedFlavours.erase (id);
    loadStyleLibrary();
    return juce::Result::ok();
}

// Works for user styles and others alike. A style without a patch file succeeds as well, and the
// library is still reloaded.
juce::Result StyleLoader::resetUserPatch (const juce::String& id)
{
    const juce::ScopedWriteLock writeLock (lock);

    if (findById (id) == nullptr)
        return juce::Result::fail ("unknown style '" + id + "'");

    juce::File patchFile;

    if (const auto named = userFileOfStyle (id, ".user.json", patchFile); named.failed())
        return named;

    if (patchFile.existsAsFile() && ! patchFile.deleteFile())
        return juce::Result::fail ("cannot delete " + patchFile.getFullPathName());

    loadStyleLibrary();
    return juce::Result::ok();
}

// Names a style's file in the user folder. Without a user folder it succeeds with an empty File,
// which callers see as a file that does not exist; it fails only when the folder is there but the
// id gives no usable name.
juce::Result StyleLoader::userFileOfStyle (const juce::String& id, const char* ending, juce::File& file) const
{
    file = juce::File();

    if (userFolder == juce::File())
        return juce::Result::ok();

    file = userFileNamed (id + ending);

    return file == juce::File() ? juce::Result::fail ("'" + id + "' cannot name a file in the user folder")
                                : juce::Result::ok();
}

juce::Result StyleLoader::prepareUserFolder() const
{
    // Without a settings folder there is nowhere to keep user files.
    if (userFolder == juce::File())
        return juce::Result::fail ("there is no user folder to write to");

    if (userFolder.isDirectory() || userFolder.createDirectory().wasOk())
        return juce::Result::ok();

    return juce::Result::fail ("cannot create " + userFolder.getFullPathName());
}

// Returns the first thing to tell the user about a schema failure; an empty string means the
// document passed, and callers test for just that.
juce::String StyleLoader::schemaProblem (const juce::var& document) const
{
    return explainSchemaError (document, validator.validate (document));
}
}
