/*
 * Answers read-only questions about the loaded styles, by id or alias; find and resolve try a real
 * id before an alias. find and findById take no lock and return pointers into styles, so their
 * callers must hold the lock for as long as they use the result. The getters read different stages
 * of a record: the written document, merged, which adds the parent, and resolved, which adds the
 * selected flavour and the user patch.
 */
#include "Service/Styles/StyleLoader.h"

#include "Service/Styles/StyleDisplayName.h"
#include "Service/Styles/StyleDocumentWalk.h"

namespace Service
{
namespace
{
    // Usable styles with a part, in load order.
    juce::StringArray usableIds (const juce::Array<StyleLoader::Loaded>& records,
                                 bool StyleLoader::Loaded::* hasPart)
    {
        juce::StringArray ids;

        for (const auto& record : records)
            if (record.*hasPart && ! record.isBase && record.error.isEmpty())
                ids.add (record.id);

        return ids;
    }
}

const StyleLoader::Loaded* StyleLoader::findById (const juce::String& id) const
{
    for (const auto& record : styles)
        if (record.id == id)
            return &record;

    return nullptr;
}

// flavourOut is cleared first, so it stays empty on a direct id hit or an unknown name. An alias
// to a style that is not loaded yields null although its flavour has been written.
const StyleLoader::Loaded* StyleLoader::find (const juce::String& idOrAlias, juce::String* flavourOut) const
{
    if (flavourOut != nullptr)
        flavourOut->clear();

    if (const auto* record = findById (idOrAlias))
        return record;

    const auto alias = aliases.find (idOrAlias);

    if (alias == aliases.end())
        return nullptr;

    if (flavourOut != nullptr)
        *flavourOut = alias->second.flavour;

    return findById (alias->second.styleId);
}

ResolvedStyleId StyleLoader::resolve (const juce::String& idOrAlias) const
{
    const juce::ScopedReadLock readLock (lock);

    if (idOrAlias.isEmpty())
        return {};

    if (const auto* record = findById (idOrAlias))
        return { record->id, {}, false };

    // Unlike in find, the alias is answered from its own entry, without checking that its style is
    // loaded.
    const auto alias = aliases.find (idOrAlias);

    if (alias == aliases.end())
        return {};

    return { alias->second.styleId, alias->second.flavour, true };
}

juce::String StyleLoader::defaultFlavour (const juce::String& idOrAlias) const
{
    return withStyle (idOrAlias, [this] (const Loaded* record, const juce::String& aliasFlavour) -> juce::String
    {
        // A flavour carried by the alias beats the stored selection. The selection is looked up
        // under the real id, so an alias without a flavour shares its style's selection.
        if (aliasFlavour.isNotEmpty())
            return aliasFlavour;

        if (record == nullptr)
            return {};

        const auto selected = selectedFlavours.find (record->id);
        return selected != selectedFlavours.end() ? selected->second : juce::String();
    });
}

// Reads merged, the same stage resolveAll takes flavour patches from, so inherited flavours are
// listed and changes made by this style's own user patch are not.
juce::StringArray StyleLoader::flavourIds (const juce::String& idOrAlias) const
{
    return withStyle (idOrAlias, [] (const Loaded* record, const juce::String&)
    {
        juce::StringArray ids;

        if (record != nullptr)
            if (const auto* flavours = childProperty (record->merged, "flavours"))
                if (auto* object = flavours->getDynamicObject())
                    for (const auto& flavour : object->getProperties())
                        ids.add (flavour.name.toString());

        return ids;
    });
}

juce::String StyleLoader::flavourName (const juce::String& idOrAlias, const juce::String& flavourId) const
{
    if (flavourId.isEmpty())
        return {};

    const auto written = withStyle (idOrAlias, [&flavourId] (const Loaded* record, const juce::String&) -> juce::String
    {
        if (record == nullptr)
            return {};

        const auto* flavours = childProperty (record->merged, "flavours");
        const auto* flavour = flavours != nullptr ? childProperty (*flavours, flavourId) : nullptr;
        const auto* name = flavour != nullptr ? childProperty (*flavour, "name") : nullptr;
        return name != nullptr && name->isString() ? name->toString().trim() : juce::String();
    });

    // A missing, non-text or blank name falls back to one made from the id; trimming has already
    // turned a name of spaces into an empty one.
    return written.isNotEmpty() ? written : displayNameFromId (flavourId);
}

// Uses resolved, so an inherited or patched name counts, while listStyles shows only the name in
// the style's own document.
juce::String StyleLoader::styleName (const juce::String& idOrAlias) const
{
    return withStyle (idOrAlias, [] (const Loaded* record, const juce::String&)
    {
        return record != nullptr ? propertyText (record->resolved, "name") : juce::String();
    });
}

juce::String StyleLoader::styleDescription (const juce::String& idOrAlias) const
{
    return withStyle (idOrAlias, [] (const Loaded* record, const juce::String&)
    {
        return record != nullptr ? propertyText (record->resolved.getProperty ("meta", {}), "description")
                                 : juce::String();
    });
}

// Cloned because copies of a juce::var share one object, and an edit by the caller would otherwise
// reach the loader's record.
juce::var StyleLoader::writtenDocument (const juce::String& idOrAlias) const
{
    return withStyle (idOrAlias, [] (const Loaded* record, const juce::String&)
    {
        return record != nullptr ? record->document.clone() : juce::var();
    });
}

juce::var StyleLoader::userPatch (const juce::String& idOrAlias) const
{
    return withStyle (idOrAlias, [] (const Loaded* record, const juce::String&)
    {
        return record != nullptr ? record->userPatch.clone() : juce::var();
    });
}

juce::StringArray StyleLoader::rhythmStyleIds() const
{
    const juce::ScopedReadLock readLock (lock);
    return usableIds (styles, &Loaded::hasRhythm);
}

juce::StringArray StyleLoader::melodicStyleIds() const
{
    const juce::ScopedReadLock readLock (lock);
    return usableIds (styles, &Loaded::hasMelodic);
}

bool StyleLoader::isUserStyle (const juce::String& id) const
{
    return withStyleById (id, [] (const Loaded* record) { return record != nullptr && record->isUser; });
}

// Read from the written document, so a child does not report a basedOn inherited from its parent.
juce::String StyleLoader::basedOn (const juce::String& id) const
{
    return withStyleById (id, [] (const Loaded* record)
    {
        return record != nullptr ? propertyText (record->document.getProperty ("meta", {}), "basedOn") : juce::String();
    });
}

// The array is copied under the lock, but its var members still refer to the loader's objects;
// clone one before changing it.
juce::Array<StyleLoader::Loaded> StyleLoader::loadedStyles() const
{
    const juce::ScopedReadLock readLock (lock);
    return styles;
}
}
