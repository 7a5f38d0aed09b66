/*
 * Turns velocity ranges from a role's document into concrete hits on a track. A noise value keyed
 * by the seed, two caller numbers and the step picks a point in the range, and the plain write
 * stores it with default chance and modifiers. placeHit then overrides those defaults for its one
 * step, so its order matters; fillHits writes a whole set of steps and hands the track to
 * applyPitches.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <cmath>

namespace Service::RhythmGrammar
{
namespace
{
    /** The integer part of a document number, or of the fallback when it is none. */
    int hitVelocityBound (const juce::var& value, int fallback)
    {
        return Utility::clampedInteger<int> (boundedDocumentNumber (selkor::getJsonNumber (value, (double) fallback)));
    }

    // Only the shape is checked. Elements past the second are ignored, and one that is no number
    // gets its fallback in hitVelocityBound.
    bool isHitVelocityPair (const juce::var* range)
    {
        return range != nullptr && range->isArray() && range->getArray()->size() >= 2;
    }

    /** Steps of the bar a hit may be written to. */
    int hitWritableBarSteps (const Context& context)
    {
        return juce::jlimit (0, RoleTrack::maximumSteps, context.barSteps());
    }

    /** A hit as every writer writes one: accent from the velocity, sure to play, no condition
        or ratio. */
    void writePlainRhythmHit (RoleTrack& track, int step, int velocity)
    {
        // The step is not checked here, so callers must first hold it below hitWritableBarSteps.
        // Fields not written here, such as ratchet, note name and timing, keep their values.
        const auto i = (size_t) step;
        track.active = true;
        track.hit[i] = true;
        track.velocity[i] = velocity;
        track.accent[i] = velocity >= 105;
        track.probability[i] = 100;
        track.condition[i] = 0;
        track.ratioA[i] = 0;
        track.ratioB[i] = 0;
        track.ratioNot[i] = false;
    }
}

// An object selector carries its own bounds, a string names one of the role's ranges, and anything
// else means "main". On return 1 <= lo <= hi <= 127 holds on every path.
void velocityRange (const juce::var& role, const juce::var& selector, int& lo, int& hi)
{
    lo = 80;
    hi = 110;
    juce::String rangeName ("main");

    if (selector.getDynamicObject() != nullptr)
    {
        lo = juce::jlimit (1, 127, hitVelocityBound (selector.getProperty ("lo", {}), 80));
        // The upper bound is raised to the lower one: with only "hi": 60 given, lo falls back to
        // 80 and hi becomes 80 too.
        hi = juce::jlimit (lo, 127, hitVelocityBound (selector.getProperty ("hi", {}), 110));
        return;
    }

    if (selector.isString())
        rangeName = selector.toString();

    const auto* velocities = selkor::findJsonProperty (role, "velocity");
    const auto* range = velocities != nullptr ? selkor::findJsonProperty (*velocities, rangeName) : nullptr;

    // A named range that is absent or malformed borrows "main".
    if (! isHitVelocityPair (range) && rangeName != "main")
        range = velocities != nullptr ? selkor::findJsonProperty (*velocities, "main") : nullptr;

    if (isHitVelocityPair (range))
    {
        const auto& pair = *range->getArray();
        lo = juce::jlimit (1, 127, hitVelocityBound (pair.getReference (0), lo));
        hi = juce::jlimit (lo, 127, hitVelocityBound (pair.getReference (1), hi));
        return;
    }

    // The quiet default applies only when neither "ghost" nor "main" gave a usable pair.
    if (rangeName == "ghost")
    {
        lo = 20;
        hi = 40;
    }
}

void Context::placeHit (RoleTrack& track, const juce::var& role, int step, double velocityScale,
                        const juce::var& velocitySelector, const juce::var& chance, int a, int b,
                        const HitMods* mods) const
{
    // A step off the bar changes nothing, not even the active flag.
    if (step < 0 || step >= hitWritableBarSteps (*this))
        return;

    int lo = 0, hi = 0;
    velocityRange (role, velocitySelector, lo, hi);

    // NaN would pass through jlimit, since its comparisons are false; as 0 it ends at the lowest
    // velocity, 1.
    const auto scale = std::isnan (velocityScale) ? 0.0 : juce::jlimit (0.0, 1.5, velocityScale);
    // For 80 to 110, noise 0.5 and scale 0.8 this gives 95 * 0.8 = 76. The chance draw adds 200
    // instead of 100, so one step has separate keys.
    const auto drawn = (lo + (hi - lo) * selkor::seededUnitNoise (params.seed, a, b, step + 100)) * scale;
    writePlainRhythmHit (track, step, juce::jlimit (1, 127, Utility::nearestIntHalvesAway (drawn)));

    const auto i = (size_t) step;

    // Only an object changes the probability; otherwise the plain write's 100 stays. Without "hi"
    // the range has no width, so "lo": 60 gives exactly 60.
    if (chance.getDynamicObject() != nullptr)
    {
        const auto chanceLo = boundedDocumentNumber (selkor::getJsonNumber (chance.getProperty ("lo", {}), 100.0));
        const auto chanceHi = boundedDocumentNumber (selkor::getJsonNumber (chance.getProperty ("hi", {}), chanceLo));
        const auto percent = chanceLo + (chanceHi - chanceLo) * selkor::seededUnitNoise (params.seed, a, b, step + 200);
        track.probability[i] = juce::jlimit (0, 100, Utility::nearestIntHalvesAway (percent));
    }

    if (mods != nullptr)
    {
        track.condition[i] = mods->condition;
        track.ratioA[i] = mods->ratioA;
        track.ratioB[i] = mods->ratioB;
        track.ratioNot[i] = mods->ratioNot;
    }
}

void Context::fillHits (RoleTrack& track, const juce::var& role, const StepSet& steps,
                        const juce::var& velocitySelector, int a, int b, const juce::var& pitches) const
{
    int lo = 0, hi = 0;
    velocityRange (role, velocitySelector, lo, hi);

    // The set may be shorter than the bar; steps beyond it are left as they were.
    const auto end = juce::jmin (hitWritableBarSteps (*this), (int) steps.size());

    for (int i = 0; i < end; ++i)
    {
        if (! steps[(size_t) i])
            continue;

        const auto drawn = lo + (hi - lo) * selkor::seededUnitNoise (params.seed, a, b, i + 100);
        writePlainRhythmHit (track, i, juce::jlimit (1, 127, Utility::nearestIntHalvesAway (drawn)));
    }

    applyPitches (track, pitches);
}

// Positions are written whether or not the step has a hit.
void Context::applyPitches (RoleTrack& track, const juce::var& pitches) const
{
    auto* object = pitches.getDynamicObject();

    if (object == nullptr)
        return;

    const auto end = hitWritableBarSteps (*this);

    for (const auto& pitch : object->getProperties())
    {
        const auto step = positionToStep (pitch.name.toString());

        if (step < 0 || step >= end)
            continue;

        const auto i = (size_t) step;

        if (pitch.value.isString())
        {
            // Name and offset replace each other, so a step never keeps an older one beside the
            // new. A value that is neither text nor number leaves both alone.
            track.noteName[i] = pitch.value.toString();
            track.noteOffset[i] = 0;
        }
        else if (selkor::isJsonNumber (pitch.value))
        {
            track.noteOffset[i] = Utility::clampedInteger<int> (boundedDocumentNumber (selkor::getJsonNumber (pitch.value, 0.0)));
            track.noteName[i] = {};
        }
    }
}
}
