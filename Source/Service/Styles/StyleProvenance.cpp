/*
 * Stamps style documents with a record of who wrote them and how, and turns such a record back
 * into one line of text. A stamp takes the author from the calling thread's context and the
 * earlier kind from the previous document, derives the new kind from both, and folds the old
 * record into a flat history. The context must therefore be set on the stamping thread, before the
 * stamp.
 */
#include "Service/Styles/StyleProvenance.h"

#include "Service/Styles/StyleDocumentWalk.h"

namespace Service
{
namespace
{
    constexpr int maxHistoryEntries = 8;

    bool isAiKind (StyleProvenanceKind kind)
    {
        return kind == provenanceAi || kind == provenanceAiAssisted;
    }

    // Only whether the prior kind is AI or not counts here, so factory and derived work is treated
    // like human work: an agent's patch on a factory style gives ai-assisted, a person's patch on
    // it gives human. With no prior kind a patch is stamped as its writer's own.
    StyleProvenanceKind stampedKind (OriginAction action, bool isAgent, StyleProvenanceKind prior)
    {
        const auto written = isAgent ? provenanceAi : provenanceHuman;

        switch (action)
        {
            case OriginAction::patch:
                // A human patch on AI work, or an AI patch on human work, mixes the two.
                return prior != provenanceNone && isAiKind (prior) != isAgent ? provenanceAiAssisted : written;

            case OriginAction::derive:
                // Derived is left for a person saving from work without AI, and a prior of none
                // counts as such. Once an agent or AI work is involved the result is ai-assisted.
                return ! isAgent && ! isAiKind (prior) ? provenanceDerived : provenanceAiAssisted;

            case OriginAction::write:
            default:
                return written;
        }
    }

    // Oldest first: the prior record's own list, then that record itself.
    juce::var historyAfter (const juce::var& prior)
    {
        juce::Array<juce::var> history;

        if (const auto* earlier = prior.getProperty ("history", {}).getArray())
            for (const auto& entry : *earlier)
                history.add (entry.clone());

        if (isObject (prior))
        {
            // The prior record shares its object with the previous document, so the history is
            // taken off a clone. Leaving it on would nest each list inside the next.
            auto copy = prior.clone();
            copy.getDynamicObject()->removeProperty ("history");
            history.add (copy);
        }

        // Drops from the front, so the oldest go first: eight earlier entries plus the prior one
        // make nine, and one is removed.
        while (history.size() > maxHistoryEntries)
            history.remove (0);

        return history;
    }
}

AuthoringContext& authoringContext()
{
    thread_local AuthoringContext context;
    return context;
}

AuthoringContext getAuthoringContext()
{
    return authoringContext();
}

void setAuthoringContext (const AuthoringContext& context)
{
    authoringContext() = context;
}

juce::String provenanceKindName (int kind)
{
    switch (kind)
    {
        case provenanceFactory:     return "factory";
        case provenanceHuman:       return "human";
        case provenanceAi:          return "ai";
        case provenanceAiAssisted:  return "ai-assisted";
        case provenanceDerived:     return "derived";
        default:                    return {};
    }
}

StyleProvenanceKind provenanceKindFromName (const juce::String& text)
{
    const auto name = text.trim().toLowerCase();

    for (auto kind : { provenanceFactory, provenanceHuman, provenanceAi, provenanceAiAssisted, provenanceDerived })
        if (name == provenanceKindName (kind))
            return kind;

    return provenanceNone;
}

juce::var originOf (const juce::var& document)
{
    const auto* meta = childProperty (document, "meta");
    const auto* origin = meta != nullptr ? childProperty (*meta, "origin") : nullptr;
    // Copying a var shares its object, so a caller must clone the record before changing it.
    return origin != nullptr && isObject (*origin) ? *origin : juce::var();
}

void stampOrigin (juce::var& document, OriginAction action, const juce::var& previousDocument,
                  const juce::String& basedOnId)
{
    auto* object = document.getDynamicObject();

    if (object == nullptr)
        return;

    const auto context = getAuthoringContext();
    // Held before anything is written, so the document itself may be passed as the previous one
    // and its old record still reaches the history.
    const auto prior = originOf (previousDocument);
    const auto priorKind = provenanceKindFromName (scalarText (prior.getProperty ("kind", {})));

    auto meta = object->getProperty ("meta");

    if (! isObject (meta))
    {
        meta = new juce::DynamicObject();
        object->setProperty ("meta", meta);
    }

    auto* origin = new juce::DynamicObject();
    const juce::var record (origin);

    origin->setProperty ("kind", provenanceKindName (stampedKind (action, context.isAgent, priorKind)));
    origin->setProperty ("by", context.by.isNotEmpty() ? context.by : juce::String ("Selkor"));

    if (context.isAgent && context.agent.isNotEmpty())
        origin->setProperty ("agent", context.agent);

    origin->setProperty ("at", juce::Time::getCurrentTime().toISO8601 (true));

    if (context.tool.isNotEmpty())
        origin->setProperty ("tool", context.tool);

    if (basedOnId.isNotEmpty())
        origin->setProperty ("basedOn", basedOnId);

    if (const auto brief = clipText (context.brief); brief.isNotEmpty())
        origin->setProperty ("brief", brief);

    if (const auto reasoning = clipText (context.reasoning); reasoning.isNotEmpty())
        origin->setProperty ("reasoning", reasoning);

    if (! context.basis.isEmpty())
    {
        origin->setProperty ("basis", textArray (context.basis));

        if (const auto sources = clipText (context.sources); sources.isNotEmpty())
            origin->setProperty ("sources", sources);

        if (context.sourcesVerified)
            origin->setProperty ("sourcesVerified", true);
    }

    const auto history = historyAfter (prior);

    if (history.size() > 0)
        origin->setProperty ("history", history);

    // meta shares its object with the document, so this write lands in the document itself.
    meta.getDynamicObject()->setProperty ("origin", record);
}

juce::String provenanceTextOf (const juce::var& origin)
{
    if (! isObject (origin))
        return {};

    juce::String text;

    switch (provenanceKindFromName (scalarText (origin.getProperty ("kind", {}))))
    {
        case provenanceFactory:     text = "Ships with Selkor"; break;
        case provenanceHuman:       text = "Written by hand"; break;
        case provenanceAi:          text = "AI-written"; break;
        case provenanceAiAssisted:  text = "AI-assisted"; break;
        case provenanceDerived:     text = "Saved from another style"; break;
        case provenanceNone:
        default:                    return {};
    }

    juce::StringArray details;
    details.add (scalarText (origin.getProperty ("by", {})));
    // Keeps the date alone: 2024-05-01T10:30:00 gives 2024-05-01.
    details.add (scalarText (origin.getProperty ("at", {})).upToFirstOccurrenceOf ("T", false, false));

    if (const auto parent = scalarText (origin.getProperty ("inheritedFrom", {})); parent.isNotEmpty())
        details.add ("inherited from " + parent);

    // A missing author or date is an empty string by now and would leave a stray comma.
    details.removeEmptyStrings();

    return details.isEmpty() ? text : text + " (" + details.joinIntoString (", ") + ")";
}
}
