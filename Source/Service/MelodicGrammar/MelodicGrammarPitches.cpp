/*
 * Gives pitches to the attacks of the current bar and keeps what later passes need. pitchRelative
 * and pitchMarkov place an interval above a root and fill just the attacks whose pitch is still
 * -1000, so whichever reaches a step first decides it. leapRecovery bends pitches that are already
 * there and therefore has to run after them. The passes share lastPitch, kept and pitchRule, and
 * repitch reads pitchRule afterwards to draw a new pitch. Draws are addressed by a salt and a site
 * number, so changing a site offset changes the melody.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"

#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cstdlib>

namespace Service::MelodicGrammar
{
namespace
{
    juce::StringArray melodicPitchesTexts (const juce::var& object, const char* key)
    {
        juce::StringArray texts;

        // A missing key or a value that is no array gives an empty list, so a later contains just
        // answers no.
        if (const auto* list = selkor::findJsonProperty (object, key); list != nullptr && list->isArray())
            for (const auto& item : *list->getArray())
                texts.add (item.toString());

        return texts;
    }

    /** The integer of a document number, clamped before it is cut. */
    int melodicPitchesInteger (const juce::var& value, int fallback)
    {
        return RhythmGrammar::documentIntegerIn (&value, fallback, -1000000, 1000000);
    }
}

//==============================================================================
void Context::setAttackPitch (int step, int pitch, bool updateTies)
{
    if (step < 0 || step >= (int) line.size())
        return;

    // Read before the write below, because the old pitch tells which ties belong to this note.
    const auto old = line[(size_t) step].pitch;
    line[(size_t) step].pitch = pitch;

    if (! updateTies)
        return;

    // Stops at the first step that is off, untied or at another pitch: 60, tied 60, tied 60, 64
    // changed to 62 becomes 62, 62, 62, 64. The bound is the whole line, so a tie across the bar
    // line follows too.
    for (auto j = (size_t) step + 1; j < line.size() && line[j].on && line[j].tie && line[j].pitch == old; ++j)
        line[j].pitch = pitch;
}

// Draws an option for each unpitched attack and places it above the key or chord root. An option
// listed in passingAllowed is measured from the next attack's root instead, and that next attack
// is then held to option "0".
void Context::pitchRelative (const PitchPlan& plan, int s)
{
    const auto& rule = plan.relative;
    const auto* relativeTo = selkor::findJsonProperty (rule, "relativeTo");
    const auto isKey = relativeTo != nullptr && relativeTo->toString() == "key";
    const auto passing = melodicPitchesTexts (rule, "passingAllowed");

    // snapTo is read but every relative note snaps into the scale through placePitch; whether
    // "none" should place without snapping is an open question of the format.
    const auto* snapTo = selkor::findJsonProperty (rule, "snapTo");
    [[maybe_unused]] const auto snaps = snapTo == nullptr || snapTo->toString() != "none";

    juce::StringArray allowed;

    // Of the notes left by applyDrawnOption, those without an entry in this rule's options are
    // dropped.
    if (const auto* options = selkor::findJsonProperty (rule, "options"); options != nullptr && options->getDynamicObject() != nullptr)
        for (const auto& note : optionNotes)
            if (options->getDynamicObject()->hasProperty (note))
                allowed.add (note);

    // Kept for repitch, which draws from the same options unless markovPitched is set.
    pitchRule = rule;
    pitchRuleName = plan.relativeName;

    const auto steps = (int) line.size();
    const auto barEnd = std::min (barStart + barLength, steps);
    // 16 steps and 4 beats give 4. The inner guard prevents a division by zero, the outer one a
    // modulo by zero in j % beat.
    const auto beat = std::max (1, stepsPerBar / std::max (1, beatsPerBar));
    const auto keyRoot = Utility::floorMod (harmony.keyRoot, 12);
    // Holds at the bar's first step and on through an unbroken run of pitched attacks; a rest or a
    // tie clears it for the remainder of the bar.
    auto earlierArePitchedAttacks = true;

    for (int step = barStart; step < barEnd; ++step)
    {
        const auto j = step - barStart;
        const auto first = earlierArePitchedAttacks;
        const auto& current = line[(size_t) step];

        if (current.isAttack() && current.pitch == -1000)
        {
            const auto root = isKey || step > 127 ? keyRoot : chordRootAt (step);
            juce::String option;
            auto forced = false;

            // Forced to the root: a step marked as kept, such as the target of a passing note, or
            // the opening of the bar that was approached.
            if (kept[(size_t) step] || (first && bar == approachBar))
            {
                option = "0";
                kept[(size_t) step] = true;
                forced = true;
            }
            else
            {
                kept[(size_t) step] = false;
                option = drawOption (rule, allowed, s, j + 20, 0);

                if (option.isEmpty())
                    option = "0";
            }

            // The search may run past the bar, but a passing note is placed only if the attack it
            // finds lies before barEnd.
            auto next = step + 1;

            while (next < steps && ! line[(size_t) next].isAttack())
                ++next;

            auto placedPassing = false;

            if (passing.contains (option))
            {
                if (! first && ! current.anchored && next < barEnd)
                {
                    const auto interval = RhythmGrammar::integerOfText (option);
                    const auto target = placePitch (next, chordRootAt (next), 0, false);
                    int pitch;

                    // Above the target if that fits, otherwise below it. With a register of 36 to
                    // 60, target 60 and interval 1, 61 is too high and the note becomes 59. If
                    // neither side fits, the result is held to the register's edge.
                    if (target + interval >= registerLo && target + interval <= registerHi)
                        pitch = target + interval;
                    else if (target - interval >= registerLo)
                        pitch = std::min (target - interval, registerHi);
                    else
                        pitch = registerLo;

                    setAttackPitch (step, pitch, true);
                    // A passing note outside the scale is flagged so that leapRecovery leaves it
                    // alone.
                    line[(size_t) step].chromatic = ! inScale (pitch);
                    // Makes this loop choose "0" when it reaches the next attack, so the passing
                    // note leads to a root.
                    kept[(size_t) next] = true;
                    lastPitch = pitch;
                    placedPassing = true;
                }
                else
                {
                    option = "0";
                }
            }

            if (! placedPassing)
            {
                // Lead only, on beat steps such as 0, 4, 8 and 12 when beat is 4. Up to three
                // redraws look for a chord tone; empty and passing results are passed over, and
                // the last accepted option stands even if it is no chord tone.
                if (isLead && plan.chordToneOnStrongP > 0.0 && ! forced && j % beat == 0
                    && plan.chordToneOnStrongP > noise (s, j + 60, 0))
                {
                    for (int attempt = 1; attempt <= 3 && ! isChordTone (step, root + RhythmGrammar::integerOfText (option)); ++attempt)
                        if (const auto redrawn = drawOption (rule, allowed, s, j + 20, attempt); redrawn.isNotEmpty() && ! passing.contains (redrawn))
                            option = redrawn;
                }

                auto pitch = placePitch (step, root, RhythmGrammar::integerOfText (option), false);

                // Before any pitch is known the middle of the register is the reference: 48 to 72
                // gives 60.
                if (isLead)
                    pitch = nearestOctave (pitch, lastPitch == -1000 ? (registerLo + registerHi) / 2 : lastPitch);

                setAttackPitch (step, pitch, true);
                line[(size_t) step].chromatic = false;
                lastPitch = pitch;
            }
        }

        // Updated after placing, so an attack pitched in this round counts as pitched.
        earlierArePitchedAttacks = earlierArePitchedAttacks && line[(size_t) step].isPitchedAttack();
    }
}

