/*
 * Plays out the events of a form state, such as drops, blackouts and early re-entries, on the
 * tracks. Each event names a choice rule; seeded draws weighted by its options decide which of
 * them happen, and the option's name or its parameters decide which action runs. Events are
 * handled in list order on the same tracks, so a later one sees roles that an earlier one switched
 * off or silenced. The helpers that drop a role's bars and halve its hits are shared with code
 * outside the event run.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Service/Grammar/FormStatesAndLayers.h"

#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <cmath>

namespace Service::RhythmGrammar
{
namespace
{
    // Asked afresh for each event, because an earlier event may have switched the role off.
    bool sectionEventTakesPart (const RoleTrack& track)
    {
        return track.active && ! track.excluded;
    }

    /** Moves the hit at step p to p - 1 when that step is free; false when it is not. */
    bool moveSectionHitEarlier (RoleTrack& track, int p)
    {
        // Also refuses -1, the answer of firstSectionHitInBar for an empty bar, so callers may
        // pass that result on unchecked. Step 0 has no earlier step to go to.
        if (p < 1 || p >= RoleTrack::maximumSteps || ! track.hit[(size_t) p] || track.hit[(size_t) (p - 1)])
            return false;

        const auto from = (size_t) p;
        const auto to = (size_t) (p - 1);
        track.hit[to] = true;
        track.velocity[to] = track.velocity[from];
        track.probability[to] = track.probability[from];
        track.accent[to] = track.accent[from];
        track.hit[from] = false;
        track.accent[from] = false;
        // A ratchet is not carried to the new step; it is only cleared at the old one.
        track.ratchet[from] = false;
        return true;
    }

    /** The first step of a bar that holds a hit, or -1. */
    int firstSectionHitInBar (const RoleTrack& track, int bar, int barSteps)
    {
        // The bar is not checked here. The caller must pass one that lies within the track.
        for (int j = 0; j < barSteps; ++j)
            if (track.hit[(size_t) (bar * barSteps + j)])
                return bar * barSteps + j;

        return -1;
    }

    /** The bar range [lo, hi] of an option's "bars": integer parts, 1 for a lo that is no
        number, lo for such a hi, 1 and 1 without two elements. Held to the document limits. */
    void readSectionEventBars (const juce::var& parameters, int& lo, int& hi)
    {
        lo = hi = 1;
        const auto* bars = selkor::findJsonProperty (parameters, "bars");

        if (bars == nullptr || ! bars->isArray() || bars->getArray()->size() < 2)
            return;

        const auto integerOf = [] (const juce::var& value, int fallback)
        {
            if (! selkor::isJsonNumber (value))
                return fallback;

            // The number is bounded before it is cut to an integer, so 2.9 gives 2 and a huge
            // value stays small enough for differences between lo and hi to fit an int.
            return Utility::clampedInteger<int> (std::trunc (boundedDocumentNumber (selkor::getJsonNumber (value, 0.0))));
        };

        lo = integerOf (bars->getArray()->getReference (0), 1);
        hi = integerOf (bars->getArray()->getReference (1), lo);
    }

    // The bounds must satisfy bars * barSteps <= RoleTrack::maximumSteps with barSteps above 0,
    // because methods here index the tracks without a check of their own. applySectionEvents sets
    // them up that way.
    struct SectionEventRun
    {
        Context& context;
        const BarShape& shape;
        const std::map<juce::String, int>& entryBars;
        int bars, barSteps;

        // The first key is mostly the option's salt and the second tells the draws of one option
        // apart, such as the length and the place of a drop.
        double draw (int a, int b) const { return selkor::seededUnitNoise (context.params.seed, a, b, 0); }
        void write (const juce::String& line) const { context.report.draws.add (line); }

        RoleTrack* takingPart (const juce::String& roleName) const
        {
            auto* track = context.findTrack (roleName);
            return track != nullptr && sectionEventTakesPart (*track) ? track : nullptr;
        }

        // Silences one role for a drawn number of bars at a drawn place. The role is the kick if
        // the parameters name none. A missing role or too short a run is reported and leaves the
        // tracks alone.
        void drop (const juce::String& label, const juce::var& parameters, int salt) const
        {
            const auto* roleValue = selkor::findJsonProperty (parameters, "role");
            const auto roleName = roleValue != nullptr ? roleValue->toString() : juce::String ("kick");
            auto* track = takingPart (roleName);

            if (track == nullptr)
            {
                write (label + ": no " + roleName + " lane in this sequencer");
                return;
            }

            if (bars < 2)
            {
                write (label + ": needs two bars or more");
                return;
            }

            int lo = 1, hi = 1;
            readSectionEventBars (parameters, lo, hi);
            // At most bars - 1, so at least one bar still plays. With "bars" [2, 4] a draw of 0.5
            // gives 0.5 * 2 + 2 = 3 bars.
            const auto length = juce::jlimit (1, juce::jmax (bars - 1, 1),
                                              Utility::nearestIntHalvesAway (draw (salt, 1) * (hi - lo) + lo));
            const auto room = juce::jmax (bars - length, 1);
            // A bar index from 0, but never 0 itself, so the role is heard before it drops. With 8
            // bars and a length of 3, room is 5 and a draw of 0.4 gives bar 3. The upper limit
            // lets the drop end with the run at the latest.
            const auto firstBar = juce::jlimit (1, room, (int) std::trunc (draw (salt, 2) * room) + 1);
            const auto* reentry = selkor::findJsonProperty (parameters, "reentry");
            // The parameter is the chance of an early return: 0.25 makes it happen when the draw
            // is below 0.25. Without the parameter the chance is 0.
            const auto early = reentry != nullptr && reentry->getDynamicObject() != nullptr
                            && selkor::getJsonNumber (reentry->getProperty ("oneSixteenthEarly", {}), 0.0) > draw (salt, 3);

            dropRoleBars (context, *track, firstBar, length, shape, early, label);
        }

        void blackout (const juce::String& id, const juce::var& parameters, int salt) const
        {
            // Needs a first and a last bar that play and at least one between them to silence.
            if (bars < 3)
            {
                write (id + ": a blackout needs three bars or more");
                return;
            }

            int lo = 1, hi = 1;
            readSectionEventBars (parameters, lo, hi);
            const auto length = juce::jlimit (1, bars - 2, Utility::nearestIntHalvesAway (draw (salt, 1) * (hi - lo) + lo));
            // start is the bar before the silence. With 8 bars, length 2 and a draw of 0.5, it is
            // 2, so bars 3 and 4 are silent and the report, counting from 1, says bar 4 x2.
            const auto start = (int) std::trunc (draw (salt, 2) * juce::jmax (bars - length - 1, 1));
            // The first and the last bar keep playing.
            const auto lastSilent = juce::jmin (start + length, bars - 2);

            // Reaches all roles that take part, skeleton tracks included.
            for (auto& track : context.tracks)
                if (sectionEventTakesPart (track))
                    for (int bar = start + 1; bar <= lastSilent; ++bar)
                        silenceBar (track, bar, shape);

            write (id + ": blackout bar " + juce::String (start + 2) + " x" + juce::String (length));
        }

        // Pulls the first hit of each late role's entry bar one step forward. With 16 steps per
        // bar and entry bar 2, a hit on step 32 goes to 31, which was emptied when the role's
        // earlier bars were silenced.
        void reenterEarly (const juce::String& id) const
        {
            int moved = 0;

            for (auto& track : context.tracks)
            {
                const auto entry = entryBars.find (track.name);

                // Roles that start at bar 0 have no re-entry. The upper bound keeps the search for
                // the first hit inside the track.
                if (! sectionEventTakesPart (track) || entry == entryBars.end() || entry->second <= 0 || entry->second >= bars)
                    continue;

                if (moveSectionHitEarlier (track, firstSectionHitInBar (track, entry->second, barSteps)))
                    ++moved;
            }

            if (moved > 0)
                write (id + ": " + juce::String (moved) + " re-entries a sixteenth early");
        }

        void strip (const juce::String& id, int salt) const
        {
            // Pointers into context.tracks stay valid because no track is added or removed while
            // they are held; the others are only switched off.
            std::vector<RoleTrack*> kept;

            for (auto& track : context.tracks)
                if (sectionEventTakesPart (track) && ! track.skeleton)
                    kept.push_back (&track);

            // With fewer than two candidates there is nothing to strip, and the remainder below
            // would divide by zero for none. Skeleton tracks are not counted and go on playing.
            if (kept.size() < 2)
                return;

            const auto count = (int) kept.size();
            // Three candidates and a draw of 0.7 give 2.1, so the third stays. The remainder
            // guards against a draw of exactly 1.
            const auto keep = ((int) std::trunc (draw (salt, 1) * count)) % count;

            for (int i = 0; i < count; ++i)
                if (i != keep)
                    kept[(size_t) i]->active = false;

            write (id + ": stripped to " + kept[(size_t) keep]->name);
        }

        void addPercussion (const juce::String& id, int salt) const
        {
            int added = 0;

            for (auto& track : context.tracks)
            {
                // Passes over skeleton tracks, hats and tracks with their own cycle, so new hits
                // go to the other roles only.
                if (! sectionEventTakesPart (track) || track.skeleton || track.cycle > 0
                    || track.name == "hat" || track.name == "openHat")
                    continue;

                for (int bar = 0; bar < bars; ++bar)
                {
                    int addedInBar = 0;

                    // Tries odd steps from the start of the bar and stops after two additions, so
                    // early steps are favoured. The limit holds for each role and bar separately.
                    for (int t = 1; t < barSteps && addedInBar < 2; t += 2)
                    {
                        const auto p = bar * barSteps + t;
                        const auto step = (size_t) p;

                        // The draw depends on the salt and the step but not on the role, so roles
                        // that are free on a step get the same draw there.
                        if (track.hit[step] || draw (salt, p) >= 0.35)
                            continue;

                        track.hit[step] = true;
                        // Takes the velocity stored on the step before, whether or not that step
                        // holds a hit: 100 gives 70, and the floor of 40 makes 28 the least. Steps
                        // start at 1, so the step before exists.
                        track.velocity[step] = juce::jmax (1, Utility::nearestIntHalvesAway (juce::jmax (track.velocity[step - 1], 40) * 0.7));
                        track.probability[step] = 100;
                        ++addedInBar;
                        ++added;
                    }
                }
            }

            if (added > 0)
                write (id + ": percussion density +" + juce::String (added));
        }

        // Sends one option to its action. The salt is passed on so that the action's own draws
        // depend on the event and the option.
        void apply (const juce::String& id, const juce::String& option, const juce::var& optionValue, int salt) const
        {
            const auto parameters = selkor::getJsonPropertyByName (optionValue, "value");
            const auto hasRoleAndBars = selkor::findJsonProperty (parameters, "role") != nullptr
                                     && selkor::findJsonProperty (parameters, "bars") != nullptr;

            // Tested first, so an option with both "role" and "bars" acts as a drop whatever its
            // name is, even one that matches a branch below.
            if (option == "kickDrop" || option == "stabDrop" || hasRoleAndBars)
            {
                drop (id + " " + option, parameters, salt);
            }
            else if (option == "blackout")
            {
                blackout (id, parameters, salt);
            }
            else if (option == "oneSixteenthEarly")
            {
                reenterEarly (id);
            }
            else if (option == "thinned")
            {
                if (auto* kick = takingPart ("kick"))
                    halveHitsPerBar (*kick, shape);

                write (id + ": thinned (kick halved)");
            }
            else if (option == "stripped")
            {
                strip (id, salt);
            }
            else if (option == "percussionDensity")
            {
                addPercussion (id, salt);
            }
            else if (option == "oneMidTrackPhrasePullsTheKick")
            {
                if (auto* kick = takingPart ("kick"))
                {
                    kick->active = false;
                    write (id + ": this phrase pulls the kick");
                }
            }
            else
            {
                // An option with no action here leaves the tracks as they are and is listed once
                // among the skipped ones.
                context.report.skipped.addIfNotAlreadyThere (id + "." + option + " (not a rhythm event)");
            }
        }
    };
}

