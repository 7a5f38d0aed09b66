/*
 * Works out what a chord step plays: its pass, the block it belongs to, its velocity, the
 * deviation lanes that fire and the voiced notes. A block is a step without hold plus the held
 * steps after it; key, intervals, mute and accent come from the block's first step, while the
 * lanes are judged at the step being played. The logic is written once as templates over a table
 * type, and the public overloads run it on a snapshot or on the live records, so equal data gives
 * equal results.
 */
#include "Sequencer/ChordStepEvaluation.h"

#include "Utility/AtomicWrapper.h"
#include "Sequencer/ChordSequencer.h"
#include "Service/Chords/ChordLaneShape.h"
#include "Service/Patterns/ChordPattern.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <limits>

namespace ChordStepEvaluation
{
namespace
{
    // Positions in a live chord step record's values.
    enum ChordStepValuePosition { keyValue = 0, octaveValue, inversionValue, holdValue, muteValue, accentValue, slideValue };

    int wrappedChordStep (std::int64_t step, int stepCount) noexcept
    {
        // Floor modulo keeps the result in range for negative steps too: with 8 steps, -1 gives 7
        // and 8 gives 0. The lower bound of 1 avoids a division by zero.
        return (int) Utility::floorMod (step, std::max (1, stepCount));
    }

    template <typename Table>
    bool chordLaneFiresIn (const Table& table, int lane, int pass, int step) noexcept
    {
        const auto n = table.stepCount();

        // The lane range has to be tested before laneHidden, which indexes the lane array without
        // a check of its own.
        if (n < 1 || lane < 0 || lane >= numLanes || table.laneHidden (lane))
            return false;

        const auto params = table.laneParams (lane);

        // A lane that was never given passes plays as if it were not there.
        if (params.iterations <= 0 && params.repeats <= 0)
            return false;

        // A mark is all or nothing, passed on as 100 or 0. The index is wrapped, so in an 8-step
        // pattern 9 reads step 1.
        const auto storedAt = [&] (int k) { return table.marked (wrappedChordStep (k, n), lane) ? 100 : 0; };

        // Without marked steps, a threshold or pulses, nothing can make the lane fire; the scan
        // saves the evaluation for the lanes a pattern does not use.
        if (params.threshold < 1 && params.pulses < 1)
        {
            auto marked = false;

            for (int i = 0; i < n && ! marked; ++i)
                marked = table.marked (i, lane);

            if (! marked)
                return false;
        }

        const auto valueAt = [&] (int index) { return table.laneValue (lane, index); };
        return Service::RhythmDeviation::evaluateLane (params, std::max (0, pass), step, 0, n, valueAt, storedAt).fires;
    }

    template <typename Table>
    int chordBlockSpanIn (const Table& table, int step) noexcept
    {
        const auto n = table.stepCount();
        auto span = 1;

        // The step itself counts as 1 whatever its own flags are. With 8 steps, starting at 6 with
        // 7 and 0 held and 1 not held, the span is 3. A muted step ends the span even when it is
        // held, and the limit of n ends the loop when every step holds.
        while (span < n && table.held (wrappedChordStep ((std::int64_t) step + span, n))
               && ! table.muted (wrappedChordStep ((std::int64_t) step + span, n)))
            ++span;

        return span;
    }