// After a jump of 10 semitones or more, the next pitched attack is moved one scale step back from
// the landing note: 60 to 72 sends it a step below 72. Kept, anchored and chromatic notes stay
// put, as does one whose new pitch would leave the register.
void Context::leapRecovery()
{
    const auto barEnd = std::min (barStart + barLength, (int) line.size());
    auto direction = 0;
    auto previous = -1000;

    for (int step = barStart; step < barEnd; ++step)
    {
        auto& note = line[(size_t) step];

        if (! note.isPitchedAttack())
            continue;

        if (direction != 0 && ! note.chromatic && ! kept[(size_t) step] && ! note.anchored)
        {
            const auto back = scaleStep (previous, -direction);

            if (back >= registerLo && back <= registerHi && back != note.pitch)
                setAttackPitch (step, back, true);
        }

        // note is a reference, so this sees the pitch after any move, and the next leap is judged
        // from what will sound.
        const auto x = note.pitch;
        direction = previous == -1000 || std::abs (x - previous) < 10 ? 0 : (x > previous ? 1 : -1);
        lastPitch = x;
        previous = x;
    }
}

// Walks a table of scale-degree states. The row named by markovState lists a next state and its
// weight in turn, and the state reached becomes an interval above the chord root. Without a table
// it returns before touching any shared field.
void Context::pitchMarkov (const PitchPlan& plan, int s)
{
    const auto& rule = plan.markov;
    const auto* table = selkor::findJsonProperty (rule, "table");

    if (table == nullptr || table->getDynamicObject() == nullptr)
        return;

    // State numbers index the scale modulo its size; a document may still write any number.
    auto lo = 0, hi = 6;

    if (const auto* states = selkor::findJsonProperty (rule, "states"); states != nullptr && states->isArray() && states->getArray()->size() >= 2)
    {
        lo = RhythmGrammar::documentIntegerIn (&states->getArray()->getReference (0), 0, -128, 128);
        hi = RhythmGrammar::documentIntegerIn (&states->getArray()->getReference (1), 6, -128, 128);
    }

    const auto* rootForce = selkor::findJsonProperty (rule, "rootForceP");
    const auto rootForceP = rootForce != nullptr ? selkor::getJsonNumber (*rootForce, 0.0) : 0.0;

    pitchRule = rule;
    pitchRuleName = plan.markovName;
    markovPitched = true;

    const auto barEnd = std::min (barStart + barLength, (int) line.size());
    const auto scaleSize = std::min (harmony.scaleSize, 12);
    const auto keyRoot = Utility::floorMod (harmony.keyRoot, 12);
    auto first = true;

    for (int step = barStart; step < barEnd; ++step)
    {
        if (! line[(size_t) step].isAttack())
            continue;

        // Used up by the first attack even if that one already has a pitch, so a later attack is
        // not forced to the root in its place.
        const auto isFirst = first;
        first = false;

        if (line[(size_t) step].pitch != -1000)
            continue;

        const auto j = step - barStart;
        auto g = 0;

        if (kept[(size_t) step] || (isFirst && bar == approachBar))
        {
            kept[(size_t) step] = true;
        }
        else
        {
            kept[(size_t) step] = false;

            const auto* row = selkor::findJsonProperty (*table, juce::String (markovState));

            // Below rootForceP, or with no usable row for this state, g stays 0.
            if (noise (s, j + 30, 0) >= rootForceP && row != nullptr && row->isArray() && row->getArray()->size() > 1)
            {
                const auto& entries = *row->getArray();
                const auto weightAt = [&entries] (int index)
                {
                    // A negative weight counts as 0, so d can only fall in the loop below.
                    return std::max (0.0, RhythmGrammar::boundedDocumentNumber (selkor::getJsonNumber (entries.getReference (index), 0.0)));
                };

                double sum = 0.0;

                for (int k = 1; k < entries.size(); k += 2)
                    sum += weightAt (k);

                // For the row 0, 1, 2, 3 the weights 1 and 3 sum to 4; noise 0.5 gives d = 2, the
                // first weight leaves 1, the second -2, so state 2 is chosen. If all weights are
                // 0, the first state is.
                auto d = noise (s, j + 30, 1) * sum;
                auto found = false;

                for (int k = 0; k + 1 < entries.size(); k += 2)
                {
                    d -= weightAt (k + 1);

                    if (d <= 0.0)
                    {
                        g = melodicPitchesInteger (entries.getReference (k), 0);
                        found = true;
                        break;
                    }
                }

                // Rounding can leave d just above 0 after the last pair.
                if (! found)
                    g = melodicPitchesInteger (entries.getReference (0), 0);
            }
        }

        // In this nesting lo wins when a document writes lo above hi, a case std::clamp does not
        // allow.
        g = std::max (lo, std::min (hi, g));
        markovState = g;

        // In a major scale on 0 with chord root 7 at degree index 4, g = 2 reads index 6, so m is
        // 11 and the interval 4. An empty scale falls back to the key root, avoiding a modulo by
        // zero.
        const auto c = chordRootAt (step);
        const auto m = scaleSize > 0
                           ? Utility::floorMod (keyRoot + harmony.scale[(size_t) Utility::floorMod (degreeIndex (c) + g, scaleSize)], 12)
                           : keyRoot;
        auto interval = Utility::floorMod (m - c, 12);

        // A positive state that wraps round to the root, such as 7 in a seven-note scale, means
        // the octave and not the root again.
        if (interval == 0 && g >= 1)
            interval = 12;

        // Ties keep the pitch they held: the walk never updates them.
        const auto pitch = placePitch (step, c, interval, false);
        line[(size_t) step].pitch = pitch;
        lastPitch = pitch;
    }
}

