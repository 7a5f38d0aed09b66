/*
 * Reads and edits the chord sequencer's lanes by step: where a lane fires, its deviation
 * percentages, the notes of a chord and the number of passes in a cycle. Chords and firing are
 * evaluated on the pinned snapshot when there is one, otherwise on the live sequencer, with
 * chordPassNow supplying the current pass. Edits go to the state tree through the undo manager;
 * toggling a mark or rolling a lane also requests a snapshot rebuild, which the engine's tick
 * carries out. With the transport stopped, jumpChordToCyclePass pins a position that chordPassNow
 * then reads in place of the play position.
 */
#include "SelkorEngine.h"
#include "Sequencer/ChordStepEvaluation.h"

#include "Engine/Core/Labels.h"
#include "Utility/MessageThreadId.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/RhythmDeviation.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>

namespace ids = selkor::ids;

namespace
{
    constexpr int chordLanesCount = ChordSequencer::numLanes;
    constexpr int chordLanesMaxCycle = 256;

    // A chord lane's settings as stored (iterations .. rotation) and the macro families aimed at
    // them ("CHORD:<LANE>:ITERATIONS" .. ":ROTATION"); pulses has no macro.
    enum ChordLanesSetting { chordIterations = 0, chordRepeats, chordImpact, chordThreshold, chordPulses, chordRotation };
    constexpr int chordLanesNoMacro = -1;
    // Indexed by ChordLanesSetting. Rotation is setting 5 but macro family 4, since pulses takes
    // up no family number.
    constexpr int chordLanesMacroFamily[] = { 0, 1, 2, 3, chordLanesNoMacro, 4 };

    bool isChordLane (int lane) noexcept { return lane >= 0 && lane < chordLanesCount; }

    /** The chord length as the calling thread sees it, held to the step tables. */
    int chordLanesLength (const SelkorEngine& engine) noexcept
    {
        return std::clamp (engine.chordStepCount(), 0, Sequencer::maxSteps);
    }

    int chordLanesStoredSetting (const SelkorEngine::ChordLaneReaders& readers, int setting) noexcept
    {
        // Readers that carry a snapshot take every setting from it, so one calculation does not
        // mix snapshot and live settings.
        return readers.snapshot != nullptr
             ? readers.snapshot->chord.lanes[(size_t) readers.lane].settings[(size_t) setting]
             : loadCached (readers.engine.chordSequencer.lanes[(size_t) readers.lane].settings[(size_t) setting]);
    }

    /** The setting after the macros aimed at it, unrounded. */
    float chordLanesModulated (const SelkorEngine::ChordLaneReaders& readers, int setting) noexcept
    {
        const auto stored = (float) chordLanesStoredSetting (readers, setting);
        const auto family = chordLanesMacroFamily[setting];

        if (family == chordLanesNoMacro)
            return stored;

        return readers.engine.modulatedValue (readers.engine.chordLaneMacroDescriptor (readers.lane, family), stored);
    }

    int chordLanesModulatedInt (const SelkorEngine::ChordLaneReaders& readers, int setting) noexcept
    {
        return Utility::nearestInt (chordLanesModulated (readers, setting));
    }

    Service::RhythmDeviation::Params chordLanesParams (const SelkorEngine::ChordLaneReaders& readers, bool macros) noexcept
    {
        return Service::RhythmDeviation::paramsFromSettings ([&] (int setting)
        {
            return macros ? chordLanesModulatedInt (readers, setting) : chordLanesStoredSetting (readers, setting);
        });
    }

    /** The chord step a display step shows: display step minus the lane's rotation (after the
        macros) in steps, halves to even. */
    int chordLanesDisplayedStep (const SelkorEngine::ChordLaneReaders& readers, int step, int length) noexcept
    {
        // Rotation is a percentage of the length, which must be above zero here. With length 16
        // and rotation 25 the lane turns by 4 steps, so display step 1 gives -3, which floorMod
        // wraps to chord step 13.
        const auto rotation = Utility::nearestInt ((double) chordLanesModulated (readers, chordRotation) / 100.0 * length);
        return Utility::floorMod ((std::int64_t) step - rotation, length);
    }

}

