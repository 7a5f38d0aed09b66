/*
 * Reports where a style came from: origin finds the statement that applies to a record, and the
 * other two methods turn it into text or a yes/no answer.
 */
#include "Service/Styles/StyleLoader.h"

#include "Service/Styles/StyleDocumentWalk.h"
#include "Service/Styles/StyleProvenance.h"

namespace Service
{
juce::var StyleLoader::origin (const juce::String& id) const
{
    return withStyleById (id, [] (const Loaded* record) -> juce::var
    {
        if (record == nullptr)
            return {};

        // The newest word wins: the user's patch, then the file, then what the style inherits.
        for (const auto* source : { &record->userPatch, &record->document })
            if (const auto own = originOf (*source); isObject (own))
                return own.clone();

        // resolved also contains the style's own words, so it is asked last; otherwise an own
        // statement would be marked as inherited.
        const auto inherited = originOf (record->resolved);

        if (! isObject (inherited))
            return {};

        auto copy = inherited.clone();
        // The mark goes on the clone, so the statement in the loader's record stays unchanged.
        copy.getDynamicObject()->setProperty ("inheritedFrom", record->extends.isNotEmpty() ? record->extends
                                                                                            : juce::String ("a patched base"));
        return copy;
    });
}

juce::String StyleLoader::provenanceText (const juce::String& id) const
{
    return provenanceTextOf (origin (id));
}

bool StyleLoader::isAiWritten (const juce::String& id) const
{
    const auto kind = provenanceKindFromName (scalarText (origin (id).getProperty ("kind", {})));
    return kind == provenanceAi || kind == provenanceAiAssisted;
}
}
