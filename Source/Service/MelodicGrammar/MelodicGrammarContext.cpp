/*
 * Holds the basic operations the melodic generator is built on: repeatable noise, macro and
 * condition lookup, weighted option draws, writing an attack, and the pitch arithmetic over key,
 * scale, chord and register. Document values pass through documentReader, which calls back into
 * condition and noise, so numbers in a style can depend on macros, drawn options and the current
 * bar. A note is written in two stages: setAttack marks a new attack with pitch -1000, and
 * functions such as placePitch then work out a pitch for it. The chord and scale helpers work in
 * pitch classes 0 to 11, while placePitch, nearestOctave and scaleStep return full pitches.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"

#include "Service/Grammar/GrammarConditions.h"
#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cmath>

namespace Service::MelodicGrammar
{
namespace
{
    /** A document number held to a sane range before any arithmetic or truncation. */
    double melodicContextNumber (const juce::var& value, double fallback)
    {
        return RhythmGrammar::boundedDocumentNumber (selkor::getJsonNumber (value, fallback));
    }

    // Pitch 0 counts as unpitched along with the -1000 marker, so setAttack does not preserve it.
    bool melodicContextIsUnpitched (int pitch) noexcept
    {
        return pitch == -1000 || pitch == 0;
    }
}

// The two callbacks capture this, so documentReader works only for the object at this address; a
// memberwise copy would still call back into the original.
Context::Context (const juce::var& styleIn, const juce::var& rulesIn, const juce::var& rolesIn,
                  const Params& paramsIn, const Harmony& harmonyIn, const Drums& drumsIn, Report& reportIn)
    : style (styleIn), rules (rulesIn), roles (rolesIn), params (paramsIn), harmony (harmonyIn),
      drums (drumsIn), report (reportIn),
      documentReader ([this] (const juce::var& test) { return condition (test); },
                      [this] (int salt, int site, int k) { return noise (salt, site, k); })
{
    // Neutral weights, so accent states are drawn by their own weight until other values are set.
    accentWeight.fill (1.0);
}

//==============================================================================
double Context::noise (int salt, int a, int b) const
{
    // Bars with the same variant repeat the same draws, and another variant shifts the key: salt
    // 8000 and variant 2 give 28014. The sum is built in 64 bits so that the product cannot
    // overflow before the cut to 32.
    const auto key = (std::int64_t) salt + (std::int64_t) barVariant * 10007;
    return selkor::seededUnitNoise (params.seed, (std::int32_t) key, a, b);
}

// Looks in the overrides set by the form state first, then the player's knobs, then the style's
// stored value, and falls back to 50. Only the part after the last dot is used as the key, and the
// result is held to 0..100.
int Context::macroValue (const juce::String& name) const
{
    const auto key = name.containsChar ('.') ? name.fromLastOccurrenceOf (".", false, false) : name;
    int value = 50;

    if (const auto found = macroOverrides.find (key); found != macroOverrides.end())
        value = found->second;
    else if (const auto knob = params.macros.find (key); knob != params.macros.end())
        value = knob->second;
    else if (const auto* macros = selkor::findJsonProperty (style, "macros"))
    {
        if (const auto* melodic = selkor::findJsonProperty (*macros, "melodic"))
            if (const auto* stored = selkor::findJsonProperty (*melodic, key))
                value = Utility::clampedInteger<int> (melodicContextNumber (*stored, 50.0));
    }

    return juce::jlimit (0, 100, value);
}

// An exact name wins; otherwise the part before the first dot is tried, so "hat.open" can fall
// back to "hat". The pointer refers into drums.roleHits, and null means the role is unknown.
const std::vector<bool>* Context::drumHits (const juce::String& name) const
{
    if (const auto found = drums.roleHits.find (name); found != drums.roleHits.end())
        return &found->second;

    if (name.containsChar ('.'))
        if (const auto found = drums.roleHits.find (name.upToFirstOccurrenceOf (".", false, false)); found != drums.roleHits.end())
            return &found->second;

    return nullptr;
}