//==============================================================================
bool SelkorEngine::chordLaneFires (int lane, int step, int pass) const noexcept
{
    // The evaluation takes the pass before the step, the reverse of this method's own parameters.
    // Both are integers, so the compiler would not report a swap.
    if (const auto* snapshot = pinnedSnapshot())
        return ChordStepEvaluation::laneFires (ChordStepEvaluation::SnapshotTable (snapshot->chord), lane, pass, step);

    return ChordStepEvaluation::laneFires (ChordStepEvaluation::LiveTable (chordSequencer), lane, pass, step);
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

    std::int64_t position;

    // A passive standalone member follows the play position even while a pin is set; elsewhere the
    // pin wins.
    if (isPassiveStandaloneMember())
        position = getChordPlayPosition();
    else if (crossThread.chordPinned.load())
        position = crossThread.chordPinPosition.load();
    else
        position = getChordPlayPosition();

    // A position before the start counts as pass 0. With length 16, position 40 lies in pass 2.
    // The division stays in 64 bits and is capped before it is narrowed to int.
    return (int) std::min<std::int64_t> (std::max<std::int64_t> (0, position) / length, std::numeric_limits<int>::max());
}

//==============================================================================
void SelkorEngine::toggleChordLed (int lane, int step)
{
    const auto length = chordLanesLength (*this);

    if (length <= 0 || ! isChordLane (lane))
        return;

    // The mark belongs to the chord step, not to the place where it is displayed, so the lane's
    // rotation is taken out before the tree is written.
    const auto chordStep = chordLanesDisplayedStep (chordLaneReaders (lane), step, length);
    auto node = getChordStep (parameters.state, chordStep);

    if (! node.isValid())
        return;

    const auto& mark = ChordStepRecord::deviationIds()[(size_t) lane];
    // A missing mark and a stored 0 both count as off. Switching off removes the property instead
    // of storing 0.
    const auto wasSet = (int) node.getProperty (mark, 0) != 0;

    undoManager.beginAction ("chord-led", selkor::chordDeviationLaneName (lane) + (wasSet ? " off" : " on"));

    if (wasSet)
        node.removeProperty (mark, &undoManager);
    else
        node.setProperty (mark, 1, &undoManager);

    // Only a request: the next tick builds the snapshot, and several edits before it share one
    // build.
    crossThread.snapshotRebuildRequested.store (true);
    crossThread.chordRefreshPending.store (true);
}

bool SelkorEngine::isChordLedAt (int lane, int step) const noexcept
{
    const auto length = chordLanesLength (*this);

    if (length < 1 || ! isChordLane (lane))
        return false;

    const auto readers = chordLaneReaders (lane);
    // Applies the same rotation as toggleChordLed, so both agree on which chord step a display
    // step means.
    return readers.laneOn (chordLanesDisplayedStep (readers, step, length));
}

void SelkorEngine::rollChordDeviation (int lane)
{
    if (! isChordLane (lane))
        return;

    // Begun before the lane is fetched, because fetching may create the node, and that creation is
    // undoable too.
    undoManager.beginAction ("chord-deviation-roll", selkor::chordDeviationLaneName (lane));
    auto state = parameters.state;
    auto node = getOrCreateChordDeviationLane (state, selkor::chordDeviationLaneNames[(size_t) lane], &undoManager);

    if (! node.isValid())
        return;

    // The seed is stored beside the table written from it, so the two must change together.
    const auto seed = freshSeed();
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

    // Gives an index into the lane's value table, not a percentage. Reading and writing a step's
    // value both go through it, so an edit reaches the entry that the current pass and macros
    // select.
    return Service::RhythmDeviation::laneValue (chordLaneParams (lane, true), chordPassNow(), step, 0, length);
}

