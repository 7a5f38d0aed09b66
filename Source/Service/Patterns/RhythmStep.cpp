/*
 * Reads and writes the properties of single rhythm steps held in a value tree. Three layers stack
 * up: small helpers fetch an integer or write, or remove, one property; the read and write
 * functions apply each property's range to a step node; the get and set functions find the node by
 * voice and position through stepAt and pass it on. No state is kept here, so what is read comes
 * straight from the tree. A missing voice or step travels down as an invalid node, which reads as
 * the defaults and takes no writes. The last two functions pack interval offsets into one integer
 * and back, without a tree.
 */
#include "Service/Patterns/RhythmStep.h"

#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/RhythmPattern.h"

#include <algorithm>

namespace ids = selkor::ids;

namespace
{
    // With micro counted in 1/384 of a step, the range is half a step back to just under half a
    // step forward. A step at 191 and its neighbour at -192 (384 - 192 = 192) still lie one unit
    // apart, so neighbours cannot meet or swap order.
    constexpr int microMin = -192;
    constexpr int microMax = 191;
    constexpr int maxRatio = 8;
    // In hundredths of a step, so 12800 is the length of 128 steps.
    constexpr int maxStepLength = 12800;
    constexpr int maxHueSteps = 128;
    // Seven offsets of 7 bits take 49 bits, which fits the 64-bit word used by packIntervals.
    constexpr int maxPackedOffsets = 7;

    // Indexed by StepOrigin::Kind, so the order must match the enum. Entries must be lower case,
    // because parseStepOrigin lowers its input before comparing. A new kind needs an entry here
    // and a new upper bound in originName and parseStepOrigin.
    constexpr std::array<const char*, 5> originNames { "", "melodic-a", "melodic-b", "chord-trained", "chord-algo" };

    // Returns a handle that shares the node with the tree, so a write through the returned copy
    // changes the pattern itself.
    juce::ValueTree stepAt (const juce::ValueTree& pattern, int voice, int n)
    {
        return getVoiceStep (getVoice (pattern, voice), n);
    }

    // The default is used only when the property is absent; a stored value out of range comes back
    // as it is, and the caller must clamp it.
    int readInt (const juce::ValueTree& step, const juce::Identifier& id, int defaultValue)
    {
        return step.getProperty (id, defaultValue);
    }

    // Off is stored as an explicit 0, not by removing the property; readFlagProperty gives false
    // for both.
    void writeFlag (juce::ValueTree& step, const juce::Identifier& id, bool on, juce::UndoManager* undoManager)
    {
        // Setting a property on an invalid tree trips a JUCE debug assertion, so a missing step is
        // filtered out first.
        if (step.isValid())
            step.setProperty (id, on ? 1 : 0, undoManager);
    }

    /** Writes the value, or removes the property when keep is false. */
    template <typename Value>
    void writeOrRemove (juce::ValueTree& step, const juce::Identifier& id, bool keep, const Value& value,
                        juce::UndoManager* undoManager)
    {
        // The value argument has already been computed by the caller at this point, even when it
        // ends up unused because keep is false or the step is missing.
        if (! step.isValid())
            return;

        if (keep)
            step.setProperty (id, value, undoManager);
        else
            step.removeProperty (id, undoManager);
    }
}

juce::String originName (int kind)
{
    // The range check comes before the index, so a kind outside the enum never reaches the array.
    return kind >= StepOrigin::melodicA && kind <= StepOrigin::chordAlgo ? originNames[(size_t) kind] : "";
}

int parseStepOrigin (const juce::String& text)
{
    const auto name = text.trim().toLowerCase();

    for (int kind = StepOrigin::melodicA; kind <= StepOrigin::chordAlgo; ++kind)
        if (name == originNames[(size_t) kind])
            return kind;

    return StepOrigin::none;
}

int wrapHue (int hue) noexcept
{
    // The C++ remainder keeps the sign of the dividend, so 360 is added before the second
    // remainder: -30 gives -30, then 330, and 370 gives 10, then 370, then 10.
    return ((hue % 360) + 360) % 360;
}

bool readStepTrig (const juce::ValueTree& step)
{
    return readFlagProperty (step, ids::trig);
}

bool readStepAccent (const juce::ValueTree& step)
{
    return readFlagProperty (step, ids::accent);
}

