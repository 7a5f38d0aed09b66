/*
 * Fits the tracks to the form state chosen for the section. Each role that takes part first meets
 * the layer rule for that state, which can switch it off, drop bars or thin it, and then its entry
 * bar, before which it is silent. The intensity ramp follows over the remaining tracks, and the
 * state's events come last, with the entry bars handed on to them. The tracks are changed in
 * place, and the report names the section, the roles left out and the late entries.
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
    bool sectionEntryTakesPart (const RoleTrack& track)
    {
        return track.active && ! track.excluded;
    }

    /** The steps of the pattern the section entry walks, never past a track. */
    int sectionEntryStepCount (const BarShape& shape)
    {
        return juce::jlimit (0, RoleTrack::maximumSteps, shape.steps);
    }

    /** Start and end of a state's "intensity", each 0..1: 0.75 for a start that is no number,
        the start for such an end, and 0.75 for both without two entries. */
    void readSectionIntensity (const juce::var& state, double& start, double& end)
    {
        // The defaults are set before the checks, so each early return leaves both outputs usable.
        start = end = 0.75;
        const auto* intensity = selkor::findJsonProperty (state, "intensity");

        if (intensity == nullptr || ! intensity->isArray() || intensity->getArray()->size() < 2)
            return;

        const auto& values = *intensity->getArray();
        const auto level = [] (const juce::var& value, double fallback)
        {
            return selkor::isJsonNumber (value) ? juce::jlimit (0.0, 1.0, boundedDocumentNumber (selkor::getJsonNumber (value, fallback)))
                                                : fallback;
        };

        start = level (values.getReference (0), 0.75);
        end = level (values.getReference (1), start);
    }

    /** The 0-based bar at which a role enters: from the state's "enterAt" in the state's own
        bars, scaled to the run's bars. One-bar runs never delay a role. */
    int sectionEntryBar (const juce::var& state, const juce::String& roleName, double dwell, int bars)
    {
        const auto* enterAt = selkor::findJsonProperty (state, "enterAt");

        // No delay is the answer wherever the entry cannot be read, so a role missing from
        // "enterAt" starts at bar 0.
        if (bars < 2 || enterAt == nullptr || enterAt->getDynamicObject() == nullptr)
            return 0;

        const auto* value = selkor::findJsonProperty (*enterAt, roleName);

        if (value == nullptr || ! selkor::isJsonNumber (*value))
            return 0;

        const auto bar = boundedDocumentNumber (selkor::getJsonNumber (*value, 0.0));
        // With a dwell of 8 bars and a run of 4, "enterAt" 4 becomes 4 / 8 * 4 = 2. The result may
        // equal the number of bars, which tells the caller that the role does not come in during
        // this run.
        const auto entry = juce::jlimit (0, bars, Utility::clampedInteger<int> (std::round (bar / dwell * bars)));

        // A role asked to come in later comes in later, however short the run.
        return bar > 0.0 && entry == 0 ? 1 : entry;
    }

    // The track index t goes into the random draws, so roles under the same rule do not lose the
    // same bars or steps together.
    void applySectionPresence (Context& context, RoleTrack& track, int t, const LayerPresence& presence,
                               const BarShape& shape)
    {
        const auto seed = context.params.seed;

        switch (presence.mode)
        {
            case LayerPresence::Mode::chance:
                // One draw per bar decides over the whole bar: with a chance of 0.7 the bar plays
                // when its draw is below 0.7.
                for (int b = 0; b < shape.bars; ++b)
                    if (selkor::seededUnitNoise (seed, 4300, b, t) >= presence.chance)
                        silenceBar (track, b, shape);
                break;

            case LayerPresence::Mode::half:
                halveHitsPerBar (track, shape);
                break;

            case LayerPresence::Mode::thin:
                for (int j = 0; j < sectionEntryStepCount (shape); ++j)
                {
                    const auto i = (size_t) j;

                    // Accented hits survive, and about half of the others go.
                    if (track.hit[i] && ! track.accent[i] && selkor::seededUnitNoise (seed, 4310 + t, j, 0) >= 0.5)
                    {
                        track.hit[i] = false;
                        track.ratchet[i] = false;
                    }
                }
                break;

            case LayerPresence::Mode::full:
            // Nothing to do here: full keeps the track as it is, and the caller has already
            // switched an off track out before it gets this far.
            case LayerPresence::Mode::off:
                break;
        }
    }

    /** Velocity and density follow the state's intensity from its first bar to its last. */
    void rampSectionIntensity (Context& context, const juce::var& state, const BarShape& shape)
    {
        double start = 0.75, end = 0.75;
        readSectionIntensity (state, start, end);
        const auto steps = sectionEntryStepCount (shape);

        for (size_t t = 0; t < context.tracks.size(); ++t)
        {
            auto& track = context.tracks[t];

            // Skeleton tracks keep their velocities and hits at any intensity.
            if (! sectionEntryTakesPart (track) || track.skeleton)
                continue;

            for (int bar = 0; bar < shape.bars; ++bar)
            {
                // Runs from 0 in the first bar to 1 in the last. A one-bar run takes the middle of
                // the ramp, which also avoids dividing by zero.
                const auto position = shape.bars > 1 ? (double) bar / (double) (shape.bars - 1) : 0.5;
                const auto x = start + (end - start) * position;
                // With an intensity from 0.5 to 1.0 over three bars, the middle bar has x = 0.75,
                // so velocities are scaled by 0.95 and weak hits stay with a chance of 0.85. Even
                // at x = 0 the scale is 0.8 and the chance 0.4.
                const auto scale = 0.8 + 0.2 * x;
                const auto keep = 0.4 + 0.6 * x;
                const auto first = bar * shape.barSteps;

                for (int p = first; p < juce::jmin (first + shape.barSteps, steps); ++p)
                {
                    const auto i = (size_t) p;

                    if (! track.hit[i])
                        continue;

                    track.velocity[i] = juce::jlimit (1, 127, Utility::clampedInteger<int> (std::round (track.velocity[i] * scale)));

                    // Accents and certain hits of velocity 64 or more are never dropped. The test
                    // uses the velocity already scaled: 66 at a scale of 0.95 becomes 63, so that
                    // hit can go even with probability 100.
                    if (track.accent[i] || (track.probability[i] >= 100 && track.velocity[i] >= 64))
                        continue;

                    if (selkor::seededUnitNoise (context.params.seed, 4400, p, (int) t) >= keep)
                    {
                        track.hit[i] = false;
                        track.ratchet[i] = false;
                    }
                }
            }
        }
    }
}