void applySectionEvents (Context& context, const juce::var& state, const BarShape& shape,
                         const std::map<juce::String, int>& entryBars)
{
    const auto* events = selkor::findJsonProperty (state, "events");
    const auto barSteps = juce::jlimit (0, RoleTrack::maximumSteps, shape.barSteps);

    if (events == nullptr || ! events->isArray() || barSteps <= 0)
        return;

    // Bars are cut to those that fit a track completely. barSteps is above 0 and no larger than a
    // track here, so the division is defined and gives at least 1.
    const SectionEventRun run { context, shape, entryBars, juce::jlimit (1, RoleTrack::maximumSteps / barSteps, shape.bars), barSteps };
    // A copy: the events act on the tracks and report only, but the list is the caller's.
    const auto list = *events->getArray();

    for (int e = 0; e < list.size(); ++e)
    {
        const auto id = list.getReference (e).toString();
        // An id without a rule leaves the rule void, so the lookups below find nothing and the
        // event is reported as skipped.
        const auto* found = selkor::findJsonProperty (context.rules, id);
        const auto rule = found != nullptr ? *found : juce::var();
        const auto* options = selkor::findJsonProperty (rule, "options");
        const auto* kind = selkor::findJsonProperty (rule, "kind");

        if (options == nullptr || options->getDynamicObject() == nullptr || kind == nullptr || kind->toString() != "choice")
        {
            context.report.skipped.addIfNotAlreadyThere (kind != nullptr ? id + " (" + kind->toString() + " event)" : id + " (event)");
            continue;
        }

        const auto properties = options->getDynamicObject()->getProperties();
        std::vector<double> weights;
        // The weights share the order of the properties, so one index k reads both the option and
        // its weight.
        const auto total = optionWeightsOf (context, properties, weights);

        // Event 1, option 2 gets 4201 + 8 + 2 = 4211, so neighbouring options work with different
        // draws.
        const auto saltOf = [e] (int k) { return 4201 + 8 * e + k; };

        if (selkor::getJsonPropertyByName (rule, "mode").toString() == "independent")
        {
            // Under the scope "track" each weight is cut to a sixteenth, so 0.8 becomes a chance
            // of 0.05.
            const auto factor = selkor::getJsonPropertyByName (rule, "scope").toString() == "track" ? 0.0625 : 1.0;

            // Each option has its own draw, so none, one or several can happen. The index starts
            // at 1 because 0 belongs to the single pick below.
            for (int k = 0; k < properties.size(); ++k)
                if (run.draw (4100 + e, k + 1) < juce::jlimit (0.0, 1.0, weights[(size_t) k] * factor))
                    run.apply (id, properties.getName (k).toString(), properties.getValueAt (k), saltOf (k));

            continue;
        }

        // Picks one option in proportion to its weight. With weights 1 and 3 and a draw of 0.5, r
        // starts at 2, falls to 1 after the first option and to -2 at the second, which is
        // applied.
        auto r = run.draw (4100 + e, 0) * juce::jmax (total, 1e-9);

        for (int k = 0; k < properties.size(); ++k)
        {
            r -= weights[(size_t) k];

            // Asking for a weight above 0 keeps a draw of 0 from choosing a leading option of
            // weight 0, and makes sure nothing happens when all weights are 0.
            if (weights[(size_t) k] > 0.0 && r <= 0.0)
            {
                run.apply (id, properties.getName (k).toString(), properties.getValueAt (k), saltOf (k));
                break;
            }
        }
    }
}

