/*
 * Rotates and resizes the step sequences of the melodic, rhythm and chord sequencers. An edit
 * names an undo action, rearranges the child nodes of the state tree, then reconnects or publishes
 * the result and raises the crossThread flags for refreshing. Length drags run as begin, any
 * number of applies, then end: begin keeps a detached copy in messageThread, and each apply works
 * from that copy instead of the last result. The "shown" methods choose the sequencer from the
 * cached view flags.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmVoice.h"

#include <limits>
#include <vector>

namespace
{
    namespace ids = selkor::ids;

    /** Rotates the first limit children of node (only those of the given type, when one is
        given) by count places: a positive count moves the last one to the front, a negative one
        the first one to the end. The count is taken modulo the number rotated and turned the
        shorter way round, which gives the same order with at most half as many moves. */
    void shiftRotateChildren (juce::ValueTree node, int count, const juce::Identifier& type, int limit,
                              juce::UndoManager* undo)
    {
        // The limit counts matching children, not child positions: with children step, other,
        // step, step and a limit of 2, the result is 0 and 2.
        const auto positionsOfRotated = [&]
        {
            std::vector<int> positions;

            for (int i = 0; i < node.getNumChildren() && (int) positions.size() < limit; ++i)
                if (type.isNull() || node.getChild (i).hasType (type))
                    positions.push_back (i);

            return positions;
        };

        auto positions = positionsOfRotated();
        const auto n = (int) positions.size();

        // One child or none has nothing to rotate, and leaving here also keeps the modulo below
        // from dividing by zero.
        if (n < 2)
            return;

        // The remainder keeps the sign of count. With 16 children, 13 becomes -3, three moves left
        // instead of thirteen right; -13 becomes 3; 8 is not above half and stays 8.
        auto moves = count % n;

        if (moves > n / 2)
            moves -= n;
        else if (moves < -(n / 2))
            moves += n;

        // Children of other types between them would move along; then the places are found anew.
        const auto contiguous = positions.back() - positions.front() + 1 == n;

        // Moves run towards zero from either side, one child per pass.
        for (; moves != 0; moves += moves > 0 ? -1 : 1)
        {
            // In an unbroken run the same slots stay occupied, so the first positions hold. With
            // s0, x, s1, s2 a move right gives s2, s0, x, s1: the steps were at 0, 2, 3 and are
            // now at 0, 1, 3, so the old list would be wrong for the next move.
            if (! contiguous)
                positions = positionsOfRotated();

            if (moves > 0)
                node.moveChild (positions.back(), positions.front(), undo);
            else
                node.moveChild (positions.front(), positions.back(), undo);
        }
    }

    // As a limit this exceeds any child count, so the search for positions runs to the end of the
    // node.
    constexpr int shiftAllChildren = std::numeric_limits<int>::max();

    juce::String shiftLabel (int count)
    {
        return count < 0 ? "left" : "right";
    }

    /** The length a melodic-clock node is resized to: 0 keeps, -1 doubles, -2 halves. */
    int shiftResizedCount (int count, int current)
    {
        // From 16 steps, -1 gives 32 and -2 gives 8, before the cap at Sequencer::maxSteps.
        // Halving rounds down, so 7 becomes 3, and 1 becomes 0, which the lower bound lifts back
        // to 1. Other negative counts also end at 1.
        const auto wanted = count == 0 ? current : count == -1 ? 2 * current : count == -2 ? current / 2 : count;
        return juce::jlimit (1, Sequencer::maxSteps, wanted);
    }
}

//==============================================================================
void SelkorEngine::shiftMelodic (int count)
{
    undoManager.beginAction ("melodic-shift", shiftLabel (count));
    auto root = parameters.state;

    // The empty type rotates every child of the pattern, whereas the lanes below rotate just their
    // step children.
    shiftRotateChildren (getMelodicPattern (root), count, {}, shiftAllChildren, &undoManager);

    // Each lane turns modulo its own step count, so lanes of different lengths go round
    // separately: a count of 3 moves a 16-step lane by three and a 2-step lane by one.
    for (int lane = 0; lane < LaneDefinitions::numLanes; ++lane)
        shiftRotateChildren (getDeviationLane (root, LaneDefinitions::names()[(size_t) lane]), count, ids::step,
                             shiftAllChildren, &undoManager);

    for (int lane = firstAutomationLane; lane <= lastAutomationLane; ++lane)
        shiftRotateChildren (::getAutomationLane (root, LaneDefinitions::names()[(size_t) lane]), count, ids::step,
                             shiftAllChildren, &undoManager);

    connectValues();
    crossThread.panelsRefreshPending.exchange (true);
}

