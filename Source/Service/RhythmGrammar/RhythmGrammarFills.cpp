/*
 * Places fills in a run of bars that lie end to end in each track's step arrays.
 * Context::applyFills reads the rules listed in entry.fills: some options mark bars for a fill,
 * some silence one track for a few bars, and a rule with neither supplies the choice of fill
 * content. Interrupts are carried out first, then one content option is drawn by weight and
 * applied to each marked bar. The content may thin out a role, add offbeat hits, rotate the bar or
 * add ratchets. Draws are keyed by the seed with a separate number per purpose, so a new draw
 * needs its own number to stay independent.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cmath>

namespace Service::RhythmGrammar
{
namespace
{
    // Placement marks bars, muteInterrupt silences a track, and other leaves the option to the
    // content choice.
    enum class FillOptionKind
    {
        other,
        placement,
        muteInterrupt
    };

    FillOptionKind fillOptionKindOf (const juce::String& name)
    {
        if (name == "muteInterrupt")
            return FillOptionKind::muteInterrupt;

        // "bar4Of8" is a placement, while a name that starts with "bar" but lacks "Of" is not.
        if (name.startsWith ("lastTwoBarsOf") || name.startsWith ("lastBarOf")
            || (name.startsWith ("bar") && name.contains ("Of")))
            return FillOptionKind::placement;

        return FillOptionKind::other;
    }

    /** Marks the bars (0-based) a placement option names in a run of that many bars; a bar
        that the run does not have, or a number that is not above 0, marks nothing. */
    void markFillPlacement (const juce::String& name, int bars, std::vector<bool>& marked)
    {
        if (name.startsWith ("lastTwoBarsOf"))
        {
            // The prefix is 13 characters long. "lastTwoBarsOf8" gives n = 8: a run of 8 bars
            // marks indices 6 and 7, a run of 4 marks nothing.
            const auto n = integerOfText (name.substring (13));

            if (n > 0 && n <= bars && bars >= 2)
                marked[(size_t) (bars - 2)] = marked[(size_t) (bars - 1)] = true;
        }
        else if (name.startsWith ("lastBarOf"))
        {
            // Phrases of more than 4 bars still get their fill in shorter runs.
            const auto n = integerOfText (name.substring (9));

            // "lastBarOf8" needs only min(8, 4) = 4 bars, so a run of 4 marks index 3 and a run of
            // 3 marks nothing.
            if (n > 0 && juce::jmin (n, 4) <= bars)
                marked[(size_t) (bars - 1)] = true;
        }
        else
        {
            // "bar4Of8" gives k = 4 and marks index 3. The number after "Of" is not read; only the
            // run's length limits k.
            const auto k = integerOfText (name.substring (3).upToFirstOccurrenceOf ("Of", false, false));

            if (k > 0 && k <= bars)
                marked[(size_t) (k - 1)] = true;
        }
    }

    /** A document range element as a number held to the document's integer limits. */
    double fillRangeNumber (const juce::var& element, double fallback)
    {
        return selkor::isJsonNumber (element) ? boundedDocumentNumber (selkor::getJsonNumber (element, fallback)) : fallback;
    }

    /** The first two elements of an array of at least two, with a fallback for elements that are
        no numbers; false for anything else. */
    bool readFillRange (const juce::var* value, double loFallback, double hiFallback, double& lo, double& hi)
    {
        // On false, lo and hi keep the caller's values. On true they may come in descending order,
        // which the interpolation in the callers accepts.
        if (value == nullptr || ! value->isArray() || value->getArray()->size() < 2)
            return false;

        lo = fillRangeNumber (value->getArray()->getReference (0), loFallback);
        hi = fillRangeNumber (value->getArray()->getReference (1), hiFallback);
        return true;
    }

    // Content that changes many tracks passes over the skeleton and tracks looping on a cycle of
    // their own.
    bool isFillTarget (const RoleTrack& track)
    {
        return track.active && ! track.excluded && ! track.skeleton && track.cycle < 1;
    }

    // startBar is 0-based and at least 1 as built by applyFills; length counts bars.
    struct FillInterrupt
    {
        int startBar, length;
    };

    // One marked bar: firstStep is its offset into the track arrays, and index keys the draws so
    // that each bar can come out differently.
    struct FillBar
    {
        int firstStep, barSteps, index;
    };

    // Works on the named track directly without asking isFillTarget, so a skeleton role can drop
    // out too.
    void applyRemoveRoleFill (Context& context, const juce::var& parameters, const FillBar& bar)
    {
        auto* track = context.findTrack (selkor::getJsonPropertyByName (parameters, "removeRole").toString());

        if (track == nullptr)
            return;

        auto beats = 2;

        // A fraction is cut off, so 2.9 counts as 2 beats. The limit of one beat per step keeps
        // the product below within integer range.
        if (const auto* value = selkor::findJsonProperty (parameters, "beats"); value != nullptr && selkor::isJsonNumber (*value))
            beats = juce::jlimit (0, bar.barSteps, Utility::clampedInteger<int> (std::trunc (boundedDocumentNumber (selkor::getJsonNumber (*value, 2.0)))));

        // With 16 steps and 4 beats a beat is 4 steps, so 2 beats clear steps 8 to 15. The inner
        // limit avoids a division by zero, and the outer one keeps a beat at least one step long.
        const auto stepsPerBeat = juce::jmax (bar.barSteps / juce::jmax (context.beatsPerBar, 1), 1);
        const auto from = juce::jmax (bar.barSteps - stepsPerBeat * beats, 0);

        for (int j = from; j < bar.barSteps; ++j)
        {
            const auto step = (size_t) (bar.firstStep + j);

            // Mark 2 is for a hit that gives way to the fill, mark 1 for a hit that the fill adds.
            if (context.params.fillCondition)
            {
                // The hits stay and play while Fill is off.
                if (track->hit[step])
                    track->fillMark[step] = 2;
            }
            else
            {
                track->hit[step] = false;
                track->accent[step] = false;
            }
        }
    }

    // Adds a share of each track's own hits in the bar. A range of 40 to 70 with a draw of 0.5
    // gives 55 percent, so a track with 7 hits asks for 3.85, rounded to 4 more. A track that is
    // silent in the bar gets none.
    void applyOnsetsFill (Context& context, const juce::var& percentRange, const FillBar& bar)
    {
        const auto seed = context.params.seed;
        auto percent = 50.0;

        if (double lo = 0.0, hi = 0.0; readFillRange (&percentRange, 40.0, 70.0, lo, hi))
            percent = lo + (hi - lo) * selkor::seededUnitNoise (seed, 3400, bar.index, 0);

        for (auto& track : context.tracks)
        {
            if (! isFillTarget (track))
                continue;

            int hits = 0;

            for (int j = 0; j < bar.barSteps; ++j)
                hits += track.hit[(size_t) (bar.firstStep + j)] ? 1 : 0;

            auto remaining = Utility::nearestIntHalvesAway (hits * percent / 100.0);

            // Only odd positions are candidates, taken from left to right until the number is
            // reached. Occupied steps and failed draws are passed over, so the bar may end up with
            // fewer new hits than asked for.
            for (int t = 1; t < bar.barSteps && remaining > 0; t += 2)
            {
                const auto step = (size_t) (bar.firstStep + t);

                // The draw has no track in its key, so the same positions are open to all tracks.
                if (track.hit[step] || selkor::seededUnitNoise (seed, 3410, bar.index, t) >= 0.6)
                    continue;

                track.hit[step] = true;
                // The new hit is quieter than the stored velocity one step earlier: 100 gives 80.
                // Starting at t = 1 keeps step - 1 inside the bar, and the lower limit turns a
                // stored 0 into 1.
                track.velocity[step] = juce::jlimit (1, 127, Utility::nearestIntHalvesAway (0.8 * track.velocity[step - 1]));
                track.probability[step] = 100;
                // Marked as a fill hit whether or not the run writes fill conditions.
                track.fillMark[step] = 1;
                --remaining;
            }
        }
    }

    // Rotates hits and velocities within the bar, by the same shift for every target track, so
    // those tracks keep their alignment with each other.
    void applyPermuteFill (Context& context, const FillBar& bar)
    {
        // A draw of 0.5 gives trunc(-1.5) = -1 and so a shift of 2; a draw of 0 gives 1, so the
        // bar is moved by at least one step.
        const auto shift = 1 - (int) std::trunc (selkor::seededUnitNoise (context.params.seed, 3500, bar.index, 0) * -3.0);

        for (auto& track : context.tracks)
        {
            if (! isFillTarget (track))
                continue;

            // Reads come from copies, because rotating in place would read steps that were already
            // overwritten.
            const auto hit = track.hit;
            const auto velocity = track.velocity;

            for (int j = 0; j < bar.barSteps; ++j)
            {
                const auto to = (size_t) (bar.firstStep + j);
                // The remainder of a negative number is negative in C++, hence the added bar
                // length: j = 0 with shift 2 in 16 steps reads step 14.
                const auto from = (size_t) (bar.firstStep + ((j - shift) % bar.barSteps + bar.barSteps) % bar.barSteps);
                track.hit[to] = hit[from];
                track.velocity[to] = velocity[from];
                // Accents are derived again from the moved velocity instead of being moved: 105 is
                // accented, 104 is not.
                track.accent[to] = track.velocity[to] > 104;
            }
        }
    }

    // Changes existing hits only: about half get a ratchet, and velocities may be redrawn or
    // ramped.
    void applyRatchetFill (Context& context, const juce::var& parameters, const FillBar& bar)
    {
        const auto seed = context.params.seed;
        double lo = 0.0, hi = 0.0;
        const auto hasRange = readFillRange (selkor::findJsonProperty (parameters, "velocity"), 20.0, 45.0, lo, hi);
        const auto ramp = selkor::findJsonProperty (parameters, "velocityRamp") != nullptr;

        for (auto& track : context.tracks)
        {
            if (! isFillTarget (track))
                continue;

            for (int j = 0; j < bar.barSteps; ++j)
            {
                const auto step = (size_t) (bar.firstStep + j);

                if (! track.hit[step])
                    continue;

                if (selkor::seededUnitNoise (seed, 3600, bar.index, j) < 0.5)
                    track.ratchet[step] = true;

                // A readable "velocity" range wins over "velocityRamp"; with neither, velocities
                // stay. The ramp rises across the bar by position, not by hit count: in 16 steps,
                // j = 0 gives 16, j = 8 gives 75 and j = 15 gives 127.
                if (hasRange)
                    track.velocity[step] = juce::jlimit (1, 127, Utility::nearestIntHalvesAway (selkor::seededUnitNoise (seed, 3610, bar.index, j) * (hi - lo) + lo));
                else if (ramp)
                    track.velocity[step] = juce::jmin (16 + j * 111 / juce::jmax (bar.barSteps - 1, 1), 127);

                track.accent[step] = track.velocity[step] > 104;
            }
        }
    }

    // The first key found decides, so an option with both "removeRole" and "ratchet" only removes
    // the role. Parameters with none of these keys leave the bar alone.
    void applyFillContent (Context& context, const juce::var& parameters, const FillBar& bar)
    {
        if (selkor::findJsonProperty (parameters, "removeRole") != nullptr)
            applyRemoveRoleFill (context, parameters, bar);
        else if (const auto* percent = selkor::findJsonProperty (parameters, "onsetsPlusPercent"))
            applyOnsetsFill (context, *percent, bar);
        else if (selkor::findJsonProperty (parameters, "permuteSurface") != nullptr)
            applyPermuteFill (context, bar);
        else if (selkor::findJsonProperty (parameters, "ratchet") != nullptr)
            applyRatchetFill (context, parameters, bar);
    }

    // Silences one drawn track per interrupt. Two interrupts may pick the same track, since the
    // candidates are gathered once and not used up.
    void applyMuteInterrupts (Context& context, const std::vector<FillInterrupt>& interrupts, int bars, int barSteps)
    {
        std::vector<size_t> candidates;

        for (size_t i = 0; i < context.tracks.size(); ++i)
        {
            const auto& track = context.tracks[i];

            if (track.active && ! track.excluded && ! track.skeleton && track.cycle == 0)
                candidates.push_back (i);
        }

        // Without this return, the remainder below would divide by zero.
        if (candidates.empty())
            return;

        for (const auto& interrupt : interrupts)
        {
            const auto x = selkor::seededUnitNoise (context.params.seed, 3230, interrupt.startBar, 0);
            // With 5 candidates, x = 0.5 picks index 2. The remainder wraps a draw of exactly 1
            // back to index 0 instead of reading past the end.
            const auto pick = ((int) std::trunc (x * (double) candidates.size())) % (int) candidates.size();
            auto& track = context.tracks[candidates[(size_t) pick]];
            const auto end = juce::jmin (interrupt.startBar + interrupt.length, bars);

            for (int step = interrupt.startBar * barSteps; step < end * barSteps; ++step)
            {
                track.hit[(size_t) step] = false;
                track.accent[(size_t) step] = false;
                track.ratchet[(size_t) step] = false;
            }

            context.report.draws.add ("mute interrupt: " + track.name + " bar " + juce::String (interrupt.startBar + 1)
                                      + " x" + juce::String (interrupt.length));
        }
    }
}