// An unknown role or a step outside the pattern reads as no hit, so callers can pass any step of
// the line.
bool Context::hasHit (const juce::String& name, int step) const
{
    const auto* hits = drumHits (name);
    return hits != nullptr && step >= 0 && step < (int) hits->size() && (*hits)[(size_t) step];
}

bool Context::condition (const juce::var& value) const
{
    GrammarConditionReader reader;
    // Hands out a pointer into the drawn map, with null for a rule that has no drawn option yet.
    reader.drawnOption = [this] (const juce::String& rule) -> const juce::String*
    {
        const auto entry = drawn.find (rule);
        return entry != drawn.end() ? &entry->second : nullptr;
    };
    reader.macroValue = [this] (const juce::String& id) { return macroValue (id); };
    reader.flavour = params.flavour;
    // A role whose pattern holds no hit counts as absent, even though drumHits finds it.
    reader.hasRole = [this] (const juce::String& role)
    {
        const auto* hits = drumHits (role);
        return hits != nullptr && std::find (hits->begin(), hits->end(), true) != hits->end();
    };
    // Bars count from 0 here and from 1 in conditions: bar 0 is bar 1 of the phrase.
    reader.barOfPhrase = bar + 1;
    return evaluateGrammarCondition (value, reader);
}

double Context::resolveNumber (const juce::var& value, double fallback) const
{
    return documentReader.number (value, fallback);
}

int Context::drawCount (const juce::var& value, int fallback, int salt, int site) const
{
    return documentReader.count (value, fallback, salt, site);
}

double Context::optionWeight (const juce::var& option) const
{
    const auto weight = documentReader.optionWeight (option);
    // No weight may be NaN or negative, because drawOption relies on a running sum that never
    // falls.
    return std::isnan (weight) ? 0.0 : std::max (0.0, weight);
}

// Picks an option name by weight; an empty allowed list admits every option. The result is empty
// when there are no options or no positive weight, or when rounding leaves a remainder after the
// last one.
juce::String Context::drawOption (const juce::var& rule, const juce::StringArray& allowed, int salt, int a, int b) const
{
    const auto* options = selkor::findJsonProperty (rule, "options");

    if (options == nullptr || options->getDynamicObject() == nullptr)
        return {};

    const auto& properties = options->getDynamicObject()->getProperties();
    const auto admitted = [&allowed] (const juce::Identifier& key) { return allowed.isEmpty() || allowed.contains (key.toString()); };
    double sum = 0.0;

    for (const auto& option : properties)
        if (admitted (option.name))
            sum += optionWeight (option.value);

    if (! (sum > 0.0))
        return {};

    // Weights 3 and 1 with a draw of 0.8 give 3.2, then 0.2, then -0.8, so the second option wins.
    auto d = noise (salt, a, b) * sum;

    for (const auto& option : properties)
    {
        // The same filter as in the sum above: counting an option in one pass but not in the other
        // would skew the odds.
        if (! admitted (option.name))
            continue;

        d -= optionWeight (option.value);

        if (d <= 0.0)
            return option.name.toString();
    }

    return {};
}

// Turns a step into an attack. An attack that already has a pitch keeps it, so a second call can
// change velocity without undoing pitch work; other steps get the -1000 marker.
void Context::setAttack (int step, int velocity, bool anchoredHit)
{
    if (step < 0 || step >= (int) line.size())
        return;

    auto& note = line[(size_t) step];
    const auto keepsPitch = note.on && ! note.tie && ! melodicContextIsUnpitched (note.pitch);

    // A tie carries state from the note it prolonged, so it is wiped before becoming an attack of
    // its own.
    if (! keepsPitch && note.tie)
        note = NoteStep {};

    note.on = true;
    note.tie = false;
    note.velocity = juce::jlimit (1, 127, velocity);
    // Uses the velocity as passed in: 104 is plain, 105 is accented.
    note.accent = velocity > 104;
    // Once anchored, a step stays anchored, whatever later calls pass.
    note.anchored = note.anchored || anchoredHit;

    if (! keepsPitch)
        note.pitch = -1000;
}

//==============================================================================
int Context::chordRootAt (int step) const
{
    // Chords are stored for steps 0 to 127; beyond them the key root stands in.
    if (step < 0 || step > 127)
        return Utility::floorMod (harmony.keyRoot, 12);

    return Utility::floorMod (harmony.chordRoot[(size_t) step], 12);
}