bool readStepRatchet (const juce::ValueTree& step)
{
    return readFlagProperty (step, ids::ratchet);
}

int readStepHumanize (const juce::ValueTree& step)
{
    return std::clamp (readInt (step, ids::humanize, 0), 0, 100);
}

int readStepProbability (const juce::ValueTree& step)
{
    return std::clamp (readInt (step, ids::prob, 100), 0, 100);
}

int readStepCondition (const juce::ValueTree& step)
{
    // Only the lower end is held; there is no upper limit here.
    return std::max (0, readInt (step, ids::cnd, 0));
}

int readStepRatioA (const juce::ValueTree& step)
{
    // Clamped on its own, without looking at "ratB": the rule that A is at most B is applied by
    // writeStepRatio, not when reading.
    return std::clamp (readInt (step, ids::ratA, 1), 1, maxRatio);
}

int readStepRatioB (const juce::ValueTree& step)
{
    return std::clamp (readInt (step, ids::ratB, 1), 1, maxRatio);
}

bool readStepRatioNot (const juce::ValueTree& step)
{
    return readFlagProperty (step, ids::ratNot);
}

int readStepNote (const juce::ValueTree& step)
{
    const auto note = readInt (step, ids::note, -1);
    // An out-of-range note counts as no note instead of being clamped: a stored 200 reads as -1,
    // whereas writeStepNote turns 200 into 127 before storing it.
    return note >= 0 && note <= 127 ? note : -1;
}

int readStepVelocity (const juce::ValueTree& step)
{
    return std::clamp (readInt (step, ids::vel, 0), 0, 127);
}

int readStepLength (const juce::ValueTree& step)
{
    return std::clamp (readInt (step, ids::len, 0), 0, maxStepLength);
}

ChordShape readStepIntervals (const juce::ValueTree& step)
{
    return parseIntervals (step.getProperty (ids::iv).toString());
}

int readStepOrigin (const juce::ValueTree& step)
{
    return parseStepOrigin (step.getProperty (ids::origin).toString());
}

int readStepHitKind (const juce::ValueTree& step)
{
    // Without "trig" the other two flags are ignored, though they may still be set on the node.
    if (! readFlagProperty (step, ids::trig))
        return 0;

    // Tested before the accent, so a step with both flags reads as 5 and its accent does not show
    // in the kind.
    if (readFlagProperty (step, ids::ratchet))
        return 5;

    return readFlagProperty (step, ids::accent) ? 2 : 1;
}

int readStepMicro (const juce::ValueTree& step)
{
    return std::clamp (readInt (step, ids::micro, 0), microMin, microMax);
}

void writeStepMicro (juce::ValueTree& step, int micro, juce::UndoManager* undoManager)
{
    // The keep test looks at the value before clamping; since 0 lies inside the range, clamping
    // never turns another value into 0. For example 300 is stored as 191.
    writeOrRemove (step, ids::micro, micro != 0, std::clamp (micro, microMin, microMax), undoManager);
}

void writeStepTrig (juce::ValueTree& step, bool trig, juce::UndoManager* undoManager)
{
    writeFlag (step, ids::trig, trig, undoManager);
}

void writeStepAccent (juce::ValueTree& step, bool accent, juce::UndoManager* undoManager)
{
    writeFlag (step, ids::accent, accent, undoManager);
}

void writeStepRatchet (juce::ValueTree& step, bool ratchet, juce::UndoManager* undoManager)
{
    writeFlag (step, ids::ratchet, ratchet, undoManager);
}

void writeStepProbability (juce::ValueTree& step, int probability, juce::UndoManager* undoManager)
{
    // 100 and above remove the property, which then reads as the default 100; negative values are
    // stored as 0.
    writeOrRemove (step, ids::prob, probability < 100, std::max (0, probability), undoManager);
}

void writeStepCondition (juce::ValueTree& step, int condition, juce::UndoManager* undoManager)
{
    writeOrRemove (step, ids::cnd, condition > 0, condition, undoManager);
}

