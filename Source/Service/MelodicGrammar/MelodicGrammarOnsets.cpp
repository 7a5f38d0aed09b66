/*
 * Chooses the steps of a bar that receive notes and writes them into the shared line. Weighted
 * rules gather candidate positions, scale them by drum activity and other factors, and then place
 * notes by forced entries, independent chances or repeated weighted draws within the note budget.
 * Fixed patterns, held notes and two built-in figures reach the same line by simpler routes. Rule
 * positions count from the start of the bar, so barStart is added before the line is touched.
 * Random choices come from noise keyed by the variant argument and a fixed offset for each
 * decision, so adding a draw under a used key would tie two decisions together.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"

#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Service::MelodicGrammar
{
namespace
{
    /** A document number held to a sane range before arithmetic. */
    double melodicOnsetsNumber (const juce::var* value, double fallback)
    {
        return value != nullptr ? RhythmGrammar::boundedDocumentNumber (selkor::getJsonNumber (*value, fallback)) : fallback;
    }

    double melodicOnsetsNumber (const juce::var& object, const char* key, double fallback)
    {
        return melodicOnsetsNumber (selkor::findJsonProperty (object, key), fallback);
    }

    /** The bar step a position text names, or -1 when it is none. */
    struct MelodicOnsetCandidate
    {
        // Counted from the start of the bar, not of the line.
        int step;
        // Above zero when the candidate is collected; the multiply entries may change it
        // afterwards.
        double weight;
    };
}

//==============================================================================
std::vector<double> Context::fieldValues (const juce::String& name)
{
    // The finished values are cached by name, so they hold as long as the rules, the drums and the
    // line length stay the same.
    if (const auto cached = fieldCache.find (name); cached != fieldCache.end())
        return cached->second;

    const auto n = (int) line.size();
    juce::var field;

    // Without an object rule of kind "field" the name itself is the source, and the default
    // weights below apply.
    if (const auto* rule = selkor::findJsonProperty (rules, name);
        rule != nullptr && rule->getDynamicObject() != nullptr && rule->getProperty ("kind", {}).toString() == "field")
        field = *rule;

    const auto* fromValue = selkor::findJsonProperty (field, "from");
    const auto from = fromValue != nullptr ? fromValue->toString() : name;
    const auto onStroke = melodicOnsetsNumber (field, "onStroke", 1.0);
    const auto after = melodicOnsetsNumber (field, "after", 0.45);
    const auto before = melodicOnsetsNumber (field, "before", 0.35);
    const auto baseline = melodicOnsetsNumber (field, "baseline", 0.2);

    // This is also the final result, before any inversion, when the source is neither the drum
    // density nor a known drum role.
    std::vector<double> values ((size_t) n, baseline);

    if (from == "drumDensity")
    {
        // Steps past the end of the density data count as 0, so they keep the bare baseline.
        for (int i = 0; i < n; ++i)
            values[(size_t) i] = (i < (int) drums.density.size() ? drums.density[(size_t) i] : 0.0) + baseline;
    }
    else if (const auto* hits = drumHits (from); hits != nullptr && n > 0)
    {
        // Offsets of the "at" entries, read once; offset 0 would only repeat the stroke.
        std::vector<std::pair<int, double>> extra;

        if (const auto* at = selkor::findJsonProperty (field, "at"); at != nullptr && at->getDynamicObject() != nullptr)
            for (const auto& entry : at->getDynamicObject()->getProperties())
                if (const auto k = RhythmGrammar::integerOfText (entry.name.toString()); k != 0)
                    extra.emplace_back (k, std::max (0.0, melodicOnsetsNumber (&entry.value, 0.0)));

        // Keeps the larger value instead of adding, so with hits on steps 4 and 5, step 5 stays at
        // onStroke 1.0 and isn't raised by the 0.45 of its neighbour. The index wraps: in a line
        // of 16, a hit on step 0 raises step 15 with the before weight.
        const auto raise = [&values, n] (std::int64_t index, double value)
        {
            auto& slot = values[(size_t) Utility::floorMod (index, (std::int64_t) n)];
            slot = std::max (slot, value);
        };

        for (int i = 0; i < n && i < (int) hits->size(); ++i)
        {
            if (! (*hits)[(size_t) i])
                continue;

            raise (i, onStroke);
            raise (i + 1, after);
            raise (i - 1, before);

            // Widened to 64 bits before adding, because the offset comes from the document and
            // could overflow an int.
            for (const auto& [k, weight] : extra)
                raise ((std::int64_t) i + k, weight);
        }
    }

    if (const auto* inverse = selkor::findJsonProperty (field, "inverse"); inverse != nullptr && inverse->getDynamicObject() != nullptr)
    {
        // Turns busy steps into light ones. With offset 0.35, a value of 1.0 becomes about 0.74
        // and a baseline of 0.2 about 1.82.
        const auto offset = melodicOnsetsNumber (*inverse, "offset", 0.35);

        // A document may make value + offset 0; such a step weighs nothing rather than infinity.
        for (auto& value : values)
        {
            const auto inverted = 1.0 / (value + offset);
            value = std::isfinite (inverted) ? inverted : 0.0;
        }
    }

    fieldCache[name] = values;
    return values;
}

