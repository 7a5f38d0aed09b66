/*
 * Gives the pitched, non-chromatic attacks of one bar an articulation state, which settles accent,
 * velocity, length and slide. The states and their weights come from the articulation document; a
 * state is drawn by weight unless the document forces one for that step. Pitches must be placed
 * beforehand, since an attack whose pitch is still -1000 is passed over. Steps run in order: the
 * state of one note feeds the follow weights of the next, and a long note can change the pitch of
 * a later note before the loop reaches it. Accents on forced steps are locked, which the accent
 * run constraint respects when it picks an accent to clear.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"

#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cmath>

namespace Service::MelodicGrammar
{
namespace
{
    /** The salt of the articulation draws; the bar variant is mixed in by Context::noise. */
    constexpr int melodicArticulationSalt = 8000;

    // One row of the "states" table: its name is also the key into the onBeat, offBeat and follow
    // tables, and the flags are parsed from that same name.
    struct MelodicArticulationState
    {
        juce::String name;
        ArticulationFlags flags;
        double weight = 0.0;
    };

    // Bounds between which a velocity is interpolated. The reader below never returns hi under lo,
    // so a draw of 0 gives lo and a larger draw moves up from there.
    struct MelodicVelocityRange
    {
        double lo;
        double hi;
    };

    /** A multiplier table (state name -> number) applied to a weight: a missing or non-numeric
        entry leaves the weight alone, a negative one zeroes it. */
    double melodicArticulationMultiplied (double weight, const juce::var& table, const juce::String& name)
    {
        const auto* factor = selkor::findJsonProperty (table, name);

        if (factor == nullptr || ! selkor::isJsonNumber (*factor))
            return weight;

        return weight * std::max (0.0, selkor::getJsonNumber (*factor, 1.0));
    }

    /** A [lo, hi] velocity range held to 1..127 (hi at least lo), read only from an array of
        two or more; an entry that is no number keeps its default. */
    MelodicVelocityRange melodicArticulationVelocityRange (const juce::var& rule, const char* key, MelodicVelocityRange range)
    {
        const auto* value = selkor::findJsonProperty (rule, key);

        if (value == nullptr || ! value->isArray() || value->getArray()->size() < 2)
            return range;

        const auto& entries = *value->getArray();
        const auto entry = [] (const juce::var& number, double fallback)
        {
            return RhythmGrammar::boundedDocumentNumber (selkor::getJsonNumber (number, fallback));
        };

        // The low end is settled first because it is the floor of the high end: [110, 90] becomes
        // 110 to 110, not a reversed range.
        const auto lo = juce::jlimit (1.0, 127.0, entry (entries.getReference (0), range.lo));
        return { lo, juce::jlimit (lo, 127.0, entry (entries.getReference (1), range.hi)) };
    }
}

ArticulationFlags articulationFlags (const juce::String& stateName)
{
    ArticulationFlags flags;

    // A name combines words with "+", so "accent+slide" sets two flags. Words are compared
    // exactly, without trimming; an unknown word sets nothing, which leaves a plain short note.
    for (const auto& word : juce::StringArray::fromTokens (stateName, "+", {}))
    {
        flags.accent = flags.accent || word == "accent";
        flags.slide = flags.slide || word == "slide";
        flags.longNote = flags.longNote || word == "long";
    }

    return flags;
}