    template <typename Table>
    Chord evaluateChordStepIn (const Table& table, std::int64_t absoluteStep, const Settings& settings)
    {
        Chord chord;
        const auto n = table.stepCount();

        // Without steps, or before step 0, the chord is returned as constructed.
        if (n < 1 || absoluteStep < 0)
            return chord;

        // With 8 steps, absolute step 19 is pass 2, step 3. The pass is capped at the largest int
        // so that a very high counter cannot turn negative in the cast.
        chord.pass = (int) std::min<std::int64_t> (absoluteStep / n, std::numeric_limits<int>::max());
        chord.step = (int) (absoluteStep % n);

        // The block's first step: walk back over the steps that hold the chord before them.
        auto first = chord.step;
        auto found = ! table.held (first);

        for (int i = 0; i < n && ! found; ++i)
        {
            // Stepping back from 0 goes to the last step, so a held step 0 continues the block at
            // the pattern's end, even in pass 0. If all steps hold, the loop gives up after n
            // moves and the chord rests.
            first = wrappedChordStep (first - 1, n);
            found = ! table.held (first);
        }

        chord.startsBlock = ! table.held (chord.step);
        // Only the mute of the block's first step counts here; one on a later held step does not
        // make the chord rest.
        chord.rest = ! found || table.muted (first);
        chord.blockStart = found ? first : -1;

        const auto baseVelocity = (double) settings.baseVelocity;
        // An accent plays the full base velocity, other chords a percentage of it: base 100 at 80
        // gives 80. A positive result never drops to silence, since 0.2 rounds to 0 and is then
        // raised to 1; only zero or less gives 0.
        const auto rawVelocity = table.accented (first) ? baseVelocity : (double) settings.chordVelocity / 100.0 * baseVelocity;
        chord.velocity = rawVelocity > 0.0 ? juce::jlimit (1, 127, juce::roundToInt (rawVelocity)) : 0;

        // Evaluated before the return for rests, so a resting chord reports its firing lanes too.
        for (int lane = 0; lane < numLanes; ++lane)
            chord.fires[(size_t) lane] = chordLaneFiresIn (table, lane, chord.pass, chord.step);

        if (chord.rest)
            return chord;

        // The block's intervals are reshaped by the lanes firing at the current step, so a held
        // step can sound different from the start of its block.
        chord.shape = table.shape (first);
        ChordLaneShape::apply (chord.shape, chord.fires[bright], chord.fires[add7], chord.fires[drop5]);

        // A silent chord keeps its shape, but no notes are voiced for it.
        if (chord.velocity == 0)
            return chord;

        // 60 is middle C for octave 3 at the default transposition of 36; the "octave" lane lifts
        // the chord by one. In 64 bits and held far inside int, so outside step values cannot
        // overflow before the voicing folds the notes into the MIDI range.
        const auto root = (std::int64_t) 60 + (chord.fires[octave] ? 12 : 0) + 12LL * table.octave (first) + table.key (first)
                        - settings.transpose;
        // With key 2, octave 3, transposition 36 and the octave lane firing, the root above is 60
        // + 12 + 36 + 2 - 36 = 74. The invert lane likewise adds one to the step's own inversion.
        const auto inversion = (std::int64_t) table.inversion (first) + (chord.fires[invert] ? 1 : 0);
        // The voicing writes straight into the chord's note array; the count is held to
        // 0..maxNotes so that readers of the array stay inside it.
        chord.noteCount = std::clamp (ChordShape::voice ((int) std::clamp<std::int64_t> (root, -100000, 100000), chord.shape,
                                                         (int) std::clamp<std::int64_t> (inversion, -100000, 100000), 0,
                                                         chord.notes.data()),
                                      0, maxNotes);
        return chord;
    }
}

//==============================================================================
int SnapshotTable::stepCount() const noexcept
{
    // Bounded by the array size, because the evaluation wraps its step indices to this count.
    return std::clamp ((int) chord.stepCount, 0, EngineSnapshot::maxSteps);
}

const EngineSnapshot::ChordStep& SnapshotTable::step (int index) const noexcept
{
    return chord.steps[(size_t) std::clamp (index, 0, EngineSnapshot::maxSteps - 1)];
}

Service::RhythmDeviation::Params SnapshotTable::laneParams (int lane) const noexcept
{
    // The lane is not checked here, so callers must pass a valid one, as chordLaneFiresIn ensures.
    const auto& settings = chord.lanes[(size_t) lane].settings;
    return Service::RhythmDeviation::paramsFromSettings ([&settings] (int k) { return settings[(size_t) k]; });
}

int SnapshotTable::laneValue (int lane, int index) const noexcept
{
    const auto& values = chord.lanes[(size_t) lane].values;
    // An index outside the table reads as 0, unlike a step index, which is clamped to the nearest
    // step.
    return index >= 0 && index < (int) values.size() ? values[(size_t) index] : 0;
}

//==============================================================================
int LiveTable::stepCount() const noexcept
{
    return std::clamp ((int) chord.stepCount.load(), 0, Sequencer::maxSteps);
}

ChordShape LiveTable::shape (int index) const
{
    // The live record holds the intervals as text, so they are parsed on every call.
    return parseIntervals (chord.steps[(size_t) std::clamp (index, 0, Sequencer::maxSteps - 1)].intervals.get());
}

bool LiveTable::marked (int index, int lane) const noexcept
{
    return loadCached (chord.steps[(size_t) std::clamp (index, 0, Sequencer::maxSteps - 1)].deviationFlags[(size_t) lane]) != 0;
}

bool LiveTable::laneHidden (int lane) const noexcept
{
    return loadCached (chord.lanes[(size_t) lane].hidden) != 0;
}

Service::RhythmDeviation::Params LiveTable::laneParams (int lane) const noexcept
{
    const auto& settings = chord.lanes[(size_t) lane].settings;
    return Service::RhythmDeviation::paramsFromSettings ([&settings] (int k) { return loadCached (settings[(size_t) k]); });
}

int LiveTable::laneValue (int lane, int index) const noexcept
{
    const auto& values = chord.lanes[(size_t) lane].steps;
    return index >= 0 && index < (int) values.size() ? loadCached (values[(size_t) index]) : 0;
}

int LiveTable::value (int index, int position) const noexcept
{
    // The step index is clamped but the position is not; it must be one of the
    // ChordStepValuePosition entries.
    return loadCached (chord.steps[(size_t) std::clamp (index, 0, Sequencer::maxSteps - 1)].values[(size_t) position]);
}

int LiveTable::key (int index) const noexcept        { return value (index, keyValue); }
int LiveTable::octave (int index) const noexcept     { return value (index, octaveValue); }
int LiveTable::inversion (int index) const noexcept  { return value (index, inversionValue); }
bool LiveTable::held (int index) const noexcept      { return value (index, holdValue) != 0; }
bool LiveTable::muted (int index) const noexcept     { return value (index, muteValue) != 0; }
bool LiveTable::accented (int index) const noexcept  { return value (index, accentValue) != 0; }
// Legato is read from the step property named "slide".
bool LiveTable::legato (int index) const noexcept    { return value (index, slideValue) != 0; }

int LiveTable::couple (int index) const noexcept
{
    return loadCached (chord.steps[(size_t) std::clamp (index, 0, Sequencer::maxSteps - 1)].couple);
}

//==============================================================================
Chord evaluate (const SnapshotTable& table, std::int64_t absoluteStep, const Settings& settings) noexcept
{
    return evaluateChordStepIn (table, absoluteStep, settings);
}

Chord evaluate (const LiveTable& table, std::int64_t absoluteStep, const Settings& settings)
{
    return evaluateChordStepIn (table, absoluteStep, settings);
}

// Pass and step come from the caller, so a single lane can be asked about without evaluating the
// whole chord.
bool laneFires (const SnapshotTable& table, int lane, int pass, int step) noexcept
{
    return chordLaneFiresIn (table, lane, pass, step);
}

bool laneFires (const LiveTable& table, int lane, int pass, int step) noexcept
{
    return chordLaneFiresIn (table, lane, pass, step);
}

int blockSpanFrom (const SnapshotTable& table, int step) noexcept
{
    return chordBlockSpanIn (table, step);
}

int blockSpanFrom (const LiveTable& table, int step) noexcept
{
    return chordBlockSpanIn (table, step);
}
}
