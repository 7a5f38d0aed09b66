/*
 * Turns a snapshot of the engine's state into the inputs of one rhythm or melodic grammar run, and
 * reads generation knobs by name. Both builders clamp the step count alike and take knobs and
 * section from the snapshot, while the default flavour comes from the style library. The melodic
 * builder also folds the visible rhythm voices into drum data: first a summed loudness for each
 * step, then a hit pattern for each rhythm role that finds a voice.
 */
#include "Service/Generation/GenerationSnapshot.h"
#include "Service/Styles/StyleLoader.h"
#include "Utility/IntegerArithmetic.h"

#include <array>
#include <cmath>

namespace
{
    // A count of 0 or less becomes 1, so the builders can size their vectors from the result
    // without a negative number turning into a huge size_t.
    int snapshotParamsSteps (int stepCount) noexcept
    {
        return juce::jlimit (1, Service::RhythmGrammar::RoleTrack::maximumSteps, stepCount);
    }

    /** The voice's hits over steps steps: a voice shorter than the run repeats its own loop. */
    std::vector<bool> snapshotRepeatedTrigs (const GenerationSnapshot::Voice& voice, int steps)
    {
        std::vector<bool> bits ((size_t) steps, false);
        const auto length = voice.trigs.size();

        // An empty voice stays silent, and leaving here also keeps the modulo below from dividing
        // by zero.
        if (length == 0)
            return bits;

        // The loop restarts at its own length and is cut off at the end: 3 trigs over 8 steps put
        // trigs[1] on step 7.
        for (size_t k = 0; k < bits.size(); ++k)
            bits[k] = voice.trigs[k % length];

        return bits;
    }
}

const std::array<const char*, 8>& generationKnobNames (bool melodic) noexcept
{
    // Static storage keeps the returned reference valid after the call. The lower-case names are
    // also the keys of the knob map.
    static constexpr std::array<const char*, 8> rhythmNames {
        "density", "syncopation", "surface", "accent", "looseness", "polymeter", "mutation", "fill"
    };
    static constexpr std::array<const char*, 8> melodicNames {
        "density", "syncopation", "range", "motion", "repetition", "surprise", "coupling", "glide"
    };

    return melodic ? melodicNames : rhythmNames;
}

std::map<juce::String, int> readGenerationKnobs (bool melodic, const GenerationKnobReader& readKnob)
{
    const juce::String prefix (melodic ? "MELODIC:GEN:" : "RHYTHM:GEN:");
    std::map<juce::String, int> knobs;

    for (const auto* name : generationKnobNames (melodic))
    {
        const auto value = readKnob (prefix + juce::String (name).toUpperCase());

        // NaN is treated like a missing parameter. Rounding comes before the clamp, so 62.5 gives
        // 62 and 100.4 gives 100.
        if (value.has_value() && ! std::isnan (*value))
            knobs[name] = juce::jlimit (0, 100, Utility::nearestInt ((double) *value));
    }

    return knobs;
}

Service::RhythmGrammar::Params& buildRhythmGrammarParams (Service::RhythmGrammar::Params& params,
                                                          const Service::StyleLoader* library,
                                                          const GenerationSnapshot& snapshot,
                                                          const juce::String& styleId, int stepCount,
                                                          std::uint64_t seed)
{
    // Clears whatever a reused object still holds from an earlier run before the fields are set.
    params = {};
    params.steps = snapshotParamsSteps (stepCount);
    params.seed = seed;
    params.flavour = library != nullptr ? library->defaultFlavour (styleId) : juce::String();
    params.fillCondition = snapshot.rhythmFillCondition != 0;
    params.section = snapshot.rhythmSection;
    params.macros = snapshot.rhythmKnobs;
    return params;
}

void buildMelodicGrammarInputs (const Service::StyleLoader* library, const GenerationSnapshot& snapshot,
                                const juce::var& style, const juce::String& styleId, int stepCount,
                                std::uint64_t seed, Service::MelodicGrammar::Params& params,
                                Service::MelodicGrammar::Harmony& harmony, Service::MelodicGrammar::Drums& drums)
{
    params.steps = snapshotParamsSteps (stepCount);
    params.seed = seed;
    params.role = Service::MelodicGrammar::primaryRole (style);
    params.flavour = library != nullptr ? library->defaultFlavour (styleId) : juce::String();
    params.macros = snapshot.melodicKnobs;
    params.section = snapshot.melodicSection;

    harmony = snapshot.harmony;

    // Without voices drums stays exactly as the caller passed it; params and harmony are already
    // complete here.
    if (snapshot.rhythmSteps <= 0 || snapshot.voices.empty())
        return;

    // Set even when every voice is hidden; the density is then all zeros.
    drums.present = true;
    drums.density.assign ((size_t) params.steps, 0.0);

    for (const auto& voice : snapshot.voices)
    {
        if (voice.hidden)
            continue;

        const auto bits = snapshotRepeatedTrigs (voice, params.steps);

        for (size_t k = 0; k < bits.size(); ++k)
        {
            if (! bits[k])
                continue;

            // A step without a velocity of its own (-1) still sounds: it counts as the softest.
            const auto velocity = voice.velocities.empty() ? 1 : voice.velocities[k % voice.velocities.size()];
            // Voices add up, so a step can exceed 1: velocities 127 and 64 together give about
            // 1.504.
            drums.density[k] += juce::jlimit (1, 127, velocity) / 127.0;
        }
    }

    auto* roles = style.getProperty ("roles", {}).getDynamicObject();

    if (roles == nullptr)
        return;

    for (const auto& entry : roles->getProperties())
    {
        if (! entry.value.isObject())
            continue;

        const auto sequencer = entry.value.getProperty ("sequencer", {});

        // Only a text other than "rhythm" excludes a role; one without a "sequencer" is matched
        // too.
        if (sequencer.isString() && sequencer.toString() != "rhythm")
            continue;

        const auto* instruments = entry.value.getProperty ("instrument", {}).getArray();

        if (instruments == nullptr)
            continue;

        // The instrument list decides before the voice order: with instruments a, b and voices b,
        // a, the role takes the second voice. The flag carries the inner break out to the
        // instrument loop, and a role without a match gets no entry.
        auto placed = false;

        for (const auto& name : *instruments)
        {
            for (const auto& voice : snapshot.voices)
            {
                if (voice.hidden || voice.instrument != name.toString())
                    continue;

                drums.roleHits[entry.name.toString()] = snapshotRepeatedTrigs (voice, params.steps);
                placed = true;
                break;
            }

            if (placed)
                break;
        }
    }
}