Service::RhythmDeviation::Params SelkorEngine::chordLaneParams (int lane, bool macros) const noexcept
{
    return chordLanesParams (chordLaneReaders (lane), macros);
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
    const auto node = getChordDeviationLane (parameters.state, selkor::chordDeviationLaneNames[(size_t) lane]);

    if (! node.isValid())
        return;

    auto child = getDeviationLaneStep (node, chordLaneIndexAt (lane, step));

    // A step without a value reads as -1, which is outside 0 to 100, so it is written whatever the
    // new value is. An equal value is skipped and adds nothing to the undo history.
    if (child.isValid() && (int) child.getProperty (ids::value, -1) != value)
        child.setProperty (ids::value, value, &undoManager);
}

//==============================================================================
int SelkorEngine::chordNotesAt (int step, ChordNotes* notes, ChordShape* shapeOut) const noexcept
{
    // Reset first, so that each return without a chord leaves an empty shape instead of the
    // caller's old one.
    if (shapeOut != nullptr)
        *shapeOut = {};

    const auto length = chordLanesLength (*this);

    if (length <= 0 || notes == nullptr)
        return 0;

    // The evaluation counts steps from the start of pass 0: in pass 2 with length 16, step -1
    // wraps to 15 and gives 47. The cast comes before the multiplication because a large pass
    // would overflow an int.
    const auto absoluteStep = (std::int64_t) chordPassNow() * length + Utility::floorMod (step, length);
    ChordStepEvaluation::Chord played;

    if (const auto* snapshot = pinnedSnapshot())
    {
        played = ChordStepEvaluation::evaluate (ChordStepEvaluation::SnapshotTable (snapshot->chord), absoluteStep,
                                                { snapshot->melodic.noteTranspose, snapshot->global.baseAccent,
                                                  getChordVelocity() });
    }
    else
    {
        // The interval text is a string the message thread binds: another thread without a
        // pinned snapshot has no chord to read.
        if (! selkor::isMessageThread())
            return 0;

        played = ChordStepEvaluation::evaluate (ChordStepEvaluation::LiveTable (chordSequencer), absoluteStep,
                                                offlineChordSettings());
    }

    if (played.rest)
        return 0;

    // Copies the whole note array; only the returned count tells how many entries belong to the
    // chord. On a return of 0 the caller's notes stay as they were.
    std::copy (played.notes.begin(), played.notes.end(), notes->begin());

    if (shapeOut != nullptr)
        *shapeOut = played.shape;

    return std::clamp (played.noteCount, 0, maxChordNotes);
}

//==============================================================================
int SelkorEngine::patternCycleLength() const noexcept
{
    // Kept in 64 bits because the common multiple is capped only after the last lane.
    std::int64_t cycle = 1;

    for (int lane = 0; lane < chordLanesCount; ++lane)
    {
        const auto readers = chordLaneReaders (lane);
        const auto iterations = std::clamp (chordLanesModulatedInt (readers, chordIterations), 1, 16);
        // Repeating a single iteration changes nothing, so such a lane has one page whatever its
        // repeats. Lanes with 2 iterations of 2 repeats and 3 of 2 have 4 and 6 pages and meet
        // again after 12 passes.
        const auto pages = iterations == 1 ? 1 : iterations * std::clamp (chordLanesModulatedInt (readers, chordRepeats), 1, 16);
        cycle = leastCommonMultiple (cycle, pages);
    }

    return (int) std::clamp<std::int64_t> (cycle, 1, chordLanesMaxCycle);
}

void SelkorEngine::jumpChordToCyclePass (int pass)
{
    const auto length = chordLanesLength (*this);

    // A running transport determines the pass itself, so the jump is ignored then.
    if (length <= 0 || isTransportRunning())
        return;

    const auto cycle = std::max (patternCycleLength(), 1);
    // The pass wraps into the cycle: with a cycle of 12 and length 16, pass -1 becomes 11 and pins
    // position 176. The position is stored before the flag, so a thread that sees a new pin also
    // finds its position.
    crossThread.chordPinPosition.store ((std::int64_t) length * Utility::floorMod (pass, cycle));
    crossThread.chordPinned.store (true);
    crossThread.viewChangedPending.store (true);
}
