/*
 * Works out whether a chord lane fires at a step and which notes the chord there sounds. Reads go
 * through a lane's readers, which use a snapshot if they carry one and the cached records if not.
 * Lane settings become rhythm deviation parameters, the evaluation says whether the lane fires,
 * and chordNotesAt lets fired lanes alter the shape, inversion and root before voicing. Edits go
 * to the state tree through the undo manager; toggling a mark or rolling a lane then raises the
 * flags for a snapshot rebuild and a chord refresh.
 */
#include "SelkorEngine.h"

#include "Labels.h"
#include "MessageThreadId.h"
#include "Service/ChordLaneShape.h"
#include "Service/ChordPattern.h"
#include "Service/DeviationLanes.h"
#include "Service/RhythmDeviation.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>

namespace ids = selkor::ids;

namespace
{
    constexpr int chordLanesCount = ChordSequencer::numLanes;
    // Upper bound on the passes patternCycleLength reports, however long the lanes' common
    // multiple gets.
    constexpr int chordLanesMaxCycle = 256;

    // A chord lane's settings as stored (iterations .. rotation) and the macro families aimed at
    // them ("CHORD:<LANE>:ITERATIONS" .. ":ROTATION"); pulses has no macro.
    enum ChordLanesSetting { chordIterations = 0, chordRepeats, chordImpact, chordThreshold, chordPulses, chordRotation };
    constexpr int chordLanesNoMacro = -1;
    // Indexed by ChordLanesSetting. Pulses takes no family number, so rotation, setting 5, maps to
    // family 4; a new setting needs an entry here in the same order.
    constexpr int chordLanesMacroFamily[] = { 0, 1, 2, 3, chordLanesNoMacro, 4 };

    // Positions in a chord step record's values: "key", "octave", "inversion".
    enum ChordLanesStepValue { chordStepKey = 0, chordStepOctave = 1, chordStepInversion = 2 };

    // Guards the array lookups by lane; public methods that take a lane test it before they build
    // readers or index a table.
    bool isChordLane (int lane) noexcept { return lane >= 0 && lane < chordLanesCount; }

    /** The chord length as the calling thread sees it, held to the step tables. */
    int chordLanesLength (const SelkorEngine& engine) noexcept
    {
        // Can be 0, so callers return before they divide by the length or wrap a step into it.
        return std::clamp (engine.chordStepCount(), 0, Sequencer::maxSteps);
    }

    int chordLanesStoredSetting (const SelkorEngine::ChordLaneReaders& readers, int setting) noexcept
    {
        return readers.snapshot != nullptr
             ? readers.snapshot->chord.lanes[(size_t) readers.lane].settings[(size_t) setting]
             : loadCached (readers.engine.chordSequencer.lanes[(size_t) readers.lane].settings[(size_t) setting]);
    }

    /** The setting after the macros aimed at it, unrounded. */
    float chordLanesModulated (const SelkorEngine::ChordLaneReaders& readers, int setting) noexcept
    {
        const auto stored = (float) chordLanesStoredSetting (readers, setting);
        const auto family = chordLanesMacroFamily[setting];

        // Must come before the descriptor lookup, since -1 is no macro family.
        if (family == chordLanesNoMacro)
            return stored;

        return readers.engine.modulatedValue (readers.engine.chordLaneMacroDescriptor (readers.lane, family), stored);
    }

    int chordLanesModulatedInt (const SelkorEngine::ChordLaneReaders& readers, int setting) noexcept
    {
        return Utility::nearestInt (chordLanesModulated (readers, setting));
    }

    // With macros false the settings are taken as stored, which is how chordLaneFires decides;
    // with true they are modulated and rounded, which is how chordLaneIndexAt finds a table entry.
    Service::RhythmDeviation::Params chordLanesParams (const SelkorEngine::ChordLaneReaders& readers, bool macros) noexcept
    {
        const auto read = [&] (int setting)
        {
            return macros ? chordLanesModulatedInt (readers, setting) : chordLanesStoredSetting (readers, setting);
        };

        Service::RhythmDeviation::Params params;
        params.iterations = read (chordIterations);
        params.repeats = read (chordRepeats);
        params.impact = read (chordImpact);
        params.threshold = read (chordThreshold);
        params.pulses = read (chordPulses);
        params.rotation = read (chordRotation);
        return params;
    }