void writeStepRatio (juce::ValueTree& step, int a, int b, juce::UndoManager* undoManager)
{
    if (! step.isValid())
        return;

    // A is limited by the already limited B, so the stored pair always has 1 <= A <= B <= 8: a =
    // 5, b = 3 stores 3 and 3, and a = 12, b = 10 stores 8 and 8. "ratNot" is left as it was.
    if (b >= 2)
    {
        const auto ratioB = std::min (b, maxRatio);
        step.setProperty (ids::ratB, ratioB, undoManager);
        step.setProperty (ids::ratA, a <= 0 ? 1 : std::min (a, ratioB), undoManager);
        return;
    }

    // The inversion goes together with the ratio, so a ratio set later does not start out
    // inverted.
    step.removeProperty (ids::ratA, undoManager);
    step.removeProperty (ids::ratB, undoManager);
    step.removeProperty (ids::ratNot, undoManager);
}

void writeStepRatioNot (juce::ValueTree& step, bool inverted, juce::UndoManager* undoManager)
{
    // Unlike the hit flags, off removes the property. It does not check that the step has a ratio.
    writeOrRemove (step, ids::ratNot, inverted, 1, undoManager);
}

void writeStepNote (juce::ValueTree& step, int note, juce::UndoManager* undoManager)
{
    // Any negative note removes the property, matching the -1 that readStepNote gives for none.
    writeOrRemove (step, ids::note, note >= 0, std::min (note, 127), undoManager);
}

void writeStepVelocity (juce::ValueTree& step, int velocity, juce::UndoManager* undoManager)
{
    // 0 or less removes the property, so 0 is never stored.
    writeOrRemove (step, ids::vel, velocity > 0, std::min (velocity, 127), undoManager);
}

void writeStepHitKind (juce::ValueTree& step, int kind, juce::UndoManager* undoManager)
{
    if (! step.isValid() || ! isValidHitKind (kind))
        return;

    // All three flags are written each time, so nothing is left over from the former kind. Reading
    // a step with both accent and ratchet gives 5, and writing that 5 back clears the accent.
    step.setProperty (ids::trig, kind > 0 ? 1 : 0, undoManager);
    step.setProperty (ids::accent, kind == 2 ? 1 : 0, undoManager);
    step.setProperty (ids::ratchet, kind == 5 ? 1 : 0, undoManager);
}

bool getStepTrig (const juce::ValueTree& pattern, int voice, int n)
{
    return readStepTrig (stepAt (pattern, voice, n));
}

bool getStepAccent (const juce::ValueTree& pattern, int voice, int n)
{
    return readStepAccent (stepAt (pattern, voice, n));
}

bool getStepRatchet (const juce::ValueTree& pattern, int voice, int n)
{
    return readStepRatchet (stepAt (pattern, voice, n));
}

int getStepHumanize (const juce::ValueTree& pattern, int voice, int n)
{
    return readStepHumanize (stepAt (pattern, voice, n));
}

int getStepMicro (const juce::ValueTree& pattern, int voice, int n)
{
    return readStepMicro (stepAt (pattern, voice, n));
}

int getStepHue (const juce::ValueTree& pattern, int voice, int n)
{
    const auto step = stepAt (pattern, voice, n);
    // Presence is tested first because wrapHue would turn a -1 default into 359, a real hue.
    return step.hasProperty (ids::hue) ? wrapHue (step.getProperty (ids::hue)) : -1;
}

int getStepProbability (const juce::ValueTree& pattern, int voice, int n)
{
    return readStepProbability (stepAt (pattern, voice, n));
}

int getStepCondition (const juce::ValueTree& pattern, int voice, int n)
{
    return readStepCondition (stepAt (pattern, voice, n));
}

int getStepRatioA (const juce::ValueTree& pattern, int voice, int n)
{
    return readStepRatioA (stepAt (pattern, voice, n));
}

int getStepRatioB (const juce::ValueTree& pattern, int voice, int n)
{
    return readStepRatioB (stepAt (pattern, voice, n));
}

bool getStepRatioNot (const juce::ValueTree& pattern, int voice, int n)
{
    return readStepRatioNot (stepAt (pattern, voice, n));
}

int getStepNote (const juce::ValueTree& pattern, int voice, int n)
{
    return readStepNote (stepAt (pattern, voice, n));
}

int getStepVelocity (const juce::ValueTree& pattern, int voice, int n)
{
    return readStepVelocity (stepAt (pattern, voice, n));
}

