/*
 * Runs one stage of a rhythm grammar against the context's tracks. A stage's anchor either places
 * hits at once or fills a step mask, and that mask then goes to the stage's draw rule and to its
 * listed rules. Random choices use seeded noise keyed by the stage number d, the role's index and
 * a step or pick number, so these keys decide which steps a seed gives. The order matters: anchor
 * hits come before the draw, and the draw before the rules, because an orientation rule may turn
 * the onset set the draw stored.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"

#include <algorithm>

namespace Service::RhythmGrammar
{
namespace
{
    juce::String stagesText (const juce::var& object, const char* name)
    {
        return selkor::getJsonPropertyByName (object, name).toString();
    }

    // Copies the source's onsets onto each stage role, every step kept with the given chance.
    void stagesCopyOnsets (Context& context, const juce::StringArray& roles, const StepSet& onsets, double keep, int d)
    {
        // A source without a single onset leaves the roles untouched.
        if (std::find (onsets.begin(), onsets.end(), true) == onsets.end())
            return;

        const auto barSteps = std::min ((int) onsets.size(), context.barSteps());

        for (const auto& name : roles)
        {
            auto* track = context.findTrack (name);
            const auto* role = selkor::findJsonProperty (context.roles, name);

            if (track == nullptr || role == nullptr)
                continue;

            // runStage passes only names that roleIndex already holds, so this lookup does not add
            // an entry.
            const auto k = context.roleIndex[name];

            // The comparison is strict: with keep 0.5 a draw of 0.3 keeps the onset and a draw of
            // 0.5 drops it. Both k and i are in the key, so roles copying the same source thin it
            // out separately.
            for (int i = 0; i < barSteps; ++i)
                if (onsets[(size_t) i] && keep > selkor::seededUnitNoise (context.params.seed, d, k, i + 900))
                    context.placeHit (*track, *role, i, 1.0, {}, {}, d, k);
        }
    }

    // Locks each stage role to a few of the source's steps, then leans its rules away from
    // the rest of the source.
    void stagesLock (Context& context, const juce::StringArray& roles, const juce::var& anchor, const juce::String& source,
                     StepMask& mask, int d)
    {
        const auto onsets = onsetsOf (context, source, 0);
        const auto barSteps = std::min ((int) onsets.size(), context.barSteps());
        std::vector<int> lockable;

        for (int i = 0; i < barSteps; ++i)
            if (onsets[(size_t) i])
                lockable.push_back (i);

        const auto size = (int) lockable.size();
        const auto* count = selkor::findJsonProperty (anchor, "count");
        // The count is evaluated once, before the role loop, so the roles share one number of
        // picks though each picks its own steps. It is 2 when the anchor gives none, and it never
        // exceeds the onsets there are to pick from.
        const auto picks = count != nullptr ? std::min (context.evalCount (*count, 2, d, 950), size) : std::min (size, 2);

        for (const auto& name : roles)
        {
            auto* track = context.findTrack (name);
            const auto* role = selkor::findJsonProperty (context.roles, name);

            if (track == nullptr || role == nullptr)
                continue;

            const auto k = context.roleIndex[name];
            // Each role starts from its own full copy, so two roles may lock to the same step,
            // while the erase below keeps one role from picking a step twice.
            auto open = lockable;

            for (int i = 0; ! open.empty() && i < picks; ++i)
            {
                const auto r = selkor::seededUnitNoise (context.params.seed, d, k, 960 + i);
                // Scales the draw to an index: with 4 steps open, 0.6 gives 2.4 and so index 2.
                // The upper bound covers a draw of 1.0, which would otherwise point one past the
                // end.
                const auto j = std::min ((int) (r * (double) open.size()), (int) open.size() - 1);
                context.placeHit (*track, *role, open[(size_t) j], 1.0, {}, {}, d, k);
                open.erase (open.begin() + j);
            }
        }

        // The mask is filled even when no hit was placed, because runStage hands it to the rules
        // after a lock in either case.
        anchorField (context, source, mask, true);
    }

    // Turns a stored onset set half a bar round: the bit at i moves to (n / 2 + i) mod n.
    void stagesFlip (StepSet& set)
    {
        const auto n = set.size();

        if (n == 0)
            return;

        StepSet turned (n, false);

        // With 16 steps, bit 0 moves to 8 and bit 12 wraps to 4. A second buffer is needed because
        // writing in place would overwrite bits not yet read.
        for (size_t i = 0; i < n; ++i)
            turned[(n / 2 + i) % n] = set[i];

        set = std::move (turned);
    }
}

// Gives the single "role" first, then the "roles" list in document order. Names are neither
// checked nor made unique here; runStage drops those without a track.
juce::StringArray stageRoleNames (const juce::var& stage)
{
    juce::StringArray names;

    if (const auto* role = selkor::findJsonProperty (stage, "role"))
        names.add (role->toString());

    if (const auto* roles = selkor::getJsonPropertyByName (stage, "roles").getArray())
        for (const auto& name : *roles)
            names.add (name.toString());

    return names;
}

// Turns a field into mask weights relative to its strongest step. A field of 0, 2, 4 gives 0.05,
// 0.5, 1.0, and 1.0, 0.5, 0.05 when against is set. The floor of 0.05 keeps every weight above
// zero, so the field leans the choice without ruling a step out. Only the weights are written, not
// the blocked steps.
void anchorField (Context& context, const juce::String& fieldName, StepMask& mask, bool against)
{
    const auto field = fieldWeights (context, fieldName, 0);
    double largest = 0.0;

    for (const auto weight : field)
        largest = std::max (largest, weight);

    mask.weights.resize (field.size());

    for (size_t i = 0; i < field.size(); ++i)
    {
        // A field with no positive weight counts as 1.0 throughout, which avoids a division by
        // zero and gives a flat mask either way.
        const auto scaled = largest > 0.0 ? field[i] / largest : 1.0;
        mask.weights[i] = std::max (against ? 1.0 - scaled : scaled, 0.05);
    }
}

void runStage (Context& context, const juce::var& stage, int index)
{
    // A stage without "when" runs unconditionally; a condition that fails skips the anchor as well
    // as the rules.
    if (const auto* when = selkor::findJsonProperty (stage, "when"))
        if (! context.evalCondition (*when))
            return;

    juce::StringArray roles;

    // Unknown roles drop out silently. The draw and the rules still run if the list ends up empty.
    for (const auto& name : stageRoleNames (stage))
        if (context.roleIndex.count (name) != 0 && context.findTrack (name) != nullptr)
            roles.add (name);

    // Repairs happen at most a few times per run, so the salt stays far inside int's range.
    const auto d = index + 100 * context.repairPass;
    const auto* idValue = selkor::findJsonProperty (stage, "id");
    const auto id = idValue != nullptr ? idValue->toString() : juce::String (index);

    StepMask mask;
    auto maskUsed = false;

    if (const auto anchor = selkor::getJsonPropertyByName (stage, "anchor"); anchor.getDynamicObject() != nullptr)
    {
        const auto mode = stagesText (anchor, "mode");
        const auto anchorRole = stagesText (anchor, "role");
        const auto anchorFieldName = stagesText (anchor, "field");
        // A field takes precedence over a role when the anchor names both, but avoid, copy and
        // subset read the role itself.
        const auto source = anchorFieldName.isNotEmpty() ? anchorFieldName : anchorRole;

        if (anchorRole.isNotEmpty() && mode == "avoid")
        {
            // If the avoided role has no track, nothing is blocked, yet the mask still counts as
            // used.
            if (const auto* avoided = context.findTrack (anchorRole))
                for (int i = 0; i < std::min (context.barSteps(), RoleTrack::maximumSteps); ++i)
                    mask.blocked[(size_t) i] = avoided->hit[(size_t) i];

            mask.inUse = true;
            maskUsed = true;
        }
        else if (anchorRole.isNotEmpty() && (mode == "copy" || mode == "subset"))
        {
            const auto keep = mode == "copy" ? 1.0 : selkor::getJsonNumber (selkor::getJsonPropertyByName (anchor, "keep"), 0.5);
            stagesCopyOnsets (context, roles, onsetsOf (context, anchorRole, 0), keep, d);
        }
        else if (anchorFieldName.isNotEmpty() && anchorRole.isEmpty() && mode == "copy")
        {
            // Reached only when the anchor names a field and no role. A field with mode "subset"
            // has no branch of its own and ends in the report below.
            const auto onsets = onsetsOf (context, anchorFieldName, 0);

            for (const auto& name : roles)
            {
                auto* track = context.findTrack (name);
                const auto* role = selkor::findJsonProperty (context.roles, name);

                if (track != nullptr && role != nullptr)
                    context.fillHits (*track, *role, onsets, {}, d, context.roleIndex[name], {});
            }
        }
        else if (source.isNotEmpty() && mode == "lock")
        {
            stagesLock (context, roles, anchor, source, mask, d);
            maskUsed = true;
        }
        else if (source.isNotEmpty() && (mode == "for" || mode == "against"))
        {
            anchorField (context, source, mask, mode == "against");
            maskUsed = true;
        }
        else
        {
            // An anchor that fits no branch is noted once in the report, and the stage carries on
            // without a mask.
            context.report.skipped.addIfNotAlreadyThere ("stage " + id + " anchor ("
                                                         + (mode.isNotEmpty() ? mode : juce::String ("no mode"))
                                                         + (source.isNotEmpty() ? ", " + source : juce::String())
                                                         + ")");
        }
    }

    // Copy and subset anchors have already placed their hits, so their rules run without a mask.
    const auto* rulesMask = maskUsed ? &mask : nullptr;
    const auto* draw = selkor::findJsonProperty (stage, "draw");
    const auto drawId = draw != nullptr ? draw->toString() : juce::String();

    if (draw != nullptr)
        context.applyRule (drawId, roles, rulesMask, d, 0);

    const auto* ruleIds = selkor::getJsonPropertyByName (stage, "rules").getArray();

    if (ruleIds == nullptr)
        return;

    // A copy of the list: a rule may change the rules copy the stage may share with it.
    const auto ids = *ruleIds;

    for (int m = 1; m <= ids.size(); ++m)
    {
        const auto ruleId = ids.getReference (m - 1).toString();
        // Spreads the noise keys within the stage: for stage 3 on repair pass 0 the draw uses 3,
        // the first rule 13 and the second 23.
        context.applyRule (ruleId, roles, rulesMask, d + 10 * m, 0);

        if (! ruleId.endsWith (".orientation"))
            continue;

        // An orientation that drew nothing still leaves its (empty) entry for later conditions.
        const auto& orientation = context.drew[ruleId];

        if (orientation == "flip" && draw != nullptr)
        {
            if (const auto stored = context.onsetSets.find (drawId); stored != context.onsetSets.end())
            {
                // Only the stored set turns here. Cached fields may have been built from the set
                // as it was, so the cache has to be emptied with it.
                stagesFlip (stored->second);
                context.fieldCache.clear();
            }
        }
    }
}
}
