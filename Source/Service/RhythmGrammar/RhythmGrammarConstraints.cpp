/*
 * Applies the limits listed in a style's entry to the tracks of a context, and hands the style's
 * biases on to the shared bias code. Context::applyConstraints looks up each listed id in the
 * rules and acts by its type: resetting cycle or swing on named tracks, or clearing tracks until
 * few enough take part. Constraints act in list order on the same tracks, so a later one works on
 * what earlier ones left.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include "Service/Grammar/GrammarBiases.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

namespace Service::RhythmGrammar
{
namespace
{
    bool constrainedTrackTakesPart (const RoleTrack& track)
    {
        return track.active && ! track.excluded;
    }

    /** "maxRoles": clears the named roles that take part, then the last non-skeleton ones,
        while more roles take part than the value allows. Skeleton roles go only by name. */
    void applyMaximumRoles (Context& context, const juce::var& rule)
    {
        // Stands in when the value is missing or not a number, so such a rule clears nothing
        // unless more than 99 roles take part.
        auto maximum = 99;

        // A huge value is clamped before it becomes an integer, which would overflow.
        if (const auto* value = selkor::findJsonProperty (rule, "value"); value != nullptr && selkor::isJsonNumber (*value))
            maximum = Utility::clampedInteger<int> (boundedDocumentNumber (selkor::getJsonNumber (*value, 99.0)));

        int taking = 0;

        for (const auto& track : context.tracks)
            taking += constrainedTrackTakesPart (track) ? 1 : 0;

        if (const auto* names = selkor::findJsonProperty (rule, "roles"); names != nullptr && names->isArray())
        {
            for (const auto& name : *names->getArray())
            {
                // Checked before every name, so names late in the list survive once the limit is
                // met. With five taking part, a maximum of 3 and one active name, this loop
                // reaches 4 and the next one clears one more.
                if (maximum >= taking)
                    break;

                if (auto* track = context.findTrack (name.toString()); track != nullptr && track->active)
                {
                    track->clearSteps();
                    --taking;
                }
            }
        }

        // Goes backwards, so the earliest tracks are kept longest. The index is signed because it
        // must reach -1 to end the loop.
        for (auto i = (int) context.tracks.size() - 1; i >= 0 && maximum < taking; --i)
        {
            auto& track = context.tracks[(size_t) i];

            // Skeleton tracks are passed over, so the number taking part can stay above the
            // maximum when too few others remain.
            if (constrainedTrackTakesPart (track) && ! track.skeleton)
            {
                track.clearSteps();
                --taking;
            }
        }
    }
}

void applyBiases (Context& context)
{
    applyStyleBiases (context.style, context.rules, context.roles, "rhythm", context.macroLookup);
}

void Context::applyConstraints()
{
    const auto* entry = selkor::findJsonProperty (style, "entry");
    const auto* constraints = entry != nullptr ? selkor::findJsonProperty (*entry, "constraints") : nullptr;

    if (constraints == nullptr || ! constraints->isArray())
        return;

    // The style's own list, which no step changes, held by value while the rules are applied.
    const auto list = *constraints;

    for (const auto& item : *list.getArray())
    {
        const auto id = item.toString();
        const auto* rule = selkor::findJsonProperty (rules, id);

        // An id without a rule object is ignored silently; it does not reach the skipped report.
        if (rule == nullptr || rule->getDynamicObject() == nullptr)
            continue;

        const auto type = rule->getProperty ("type", {}).toString();

        // Tested before the type, so a rule meant for another sequencer is not reported as skipped
        // either.
        if (concernsOtherSequencer (*rule))
            continue;

        if (type == "noPolymeter" || type == "noSwing")
        {
            // Without an array of role names these two types change nothing; they do not fall back
            // to all tracks.
            if (const auto* names = selkor::findJsonProperty (*rule, "roles"); names != nullptr && names->isArray())
            {
                for (const auto& name : *names->getArray())
                {
                    if (auto* track = findTrack (name.toString()))
                    {
                        if (type == "noPolymeter")
                            track->cycle = 0;
                        else
                            track->swing = 50;
                    }
                }
            }
        }
        else if (type == "maxRoles")
        {
            applyMaximumRoles (*this, *rule);
        }
        else if (type != "barLocked")
        {
            // The barLocked type is accepted without any action here, while other unhandled types
            // are listed once with their id.
            report.skipped.addIfNotAlreadyThere (id + " (constraint " + type + ")");
        }
    }
}
}