// Returns a new pitch near the given one and changes nothing; storing it is up to the caller.
int Context::repitch (int step, int pitch, int salt, int site) const
{
    const auto keyRoot = Utility::floorMod (harmony.keyRoot, 12);
    const auto scaleSize = std::min (harmony.scaleSize, 12);
    auto interval = 0;

    if (pitchRule.isVoid() || markovPitched)
    {
        const auto x = selkor::seededUnitNoise (params.seed, salt, site, 9);
        // The remainder keeps the index within 0 to 6 even if x were 1.0, which would give 7.
        const auto offset = repitchDegreeOrder[(size_t) ((int) (x * 7.0) % 7)];

        if (scaleSize > 0)
            interval = Utility::floorMod ((int) harmony.scale[(size_t) Utility::floorMod (degreeIndex (keyRoot) + offset, scaleSize)], 12);
    }
    else
    {
        const auto passing = melodicPitchesTexts (pitchRule, "passingAllowed");
        // Stays at 7 semitones if four draws give nothing usable. Passing options are refused
        // because they need a following attack to be measured from.
        interval = 7;

        for (int i = 0; i < 4; ++i)
            if (const auto option = drawOption (pitchRule, {}, salt, site, i); option.isNotEmpty() && ! passing.contains (option))
            {
                interval = RhythmGrammar::integerOfText (option);
                break;
            }
    }

    const auto* relativeTo = selkor::findJsonProperty (pitchRule, "relativeTo");
    const auto fromKey = pitchRule.isVoid() || relativeTo == nullptr || relativeTo->toString() == "key";
    const auto root = fromKey ? keyRoot : chordRootAt (step);
    return nearestOctave (placePitch (step, root, interval, false), pitch);
}
}