// Works on the steps from barStart to barStart + barLength of the shared line. It can also read
// the first attack beyond the bar, and step 0 when the note sits on the line's last step, to find
// where a slide or long note leads.
void Context::articulateBar()
{
    std::vector<MelodicArticulationState> states;

    if (const auto* table = selkor::findJsonProperty (articulation, "states"); table != nullptr && table->getDynamicObject() != nullptr)
        for (const auto& entry : table->getDynamicObject()->getProperties())
            states.push_back ({ entry.name.toString(), articulationFlags (entry.name.toString()),
                                std::max (0.0, selkor::getJsonNumber (entry.value, 0.0)) });

    // Without states nothing is redrawn: old tails, velocities and slides stay as they are.
    if (states.empty())
        return;

    const auto onBeat = articulation.getProperty ("onBeat", {});
    const auto offBeat = articulation.getProperty ("offBeat", {});
    const auto* follow = selkor::findJsonProperty (articulation, "follow");
    const auto accentRange = melodicArticulationVelocityRange (articulation, "accentVelocity", { 105, 127 });
    const auto plainRange = melodicArticulationVelocityRange (articulation, "plainVelocity", { 70, 100 });
    // Held to the widest interval a line can span before it is cut to whole semitones.
    const auto maxSlide = RhythmGrammar::documentIntegerIn (selkor::findJsonProperty (articulation, "maxSlideSemitones"), 12, 1, 127);
    // Both max calls guard the division and the later modulo: 16 steps and 4 beats give 4, and
    // more beats than steps still gives 1 instead of 0.
    const auto beatLength = std::max (stepsPerBar / std::max (beatsPerBar, 1), 1);
    const auto steps = (int) line.size();
    const auto barEnd = barStart + barLength;

    // Forced states by bar step; a later entry for the same step replaces an earlier one.
    std::map<int, juce::String> forced;

    if (const auto* at = selkor::findJsonProperty (articulation, "at"); at != nullptr && at->getDynamicObject() != nullptr)
        for (const auto& entry : at->getDynamicObject()->getProperties())
        {
            // A position that cannot be read gives a negative step, which the range test below
            // drops together with positions past a shortened bar.
            const auto step = RhythmGrammar::barPositionStep (entry.name.toString(), beatsPerBar, stepsPerBar);

            if (step >= 0 && step < barLength && entry.value.isString())
                forced[step] = entry.value.toString();
        }

    // Starts empty for each bar, so the first articulated note is weighted without follow and no
    // state carries over the bar line.
    juce::String previous;

    for (int i = 0; i < barLength; ++i)
    {
        const auto s = barStart + i;

        if (s < 0 || s >= steps)
            continue;

        // Chromatic notes keep their articulation, and they do not update previous, so follow
        // looks back past them.
        if (! line[(size_t) s].isAttack() || line[(size_t) s].pitch == -1000 || line[(size_t) s].chromatic)
            continue;

        std::vector<double> weights;
        double sum = 0.0;

        for (const auto& state : states)
        {
            // The multipliers stack: weight 2 with an onBeat factor of 0.5 and a follow factor of
            // 3 ends at 3.
            auto w = melodicArticulationMultiplied (state.weight, i % beatLength == 0 ? onBeat : offBeat, state.name);

            if (follow != nullptr && previous.isNotEmpty())
                w = melodicArticulationMultiplied (w, follow->getProperty (previous, {}), state.name);

            // Indexed by the step within the bar and held to the last entry when the bar is longer
            // than the table. The constructor fills it with 1.0, which leaves the weight
            // unchanged.
            if (state.flags.accent)
                w *= accentWeight[(size_t) juce::jlimit (0, (int) accentWeight.size() - 1, i)];

            weights.push_back (w);
            sum += w;
        }

        // Stays on the first state when the multipliers have brought the whole sum to zero.
        size_t chosen = 0;

        if (sum > 0.0)
        {
            // Walks the weights until the scaled draw is used up. Weights 2, 1, 1 and a draw of
            // 0.6 give t = 2.4, then 0.4, then -0.6, so the second state is chosen.
            auto t = noise (melodicArticulationSalt, i, 0) * sum;

            for (size_t k = 0; k < weights.size(); ++k)
            {
                t -= weights[k];

                if (t <= 0.0)
                {
                    chosen = k;
                    break;
                }
            }
        }

        auto name = states[chosen].name;
        auto flags = states[chosen].flags;

        // The forced name need not appear in the states table, since its flags are parsed afresh.
        // It replaces the drawn state and becomes the previous state for the next note.
        if (const auto found = forced.find (i); found != forced.end())
        {
            name = found->second;
            flags = articulationFlags (name);
            accentLock[(size_t) s] = true;
        }

        previous = name;
        ++report.articulated;

        // A drawn articulation decides the note's length afresh: its old tail goes.
        for (int t = s + 1; t < steps && line[(size_t) t].tie; ++t)
            line[(size_t) t] = NoteStep {};

        auto& note = line[(size_t) s];
        // Cleared first because the paths below set it only when a slide is really made, and
        // several of them leave early.
        note.slide = false;
        note.accent = flags.accent;

        const auto& range = flags.accent ? accentRange : plainRange;
        // The third noise argument is 1 here and 0 for the state draw, which keeps the two draws
        // apart. A plain range of 70 to 100 with a draw of 0.5 gives 85.
        note.velocity = juce::jlimit (1, 127, Utility::nearestIntHalvesAway (range.lo + (range.hi - range.lo) * noise (melodicArticulationSalt, i, 1)));

        if (! flags.slide && ! flags.longNote)
            continue;

        // Searches for the next attack across rests and ties, even past the end of the bar.
        auto next = s + 1;

        while (next < steps && ! line[(size_t) next].isAttack())
            ++next;

        // An attack exactly on barEnd, the first step after this bar, still counts as a target;
        // anything later means the note is only held to the bar's end.
        if (next >= steps || next > barEnd)
        {
            hold (s, std::min (barEnd, steps));

            // The line loops: its last note leads into step 0.
            if (s == steps - 1)
            {
                const auto& first = line[0];

                if (first.isAttack() && first.pitch != -1000 && ! first.chromatic)
                {
                    if (flags.longNote)
                    {
                        // The long note takes the pitch of step 0, so the opening of the line
                        // stays unchanged.
                        note.pitch = first.pitch;
                        note.slide = true;
                    }
                    else if (std::abs (first.pitch - note.pitch) <= maxSlide)
                    {
                        note.slide = true;
                    }
                }
            }

            ++heldNotes;
            continue;
        }

        auto& target = line[(size_t) next];

        // With no usable target pitch the note stays one step long, as its old tail was removed
        // above.
        if (target.pitch == -1000 || target.chromatic)
            continue;

        if (flags.longNote)
        {
            // Long and slide share the search; long decides the pitches.
            if (next == barEnd)
                note.pitch = target.pitch;
            else
                target.pitch = note.pitch;
        }
        else if (std::abs (target.pitch - note.pitch) > maxSlide)
        {
            continue;
        }

        // Neighbouring steps need no filling, so the slide flag is enough; a wider gap goes to
        // hold, with the target step as its end.
        if (next == s + 1)
            note.slide = true;
        else
            hold (s, next);

        ++glides;
    }
}
}
