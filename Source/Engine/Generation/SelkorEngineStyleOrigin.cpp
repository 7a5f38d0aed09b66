#include "SelkorEngine.h"

#include "Service/Styles/ProvenanceBasis.h"
#include "Service/Styles/StyleDocumentWalk.h"
#include "Service/Styles/StyleLoader.h"
#include "Service/Styles/StyleProvenance.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
    namespace ids = selkor::ids;

    /** The most earlier styles that wrote a part that its record keeps besides the current one. */
    constexpr int maxEarlierStyleWriters = 4;

    using StyleOriginValues = std::vector<std::pair<juce::Identifier, juce::var>>;

    /** Every name a "style" entry takes from a provenance record. */
    const std::array<juce::Identifier, 13>& styleOriginProvenanceIds()
    {
        static const std::array<juce::Identifier, 13> names { ids::kind, ids::ai, ids::by, ids::agent, ids::at, ids::tool,
                                                              ids::basedOn, ids::brief, ids::reasoning, ids::inheritedFrom,
                                                              ids::line, ids::basis, ids::basisChecked };
        return names;
    }

    /** The provenance names copied as they stand when they are not empty, in entry order. */
    const std::array<juce::Identifier, 8>& styleOriginTextIds()
    {
        static const std::array<juce::Identifier, 8> names { ids::by, ids::agent, ids::at, ids::tool, ids::basedOn,
                                                             ids::brief, ids::reasoning, ids::inheritedFrom };
        return names;
    }

    /** The basis line of a provenance record: its "basis" items, each once, and its "sources". */
    juce::String styleOriginBasisText (const juce::var& origin)
    {
        Service::ProvenanceBasis basis;

        for (const auto& item : Service::elementTexts (origin.getProperty ("basis", {})))
            if (item.isNotEmpty())
                basis.kinds.addIfNotAlreadyThere (item);

        basis.sources = Service::sourcesText (origin.getProperty ("sources", {}));
        return Service::describeBasis (basis);
    }

    juce::ValueTree findStyleOriginEntry (const juce::ValueTree& record, const juce::String& sequencer,
                                          const juce::String& styleId)
    {
        for (const auto& child : record)
            if (child.hasType (ids::style) && child[ids::sequencer].toString() == sequencer
                && child[ids::id].toString() == styleId)
                return child;

        return {};
    }
}

void SelkorEngine::recordStyleOrigin (const juce::String& sequencer, const juce::String& styleId, bool wrote,
                                      juce::UndoManager* undo)
{
    // "all" is the trained rhythm's filter for every style, as older projects stored it as the
    // writer: no style to credit.
    if (sequencer.isEmpty() || styleId.isEmpty() || styleId == "all")
        return;

    auto root = parameters.state;
    auto record = root.getOrCreateChildWithName (ids::styleOrigin, undo);
    auto existing = findStyleOriginEntry (record, sequencer, styleId);

    // Provenance is read for the canonical id, so that an alias credits the style it names.
    const auto resolved = styleLoader != nullptr ? styleLoader->resolve (styleId) : Service::ResolvedStyleId();
    const auto known = resolved.found();

    if (! existing.isValid() && ! known && ! wrote)
        return;

    StyleOriginValues values { { ids::sequencer, sequencer }, { ids::id, styleId } };
    auto hasProvenance = false;

    if (known)
    {
        const auto origin = styleLoader->origin (resolved.id);
        hasProvenance = Service::isObject (origin);

        if (hasProvenance)
        {
            const auto kind = Service::provenanceKindFromName (Service::scalarText (origin.getProperty ("kind", {})));
            values.emplace_back (ids::kind, Service::provenanceKindName (kind));
            values.emplace_back (ids::ai, styleLoader->isAiWritten (resolved.id) ? 1 : 0);

            for (const auto& name : styleOriginTextIds())
                if (const auto text = Service::scalarText (origin.getProperty (name, {})); text.isNotEmpty())
                    values.emplace_back (name, text);

            if (const auto line = styleLoader->provenanceText (resolved.id); line.isNotEmpty())
                values.emplace_back (ids::line, line);

            if (const auto basis = styleOriginBasisText (origin); basis.isNotEmpty())
            {
                values.emplace_back (ids::basis, basis);

                if ((bool) origin.getProperty ("sourcesVerified", false))
                    values.emplace_back (ids::basisChecked, 1);
            }
        }

        if (const auto name = styleLoader->styleName (styleId); name.isNotEmpty())
            values.emplace_back (ids::name, name);
    }

    if (existing.isValid())
    {
        for (const auto& [name, value] : values)
            if (! existing.hasProperty (name) || existing[name] != value)
                existing.setProperty (name, value, undo);

        // A style the library no longer knows keeps the provenance it was recorded with.
        if (hasProvenance)
        {
            for (const auto& name : styleOriginProvenanceIds())
            {
                const auto listed = std::any_of (values.begin(), values.end(),
                                                 [&name] (const auto& value) { return value.first == name; });

                if (! listed && existing.hasProperty (name))
                    existing.removeProperty (name, undo);
            }
        }

        if (wrote && (int) existing.getProperty (ids::wrote, 0) != 1)
            existing.setProperty (ids::wrote, 1, undo);
    }
    else
    {
        juce::ValueTree entry (ids::style);

        for (const auto& [name, value] : values)
            entry.setProperty (name, value, nullptr);

        if (wrote)
            entry.setProperty (ids::wrote, 1, nullptr);

        record.appendChild (entry, undo);
    }

    // The current style keeps its entry; earlier ones stay only as writers, the latest four.
    const auto current = sequencer == "rhythm"  ? currentRhythmStyleId()
                       : sequencer == "melodic" ? currentMelodicStyleId()
                       : sequencer == "chord"   ? getChordStyleId()
                                                : juce::String();
    std::vector<juce::ValueTree> earlierWriters;

    for (int i = 0; i < record.getNumChildren(); ++i)
    {
        auto child = record.getChild (i);

        if (! child.hasType (ids::style) || child[ids::sequencer].toString() != sequencer
            || child[ids::id].toString() == current)
            continue;

        if ((int) child.getProperty (ids::wrote, 0) == 1)
        {
            earlierWriters.push_back (child);
        }
        else
        {
            record.removeChild (child, undo);
            --i;
        }
    }

    for (size_t i = 0; i + maxEarlierStyleWriters < earlierWriters.size(); ++i)
        record.removeChild (earlierWriters[i], undo);
}

void SelkorEngine::recordStyleOrigins (juce::UndoManager* undo)
{
    struct Row
    {
        const char* sequencer;
        juce::String currentStyle;
        const juce::Identifier& writtenByStyle;
    };

    const Row rows[] { { "rhythm", currentRhythmStyleId(), ids::rhythmWrittenByStyle },
                       { "melodic", currentMelodicStyleId(), ids::melodicWrittenByStyle },
                       { "chord", getChordStyleId(), ids::chordWrittenByStyle } };

    for (const auto& row : rows)
    {
        recordStyleOrigin (row.sequencer, row.currentStyle, false, undo);

        if (const auto writer = parameters.state[row.writtenByStyle].toString(); writer.isNotEmpty())
            recordStyleOrigin (row.sequencer, writer, true, undo);
    }
}

void SelkorEngine::refreshStyleOrigin()
{
    // Bookkeeping after a style change: it never becomes a step of its own in the history, and
    // it runs on its own, so a host saving on another thread must not copy the state mid-write.
    const juce::ScopedLock parameterStateScope (parameterStateLock());
    recordStyleOrigins (nullptr);
}