// firstBar counts from 0. Start and count are cut to the run, so with 4 bars a drop of 2 from bar
// 3 silences only that bar and is reported as bar 4 x1. A bar without steps returns at once and
// reports nothing.
void dropRoleBars (Context& context, RoleTrack& track, int firstBar, int count, const BarShape& shape,
                   bool early, const juce::String& label)
{
    const auto barSteps = juce::jlimit (0, RoleTrack::maximumSteps, shape.barSteps);

    if (barSteps <= 0)
        return;

    const auto bars = juce::jlimit (1, RoleTrack::maximumSteps / barSteps, shape.bars);
    const auto first = juce::jlimit (0, bars, firstBar);
    const auto end = juce::jlimit (first, bars, first + juce::jlimit (0, bars, count));

    for (int bar = first; bar < end; ++bar)
        silenceBar (track, bar, shape);

    // Must follow the silencing: a first hit on the downbeat moves into the last step of the
    // dropped bars, which has to be free by then. A drop that reaches the end of the run has no
    // hit to bring back.
    if (early && end < bars)
        moveSectionHitEarlier (track, firstSectionHitInBar (track, end, barSteps));

    context.report.draws.add (label + ": " + track.name + " out bar " + juce::String (first + 1) + " x" + juce::String (end - first)
                              + (early ? ", back a sixteenth early" : ""));
}

// Silences the second, fourth and so on of the hits in each bar. Hits on steps 0, 4, 8 and 12
// leave 0 and 8.
void halveHitsPerBar (RoleTrack& track, const BarShape& shape)
{
    const auto barSteps = juce::jlimit (0, RoleTrack::maximumSteps, shape.barSteps);

    if (barSteps <= 0)
        return;

    const auto bars = juce::jlimit (1, RoleTrack::maximumSteps / barSteps, shape.bars);

    for (int bar = 0; bar < bars; ++bar)
    {
        // Starts anew in each bar, so the first hit of a bar always stays, however many the bar
        // before had.
        int count = 0;

        for (int step = bar * barSteps; step < (bar + 1) * barSteps; ++step)
            if (track.hit[(size_t) step] && count++ % 2 == 1)
                silenceStep (track, step);
    }
}
}