void SelkorEngine::shiftRhythm (int count, int voice)
{
    auto rhythm = rhythmTree();

    // A negative voice means all voices, so only the upper end is refused. The test precedes
    // beginAction, so a refused call starts no undo action.
    if (! rhythm.isValid() || voice >= numRhythmVoices)
        return;

    undoManager.beginAction (voice < 0 ? "rhythm-shift" : "rhythm-shift-voice", voice < 0 ? juce::String() : getVoiceDisplayName (voice));

    const auto steps = juce::jlimit (0, Sequencer::maxSteps, ::getPatternSteps (rhythm));

    // One loop serves both cases: voice -1 runs from 0 to numRhythmVoices - 1, voice 3 runs from 3
    // to 3.
    for (int v = voice < 0 ? 0 : voice; v <= (voice < 0 ? numRhythmVoices - 1 : voice); ++v)
    {
        const auto own = ::getVoiceSteps (rhythm, v);
        // A voice's own length counts only from 1 up to the pattern's. In a 16-step pattern, 12
        // rotates the first twelve steps, while 0 or 20 falls back to 16.
        const auto length = own >= 1 && own <= steps ? own : steps;

        // Steps past a voice's own length do not play; they keep their places.
        shiftRotateChildren (getVoicePattern (getVoice (rhythm, v)), count, ids::step, length, &undoManager);

        // The deviation lanes rotate over all their own steps, not over the voice's length used
        // above.
        for (const auto* laneName : rhythmLaneRows)
            shiftRotateChildren (getVoiceDeviationLane (rhythm, v, laneName), count, ids::step, shiftAllChildren, &undoManager);
    }

    publishRhythmPattern (-1);
    crossThread.panelsRefreshPending.exchange (true);
}

void SelkorEngine::shiftChord (int count)
{
    auto root = parameters.state;
    auto pattern = getChordPattern (root);

    // With fewer than two steps there is nothing to turn, so no undo action is begun and nothing
    // is published.
    if (! pattern.isValid() || countChordSteps (root) < 2)
        return;

    undoManager.beginAction ("chord-shift", shiftLabel (count));
    shiftRotateChildren (pattern, count, {}, shiftAllChildren, &undoManager);

    // A hold rotated to the front, or behind a rest, has no chord left to continue.
    repairChordHolds (pattern, &undoManager);

    // Like the pattern, these lanes must be turned before publishChordPattern and the flags below,
    // so that those follow the complete shift.
    for (const auto* laneName : selkor::chordDeviationLaneNames)
        shiftRotateChildren (getChordDeviationLane (root, laneName), count, ids::step, shiftAllChildren, &undoManager);

    publishChordPattern();
    crossThread.snapshotRebuildRequested.exchange (true);
    crossThread.stepsViewDirty.exchange (true);
    crossThread.panelsRefreshPending.exchange (true);
}

void SelkorEngine::shiftShownSequencer (int count, bool currentVoiceOnly)
{
    // Chord wins when both view flags are set, and melodic is what remains when neither is.
    // currentVoiceOnly matters for the rhythm alone.
    if (loadCached (crossThread.cachedValues.showChord) != 0)
        shiftChord (count);
    else if (loadCached (crossThread.cachedValues.showRhythm) != 0)
        shiftRhythm (count, currentVoiceOnly ? loadCached (crossThread.cachedValues.currentRhythmVoice) : -1);
    else
        shiftMelodic (count);
}

//==============================================================================
void SelkorEngine::setMelodicLength (int count)
{
    // count follows the codes of shiftResizedCount, worked out for each node from its own size: -1
    // takes a 16-step side to 32 and an 8-step lane to 16.
    undoManager.beginAction ("melodic-length", juce::String (count) + " steps");
    auto root = parameters.state;

    for (auto anti : { false, true })
    {
        auto side = getMelodicPatternSide (root, anti);

        // The steps are taken from a deep copy because the node itself changes during the resize.
        // An empty side has no step to repeat and stays empty.
        if (side.getNumChildren() > 0)
            resizeTreeByCycling (side, side.createCopy(), shiftResizedCount (count, side.getNumChildren()), true);
    }

    for (int lane = firstAutomationLane; lane <= lastAutomationLane; ++lane)
    {
        auto node = ::getAutomationLane (root, LaneDefinitions::names()[(size_t) lane]);

        // Lanes that follow the sequencer are left alone, as are empty ones.
        if (! automationLanes.automationLaneFollowsSequencer (lane) && node.getNumChildren() > 0)
            resizeTreeByCycling (node, node.createCopy(), shiftResizedCount (count, node.getNumChildren()), false);
    }

    connectValues();
    syncGeneratorSettingsAsync();
    crossThread.panelsRefreshPending.exchange (true);
}