void Context::setTrigBlock (int step, const juce::var& rule)
{
    if (step < 0 || step >= (int) line.size())
        return;

    // The callers here run this after setAttack, so that the rule's condition and ratio are what
    // the step ends up with.
    const auto mods = RhythmGrammar::ruleHitMods (rule);
    auto& note = line[(size_t) step];
    note.probability = 100;
    note.condition = mods.condition;
    note.ratioA = mods.ratioA;
    note.ratioB = mods.ratioB;
    note.ratioNot = mods.ratioNot;
}

//==============================================================================
void Context::placePositions (const juce::var& rule, int v)
{
    const auto* weights = selkor::findJsonProperty (rule, "weights");

    if (weights == nullptr || weights->getDynamicObject() == nullptr)
        return;

    // One draw decides for the whole rule: with p 0.3 it places notes only if the draw is below
    // 0.3.
    if (const auto* p = selkor::findJsonProperty (rule, "p"); p != nullptr && noise (v, 0, 350) >= juce::jlimit (0.0, 1.0, resolveNumber (*p, 1.0)))
        return;

    // A bar cut off by the end of the line is shortened: barStart 24 in a line of 28 leaves 4
    // steps, even if barLength is 16.
    const auto length = std::min (barLength, (int) line.size() - barStart);

    if (length <= 0)
        return;

    const auto stepOf = [this] (const juce::String& text) { return RhythmGrammar::barPositionStep (text, beatsPerBar, stepsPerBar); };
    const auto inBar = [length] (int step) { return step >= 0 && step < length; };

    std::vector<bool> excluded ((size_t) length, false);

    // Steps to avoid are barred whether or not the rule has an exclude entry of its own.
    for (int j = 0; j < length && j < (int) avoid.size(); ++j)
        excluded[(size_t) j] = avoid[(size_t) j];

    // The exclusion is drawn once, so its roles and positions apply together or not at all.
    if (const auto* exclude = selkor::findJsonProperty (rule, "exclude");
        exclude != nullptr && exclude->getDynamicObject() != nullptr && melodicOnsetsNumber (*exclude, "p", 1.0) > noise (v, 0, 300))
    {
        if (const auto* roleNames = selkor::findJsonProperty (*exclude, "roles"); roleNames != nullptr && roleNames->isArray())
            for (const auto& roleName : *roleNames->getArray())
                for (int j = 0; j < length; ++j)
                    if (hasHit (roleName.toString(), barStart + j))
                        excluded[(size_t) j] = true;

        if (const auto* positions = selkor::findJsonProperty (*exclude, "positions"); positions != nullptr && positions->isArray())
            for (const auto& position : *positions->getArray())
                if (const auto step = stepOf (position.toString()); inBar (step))
                    excluded[(size_t) step] = true;
    }

    const auto* velocityAt = selkor::findJsonProperty (rule, "velocityAt");
    const auto hasVelocityAt = velocityAt != nullptr;
    std::vector<MelodicOnsetCandidate> candidates;

    for (const auto& entry : weights->getDynamicObject()->getProperties())
    {
        const auto key = entry.name.toString();
        const auto step = stepOf (key);

        if (! inBar (step))
            continue;

        // Stored before the weight is tested, because a forced note may land on a step that is no
        // candidate and still needs its accent.
        if (velocityAt != nullptr)
            if (const auto* accent = selkor::findJsonProperty (*velocityAt, key); accent != nullptr && selkor::isJsonNumber (*accent))
                accentWeight[(size_t) step] = juce::jlimit (0.0, 1.5, melodicOnsetsNumber (accent, 1.0));

        auto weight = melodicOnsetsNumber (&entry.value, 0.0);

        // Written as a negated comparison so that a weight that isn't a number is rejected too.
        // Steps that already sound are not candidates.
        if (! (weight > 0.0) || excluded[(size_t) step] || line[(size_t) (barStart + step)].on)
            continue;

        if (! stepWeights.empty())
            weight *= step < (int) stepWeights.size() ? stepWeights[(size_t) step] : 1.0;

        candidates.push_back ({ step, weight });
    }

    if (const auto* multiply = selkor::findJsonProperty (rule, "multiply"); multiply != nullptr && multiply->isArray())
    {
        // The entries act one after another on the same weights. Within an entry the first key
        // found of by, at and whereRole decides, and the others are ignored.
        for (const auto& entry : *multiply->getArray())
        {
            if (const auto* by = selkor::findJsonProperty (entry, "by"))
            {
                const auto field = fieldValues (by->toString());
                // The maximum is taken over the whole line, not the bar, so a quiet bar stays
                // quiet in comparison with a busy one.
                const auto largest = field.empty() ? 0.0 : *std::max_element (field.begin(), field.end());
                auto lo = 0.5, hi = 1.5;

                if (const auto* map = selkor::findJsonProperty (entry, "map"); map != nullptr && map->isArray() && map->getArray()->size() >= 2
                    && selkor::isJsonNumber (map->getArray()->getReference (0)) && selkor::isJsonNumber (map->getArray()->getReference (1)))
                {
                    lo = melodicOnsetsNumber (&map->getArray()->getReference (0), 0.5);
                    hi = melodicOnsetsNumber (&map->getArray()->getReference (1), 1.5);
                }

                for (auto& candidate : candidates)
                {
                    const auto index = (size_t) (barStart + candidate.step);
                    const auto value = index < field.size() ? field[index] : 0.0;
                    // Maps the value's share of the maximum onto lo to hi: 0.6 of 1.2 with 0.5 and
                    // 1.5 gives a factor of 1.0. A maximum of zero or infinity can't be divided by
                    // usefully, so the candidates all get hi and keep their proportions.
                    candidate.weight *= largest == 0.0 || ! std::isfinite (largest)
                                            ? hi
                                            : (hi - lo) * juce::jlimit (0.0, 1.0, value / largest) + lo;
                }
            }
            else if (const auto* at = selkor::findJsonProperty (entry, "at"))
            {
                const auto factor = melodicOnsetsNumber (entry, "factor", 1.0);
                std::vector<bool> listed ((size_t) length, false);

                if (at->isArray())
                    for (const auto& position : *at->getArray())
                        if (const auto step = stepOf (position.toString()); inBar (step))
                            listed[(size_t) step] = true;

                for (auto& candidate : candidates)
                    if (listed[(size_t) candidate.step])
                        candidate.weight *= factor;
            }
            else if (const auto* whereRole = selkor::findJsonProperty (entry, "whereRole"))
            {
                const auto factor = melodicOnsetsNumber (entry, "factor", 1.0);

                for (auto& candidate : candidates)
                    if (hasHit (whereRole->toString(), barStart + candidate.step))
                        candidate.weight *= factor;
            }
        }
    }

    // Forced positions come later, so they too are reached only if the weights left at least one
    // candidate.
    if (candidates.empty())
        return;

    int lo = 80, hi = 110;

    if (const auto* velocity = selkor::findJsonProperty (rule, "velocity"); velocity != nullptr && velocity->getDynamicObject() != nullptr)
    {
        lo = (int) juce::jlimit (1.0, 127.0, melodicOnsetsNumber (*velocity, "lo", 80.0));
        // The upper bound can't fall below lo, so the velocity range is never reversed.
        hi = (int) juce::jlimit ((double) lo, 127.0, melodicOnsetsNumber (*velocity, "hi", 110.0));
    }

    // The bar's note budget; no budget places as many as the rule asks.
    auto limit = std::numeric_limits<int>::max();

    // A budget of -1 means no limit. Attacks already in the bar use it up: a budget of 5 with 3
    // attacks leaves 2. A bar without room is counted as capped, even though the code below still
    // runs with a limit of 0.
    if (noteBudget != -1)
    {
        int attacks = 0;

        for (int j = 0; j < length; ++j)
            attacks += line[(size_t) (barStart + j)].isAttack() ? 1 : 0;

        limit = std::max (0, noteBudget - attacks);

        if (noteBudget - attacks < 1)
            ++cappedBars;
    }

    std::vector<bool> placedStep ((size_t) length, false);
    int placed = 0;

    const auto place = [&] (int step, int drawIndex)
    {
        // Accents apply only if this rule has velocityAt; otherwise values left in accentWeight by
        // another rule would leak in.
        const auto accent = hasVelocityAt ? accentWeight[(size_t) step] : 1.0;
        // With 80 to 110, a draw of 0.5 gives 95, and an accent of 1.2 raises that to 114.
        const auto velocity = Utility::nearestIntHalvesAway (((hi - lo) * noise (v, step + 100, drawIndex) + lo) * accent);
        setAttack (barStart + step, velocity, false);
        setTrigBlock (barStart + step, rule);
        // Marks the step for the later stages, which test this list so that a forced note isn't
        // placed again.
        placedStep[(size_t) step] = true;
        ++placed;
    };

    // Forced entries go first and take from the same limit. They ignore the exclusions and
    // weights, but not a step that already sounds.
    if (const auto* force = selkor::findJsonProperty (rule, "force"); force != nullptr && force->getDynamicObject() != nullptr)
    {
        int i = 0;

        for (const auto& entry : force->getDynamicObject()->getProperties())
        {
            // Advances for unusable entries too, so an entry's draw depends on its place in the
            // list and not on whether the ones before it fit.
            const auto index = i++;
            const auto step = stepOf (entry.name.toString());

            if (placed >= limit)
                break;

            if (inBar (step) && ! placedStep[(size_t) step] && ! line[(size_t) (barStart + step)].on
                && noise (v, index + 500, 0) < melodicOnsetsNumber (&entry.value, 0.0))
                place (step, index);
        }
    }

    const auto* perCandidateP = selkor::findJsonProperty (rule, "perCandidateP");
    const auto* modeValue = selkor::findJsonProperty (rule, "mode");
    const auto bernoulli = modeValue != nullptr && modeValue->toString() == "bernoulli";

    // Each candidate gets a draw of its own here, and count is not used. Candidates are tried in
    // the order of the weights, so the earlier ones win when the limit is small.
    if (bernoulli || perCandidateP != nullptr)
    {
        const auto chance = perCandidateP != nullptr ? juce::jlimit (0.0, 1.0, resolveNumber (*perCandidateP, 1.0)) : 1.0;

        for (int i = 0; i < (int) candidates.size() && placed < limit; ++i)
        {
            const auto& candidate = candidates[(size_t) i];
            // Outside bernoulli mode the weight is capped before the chance applies: weight 2 with
            // chance 0.5 gives 0.5. In bernoulli mode the product is 1.0, a certain hit.
            const auto weight = bernoulli ? candidate.weight : std::min (candidate.weight, 1.0);

            if (! placedStep[(size_t) candidate.step] && noise (v, i + 400, 0) < juce::jlimit (0.0, 1.0, weight * chance))
                place (candidate.step, i);
        }

        return;
    }

    const auto* countValue = selkor::findJsonProperty (rule, "count");
    const auto count = countValue != nullptr ? drawCount (*countValue, (int) candidates.size(), v, 0) : (int) candidates.size();
    // Every draw places one candidate, so the loop never runs longer than the bar has them.
    const auto target = std::min ({ limit, count, (int) candidates.size() + placed });

    // Forced notes count towards the target: a count of 4 with one forced note leaves three draws.
    for (int i = 0; placed < target; ++i)
    {
        double sum = 0.0;

        // Summed anew each round, since a placed step drops out and the remaining weights must
        // share the whole draw.
        for (const auto& candidate : candidates)
            if (! placedStep[(size_t) candidate.step])
                sum += candidate.weight;

        // Ends the loop when factors have brought the remaining weights to zero or below, or to
        // something that isn't a number.
        if (! (sum > 0.0))
            break;

        // The draw walks down the weights: with 1, 2 and 1, a draw of 0.5 starts at 2, falls to 1,
        // then to -1, and picks the second candidate.
        auto d = noise (v, i + 600, 0) * sum;
        auto chosen = -1;

        for (const auto& candidate : candidates)
        {
            if (placedStep[(size_t) candidate.step])
                continue;

            d -= candidate.weight;

            if (d <= 0.0)
            {
                chosen = candidate.step;
                break;
            }
        }

        // Rounding can leave a little of the draw after the last candidate; the loop then stops,
        // because another round could not be relied on to finish.
        if (chosen < 0)
            break;

        place (chosen, i);
    }
}