int getStepLength (const juce::ValueTree& pattern, int voice, int n)
{
    return readStepLength (stepAt (pattern, voice, n));
}

ChordShape getStepIntervals (const juce::ValueTree& pattern, int voice, int n)
{
    return readStepIntervals (stepAt (pattern, voice, n));
}

juce::String getStepChord (const juce::ValueTree& pattern, int voice, int n)
{
    return stepAt (pattern, voice, n).getProperty (ids::chord).toString().trim();
}

int getStepOrigin (const juce::ValueTree& pattern, int voice, int n)
{
    return readStepOrigin (stepAt (pattern, voice, n));
}

void setStepTrig (juce::ValueTree& pattern, int voice, int n, bool trig, juce::UndoManager* undoManager)
{
    auto step = stepAt (pattern, voice, n);
    writeStepTrig (step, trig, undoManager);
}

void setStepAccent (juce::ValueTree& pattern, int voice, int n, bool accent, juce::UndoManager* undoManager)
{
    auto step = stepAt (pattern, voice, n);
    writeStepAccent (step, accent, undoManager);
}

void setStepRatchet (juce::ValueTree& pattern, int voice, int n, bool ratchet, juce::UndoManager* undoManager)
{
    auto step = stepAt (pattern, voice, n);
    writeStepRatchet (step, ratchet, undoManager);
}

void setStepHumanize (juce::ValueTree& pattern, int voice, int n, int humanize, juce::UndoManager* undoManager)
{
    auto step = stepAt (pattern, voice, n);
    // keep is always true, so a humanize of 0 is stored as 0 and not removed; both read as 0.
    writeOrRemove (step, ids::humanize, true, std::clamp (humanize, 0, 100), undoManager);
}

void setStepMicro (juce::ValueTree& pattern, int voice, int n, int micro, juce::UndoManager* undoManager)
{
    auto step = stepAt (pattern, voice, n);
    writeStepMicro (step, micro, undoManager);
}

void setStepHue (juce::ValueTree& pattern, int voice, int n, int hue, juce::UndoManager* undoManager)
{
    auto step = stepAt (pattern, voice, n);
    // Negative hues remove the property instead of wrapping, so the plain remainder is enough for
    // the rest: 370 is stored as 10, -30 clears the hue.
    writeOrRemove (step, ids::hue, hue >= 0, hue % 360, undoManager);
}

void setStepProbability (juce::ValueTree& pattern, int voice, int n, int probability, juce::UndoManager* undoManager)
{
    auto step = stepAt (pattern, voice, n);
    writeStepProbability (step, probability, undoManager);
}

void setStepCondition (juce::ValueTree& pattern, int voice, int n, int condition, juce::UndoManager* undoManager)
{
    auto step = stepAt (pattern, voice, n);
    writeStepCondition (step, condition, undoManager);
}

void setStepRatio (juce::ValueTree& pattern, int voice, int n, int a, int b, juce::UndoManager* undoManager)
{
    auto step = stepAt (pattern, voice, n);
    writeStepRatio (step, a, b, undoManager);
}

void setStepRatioNot (juce::ValueTree& pattern, int voice, int n, bool inverted, juce::UndoManager* undoManager)
{
    auto step = stepAt (pattern, voice, n);
    writeStepRatioNot (step, inverted, undoManager);
}

void setStepNote (juce::ValueTree& pattern, int voice, int n, int note, juce::UndoManager* undoManager)
{
    auto step = stepAt (pattern, voice, n);
    writeStepNote (step, note, undoManager);
}

void setStepVelocity (juce::ValueTree& pattern, int voice, int n, int velocity, juce::UndoManager* undoManager)
{
    auto step = stepAt (pattern, voice, n);
    writeStepVelocity (step, velocity, undoManager);
}

void setStepLength (juce::ValueTree& pattern, int voice, int n, int length, juce::UndoManager* undoManager)
{
    auto step = stepAt (pattern, voice, n);
    writeOrRemove (step, ids::len, length > 0, std::min (length, maxStepLength), undoManager);
}

