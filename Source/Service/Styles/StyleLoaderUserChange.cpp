/*
 * Tells how far a style has moved from its starting point: not at all, by a light patch, or far
 * enough to count as a style of its own. userChangeKind answers from a memo and on a miss calls
 * computeUserChangeKind, which compares a user style with its base and looks through the user
 * patches of other styles. The memo fits only the records it was computed from, so replacing them
 * must also drop it.
 */
#include "Service/Styles/StyleLoader.h"

#include "Service/JsonEquality.h"
#include "Service/Styles/StyleDocumentWalk.h"

namespace Service
{
namespace
{
    // A copy without the keys a user may change while the style stays a patch of its base.
    juce::var withoutDescriptiveKeys (const juce::var& document)
    {
        // A var shares its object, so removing keys without a clone would change the loaded style.
        auto copy = document.clone();

        if (auto* object = copy.getDynamicObject())
            for (const auto* key : { "id", "name", "meta", "macros", "flavours", "extends" })
                object->removeProperty (key);

        return copy;
    }

    // Only the start of the key counts: "macros" and "macros.chord" pass, "metadata" does not.
    bool changesOnlyKnobsOrMeta (const juce::String& patchKey)
    {
        return patchKey == "meta" || patchKey == "macros"
            || patchKey.startsWith ("meta.") || patchKey.startsWith ("macros.");
    }
}

int StyleLoader::userChangeKind (const juce::String& id) const
{
    // The memo lock is only ever taken inside the shared hold, never while waiting for it.
    const juce::ScopedReadLock readLock (lock);

    {
        const juce::ScopedLock cacheLock (userChangeCacheLock);
        const auto cached = userChangeCache.find (id);

        if (cached != userChangeCache.end())
            return cached->second;
    }

    const auto* record = findById (id);

    if (record == nullptr)
        return userChangeNone;

    // The memo is unlocked here. Two readers may compute at once, but both see the same records
    // and store the same kind.
    const auto kind = computeUserChangeKind (*record);

    const juce::ScopedLock cacheLock (userChangeCacheLock);
    userChangeCache[id] = kind;
    return kind;
}

int StyleLoader::computeUserChangeKind (const Loaded& record) const
{
    if (record.isUser)
    {
        const auto* meta = childProperty (record.document, "meta");
        const auto* basedOnId = meta != nullptr ? childProperty (*meta, "basedOn") : nullptr;
        const auto* base = basedOnId != nullptr ? findById (scalarText (*basedOnId)) : nullptr;

        // Without a known base there is nothing to compare with.
        if (base == nullptr)
            return userChangeStyle;

        return deepEquals (withoutDescriptiveKeys (record.document), withoutDescriptiveKeys (base->merged))
                   ? userChangePatch
                   : userChangeStyle;
    }

    int kind = userChangeNone;

    // A patch on an ancestor counts too. The first key outside meta and macros settles the answer
    // and ends the walk; until then a later link can still raise the kind.
    walkExtendsChain (record.id, [&kind] (const Loaded& link)
    {
        auto* patch = link.userPatch.getDynamicObject();

        if (patch == nullptr)
            return true;

        for (const auto& property : patch->getProperties())
        {
            if (! changesOnlyKnobsOrMeta (property.name.toString()))
            {
                kind = userChangeStyle;
                return false;
            }
        }

        // An empty patch object counts as a patch too.
        kind = userChangePatch;
        return true;
    });

    return kind;
}
}
