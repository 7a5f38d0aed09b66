#include "Service/Styles/StyleLoader.h"

#include "Service/Styles/StyleDocumentWalk.h"
#include "Service/Styles/StylePatch.h"

#include <vector>

namespace Service
{
namespace
{
    int indexOfId (const juce::Array<StyleLoader::Loaded>& records, const juce::String& id)
    {
        for (int i = 0; i < records.size(); ++i)
            if (records.getReference (i).id == id)
                return i;

        return -1;
    }

    // merged with a flavour patch and then the user patch, each when it is an object.
    juce::var patchedDocument (const juce::var& merged, const juce::var& flavourPatch, const juce::var& userPatch)
    {
        auto document = isObject (flavourPatch) ? applyStylePatch (merged, flavourPatch) : merged.clone();
        return isObject (userPatch) ? applyStylePatch (document, userPatch) : document;
    }
}

void StyleLoader::resolveAll (juce::Array<Loaded>& records) const
{
    for (auto& record : records)
    {
        record.isBase = false;
        record.error = {};
        record.merged = juce::var();
        record.flavourPatch = juce::var();
        record.resolved = juce::var();
    }

    // Only an underscore file that something extends is abstract; either alone is an
    // ordinary style.
    for (const auto& child : records)
        if (child.extends.isNotEmpty())
            for (auto& parent : records)
                if (parent.id == child.extends && parent.file.getFileName().startsWith ("_"))
                    parent.isBase = true;

    auto finish = [this, &records] (int index, int parent, const juce::String& error)
    {
        auto& record = records.getReference (index);
        auto document = record.document.clone();

        if (auto* object = document.getDynamicObject())
            object->removeProperty ("extends");

        if (error.isNotEmpty())
            record.error = error;

        // The parent contributes its resolved document, so its flavour and user patch reach
        // the child too.
        if (parent >= 0)
            document = mergeStyle (records.getReference (parent).resolved, document, true);

        record.merged = document;

        const auto selected = selectedFlavours.find (record.id);

        if (selected != selectedFlavours.end() && selected->second.isNotEmpty())
            record.flavourPatch = flavourPatchOf (record.merged, selected->second);

        record.resolved = patchedDocument (record.merged, record.flavourPatch, record.userPatch);
    };

    // Each chain is walked up to a resolved parent, a root, a missing parent or a loop, then
    // resolved from the top down; a loop is reported by the style on which it closes. The walk
    // is a loop rather than a recursion so that no chain of files, however long, can exhaust
    // the stack.
    struct Link
    {
        int record = -1;
        int parent = -1;
        juce::String error;
    };

    for (int start = 0; start < records.size(); ++start)
    {
        if (! records.getReference (start).merged.isVoid())
            continue;

        std::vector<Link> chain { Link { start, -1, {} } };

        for (;;)
        {
            const auto& record = records.getReference (chain.back().record);

            if (record.extends.isEmpty())
                break;

            const auto parent = indexOfId (records, record.extends);

            if (parent < 0)
            {
                chain.back().error = "extends '" + record.extends + "' but no style has that id";
                break;
            }

            bool closesLoop = false;

            for (size_t i = 0; i + 1 < chain.size(); ++i)
                closesLoop = closesLoop || records.getReference (chain[i].record).id == record.extends;

            if (closesLoop)
            {
                chain.back().error = "extends cycle through '" + record.extends + "'";
                break;
            }

            chain.back().parent = parent;

            if (! records.getReference (parent).merged.isVoid())
                break;

            chain.push_back (Link { parent, -1, {} });
        }

        for (auto link = chain.rbegin(); link != chain.rend(); ++link)
            finish (link->record, link->parent, link->error);
    }
}

juce::var StyleLoader::resolvedDocument (const juce::String& idOrAlias) const
{
    return documentThrough (idOrAlias, true);
}

juce::var StyleLoader::documentBeforeUserPatch (const juce::String& idOrAlias) const
{
    return documentThrough (idOrAlias, false);
}

juce::var StyleLoader::documentThrough (const juce::String& idOrAlias, bool withUserPatch) const
{
    const juce::ScopedReadLock readLock (lock);

    juce::String flavour;
    const auto* record = find (idOrAlias, &flavour);

    if (record == nullptr)
        return {};

    if (flavour.isEmpty())
        return (withUserPatch ? record->resolved : record->merged).clone();

    // A flavour carried by an alias takes the place of the selected one.
    return patchedDocument (record->merged, flavourPatchOf (record->merged, flavour),
                            withUserPatch ? record->userPatch : juce::var());
}

void StyleLoader::walkExtendsChain (const juce::String& id, const std::function<bool (const Loaded&)>& visit) const
{
    // Loops are reported while resolving but stay in the records: A -> B -> A must end here too.
    juce::StringArray visited;

    for (const auto* record = findById (id); record != nullptr; record = findById (record->extends))
    {
        if (visited.contains (record->id))
            return;

        visited.add (record->id);

        if (! visit (*record) || record->extends.isEmpty())
            return;
    }
}
}