void SelkorEngine::setRhythmLength (int count)
{
    // This is a plain length without the codes of setMelodicLength: 0 and -1 both become 1.
    const auto length = juce::jlimit (1, Sequencer::maxSteps, count);
    auto rhythm = editableRhythmTree();
    undoManager.beginAction ("rhythm-length", juce::String (length) + " steps");
    setPatternStepCount (rhythm, length, &undoManager);
    publishRhythmPattern (-1);
    syncGeneratorSettingsAsync();
    crossThread.panelsRefreshPending.exchange (true);
}

void SelkorEngine::setChordLength (int count)
{
    // A whole drag in one call: begin saves the pattern, apply rebuilds it at the new length, and
    // the reset drops the saved copy. apply does nothing unless begin has run.
    beginChordLengthDrag();
    applyChordLengthDrag (count);
    messageThread.chordLengthDrag = {};
    crossThread.panelsRefreshPending.exchange (true);
}

bool SelkorEngine::scaleSequencerLength (const juce::String& sequencer, bool doubleLength)
{
    if (sequencer == "melodic")
    {
        // These are the double and halve codes, so every side and lane is scaled from its own
        // length instead of a common one.
        setMelodicLength (doubleLength ? -1 : -2);
        return true;
    }

    if (sequencer == "chord")
    {
        // An empty pattern counts as one step, so doubling gives 2 and halving gives 1.
        const auto current = std::max (1, countChordSteps (parameters.state));
        setChordLength (doubleLength ? std::min (2 * current, Sequencer::maxSteps) : std::max (current / 2, 1));
        return true;
    }

    // An unknown name returns false with nothing changed, so the caller can tell it from a
    // completed resize.
    if (sequencer != "rhythm")
        return false;

    const auto current = getPatternLength();
    // Halving rounds down but stops at 1, and doubling stops at Sequencer::maxSteps: 7 becomes 3
    // or 14, as far as the cap allows.
    const auto length = doubleLength ? std::min (2 * current, Sequencer::maxSteps) : std::max (current / 2, 1);
    auto rhythm = editableRhythmTree();
    const auto saved = rhythm.createCopy();
    undoManager.beginAction ("rhythm-length", {});

    // Doubling repeats the pattern: the new steps are taken from the copy in turn.
    resizePatternStepsFrom (rhythm, length, saved, &undoManager);
    publishRhythmPattern (-1);
    syncGeneratorSettingsAsync();
    crossThread.panelsRefreshPending.exchange (true);
    return true;
}

void SelkorEngine::scaleShownSequencerLength (bool doubleLength)
{
    // The same precedence as in shiftShownSequencer, so both act on the same sequencer.
    scaleSequencerLength (loadCached (crossThread.cachedValues.showChord) != 0 ? "chord"
                          : loadCached (crossThread.cachedValues.showRhythm) != 0 ? "rhythm" : "melodic",
                          doubleLength);
}

//==============================================================================
void SelkorEngine::beginMelodicLengthDrag()
{
    const auto root = parameters.state;
    messageThread.melodicLengthDrag.savedNodes.clear();

    // The order of the saved nodes is fixed: side false at 0, side true at 1, then the automation
    // lanes in sequence. Lanes that apply will skip are saved too, since leaving one out would
    // shift the index of those after it.
    for (auto anti : { false, true })
        messageThread.melodicLengthDrag.savedNodes.push_back (getMelodicPatternSide (root, anti).createCopy());

    for (int lane = firstAutomationLane; lane <= lastAutomationLane; ++lane)
        messageThread.melodicLengthDrag.savedNodes.push_back (::getAutomationLane (root, LaneDefinitions::names()[(size_t) lane]).createCopy());

    // Opened once for the whole drag. The applies begin no action of their own, so the passing
    // lengths do not each become an undo step.
    undoManager.beginAction ("melodic-length", {});
    messageThread.melodicLengthDrag.active = true;
}