void Context::placeHeldNotes (const juce::var& rule, int v)
{
    const auto* weights = selkor::findJsonProperty (rule, "weights");

    // Works on bars with an even index only.
    if (bar % 2 == 1 || weights == nullptr || weights->getDynamicObject() == nullptr)
        return;

    const auto steps = (int) line.size();
    const auto length = std::min (barLength, steps - barStart);
    std::vector<int> candidates;

    // A weight only has to be above zero to make a step a candidate; its size doesn't affect the
    // pick below.
    for (const auto& entry : weights->getDynamicObject()->getProperties())
        if (const auto step = RhythmGrammar::barPositionStep (entry.name.toString(), beatsPerBar, stepsPerBar);
            step >= 0 && step < length && melodicOnsetsNumber (&entry.value, 0.0) > 0.0)
            candidates.push_back (step);

    const auto* countValue = selkor::findJsonProperty (rule, "count");
    // Never more than the candidates, so the list isn't empty when a pick is drawn from it.
    const auto n = std::min (countValue != nullptr ? drawCount (*countValue, 1, v, 80) : 1, (int) candidates.size());
    // With 16 steps and 4 beats this is 4. Both guards matter: one against a division by zero, the
    // other against a beat of no length.
    const auto beat = std::max (1, stepsPerBar / std::max (1, beatsPerBar));

    for (int i = 0; i < n; ++i)
    {
        const auto remaining = (int) candidates.size();
        const auto pick = juce::jlimit (0, remaining - 1, (int) (noise (v, i + 81, 0) * remaining));
        const auto g = barStart + candidates[(size_t) pick];
        // Removed at once, so a step is not picked twice. A pick that is skipped below is used up
        // and not replaced.
        candidates.erase (candidates.begin() + pick);

        auto& note = line[(size_t) g];

        if (note.tie || note.chromatic)
            continue;

        // A note that already sounds keeps its pitch and is merely lengthened. A silent step gets
        // a new one, unless the step before it, wrapping to the end of the line, is chromatic.
        if (! note.on)
        {
            if (line[(size_t) Utility::floorMod (g - 1, steps)].chromatic)
                continue;

            setAttack (g, 96, false);
            // The chord root on a draw below 0.7, otherwise the note 7 semitones above it.
            line[(size_t) g].pitch = placePitch (g, chordRootAt (g), noise (v, i + 82, 0) < 0.7 ? 0 : 7, false);
            setTrigBlock (g, rule);
        }

        // One or two beats long: from step 8 with a beat of 4 it ends at 12 or 16. It may run past
        // the bar, but not past the line.
        const auto end = std::min (g + (noise (v, i + 83, 0) < 0.5 ? 1 : 2) * beat, steps);
        auto next = g + 1;

        // The search for the next attack gives a second bound, so the hold doesn't run over a note
        // that follows sooner.
        while (next < steps && ! line[(size_t) next].isAttack())
            ++next;

        hold (g, std::min (end, next));
        ++heldNotes;
    }
}