    /** The published hidden flag: the pinned snapshot's mask, else the lane record's copy. The
        lane cache publishes both, so nothing here rebuilds it off the message thread. */
    bool chordLanesHidden (const SelkorEngine::ChordLaneReaders& readers) noexcept
    {
        if (readers.snapshot != nullptr)
            return (readers.snapshot->chord.hiddenLaneMask & (1u << readers.lane)) != 0;

        return loadCached (readers.engine.chordSequencer.lanes[(size_t) readers.lane].hidden) != 0;
    }

    /** The chord step a display step shows: display step minus the lane's rotation (after the
        macros) in steps, halves to even. */
    int chordLanesDisplayedStep (const SelkorEngine::ChordLaneReaders& readers, int step, int length) noexcept
    {
        // The rotation is a percentage of the length: 25 with 16 steps gives 4, so display step 2
        // shows chord step 14, as floorMod wraps -2 into the range.
        const auto rotation = Utility::nearestInt ((double) chordLanesModulated (readers, chordRotation) / 100.0 * length);
        return Utility::floorMod ((std::int64_t) step - rotation, length);
    }

}

//==============================================================================
bool SelkorEngine::chordLaneFires (int lane, int step, int pass) const noexcept
{
    // Returns false for a bad lane, an empty chord or a hidden lane before any evaluation. The
    // pass is a parameter so that chordNotesAt can ask several lanes about the same one.
    const auto length = chordLanesLength (*this);

    if (length <= 0 || ! isChordLane (lane))
        return false;

    const auto readers = chordLaneReaders (lane);

    if (chordLanesHidden (readers))
        return false;

    const auto params = chordLanesParams (readers, false);

    // With neither threshold nor pulses in use, a lane without a single mark in the chord's length
    // cannot fire, so the evaluation is skipped.
    if (params.threshold < 1 && params.pulses < 1)
    {
        auto marked = false;

        for (int i = 0; i < length && ! marked; ++i)
            marked = readers.laneOn (i);

        if (! marked)
            return false;
    }

    // The evaluation reads the base at the rotated step, so the LED the lane keeps or reverses
    // moves with the rotation.
    const auto valueAt = [&readers] (int index) { return readers.percentValue (index); };
    // Marks are given as 0 or 100, the two ends of the percent scale that the lane values use.
    const auto ledAt = [&readers] (int index) { return readers.laneOn (index) ? 100 : 0; };
    return Service::RhythmDeviation::evaluateLane (params, std::max (0, pass), step, 0, length, valueAt, ledAt).fires;
}

bool SelkorEngine::chordLaneFiresNow (int lane, int step) const noexcept
{
    return chordLaneFires (lane, step, chordPassNow());
}

int SelkorEngine::chordPassNow() const noexcept
{
    const auto length = chordLanesLength (*this);

    if (length <= 0)
        return 0;

    // A passive standalone member follows the play position even while a pin is set; otherwise a
    // pin set by jumpChordToCyclePass takes the place of the play position.
    std::int64_t position;

    if (isPassiveStandaloneMember())
        position = getChordPlayPosition();
    else if (crossThread.chordPinned.load())
        position = crossThread.chordPinPosition.load();
    else
        position = getChordPlayPosition();

    // Position 37 in a chord of 16 steps is pass 2. A negative position counts as pass 0, and the
    // quotient is capped so that narrowing to int cannot overflow.
    return (int) std::min<std::int64_t> (std::max<std::int64_t> (0, position) / length, std::numeric_limits<int>::max());
}