selkor::ScaleNotes Context::scaleNotes() const
{
    selkor::ScaleNotes notes;
    notes.count = juce::jlimit (0, 12, harmony.scaleSize);

    for (int i = 0; i < notes.count; ++i)
        notes.offsets[(size_t) i] = (std::int8_t) harmony.scale[(size_t) i];

    return notes;
}

bool Context::inScale (int pitch) const
{
    const auto size = std::min (harmony.scaleSize, 12);

    // An empty scale accepts every pitch, which also keeps placePitch from snapping.
    if (size <= 0)
        return true;

    // floorMod keeps the result in 0..11 below the key root too: pitch 0 in key 2 gives 10, where
    // % would give -2.
    const auto r = Utility::floorMod ((std::int64_t) pitch - harmony.keyRoot, 12);

    for (int i = 0; i < size; ++i)
        if (harmony.scale[(size_t) i] == r)
            return true;

    return false;
}

// Index of the last scale entry not above the pitch's offset from the key. In an ascending scale
// 0, 2, 4, 5, 7, 9, 11 an offset of 6 gives index 3. It does not tell whether the pitch is in the
// scale, so the chord helpers ask inScale first.
int Context::degreeIndex (int pitch) const
{
    const auto size = std::min (harmony.scaleSize, 12);
    const auto r = Utility::floorMod ((std::int64_t) pitch - harmony.keyRoot, 12);
    int index = 0;

    for (int i = 0; i < size; ++i)
        if (harmony.scale[(size_t) i] <= r)
            index = i;

    return index;
}

// The root comes first, followed by the stored chord's offsets or, without a stored chord, two
// tones built from the scale. A root outside the scale, or a scale of fewer than three notes,
// leaves the root alone. Pitch classes may repeat.
std::vector<int> Context::chordTones (int step) const
{
    const auto root = chordRootAt (step);
    std::vector<int> tones { root };
    const auto& chord = harmony.chordTones[(size_t) juce::jlimit (0, 127, step)];
    const auto chordCount = juce::jlimit (0, 7, (int) chord.count);

    if (harmony.hasChords && chordCount > 0)
    {
        for (int i = 0; i < chordCount && tones.size() < 8; ++i)
            tones.push_back (Utility::floorMod (root + chord.offsets[i], 12));
    }
    else if (harmony.scaleSize > 2 && inScale (root))
    {
        const auto scale = scaleNotes();
        const auto degree = degreeIndex (root);
        tones.push_back (Utility::floorMod (root + ChordShape::toneOffset (scale, degree, 1), 12));
        tones.push_back (Utility::floorMod (root + ChordShape::toneOffset (scale, degree, 2), 12));
    }

    return tones;
}

bool Context::isChordTone (int step, int pitch) const
{
    const auto tones = chordTones (step);
    return std::find (tones.begin(), tones.end(), Utility::floorMod (pitch, 12)) != tones.end();
}

// Pitch class of the third, or -1 when there is none. A stored chord decides alone: without an
// offset of 3 or 4 the scale is not consulted. Root 9 with offset 3 gives 0.
int Context::chordThird (int step) const
{
    const auto root = chordRootAt (step);
    const auto& chord = harmony.chordTones[(size_t) juce::jlimit (0, 127, step)];
    const auto chordCount = juce::jlimit (0, 7, (int) chord.count);

    if (harmony.hasChords && chordCount > 0)
    {
        for (int i = 0; i < chordCount; ++i)
            if (chord.offsets[i] == 3 || chord.offsets[i] == 4)
                return Utility::floorMod (root + chord.offsets[i], 12);

        return -1;
    }

    if (harmony.scaleSize > 2 && inScale (root))
        return Utility::floorMod (root + ChordShape::toneOffset (scaleNotes(), degreeIndex (root), 1), 12);

    return -1;
}

