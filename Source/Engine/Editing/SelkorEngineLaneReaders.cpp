/*
 * Answers what a rhythm or chord lane holds at a given step or table position, and adds small
 * engine helpers for parameter ids, tree resizing and random numbers. A factory method clamps the
 * voice or lane into range, fetches the pinned snapshot and packs both with the pattern length
 * into a reader object. The reader's value methods use the snapshot when there is one and
 * otherwise load the live sequencer values, so one reader sticks to one source for its lifetime. A
 * position outside the step or table range reads as 0 or false.
 */
#include "SelkorEngine.h"

#include "Utility/IntegerArithmetic.h"
#include "Utility/ThreadRandom.h"

using Utility::floorMod;

namespace ids = selkor::ids;

namespace
{
    // The last of the four step rows. Rows 0 to 2 are on/off flags, while this one holds an
    // amount, which is why stepValue treats it apart.
    constexpr int humanizeRow = 3;
    constexpr int laneValues = Sequencer::maxLaneValues;

    bool isStep (int step) noexcept { return step >= 0 && step < Sequencer::maxSteps; }
    bool isLaneIndex (int index) noexcept { return index >= 0 && index < laneValues; }
}

//==============================================================================
SelkorEngine::RhythmLaneReaders SelkorEngine::rhythmLaneReaders (int voice, int laneRow, int step,
                                                                 std::int64_t transportStep) const noexcept
{
    // Clamping here is what lets the reader methods index voices and rows without their own
    // checks: a laneRow of 7 becomes 3.
    const auto voiceIndex = std::clamp (voice, 0, numRhythmVoices - 1);
    return { *this, pinnedSnapshot(), voiceIndex, std::clamp (laneRow, 0, humanizeRow), step, transportStep,
             getVoiceLength (voiceIndex), 0 };
}

// A transport step of 0 or more takes precedence over the fixed step. The fixed step is folded
// into the voice length first: step 18 with length 16 and offset 0 reads index 2. With both
// negative the index stays -1 and the result is 0.
int SelkorEngine::RhythmLaneReaders::stepValue() const noexcept
{
    int index = -1;

    if (transportStep >= 0)
        index = engine.voicePlayStep (voice, transportStep, length);
    else if (step >= 0)
        index = floorMod (step, std::max (1, length)) + offset;

    // Tested after the offset is added, because the sum can leave the step range even though the
    // folded step was inside it.
    if (! isStep (index))
        return 0;

    // Maps a lane row to its column in the live record. The order must match the values array in
    // the snapshot branch, or the two sources would disagree.
    static constexpr int rowValue[] = { RhythmVoiceRecord::trig, RhythmVoiceRecord::accent, RhythmVoiceRecord::ratchet,
                                        RhythmVoiceRecord::humanize };
    int stored;

    if (snapshot != nullptr)
    {
        const auto& s = snapshot->rhythm.voices[(size_t) voice].steps[(size_t) index];
        const int values[] = { s.trig, s.accent, s.ratchet, s.humanize };
        stored = values[laneRow];
    }
    else
    {
        stored = engine.rhythmSequencer.voices[(size_t) voice].steps[(size_t) index][(size_t) rowValue[laneRow]].load();
    }

    if (laneRow == humanizeRow)
        return stored;

    // Flags are widened to 0 or 100 so that they share the percent scale of the lane tables.
    return stored != 0 ? 100 : 0;
}

int SelkorEngine::RhythmLaneReaders::percentValue (int index) const noexcept
{
    if (! isLaneIndex (index))
        return 0;

    if (snapshot != nullptr)
        return snapshot->rhythm.voices[(size_t) voice].lanes[(size_t) laneRow].values[(size_t) index];

    return loadCached (engine.rhythmSequencer.voices[(size_t) voice].lanes[(size_t) laneRow].steps[(size_t) index]);
}

// Wraps in both directions, so -1 reads the last table value where percentValue would return 0.
int SelkorEngine::RhythmLaneReaders::percentValueWrapped (int index) const noexcept
{
    return percentValue (floorMod (index, laneValues));
}

// Reads the humanize amount whatever laneRow is. A fixed step of 0 or more overrides k, and k
// counts just when the reader has no fixed step.
int SelkorEngine::RhythmLaneReaders::laneStepValue (int k) const noexcept
{
    const auto index = floorMod (step >= 0 ? step : k, std::max (1, length)) + offset;

    if (! isStep (index))
        return 0;

    if (snapshot != nullptr)
        return snapshot->rhythm.voices[(size_t) voice].steps[(size_t) index].humanize;

    return engine.rhythmSequencer.voices[(size_t) voice].steps[(size_t) index][RhythmVoiceRecord::humanize].load();
}

int SelkorEngine::RhythmLaneReaders::modulatedParameter (int family, int base) const noexcept
{
    constexpr int rows = 4, families = 6;

    if (voice >= numRhythmVoices || family < 0 || family >= families)
        return base;

    // Targets lie flat by voice, then row, then family: voice 2, row 1, family 3 is (2 * 4 + 1) *
    // 6 + 3 = 57.
    const auto& target = engine.configuration.rhythmVoiceLaneTargets[(size_t) ((voice * rows + laneRow) * families + family)];
    return Utility::nearestInt (engine.modulatedValue (target, (float) base));
}

//==============================================================================
SelkorEngine::ChordLaneReaders SelkorEngine::chordLaneReaders (int lane) const noexcept
{
    return { *this, pinnedSnapshot(), std::clamp (lane, 0, ChordSequencer::numLanes - 1), chordStepCount() };
}