//==============================================================================
void SelkorEngine::toggleChordLed (int lane, int step)
{
    const auto length = chordLanesLength (*this);

    if (length <= 0 || ! isChordLane (lane))
        return;

    // The click names a display step, so it is mapped through the rotation exactly as isChordLedAt
    // maps it; otherwise the toggle would change a different mark from the one shown.
    const auto chordStep = chordLanesDisplayedStep (chordLaneReaders (lane), step, length);
    auto node = getChordStep (parameters.state, chordStep);

    if (! node.isValid())
        return;

    const auto& mark = ChordStepRecord::deviationIds()[(size_t) lane];
    const auto wasSet = (int) node.getProperty (mark, 0) != 0;

    undoManager.beginAction ("chord-led", selkor::chordDeviationLaneName (lane) + (wasSet ? " off" : " on"));

    // A cleared mark is stored as a missing property, which the read above takes as 0.
    if (wasSet)
        node.removeProperty (mark, &undoManager);
    else
        node.setProperty (mark, 1, &undoManager);

    // Raised after the tree has changed, so that whoever acts on the flags finds the new mark.
    crossThread.snapshotRebuildRequested.store (true);
    crossThread.chordRefreshPending.store (true);
}

bool SelkorEngine::isChordLedAt (int lane, int step) const noexcept
{
    const auto length = chordLanesLength (*this);

    if (length < 1 || ! isChordLane (lane))
        return false;

    const auto readers = chordLaneReaders (lane);
    return readers.laneOn (chordLanesDisplayedStep (readers, step, length));
}

void SelkorEngine::rollChordDeviation (int lane)
{
    if (! isChordLane (lane))
        return;

    // The action opens before the lane is fetched, so creating a missing lane, storing its seed
    // and filling its table belong to one undo step.
    undoManager.beginAction ("chord-deviation-roll", selkor::chordDeviationLaneName (lane));
    auto state = parameters.state;
    auto node = getOrCreateChordDeviationLane (state, selkor::chordDeviationLaneNames[(size_t) lane], &undoManager);

    if (! node.isValid())
        return;

    const auto seed = freshSeed();
    // The stored seed is the one the table is written from, so the two must change together.
    node.setProperty (ids::seed, seed, &undoManager);
    writeDeviationTable (node, seed, &undoManager);

    crossThread.snapshotRebuildRequested.store (true);
    crossThread.chordRefreshPending.store (true);
}

//==============================================================================
int SelkorEngine::chordLaneIndexAt (int lane, int step) const noexcept
{
    const auto length = chordLanesLength (*this);

    if (length <= 0 || ! isChordLane (lane))
        return 0;

    // The result is an index into the lane's deviation table, not a percentage. The getter and the
    // setter below both use it, so an edit lands on the entry that is displayed for the current
    // pass.
    return Service::RhythmDeviation::laneValue (chordLanesParams (chordLaneReaders (lane), true), chordPassNow(), step, 0,
                                                length);
}

int SelkorEngine::getChordDeviationStepValue (int lane, int step) const noexcept
{
    if (! isChordLane (lane))
        return 0;

    return std::clamp (chordLaneReaders (lane).percentValue (chordLaneIndexAt (lane, step)), 0, 100);
}

void SelkorEngine::setChordDeviationStepValue (int lane, int step, int value)
{
    if (! isChordLane (lane))
        return;

    value = std::clamp (value, 0, 100);
    // Only looks the lane up: without a lane node the edit does nothing, unlike a roll, which
    // creates one.
    const auto node = getChordDeviationLane (parameters.state, selkor::chordDeviationLaneNames[(size_t) lane]);

    if (! node.isValid())
        return;

    auto child = getDeviationLaneStep (node, chordLaneIndexAt (lane, step));

    // The default of -1 lies outside the clamped range, so an entry with no value yet is written,
    // while an unchanged value adds nothing to the undo history.
    if (child.isValid() && (int) child.getProperty (ids::value, -1) != value)
        child.setProperty (ids::value, value, &undoManager);
}