// Finds a pitch for a pitch class plus offset in three stages: the lowest match from registerLo
// up, a snap into the scale unless noSnap is set, then octave folds into the register. The snap
// comes first, so the folds move a note that already fits the scale.
int Context::placePitch (int step, int pitchClass, int offset, bool noSnap) const
{
    const auto lo = registerLo;
    const auto hi = registerHi;
    // With lo = 40 and pitch class 2, floorMod (2 - 40, 12) is 10, so the base is 50.
    auto base = lo + Utility::floorMod ((std::int64_t) Utility::floorMod (pitchClass, 12) - lo, 12);

    if (base > hi && base - 12 >= 0)
        base -= 12;

    // An offset far outside MIDI keeps its pitch class, so the folds below give what an
    // unbounded fold would.
    const auto boundedOffset = Utility::floorMod (offset, 12) + 12 * std::clamp<std::int64_t> (Utility::floorDivide (offset, 12), -10000, 10000);
    auto p = (std::int64_t) base + boundedOffset;

    if (! noSnap && ! inScale ((int) p))
    {
        const auto pitch = (int) p;

        // Prefers one semitone down, unless the upper neighbour is also in the scale and is a
        // chord tone while the lower is not. In C major 61 goes to 60, or to 62 over a chord
        // holding D but not C. Two semitones are tried only after both neighbours fail.
        if (inScale (pitch - 1))
            p += (inScale (pitch + 1) && isChordTone (step, pitch + 1) && ! isChordTone (step, pitch - 1)) ? 1 : -1;
        else if (inScale (pitch + 1))
            p += 1;
        else if (inScale (pitch - 2))
            p -= 2;
        else if (inScale (pitch + 2))
            p += 2;
    }

    if (p > hi && p - 12 >= lo)
    {
        // The first fold that reaches hi or would pass below lo.
        const auto toReachHi = (p - hi + 11) / 12;
        // Rounds down where the line above rounds up, so the fold never passes lo. For lo 36, hi
        // 48 and p 65 both give 2, and the pitch becomes 41.
        const auto toStayAboveLo = (p - lo) / 12;
        p -= 12 * std::min (toReachHi, toStayAboveLo);
    }

    std::int64_t result;

    if (p < lo)
    {
        // Adds the fewest octaves that reach lo: 20 with lo 36 becomes 44. If that overshoots a
        // register narrower than an octave, lo is returned and the pitch class is given up.
        p += 12 * ((lo - p + 11) / 12);
        result = p > hi ? lo : p;
    }
    else
    {
        result = std::min<std::int64_t> (p, hi);
    }

    return (int) std::clamp<std::int64_t> (result, 0, 127);
}

// Moves a pitch by octaves to the one in the register closest to target. On a tie the lower octave
// wins, since candidates rise and only a smaller distance replaces the best: 60 aimed at 66 stays
// 60 when 72 is also allowed. With no octave in the register, the pitch itself is returned, held
// to 0..127.
int Context::nearestOctave (int pitch, int target) const
{
    int best = pitch;
    auto bestDistance = -1LL;

    for (int k = -10; k <= 10; ++k)
    {
        const auto candidate = (long long) pitch + 12LL * k;

        if (candidate < registerLo || candidate > registerHi)
            continue;

        const auto distance = std::llabs (candidate - target);

        if (bestDistance < 0 || distance < bestDistance)
        {
            best = (int) candidate;
            bestDistance = distance;
        }
    }

    return juce::jlimit (0, 127, best);
}

// Moves by scale notes, or by semitones when there is no scale. In C major 64 moved by 2 passes 65
// and lands on 67. Zero steps return the pitch unchanged.
int Context::scaleStep (int pitch, int steps) const
{
    if (harmony.scaleSize <= 0)
        return (int) std::clamp<long long> ((long long) pitch + steps, 0, 127);

    const auto direction = steps > 0 ? 1 : -1;
    auto current = pitch;

    for (long long moved = 0; moved < std::llabs ((long long) steps); ++moved)
    {
        auto found = -1;

        for (auto candidate = current + direction; candidate >= 0 && candidate <= 127; candidate += direction)
            if (inScale (candidate))
            {
                found = candidate;
                break;
            }

        // Stops at the last scale note within 0..127, which also ends the loop early for a huge
        // step count.
        if (found < 0)
            break;

        current = found;
    }

    return current;
}
}