void SelkorEngine::applyMelodicLengthDrag (int count)
{
    if (! messageThread.melodicLengthDrag.active)
        return;

    const auto length = juce::jlimit (1, Sequencer::maxSteps, count);
    const auto& saved = messageThread.melodicLengthDrag.savedNodes;
    auto root = parameters.state;

    // Grown steps repeat the saved ones (step i takes saved step i mod the saved count), so a drag
    // that goes long and comes back leaves the saved steps, not those of a passing length.
    for (auto anti : { false, true })
        resizeTreeByCycling (getMelodicPatternSide (root, anti), saved[anti ? 1 : 0], length, true);

    for (int lane = firstAutomationLane; lane <= lastAutomationLane; ++lane)
    {
        // The 2 skips the two sides: the lane three after firstAutomationLane is saved[5].
        const auto& savedLane = saved[(size_t) (2 + lane - firstAutomationLane)];

        if (! automationLanes.automationLaneFollowsSequencer (lane) && savedLane.getNumChildren() > 0)
            resizeTreeByCycling (::getAutomationLane (root, LaneDefinitions::names()[(size_t) lane]), savedLane, length, false);
    }

    connectValues();
    syncGeneratorSettingsAsync();
}

void SelkorEngine::endMelodicLengthDrag()
{
    // Drops the saved copies and makes later applies return early. The length last applied stays
    // in place.
    messageThread.melodicLengthDrag = {};
    crossThread.panelsRefreshPending.exchange (true);
}

void SelkorEngine::beginRhythmLengthDrag()
{
    // Opened first: giving a bare rhythm node its voices is part of the drag's one step.
    undoManager.beginAction ("rhythm-length", {});
    auto rhythm = editableRhythmTree();
    // Copied after editableRhythmTree, so the voices it may have added are in the copy that the
    // applies read from.
    messageThread.rhythmLengthDrag.savedNodes = { rhythm.createCopy() };
    messageThread.rhythmLengthDrag.active = true;
}

void SelkorEngine::applyRhythmLengthDrag (int count)
{
    // Uses the plain tree since begin has already fetched the editable one; if the node is gone by
    // now, the apply does nothing.
    auto rhythm = rhythmTree();

    if (! messageThread.rhythmLengthDrag.active || ! rhythm.isValid())
        return;

    resizePatternStepsFrom (rhythm, juce::jlimit (1, Sequencer::maxSteps, count), messageThread.rhythmLengthDrag.savedNodes.front(), &undoManager);
    publishRhythmPattern (-1);
    syncGeneratorSettingsAsync();
}

void SelkorEngine::endRhythmLengthDrag()
{
    messageThread.rhythmLengthDrag = {};
    crossThread.panelsRefreshPending.exchange (true);
}

void SelkorEngine::beginChordLengthDrag()
{
    auto root = parameters.state;
    auto pattern = getOrCreateChordPattern (root, &undoManager);

    // Gives the saved copy at least one step for the later applies to repeat.
    if (pattern.getNumChildren() == 0)
        growChordSteps (pattern, 1, &undoManager);

    messageThread.chordLengthDrag.savedNodes = { pattern.createCopy() };
    undoManager.beginAction ("chord-length", {});
    messageThread.chordLengthDrag.active = true;
}

void SelkorEngine::applyChordLengthDrag (int count)
{
    // The test for an empty list protects the front() call below.
    if (! messageThread.chordLengthDrag.active || messageThread.chordLengthDrag.savedNodes.empty())
        return;

    auto root = parameters.state;
    auto pattern = getOrCreateChordPattern (root, &undoManager);
    const auto& saved = messageThread.chordLengthDrag.savedNodes.front();
    const auto length = juce::jlimit (1, Sequencer::maxSteps, count);
    const auto savedCount = saved.getNumChildren();

    // Skips only when the pattern already has the saved length. After a drag from 8 to 12 and
    // back, the pattern still holds 12, so the 8 saved steps are put back.
    if (length == pattern.getNumChildren() && length == savedCount)
        return;

    pattern.removeAllChildren (&undoManager);

    // A saved step can be used several times, and a ValueTree node can have just one parent, so
    // each use gets its own copy. Four saved steps at length 6 give 0, 1, 2, 3, 0, 1; with none
    // saved, muted steps fill in.
    for (int i = 0; i < length; ++i)
        pattern.appendChild (savedCount > 0 ? saved.getChild (i % savedCount).createCopy()
                                            : juce::ValueTree (ids::step, { { ids::mute, 1 } }),
                             &undoManager);

    // The steps property must agree with the number of children just added.
    pattern.setProperty (ids::steps, length, &undoManager);
    // Where the saved steps wrap round, a step follows a different one than before, so holds are
    // checked again. The repair touches the live pattern and not the saved copy, so the next apply
    // starts from the original holds.
    repairChordHolds (pattern, &undoManager);
    publishChordPattern();
    crossThread.snapshotRebuildRequested.exchange (true);
    crossThread.stepsViewDirty.exchange (true);
    syncGeneratorSettingsAsync();
}

void SelkorEngine::endChordLengthDrag()
{
    messageThread.chordLengthDrag = {};
    crossThread.panelsRefreshPending.exchange (true);
}