int SelkorEngine::ChordLaneReaders::percentValue (int index) const noexcept
{
    if (! isLaneIndex (index))
        return 0;

    if (snapshot != nullptr)
        return snapshot->chord.lanes[(size_t) lane].values[(size_t) index];

    return loadCached (engine.chordSequencer.lanes[(size_t) lane].steps[(size_t) index]);
}

bool SelkorEngine::ChordLaneReaders::laneOn (int k) const noexcept
{
    // The length is raised to at least 1 so that an empty pattern cannot cause a modulo by zero.
    const auto index = floorMod (k, std::max (1, length));

    if (! isStep (index))
        return false;

    if (snapshot != nullptr)
        return snapshot->chord.steps[(size_t) index].deviationFlags[(size_t) lane] != 0;

    return loadCached (engine.chordSequencer.steps[(size_t) index].deviationFlags[(size_t) lane]) != 0;
}

namespace
{
    // Positions inside the live step's values array. The snapshot has a named field for each of
    // these flags, so the numbers matter for the live branch alone.
    enum ChordStepValue { holdValue = 3, muteValue = 4, slideValue = 6 };
}

// Unlike laneOn, this does not wrap the step: a step past the range is simply not held. The mute
// and slide readers follow the same rule.
bool SelkorEngine::ChordLaneReaders::stepHeld (int step) const noexcept
{
    if (! isStep (step))
        return false;

    return (snapshot != nullptr ? snapshot->chord.steps[(size_t) step].hold
                                : loadCached (engine.chordSequencer.steps[(size_t) step].values[holdValue])) != 0;
}

bool SelkorEngine::ChordLaneReaders::stepMuted (int step) const noexcept
{
    if (! isStep (step))
        return false;

    return (snapshot != nullptr ? snapshot->chord.steps[(size_t) step].mute
                                : loadCached (engine.chordSequencer.steps[(size_t) step].values[muteValue])) != 0;
}

bool SelkorEngine::ChordLaneReaders::stepSliding (int step) const noexcept
{
    if (! isStep (step))
        return false;

    return (snapshot != nullptr ? snapshot->chord.steps[(size_t) step].slide
                                : loadCached (engine.chordSequencer.steps[(size_t) step].values[slideValue])) != 0;
}

//==============================================================================
bool SelkorEngine::laneFollowsClock (const juce::ValueTree& laneNode)
{
    // A lane without the property reads as noSequencerCode. Both ends of the range tested below
    // are included.
    const auto clock = (int) laneNode.getProperty (ids::sequencer, Sequencer::noSequencerCode);
    return clock >= Sequencer::rhythmCode && clock <= Sequencer::chordCode + 15;
}

void SelkorEngine::chordLaneParameterIds (std::array<juce::String, 30>& out)
{
    static constexpr const char* laneNames[] = { "BRIGHT", "ADD7", "DROP5", "INVERT", "OCTAVE", "RETRIG" };
    static constexpr const char* families[] = { "ITERATIONS", "REPEATS", "IMPACT", "THRESHOLD", "ROTATION" };

    // Lane-major order with five families per lane: "CHORD:DROP5:IMPACT" lands at 2 * 5 + 2 = 12.
    for (size_t lane = 0; lane < 6; ++lane)
        for (size_t family = 0; family < 5; ++family)
            out[lane * 5 + family] = juce::String ("CHORD:") + laneNames[lane] + ":" + families[family];
}

const std::array<juce::String, 30>& SelkorEngine::chordLaneParameterIds()
{
    // Built on the first call and kept for the rest of the program, so callers may hold on to the
    // returned reference.
    static const auto ids = []
    {
        std::array<juce::String, 30> built;
        chordLaneParameterIds (built);
        return built;
    }();

    return ids;
}

std::map<juce::String, int> SelkorEngine::parameterIndexById (const std::vector<ParameterSpec>& declarations)
{
    std::map<juce::String, int> index;

    // When an id is declared twice, the later position replaces the earlier one.
    for (size_t i = 0; i < declarations.size(); ++i)
        index[declarations[i].id] = (int) i;

    return index;
}

void SelkorEngine::resizeTreeByCycling (juce::ValueTree node, const juce::ValueTree& templateNode, int count,
                                        bool storeCount)
{
    if (! node.isValid() || ! templateNode.isValid() || templateNode.getNumChildren() == 0)
        return;

    // The current child count picks the template child, so growth continues the cycle: with 4
    // template children and 6 present, the seventh is a copy of child 2. The copy is needed
    // because a ValueTree node can have only one parent.
    while (node.getNumChildren() < count)
        node.appendChild (templateNode.getChild (node.getNumChildren() % templateNode.getNumChildren()).createCopy(),
                          &undoManager);

    // Trimming from the end leaves the indices of the remaining children unchanged. A negative
    // count empties the node.
    while (node.getNumChildren() > std::max (0, count))
        node.removeChild (node.getNumChildren() - 1, &undoManager);

    if (storeCount)
        melodicSequencer.patternStepCount.store (std::max (0, count));
}

int SelkorEngine::freshSeed()
{
    // The range excludes its end, so seeds run from 1 to 2^30 - 1 and 0 is never drawn.
    return selkor::threadRandom().nextInt (juce::Range<int> (1, 1 << 30));
}

// Returns 0 for an empty range as well, so a caller that indexes a list with the result must check
// first that the list is not empty.
int SelkorEngine::randomIndexBelow (int n)
{
    return n <= 0 ? 0 : selkor::threadRandom().nextInt (n);
}
