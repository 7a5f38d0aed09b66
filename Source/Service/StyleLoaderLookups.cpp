/*
 * Looks styles up by exact id first and then through a single alias step, so an id wins over an
 * alias of the same text. findById and find take no lock and return pointers into the shared list,
 * so their caller must hold the lock while using the record; resolve and loadedStyles take the
 * read lock and return copies.
 */
#include "StyleLoader.h"

namespace Service
{
const StyleLoader::Loaded* StyleLoader::findById (const juce::String& id) const
{
    for (const auto& record : styles)
        if (record.id == id)
            return &record;

    return nullptr;
}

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

    // Null when the alias points at a style that is not in the list; the flavour is already
    // written by then.
    return findById (alias->second.styleId);
}

ResolvedStyleId StyleLoader::resolve (const juce::String& idOrAlias) const
{
    const juce::ScopedReadLock readLock (lock);

    if (idOrAlias.isEmpty())
        return {};

    if (const auto* record = findById (idOrAlias))
        return { record->id, {}, false };

    const auto alias = aliases.find (idOrAlias);

    if (alias == aliases.end())
        return {};

    return { alias->second.styleId, alias->second.flavour, true };
}

juce::Array<StyleLoader::Loaded> StyleLoader::loadedStyles() const
{
    const juce::ScopedReadLock readLock (lock);
    return styles;
}
}