// When the run writes fill conditions, content must be expressible as marks on hits. Adding hits
// and removing a role set fillMark, while permuting and ratcheting overwrite steps without one, so
// those options are left out.
bool fillOptionAllowed (const Context& context, const juce::var& optionValue)
{
    if (! context.params.fillCondition)
        return true;

    if (optionValue.getDynamicObject() == nullptr)
        return false;

    const auto* parameters = selkor::findJsonProperty (optionValue, "value");

    return parameters != nullptr
        && (selkor::findJsonProperty (*parameters, "onsetsPlusPercent") != nullptr
            || selkor::findJsonProperty (*parameters, "removeRole") != nullptr);
}

// Needs the tracks' hits for the whole run to be in place already, because the fills count, move
// and clear them.
void Context::applyFills (const BarShape& shape)
{
    const auto* entry = selkor::findJsonProperty (style, "entry");
    const auto* fills = entry != nullptr ? selkor::findJsonProperty (*entry, "fills") : nullptr;
    const auto barSteps = juce::jlimit (0, RoleTrack::maximumSteps, shape.barSteps);

    if (fills == nullptr || ! fills->isArray() || barSteps <= 0)
        return;

    // Caps the run to the bars that fit the track arrays, so every step index below stays in
    // range. The division relies on the test for barSteps above 0.
    const auto bars = juce::jlimit (0, RoleTrack::maximumSteps / barSteps, shape.bars);

    if (bars < 2)
        return;

    const auto seed = params.seed;
    const auto knob = macroValue ("rhythm.fill");
    std::vector<bool> marked ((size_t) bars, false);
    std::vector<FillInterrupt> interrupts;
    juce::var contentRule;
    juce::String contentId;
    int q = 0;

    for (const auto& element : *fills->getArray())
    {
        const auto id = element.toString();
        const auto* rule = selkor::findJsonProperty (rules, id);
        const auto* options = rule != nullptr ? selkor::findJsonProperty (*rule, "options") : nullptr;

        if (options == nullptr || options->getDynamicObject() == nullptr)
            continue;

        // In an "independent" rule each placement needs its own lucky draw; in other rules all
        // placements are marked.
        const auto independent = selkor::getJsonPropertyByName (*rule, "mode").toString() == "independent";
        const auto& properties = options->getDynamicObject()->getProperties();
        auto placesOrInterrupts = false;

        for (int i = 0; i < properties.size(); ++i)
        {
            const auto name = properties.getName (i).toString();
            const auto& value = properties.getValueAt (i);
            const auto kind = fillOptionKindOf (name);

            if (kind == FillOptionKind::other)
                continue;

            placesOrInterrupts = true;
            // A knob of 50 uses the weight as the chance. Weight 0.4 becomes 0.8 at 100 and 0 at
            // 0.
            const auto chance = juce::jlimit (0.0, 1.0, optionWeight (*this, nullptr, value) * knob / 50.0);
            // i counts all options, content ones included, and q counts the rules with an options
            // object, so ignored list entries do not shift the draws.
            const auto drawn = selkor::seededUnitNoise (seed, 3200 + q, i, 0) < chance;

            if (kind == FillOptionKind::placement)
            {
                if (! independent || drawn)
                    markFillPlacement (name, bars, marked);

                continue;
            }

            if (! drawn || bars < 3)
                continue;

            auto length = 1;
            const auto parameters = selkor::getJsonPropertyByName (value, "value");

            if (double lo = 0.0, hi = 0.0; readFillRange (selkor::findJsonProperty (parameters, "bars"), 1.0, 1.0, lo, hi))
                length = Utility::nearestIntHalvesAway (selkor::seededUnitNoise (seed, 3210, i, 0) * (hi - lo) + lo);

            // The first bar always plays, so an interrupt is at most the rest of the run.
            length = juce::jlimit (1, bars - 1, length);
            // Starting at 1 or later spares bar 0. With 8 bars, length 2 and a draw of 0.5,
            // trunc(2.5) + 1 = 3, so indices 3 and 4 fall silent and the report says "bar 4 x2".
            const auto start = (int) std::trunc (selkor::seededUnitNoise (seed, 3220, i, 0) * juce::jmax (bars - length - 1, 1)) + 1;
            interrupts.push_back ({ start, length });
        }

        // If several rules qualify as content, the last one in the list is used.
        if (! placesOrInterrupts)
        {
            contentRule = *rule;
            contentId = id;
        }

        ++q;
    }

    // Runs before the content, so added hits are counted from what the mute left and can sound
    // inside a muted bar.
    applyMuteInterrupts (*this, interrupts, bars, barSteps);

    const auto* contentOptions = selkor::findJsonProperty (contentRule, "options");

    if (contentOptions == nullptr || contentOptions->getDynamicObject() == nullptr
        || std::find (marked.begin(), marked.end(), true) == marked.end())
        return;

    const auto& properties = contentOptions->getDynamicObject()->getProperties();
    std::vector<int> eligible;
    std::vector<double> weights;
    double total = 0.0;

    for (int i = 0; i < properties.size(); ++i)
    {
        // Barred options stay out of the total, so their share of the draw goes to the remaining
        // ones.
        if (! fillOptionAllowed (*this, properties.getValueAt (i)))
            continue;

        eligible.push_back (i);
        weights.push_back (optionWeight (*this, nullptr, properties.getValueAt (i)));
        total += weights.back();
    }

    if (eligible.empty())
        return;

    // Walks the weights until the drawn amount is used up. Weights 1, 2, 1 with a draw of 0.5
    // start at r = 2, go to 1, then to -1, which picks the second. If all weights are 0, r is 0 at
    // once and the first eligible option is taken.
    auto r = selkor::seededUnitNoise (seed, 3300, 0, 0) * total;
    auto chosen = -1;

    for (size_t n = 0; n < eligible.size(); ++n)
    {
        r -= weights[n];

        if (r <= 0.0)
        {
            chosen = eligible[n];
            break;
        }
    }

    // Rounding can leave r slightly above 0 after the last weight; no content is applied then.
    if (chosen < 0)
        return;

    report.draws.add (contentId + " -> " + properties.getName (chosen).toString());

    const auto* parameters = selkor::findJsonProperty (properties.getValueAt (chosen), "value");

    if (parameters == nullptr)
        return;

    // A copy: the content acts on the tracks, never on the rules, but keeps its own value.
    const auto content = *parameters;

    for (int k = 0; k < bars; ++k)
        if (marked[(size_t) k])
            applyFillContent (*this, content, { k * barSteps, barSteps, k });
}
}