void setStepIntervals (juce::ValueTree& pattern, int voice, int n, const ChordShape& shape, juce::UndoManager* undoManager)
{
    auto step = stepAt (pattern, voice, n);
    const auto text = formatIntervals (shape);
    // An empty text from formatIntervals clears the property, so no empty "iv" is stored.
    writeOrRemove (step, ids::iv, text.isNotEmpty(), text, undoManager);
}

void setStepChord (juce::ValueTree& pattern, int voice, int n, const juce::String& chord, juce::UndoManager* undoManager)
{
    auto step = stepAt (pattern, voice, n);
    const auto text = chord.trim();
    writeOrRemove (step, ids::chord, text.isNotEmpty(), text, undoManager);
}

void setStepOrigin (juce::ValueTree& pattern, int voice, int n, int kind, juce::UndoManager* undoManager)
{
    auto step = stepAt (pattern, voice, n);
    const auto text = originName (kind);
    // Any kind without a name, StepOrigin::none included, yields an empty text and so removes
    // "origin".
    writeOrRemove (step, ids::origin, text.isNotEmpty(), text, undoManager);
}

bool isValidHitKind (int kind) noexcept
{
    // The valid kinds have a gap at 3 and 4, so a simple range test would not do.
    return kind == 0 || kind == 1 || kind == 2 || kind == 5;
}

int getStepHitKind (const juce::ValueTree& pattern, int voice, int n)
{
    return readStepHitKind (stepAt (pattern, voice, n));
}

void setStepHitKind (juce::ValueTree& pattern, int voice, int n, int kind, juce::UndoManager* undoManager)
{
    auto step = stepAt (pattern, voice, n);
    writeStepHitKind (step, kind, undoManager);
}

// Walks the voice's children once instead of calling getStepHue for each position, which would
// search the list again every time. The caller's buffer must hold count entries, up to 128;
// entries from 128 on are not touched.
void getStepHues (const juce::ValueTree& pattern, int voice, int* out, int count)
{
    if (out == nullptr)
        return;

    const auto numHues = std::clamp (count, 0, maxHueSteps);
    // Filled before the walk, so steps without a hue, positions past the end and a missing voice
    // all leave -1.
    std::fill (out, out + numHues, -1);

    int n = 0;

    for (const auto& step : getVoicePattern (getVoice (pattern, voice)))
    {
        if (n >= numHues)
            break;

        // Skipped before n is advanced, so n stays the position among "step" children, the same
        // numbering getVoiceStep uses.
        if (! step.hasType (ids::step))
            continue;

        if (step.hasProperty (ids::hue))
            out[n] = wrapHue (step.getProperty (ids::hue));

        ++n;
    }
}

void clearVoiceMicro (juce::ValueTree& pattern, int voice, juce::UndoManager* undoManager)
{
    // Only a property is removed, so the child list being walked does not change. The loop
    // variable is a copy of the handle, but it refers to the real node.
    for (auto step : getVoicePattern (getVoice (pattern, voice)))
        if (step.hasType (ids::step))
            step.removeProperty (ids::micro, undoManager);
}

std::uint64_t packIntervals (const ChordShape& shape) noexcept
{
    std::uint64_t bits = 0;
    int placed = 0;

    for (int k = 0; k < std::clamp ((int) shape.count, 0, maxPackedOffsets); ++k)
    {
        const auto offset = (int) shape.offsets[k];

        // Skipped offsets take no slot, because a zero group in the middle would end the reading
        // in unpackIntervals early.
        if (offset <= 0)
            continue;

        // The shift follows placed and not k, which closes the gaps: offsets 0, 4, 7 give 4 + 7 *
        // 128 = 900, the same as 4, 7.
        bits |= (std::uint64_t) (offset & 127) << (7 * placed);
        ++placed;
    }

    return bits;
}

ChordShape unpackIntervals (std::uint64_t bits) noexcept
{
    ChordShape shape;

    for (int k = 0; k < maxPackedOffsets; ++k)
    {
        // For 900 the first group is 900 & 127 = 4, the second is 900 >> 7 = 7, and the third is
        // 0, which ends the loop with two offsets.
        const auto offset = (int) ((bits >> (7 * k)) & 127);

        if (offset == 0)
            break;

        // A 7-bit group is at most 127, so the cast to a signed 8-bit value loses nothing.
        shape.offsets[shape.count++] = (std::int8_t) offset;
    }

    return shape;
}