void applySectionEntry (Context& context, const BarShape& shape)
{
    const auto form = findFormRule (context.style);

    // Without a form rule the tracks stay untouched. The same holds below when the chosen state
    // has no object of its own.
    if (form.isVoid())
        return;

    juce::String warning;
    const auto stateName = chooseFormState (context.style, context.params.section, context.params.seed, &warning);

    // Reported before the state is looked up, so the warning is kept even if no state is found and
    // the method ends early.
    if (warning.isNotEmpty())
        context.report.draws.add (warning);

    const auto* states = selkor::findJsonProperty (form, "states");
    const auto* stateValue = stateName.isNotEmpty() && states != nullptr ? selkor::findJsonProperty (*states, stateName) : nullptr;

    if (stateValue == nullptr || stateValue->getDynamicObject() == nullptr)
        return;

    const auto state = *stateValue;
    context.report.section = stateName;

    const auto dwellBars = expectedValue (selkor::getJsonPropertyByName (state, "dwell"), 8.0);
    // The dwell divides the entry bar later, so it is held to at least 1, and a value that is not
    // finite falls back to 8.
    const auto dwell = std::isfinite (dwellBars) ? juce::jmax (dwellBars, 1.0) : 8.0;
    const auto presence = layerPresenceAt (form, formStateOrder (form), stateName);

    juce::StringArray out, notYetIn;
    std::map<juce::String, int> entryBars;

    for (size_t t = 0; t < context.tracks.size(); ++t)
    {
        auto& track = context.tracks[t];

        if (! sectionEntryTakesPart (track))
            continue;

        // A role that the presence rules do not name is left as it is and goes on to its entry
        // bar.
        if (const auto layer = presence.find (track.name); layer != presence.end())
        {
            if (layer->second.mode == LayerPresence::Mode::off)
            {
                // Switching the track off and moving on also keeps it out of entryBars, so no
                // event treats it as a role that enters.
                track.active = false;
                out.add (track.name);
                continue;
            }

            applySectionPresence (context, track, (int) t, layer->second, shape);
        }

        const auto entry = sectionEntryBar (state, track.name, dwell, shape.bars);

        // The entry lies at or past the end of the run, so the whole track is switched off instead
        // of being silenced bar by bar.
        if (entry >= shape.bars)
        {
            track.active = false;
            notYetIn.add (track.name);
            continue;
        }

        // Stored even when it is 0. The early re-entry event needs the bar and ignores entries at
        // bar 0.
        entryBars[track.name] = entry;

        if (entry >= 1)
        {
            // Bars before the entry are emptied. Entry 2 silences bars 0 and 1 and is reported as
            // bar 3, since the report counts from 1.
            for (int bar = 0; bar < entry; ++bar)
                silenceBar (track, bar, shape);

            context.report.draws.add (track.name + " enters at bar " + juce::String (entry + 1));
        }
    }

    if (! out.isEmpty())
        context.report.draws.add ("section " + stateName + ": out " + out.joinIntoString (", "));

    if (! notYetIn.isEmpty())
        context.report.draws.add ("section " + stateName + ": not yet in " + notYetIn.joinIntoString (", "));

    // The ramp must come before the events: hits added by an event are then neither scaled nor
    // dropped by it, and a hit moved early keeps the velocity of the bar it came from.
    rampSectionIntensity (context, state, shape);
    applySectionEvents (context, state, shape, entryBars);
}
}