void Context::placePattern (const juce::var& rule)
{
    const auto* onsets = selkor::findJsonProperty (rule, "onsets");

    if (onsets == nullptr || ! onsets->isArray())
        return;

    const auto* pitches = selkor::findJsonProperty (rule, "pitches");
    const auto length = std::min (barLength, (int) line.size() - barStart);

    for (int i = 0; i < onsets->getArray()->size(); ++i)
    {
        const auto step = RhythmGrammar::barPositionStep (onsets->getArray()->getReference (i).toString(), beatsPerBar, stepsPerBar);

        if (step < 0 || step >= length || avoid[(size_t) step])
            continue;

        const auto g = barStart + step;
        setAttack (g, 96, false);

        // Pitches pair with onsets by list index, so a skipped onset uses up its pitch as well. An
        // onset without a number at its index gets the attack alone.
        if (pitches != nullptr && pitches->isArray() && i < pitches->getArray()->size()
            && selkor::isJsonNumber (pitches->getArray()->getReference (i)))
        {
            // The number is an offset in semitones from the root of the chord at that step.
            const auto offset = Utility::clampedInteger<int> (melodicOnsetsNumber (&pitches->getArray()->getReference (i), 0.0));
            setAttackPitch (g, placePitch (g, chordRootAt (g), offset, false), true);
        }
    }
}

