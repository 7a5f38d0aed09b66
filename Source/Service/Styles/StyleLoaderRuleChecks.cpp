/*
 * Works out which document or patch last wrote each rule of a style, and lints the resolved style.
 * Both queries go through withStyle and give a void var when no style matches. ruleSources lays
 * out the extends chain from ancestor to style and lets later writers overwrite earlier ones;
 * lintStyle passes that map, the schema verdict and the loader's error on as one lint input.
 */
#include "Service/Styles/StyleLoader.h"

#include "Service/Styles/StyleDocumentWalk.h"
#include "Service/Styles/StyleLint.h"

namespace Service
{
juce::var StyleLoader::ruleSources (const juce::String& idOrAlias) const
{
    return withStyle (idOrAlias, [this] (const Loaded* record, const juce::String&) -> juce::var
    {
        if (record == nullptr)
            return {};

        const auto resolvedIds = propertyNames (record->resolved.getProperty ("rules", {}));

        // The walk starts at the style itself, so links are put in front. The pointers outlive the
        // callback and are compared with record below, so they must point to the loader's own
        // records, not to copies.
        std::vector<const Loaded*> chain;
        walkExtendsChain (record->id, [&chain] (const Loaded& link)
        {
            chain.insert (chain.begin(), &link);
            return true;
        });

        auto* sources = new juce::DynamicObject();
        juce::var result (sources);

        // A patch may also delete a rule or name one nothing resolves to: only rules that exist count.
        auto markTouched = [&] (const juce::var& patch, const juce::String& source)
        {
            for (const auto& id : touchedRuleIds (patch, resolvedIds))
                if (resolvedIds.contains (id))
                    sources->setProperty (id, source);
        };

        // From the most distant ancestor down: a later writer replaces an earlier one.
        for (const auto* link : chain)
        {
            const auto isAsked = link == record;

            // Within one link the document comes first, then the flavour, then the user patch: a
            // rule found in all three is credited to the user.
            for (const auto& id : propertyNames (link->document.getProperty ("rules", {})))
                sources->setProperty (id, link->id);

            if (isObject (link->flavourPatch))
            {
                const auto selected = selectedFlavours.find (link->id);
                auto source = "flavour:" + (selected != selectedFlavours.end() ? selected->second : juce::String());

                // Flavour "soft" chosen on an ancestor "a" reads "flavour:soft (a)"; on the style
                // asked for it is just "flavour:soft".
                if (! isAsked)
                    source << " (" << link->id << ")";

                markTouched (link->flavourPatch, source);
            }

            if (isObject (link->userPatch))
                markTouched (link->userPatch, isAsked ? juce::String ("user") : "user:" + link->id);
        }

        return result;
    });
}

juce::var StyleLoader::lintStyle (const juce::String& idOrAlias) const
{
    // Shared for the whole check: no reload, patch or delete can change the style under it.
    return withStyle (idOrAlias, [this, &idOrAlias] (const Loaded* record, const juce::String&) -> juce::var
    {
        if (record == nullptr)
            return {};

        StyleLintInput input;
        input.id = idOrAlias;
        input.styleId = record->id;
        input.document = record->resolved;
        input.schemaProblem = schemaProblem (record->resolved);
        input.loaderError = record->error;
        input.ruleSources = ruleSources (idOrAlias);
        return lintStyleDocument (input);
    });
}
}
