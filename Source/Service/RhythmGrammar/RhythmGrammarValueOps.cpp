/*
 * Applies drawn options that act on tracks as a whole or on hits already there: echoes, ratchets,
 * accent patterns, swing, loop lengths and the choice of which roles stay. applyValueOp looks at
 * which key the option's value object holds and runs one operation for it, with swing as the last
 * resort. applyCycle and keepRoles instead read the option's key as a number and take their role
 * lists from the rule's "apply" object. Numbers from the document are bounded before they take
 * part in step arithmetic.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

namespace Service::RhythmGrammar
{
namespace
{
    int valueOpsVelocity (double value)
    {
        return juce::jlimit (1, 127, Utility::nearestIntHalvesAway (value));
    }

    // The integer part of a document number, bounded first so that a huge or NaN value cannot
    // overflow the conversion or the step arithmetic it feeds.
    int valueOpsIntegerPart (const juce::var& value, int fallback)
    {
        return selkor::isJsonNumber (value) ? Utility::clampedInteger<int> (boundedDocumentNumber (selkor::getJsonNumber (value, 0.0)))
                                            : fallback;
    }

    // A missing value or one that is not an array gives an empty list, which applyCycle relies on
    // when nothing is forbidden.
    juce::StringArray valueOpsTexts (const juce::var& value)
    {
        juce::StringArray texts;

        if (const auto* items = value.getArray())
            for (const auto& item : *items)
                texts.add (item.toString());

        return texts;
    }

    // Adds one quieter copy of each hit, offsetSteps away. With offset 2 and scale 0.72, a hit at
    // step 4 with velocity 100 gives a hit at step 6 with velocity 72. A negative offset puts the
    // echo before its source.
    void valueOpsEcho (RoleTrack& track, const juce::var& operation, int barSteps)
    {
        const auto offset = valueOpsIntegerPart (selkor::getJsonPropertyByName (operation, "offsetSteps"), 1);
        const auto scale = selkor::getJsonNumber (selkor::getJsonPropertyByName (operation, "velocityScale"), 0.72);

        // Echoes come from the hits as they were: an echo never echoes again.
        const auto before = track.hit;

        for (int i = 0; i < barSteps; ++i)
        {
            // Summed in 64 bits because the offset can be near the limits of int.
            const auto j = (std::int64_t) i + offset;

            // Echoes that leave the bar are dropped, not wrapped round. A step that already had a
            // hit keeps its own values, so no source is overwritten before it is read.
            if (! before[(size_t) i] || j < 0 || j >= barSteps || before[(size_t) j])
                continue;

            track.hit[(size_t) j] = true;
            track.velocity[(size_t) j] = valueOpsVelocity (track.velocity[(size_t) i] * scale);
            track.probability[(size_t) j] = track.probability[(size_t) i];
            track.accent[(size_t) j] = false;
        }
    }

    // Redraws the velocity of each hit from the role's accent or filler range. The period counts
    // steps from the start of the bar, not hits: with period 3 and hits on 0, 2 and 3, steps 0 and
    // 3 are accented.
    void valueOpsPeriod (const Context& context, RoleTrack& track, const juce::var& role, const juce::var& operation,
                         int a, int b, int barSteps)
    {
        // Held to at least 2, since 1 would accent every hit and 0 would divide by zero below.
        const auto period = std::max (2, valueOpsIntegerPart (selkor::getJsonPropertyByName (operation, "period"), 3));
        int fillerLo = 0, fillerHi = 0, accentLo = 0, accentHi = 0;
        velocityRange (role, "filler", fillerLo, fillerHi);
        velocityRange (role, "accent", accentLo, accentHi);

        for (int i = 0; i < barSteps; ++i)
        {
            if (! track.hit[(size_t) i])
                continue;

            const auto u = selkor::seededUnitNoise (context.params.seed, a, b, i + 1000);
            const auto accented = i % period == 0;
            const auto lo = accented ? accentLo : fillerLo;
            const auto hi = accented ? accentHi : fillerHi;

            // A range of 60 to 80 and a draw of 0.25 give 65.
            track.velocity[(size_t) i] = valueOpsVelocity (lo + (hi - lo) * u);
            // The flag follows the position here, whatever velocity was drawn, unlike in
            // valueOpsBeats.
            track.accent[(size_t) i] = accented;
        }
    }

    void valueOpsBeats (const Context& context, RoleTrack& track, const juce::var& role, const juce::var& operation,
                        int a, int b, int barSteps)
    {
        // With 16 steps and 4 beats a beat is 4 steps, so hits on 0, 4, 8 and 12 are downbeats.
        // The division drops any remainder, and the lower bound of 1 keeps the modulo below valid.
        const auto stepsPerBeat = std::max (1, barSteps / std::max (1, context.beatsPerBar));

        for (int i = 0; i < barSteps; ++i)
        {
            if (! track.hit[(size_t) i])
                continue;

            // An operation may give just one of the two keys; hits of the other kind then keep
            // their velocity and accent.
            const auto* selector = selkor::findJsonProperty (operation, i % stepsPerBeat == 0 ? "downbeats" : "offbeats");

            if (selector == nullptr)
                continue;

            int lo = 0, hi = 0;
            velocityRange (role, *selector, lo, hi);
            const auto velocity = valueOpsVelocity (lo + (hi - lo) * selkor::seededUnitNoise (context.params.seed, a, b, i + 1100));
            track.velocity[(size_t) i] = velocity;
            track.accent[(size_t) i] = velocity >= 105;
        }
    }
}

// The keys are tested in a fixed order and the first match wins, so a value with both
// "offsetSteps" and "period" only echoes. A value that is not an object does nothing.
void applyValueOp (Context& context, const juce::var& optionValue, const juce::StringArray& roleNames, int a, int b)
{
    const auto operation = selkor::getJsonPropertyByName (optionValue, "value");

    if (operation.getDynamicObject() == nullptr)
        return;

    // Without roles only a swing can apply, because the other operations need a track to work on.
    if (roleNames.isEmpty())
    {
        context.applySwing (optionValue, roleNames, a, b);
        return;
    }

    const auto has = [&operation] (const char* name) { return selkor::findJsonProperty (operation, name) != nullptr; };
    const auto barSteps = std::min (context.barSteps(), RoleTrack::maximumSteps);

    for (const auto& name : roleNames)
    {
        auto* track = context.findTrack (name);
        const auto* role = selkor::findJsonProperty (context.roles, name);

        if (track == nullptr || role == nullptr)
            continue;

        if (has ("offsetSteps"))
        {
            valueOpsEcho (*track, operation, barSteps);
        }
        else if (has ("ratchet"))
        {
            // The presence of the key is enough; its value is not read.
            for (int i = 0; i < barSteps; ++i)
                if (track->hit[(size_t) i])
                    track->ratchet[(size_t) i] = true;
        }
        else if (has ("period"))
        {
            valueOpsPeriod (context, *track, *role, operation, a, b, barSteps);
        }
        else if (has ("downbeats") || has ("offbeats"))
        {
            valueOpsBeats (context, *track, *role, operation, a, b, barSteps);
        }
        else
        {
            // The swing reaches every named role at once and draws the same value each time.
            context.applySwing (optionValue, roleNames, a, b);
            return;
        }
    }
}

// Sets one swing value on its targets: a drawn value for a two-number range, or the number itself.
// A range of 54 to 62 with a draw of 0.5 gives 58. Any other form of "swing", such as a shorter
// list, counts as 50.
void Context::applySwing (const juce::var& optionValue, const juce::StringArray& roleNames, int a, int b)
{
    const auto operation = selkor::getJsonPropertyByName (optionValue, "value");
    const auto* swingValue = selkor::findJsonProperty (operation, "swing");

    if (swingValue == nullptr)
        return;

    double drawn = 50.0;

    if (const auto* range = swingValue->getArray(); range != nullptr && range->size() >= 2)
    {
        const auto first = selkor::getJsonNumber (range->getReference (0), 50.0);
        const auto second = selkor::getJsonNumber (range->getReference (1), 50.0);
        drawn = first + (second - first) * selkor::seededUnitNoise (params.seed, a, b, 800);
    }
    else if (selkor::isJsonNumber (*swingValue))
    {
        drawn = selkor::getJsonNumber (*swingValue, 50.0);
    }

    // Whatever the document asks for, the result stays within 25 to 75.
    const auto swing = juce::jlimit (25, 75, Utility::nearestIntHalvesAway (drawn));
    const auto named = selkor::getJsonPropertyByName (operation, "roles");
    // A role list inside the operation replaces the caller's roles, even when it is empty, and an
    // empty list reaches all tracks.
    const auto targets = named.isArray() ? valueOpsTexts (named) : roleNames;

    if (targets.isEmpty())
    {
        for (auto& track : tracks)
            track.swing = swing;

        return;
    }

    for (const auto& name : targets)
        if (auto* track = findTrack (name))
            track->swing = swing;
}

// Gives the first eligible roles a loop of their own, as many steps long as the option key says.
// The order of the target list decides who gets it once maxRoles is reached.
void Context::applyCycle (const juce::var& rule, const juce::String& optionKey, const juce::StringArray& roleNames)
{
    // integerOfText bounds the key: "99999999999" is a long loop, not an overflow.
    const auto length = integerOfText (optionKey);

    // A length of 1 or less means no separate loop, and the tracks keep the cycle they have.
    if (length <= 1)
        return;

    const auto apply = selkor::getJsonPropertyByName (rule, "apply");
    const auto listed = selkor::getJsonPropertyByName (apply, "roles");
    const auto targets = listed.isArray() ? valueOpsTexts (listed) : roleNames;
    const auto forbidden = valueOpsTexts (selkor::getJsonPropertyByName (apply, "forbidRoles"));
    auto limit = std::max (1, valueOpsIntegerPart (selkor::getJsonPropertyByName (apply, "maxRoles"), 1));

    // Percussion orchestration spreads a single polymetric role over two.
    if (limit == 1 && percOrch)
        limit = 2;

    int accepted = 0;

    for (const auto& name : targets)
    {
        if (accepted >= limit)
            break;

        auto* track = findTrack (name);

        // An inactive role qualifies only if the caller named it. Roles passed over here do not
        // count towards the limit.
        if (forbidden.contains (name) || track == nullptr || (! track->active && ! roleNames.contains (name)))
            continue;

        track->cycle = std::min (length, RoleTrack::maximumSteps);
        ++accepted;
    }
}

// Picks the roles that stay, as many as the option key says, and excludes the rest of the listed
// ones. Roles the rule does not list are not touched.
void Context::keepRoles (const juce::var& rule, const juce::String& optionKey, int a)
{
    auto wanted = integerOfText (optionKey);
    const auto listed = selkor::getJsonPropertyByName (selkor::getJsonPropertyByName (rule, "apply"), "roles");

    // Returns before anything is excluded, so a key that gives no positive number cannot silence
    // the whole list.
    if (wanted <= 0 || ! listed.isArray())
        return;

    // A name listed twice is still one role: picking one copy must not exclude the other.
    juce::StringArray candidates;

    for (const auto& name : valueOpsTexts (listed))
        if (findTrack (name) != nullptr)
            candidates.addIfNotAlreadyThere (name);

    // Percussion orchestration keeps two roles where the option would keep one.
    if (wanted == 1 && percOrch)
        wanted = 2;

    // With fewer candidates than wanted all of them stay. The bound also means the list is never
    // empty when the loop below draws from it.
    wanted = std::min (wanted, candidates.size());

    auto open = candidates;

    // Each draw takes a kept role out of the list, so what remains afterwards are the roles to
    // drop. With 3 left, a draw of 0.6 gives 1.8 and removes index 1.
    for (int i = 0; i < wanted; ++i)
    {
        const auto r = selkor::seededUnitNoise (params.seed, a, i, 950);
        const auto index = juce::jlimit (0, open.size() - 1, (int) (r * open.size()));
        open.remove (index);
    }

    for (const auto& name : open)
    {
        if (auto* track = findTrack (name))
        {
            // Both flags are set: hasRole in evalCondition reads active alone, while the accent
            // and timing steps check the two.
            track->excluded = true;
            track->active = false;
        }
    }
}
}