bool Context::namedWriter (int v)
{
    const auto length = std::min (barLength, (int) line.size() - barStart);

    if (optionWriter == "offbeat")
    {
        const auto beat = std::max (1, stepsPerBar / std::max (1, beatsPerBar));

        // With a beat of 4 this fills steps 1, 2, 3, 5 and so on, leaving 0, 4 and 8 free.
        // Velocity runs from 96 up to about 112.
        for (int j = 0; j < length; ++j)
            if (j % beat != 0 && ! avoid[(size_t) j])
                setAttack (barStart + j, Utility::nearestIntHalvesAway (noise (v, j + 200, 0) * 16.0) + 96, false);

        return true;
    }

    if (optionWriter == "roller")
    {
        setAttack (barStart, 110, false);
        // The second note falls on the middle of the bar, or 2 steps before it on a draw of 0.6 or
        // more: step 8 or 6 in a bar of 16. When the middle is below 4, the early choice is step
        // 1.
        auto k = barLength / 2;

        if (noise (v, 210, 0) >= 0.6)
            k = k < 4 ? 1 : k - 2;

        if (k >= 0 && k < length)
            setAttack (barStart + k, 100, false);

        // Replaces the gate chosen for the option, so this figure brings its own note length.
        optionGate = "long";
        return true;
    }

    // Tells the caller that no built-in figure bears this name and nothing was written.
    return false;
}
}