//==============================================================================
int SelkorEngine::chordNotesAt (int step, ChordNotes* notes, ChordShape* shapeOut) const noexcept
{
    // Cleared before the early returns, so a caller that gets 0 notes for a missing, muted or
    // unreadable chord also gets an empty shape.
    if (shapeOut != nullptr)
        *shapeOut = {};

    const auto length = chordLanesLength (*this);

    if (length <= 0 || notes == nullptr)
        return 0;

    // Lane 0 serves only to reach the step flags and the snapshot, which are not particular to a
    // lane here.
    const auto readers = chordLaneReaders (0);
    const auto* snapshot = readers.snapshot;

    // The onset: the first step at or before step that does not continue the chord before it.
    auto onset = -1;
    auto k = Utility::floorMod (step, length);

    // Walks backwards and wraps: with 8 steps, step 1 asked for and steps 0 and 1 held, the onset
    // is step 7. After length turns all steps were held, so onset stays -1 and there is no chord.
    for (int i = 0; i < length; ++i)
    {
        if (! readers.stepHeld (k))
        {
            onset = k;
            break;
        }

        k = Utility::floorMod (k - 1, length);
    }

    // Mute is read at the onset, so a muted onset silences the held steps that continue it too.
    if (onset < 0 || readers.stepMuted (onset))
        return 0;

    ChordShape shape;
    int key, octave, inversion, transpose;

    if (snapshot != nullptr)
    {
        const auto& record = snapshot->chord.steps[(size_t) onset];
        shape = record.shape;
        key = record.key;
        octave = record.octave;
        inversion = record.inversion;
        transpose = snapshot->melodic.noteTranspose;
    }
    else
    {
        // The interval text is a string the message thread binds: another thread without a
        // pinned snapshot has no chord to read.
        if (! selkor::isMessageThread())
            return 0;

        const auto& record = chordSequencer.steps[(size_t) onset];
        shape = parseIntervals (record.intervals.get());
        key = loadCached (record.values[chordStepKey]);
        octave = loadCached (record.values[chordStepOctave]);
        inversion = loadCached (record.values[chordStepInversion]);
        transpose = loadCached (melodicSequencer.noteTranspose);
    }

    // Read once, so that the lanes are judged on one pass even if the play position moves
    // meanwhile.
    const auto pass = chordPassNow();
    bool fires[5] {};

    // Lanes are evaluated at the requested step, not at the onset, so a held chord can be varied
    // along its length.
    for (int lane = 0; lane < 5; ++lane)
        fires[lane] = chordLaneFires (lane, step, pass);

    ChordLaneShape::apply (shape, fires[0], fires[1], fires[2]);

    const auto voicedInversion = inversion + (fires[3] ? 1 : 0);
    // Octave -1, key 2, no transpose and lane 4 fired give 60 + 12 - 12 + 2 = 62. The sum is
    // 64-bit and is clamped before it narrows to int, so extreme stored values cannot overflow.
    const auto root = (std::int64_t) 60 + (fires[4] ? 12 : 0) + 12LL * octave + key - transpose;
    const auto count = ChordShape::voice ((int) std::clamp<std::int64_t> (root, -100000, 100000), shape, voicedInversion, 0,
                                          notes->data());

    if (shapeOut != nullptr)
        *shapeOut = shape;

    return std::clamp (count, 0, maxChordNotes);
}

//==============================================================================
int SelkorEngine::patternCycleLength() const noexcept
{
    std::int64_t cycle = 1;

    for (int lane = 0; lane < chordLanesCount; ++lane)
    {
        const auto readers = chordLaneReaders (lane);
        const auto iterations = std::clamp (chordLanesModulatedInt (readers, chordIterations), 1, 16);
        // A lane with one iteration repeats every pass whatever its repeats setting says; 4
        // iterations with 2 repeats take 8 passes.
        const auto pages = iterations == 1 ? 1 : iterations * std::clamp (chordLanesModulatedInt (readers, chordRepeats), 1, 16);
        // The whole pattern recurs when every lane does: lanes of 8 and 3 passes give 24.
        cycle = leastCommonMultiple (cycle, pages);
    }

    return (int) std::clamp<std::int64_t> (cycle, 1, chordLanesMaxCycle);
}

void SelkorEngine::jumpChordToCyclePass (int pass)
{
    const auto length = chordLanesLength (*this);

    if (length <= 0 || isTransportRunning())
        return;

    // The pass wraps into the cycle: with 16 steps and a cycle of 8, pass 9 pins position 16 and
    // pass -1 pins 112.
    const auto cycle = std::max (patternCycleLength(), 1);
    crossThread.chordPinPosition.store ((std::int64_t) length * Utility::floorMod (pass, cycle));
    // Set after the position, because chordPassNow tests this flag first and then reads the
    // position.
    crossThread.chordPinned.store (true);
    crossThread.viewChangedPending.store (true);
}
