/*
 * Picks the form section a run plays in and later shapes the finished line to suit it.
 * enterFormState must come first: it stores the section's state object in formState and its macro
 * values in macroOverrides, which macroValue prefers over the knobs. applyLayers then reads
 * formState, thins or empties the line by the role's layer entry, and scales velocities by the
 * section's intensity. Without a stored state applyLayers leaves the line alone.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"

#include "Service/Grammar/FormStatesAndLayers.h"
#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <cmath>

namespace Service::MelodicGrammar
{
// Returns true only when a state was chosen and its object exists in the rules; otherwise
// formState, report.section and macroOverrides are not touched. A note from the choice is reported
// in either case.
bool Context::enterFormState()
{
    juce::String note;
    const auto state = RhythmGrammar::chooseFormState (style, params.section, params.seed, &note);

    if (note.isNotEmpty())
        report.draws.add (note);

    if (state.isEmpty())
        return false;

    // The state object of the run's own rules copy, not of the document: the biases that run
    // next may move numbers inside the form, and the layers must see them.
    const auto* entry = selkor::findJsonProperty (style, "entry");
    const auto* formId = entry != nullptr ? selkor::findJsonProperty (*entry, "form") : nullptr;
    const auto* form = formId != nullptr ? selkor::findJsonProperty (rules, formId->toString()) : nullptr;
    const auto* states = form != nullptr ? selkor::findJsonProperty (*form, "states") : nullptr;
    const auto* stateObject = states != nullptr ? selkor::findJsonProperty (*states, state) : nullptr;

    if (stateObject == nullptr || stateObject->getDynamicObject() == nullptr)
        return false;

    // Copying a juce::var that holds an object shares that object, so later edits to its numbers
    // in the rules are visible here.
    formState = *stateObject;
    report.section = state;
    macroOverrides = RhythmGrammar::formStateMacros (style, state);
    return true;
}

// The layer is applied before the intensity, so velocity scaling and soft-note drops see only the
// notes the layer left.
void Context::applyLayers()
{
    if (formState.getDynamicObject() == nullptr)
        return;

    const auto steps = (int) line.size();
    const auto barSteps = std::max (stepsPerBar, 1);
    bool changed = false;

    const auto layers = formState.getProperty ("layers", {});

    if (auto* layerObject = layers.getDynamicObject(); layerObject != nullptr && layerObject->hasProperty (roleKey))
    {
        const auto layer = layerObject->getProperty (roleKey);
        const auto beatLength = std::max (stepsPerBar / std::max (beatsPerBar, 1), 1);

        // A false layer silences the role for the whole section, anchored and accented notes
        // included, and skips the intensity step; true changes nothing.
        if (layer.isBool() && ! (bool) layer)
        {
            line.assign (line.size(), NoteStep {});
            report.draws.add ("section " + report.section + ": the " + roleKey + " is out");
            return;
        }

        if (selkor::isJsonNumber (layer))
        {
            // The number is the chance for each bar to stay: with 0.75, a bar that draws 0.8 is
            // emptied whole.
            const auto keep = juce::jlimit (0.0, 1.0, selkor::getJsonNumber (layer, 1.0));

            for (int b = 0; b < bars; ++b)
            {
                // Draws straight from the seed and not through noise, so bars sharing a variant
                // can still be kept or dropped separately.
                if (selkor::seededUnitNoise (params.seed, 4300, b, 0) < keep)
                    continue;

                for (int s = b * barSteps; s < std::min ((b + 1) * barSteps, steps); ++s)
                    line[(size_t) s] = NoteStep {};

                changed = true;
            }
        }
        else if (layer.isString())
        {
            const auto word = layer.toString();
            const auto thin = word == "thin";

            if (thin || word == "half")
            {
                for (int s = 0; s < steps; ++s)
                {
                    auto& note = line[(size_t) s];

                    // Accented and anchored attacks survive both words. Ties are skipped too, so
                    // the tail of a dropped note is still there until tidyLine runs.
                    if (! note.on || note.tie || note.accent || note.anchored)
                        continue;

                    // "thin" drops about half of the remaining notes at random; "half" keeps those
                    // on a beat, such as steps 0, 4 and 8 for a beat of 4.
                    const auto drops = thin ? selkor::seededUnitNoise (params.seed, 4310, s, 0) < 0.5
                                            : s % beatLength != 0;

                    if (drops)
                    {
                        note = NoteStep {};
                        changed = true;
                    }
                }
            }
        }
    }

    const auto intensity = formState.getProperty ("intensity", {});

    if (intensity.isArray() && intensity.getArray()->size() >= 2)
    {
        const auto from = juce::jlimit (0.0, 1.0, selkor::getJsonNumber (intensity[0], 0.75));
        // A second entry that is no number falls back to the first, giving a level intensity.
        const auto to = juce::jlimit (0.0, 1.0, selkor::getJsonNumber (intensity[1], from));

        for (int s = 0; s < steps; ++s)
        {
            auto& note = line[(size_t) s];

            if (! note.on || note.tie)
                continue;

            // The integer division yields the bar number, so the intensity moves bar by bar. In
            // four bars, bar 1 sits at 1/3, and a range of 0.4 to 1.0 gives 0.6 there. A single
            // bar takes the midpoint, which also avoids dividing by zero.
            const auto place = bars < 2 ? 0.5 : (double) (s / barSteps) / (double) (bars - 1);
            const auto h = from + (to - from) * place;

            if (note.accent)
                continue;

            // The factor runs from 0.8 to 1.0: at h = 0.5 a velocity of 80 becomes 72.
            note.velocity = juce::jlimit (1, 127, Utility::nearestIntHalvesAway (note.velocity * (0.8 + 0.2 * h)));

            // Tested on the scaled velocity. At h = 0.5 a soft note stays when its draw is below
            // 0.7.
            if (! note.anchored && note.velocity < 64
                && selkor::seededUnitNoise (params.seed, 4400, s, 0) >= 0.4 + 0.6 * h)
            {
                note = NoteStep {};
                changed = true;
            }
        }
    }

    // A change of velocity alone does not count, as it leaves no loose ties to tidy and is not
    // reported.
    if (changed)
    {
        tidyLine();
        report.draws.add ("section " + report.section + " shaped the line");
    }
}
}
