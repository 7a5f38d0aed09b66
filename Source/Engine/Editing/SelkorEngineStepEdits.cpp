/*
 * Edits hits, trig conditions, micro timing and seeds, and scatters random conditions over a
 * pattern. Rhythm edits read rhythmTree(), write to editableRhythmTree() and mirror each changed
 * step; melodic edits change step nodes under parameters.state directly. The two
 * write...TrigCondition helpers open no undo action, so their callers begin one first and can
 * cover many steps with it. The spice methods describe the steps as candidates, let buildStepList
 * choose among them, and write the resulting plan.
 */
#include "SelkorEngine.h"

#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ids = selkor::ids;

namespace
{
    // The same limits stand as plain numbers in setRhythmStepMicro, so both places have to change
    // together.
    constexpr int stepEditMicroLowest = -192;
    constexpr int stepEditMicroHighest = 191;
    constexpr int stepEditMaxRatio = 8;

    juce::String stepEditStepLabel (int step)
    {
        // Steps count from 0 in the code and from 1 in undo labels, so step 0 reads "step 1".
        return "step " + juce::String (step + 1);
    }

    /** The kick, side-stick and snare notes of General MIDI carry the groove: spice spares
        their beats. */
    bool isBackboneNote (int note) noexcept
    {
        // 35 and 36 are the bass drums, 37 the side stick, 38 and 40 the snares. 39, the hand
        // clap, lies between them but does not count.
        return note == 35 || note == 36 || note == 37 || note == 38 || note == 40;
    }

    // Looks at side false alone and returns an invalid tree for a step out of range, which callers
    // test for. A ValueTree refers to shared data, so writing to the returned node changes the
    // state itself.
    juce::ValueTree melodicPatternStep (const juce::ValueTree& state, int step)
    {
        const auto pattern = getMelodicPatternSide (state, false);

        if (! pattern.isValid() || step < 0 || step >= pattern.getNumChildren())
            return {};

        return pattern.getChild (step);
    }

    Utility::Trig::RandomIndex stepEditRandom()
    {
        return [] (int n) { return SelkorEngine::randomIndexBelow (n); };
    }
}

//==============================================================================
int SelkorEngine::countRhythmVoices() const
{
    // This and the next three getters answer 0 when there is no rhythm node, so a 0 does not show
    // whether one exists.
    const auto rhythm = rhythmTree();
    return rhythm.isValid() ? countVoices (rhythm) : 0;
}

int SelkorEngine::storedRhythmSteps() const
{
    const auto rhythm = rhythmTree();
    return rhythm.isValid() ? ::getPatternSteps (rhythm) : 0;
}

int SelkorEngine::getRhythmStepHitKind (int voice, int step) const
{
    const auto rhythm = rhythmTree();
    return rhythm.isValid() ? getStepHitKind (rhythm, voice, step) : 0;
}

std::int64_t SelkorEngine::getRhythmVoiceGenSeed (int voice) const
{
    const auto rhythm = rhythmTree();
    return rhythm.isValid() ? (std::int64_t) getVoiceGenSeed (rhythm, voice) : 0;
}

void SelkorEngine::toggleRhythmStep (int voice, int step)
{
    // Begins its own undo action, unlike setRhythmStepHitKind and setRhythmStepTrig, which leave
    // that to the caller.
    undoManager.beginAction ("rhythm-edit", getVoiceDisplayName (voice) + " " + stepEditStepLabel (step));
    auto rhythm = editableRhythmTree();
    // The old value is read from the same tree that takes the write. A toggle is a change by
    // definition, so there is no comparison first.
    setStepTrig (rhythm, voice, step, ! getStepTrig (rhythm, voice, step), &undoManager);
    mirrorRhythmStep (rhythm, voice, step);
}

void SelkorEngine::setRhythmStepHitKind (int voice, int step, int kind)
{
    const auto current = rhythmTree();

    // A kind that is already stored returns before the editable node is fetched.
    if (current.isValid() && getStepHitKind (current, voice, step) == kind)
        return;

    auto rhythm = editableRhythmTree();
    setStepHitKind (rhythm, voice, step, kind, &undoManager);
    mirrorRhythmStep (rhythm, voice, step);
}

void SelkorEngine::setRhythmStepTrig (int voice, int step, bool trig)
{
    // "trigger" must stay the name rhythmStepFlagOfLane knows; any other spelling would map to
    // none and drop the write.
    setRhythmStepFlag (voice, "trigger", step, trig);
}

void SelkorEngine::setRhythmTrigCondition (int voice, int step, int probability, int condition, int ratioA, int ratioB,
                                           bool ratioNot)
{
    undoManager.beginAction ("rhythm-trig-condition", getVoiceDisplayName (voice) + " " + stepEditStepLabel (step));
    auto rhythm = editableRhythmTree();
    writeRhythmTrigCondition (rhythm, voice, step, probability, condition, ratioA, ratioB, ratioNot);
}

Utility::Trig::TrigCondition SelkorEngine::getRhythmTrigCondition (int voice, int step) const
{
    Utility::Trig::TrigCondition record;
    const auto rhythm = rhythmTree();

    // Without a rhythm node the caller gets a default-constructed record.
    if (! rhythm.isValid())
        return record;

    record.prob = getStepProbability (rhythm, voice, step);
    record.cnd = getStepCondition (rhythm, voice, step);
    record.ratA = getStepRatioA (rhythm, voice, step);
    record.ratB = getStepRatioB (rhythm, voice, step);
    record.ratNot = getStepRatioNot (rhythm, voice, step);
    return record;
}

void SelkorEngine::writeRhythmTrigCondition (juce::ValueTree& rhythm, int voice, int step, int probability,
                                             int condition, int ratioA, int ratioB, bool ratioNot)
{
    setStepProbability (rhythm, voice, step, probability, &undoManager);
    setStepCondition (rhythm, voice, step, condition, &undoManager);
    setStepRatio (rhythm, voice, step, ratioA, ratioB, &undoManager);
    // The inversion is stored only along with a real ratio: with ratioB at 1 it is written as
    // false whatever was passed.
    setStepRatioNot (rhythm, voice, step, ratioNot && ratioB > 1, &undoManager);
    // Mirrored once after the four setters, so the step is handed on with its complete condition.
    mirrorRhythmStep (rhythm, voice, step);
}

//==============================================================================
void SelkorEngine::setMelodicTrigCondition (int step, int probability, int condition, int ratioA, int ratioB,
                                            bool ratioNot)
{
    const auto node = melodicPatternStep (parameters.state, step);

    // Tested before beginAction, so a step out of range starts no undo action.
    if (! node.isValid())
        return;

    undoManager.beginAction ("melodic-trig-condition", stepEditStepLabel (step));
    writeMelodicTrigCondition (node, probability, condition, ratioA, ratioB, ratioNot);
}

Utility::Trig::TrigCondition SelkorEngine::getMelodicTrigCondition (int step) const
{
    return melodicStepTrigCondition (melodicPatternStep (parameters.state, step));
}

Utility::Trig::TrigCondition SelkorEngine::melodicStepTrigCondition (const juce::ValueTree& node)
{
    Utility::Trig::TrigCondition record;

    if (! node.isValid())
        return record;

    // Limits what is read to 1 to 8, whatever the node holds: -3 becomes 1 and 12 becomes 8.
    const auto ratio = [] (int value) { return value <= 0 ? 1 : std::min (value, stepEditMaxRatio); };

    // The fallbacks 100, 0, 1 and 1 are the values writeMelodicTrigCondition stores by removing
    // the property. Both methods must agree on them, or a cleared step would read back as
    // conditioned.
    record.prob = std::clamp ((int) node.getProperty (ids::prob, 100), 0, 100);
    record.cnd = std::max (0, (int) node.getProperty (ids::cnd, 0));
    record.ratA = ratio ((int) node.getProperty (ids::ratA, 1));
    record.ratB = ratio ((int) node.getProperty (ids::ratB, 1));
    record.ratNot = (int) node.getProperty (ids::ratNot, 0) != 0;
    return record;
}

void SelkorEngine::writeMelodicTrigCondition (juce::ValueTree stepNode, int probability, int condition, int ratioA,
                                              int ratioB, bool ratioNot)
{
    if (! stepNode.isValid())
        return;

    // Defaults are kept as absent properties: 100 or more removes prob, and negative values are
    // stored as 0.
    if (probability >= 100)
        stepNode.removeProperty (ids::prob, &undoManager);
    else
        stepNode.setProperty (ids::prob, std::max (0, probability), &undoManager);

    if (condition > 0)
        stepNode.setProperty (ids::cnd, condition, &undoManager);
    else
        stepNode.removeProperty (ids::cnd, &undoManager);

    if (ratioB > 1)
    {
        // B is limited first and A then to the stored B, so A never exceeds it: 10 of 12 becomes 8
        // of 8, 5 of 4 becomes 4 of 4, and 0 of 4 becomes 1 of 4.
        const auto storedB = std::min (ratioB, stepEditMaxRatio);
        stepNode.setProperty (ids::ratB, storedB, &undoManager);
        stepNode.setProperty (ids::ratA, ratioA <= 0 ? 1 : std::min (ratioA, storedB), &undoManager);

        if (ratioNot)
            stepNode.setProperty (ids::ratNot, 1, &undoManager);
        else
            stepNode.removeProperty (ids::ratNot, &undoManager);
    }
    else
    {
        // A ratioB of 1 or less means no ratio, so all three properties go together and no stray
        // ratA or ratNot remains.
        stepNode.removeProperty (ids::ratA, &undoManager);
        stepNode.removeProperty (ids::ratB, &undoManager);
        stepNode.removeProperty (ids::ratNot, &undoManager);
    }
}

//==============================================================================
int SelkorEngine::getMelodicStepMicro (int step, int side) const
{
    // The leading :: reaches the free function, as the plain name would find this method. Side 1
    // selects the second side, any other value the first.
    return std::clamp (::getMelodicStepMicro (parameters.state, step, side == 1), stepEditMicroLowest,
                       stepEditMicroHighest);
}

void SelkorEngine::setMelodicStepMicro (int step, int micro, int side)
{
    auto state = parameters.state;
    const auto pattern = getMelodicPatternSide (state, side == 1);

    if (! pattern.isValid() || step < 0 || step >= pattern.getNumChildren())
        return;

    micro = std::clamp (micro, stepEditMicroLowest, stepEditMicroHighest);

    // Compared after clamping, so 500 on a step already at 191 is no change and begins no undo
    // action.
    if (micro == getMelodicStepMicro (step, side))
        return;

    undoManager.beginAction ("melodic-micro", stepEditStepLabel (step));
    ::setMelodicStepMicro (state, step, micro, side == 1, &undoManager);
    crossThread.panelsRefreshPending.store (true);
}

void SelkorEngine::clearMelodicMicro()
{
    auto state = parameters.state;
    // One action covers both sides, so a single undo brings back both.
    undoManager.beginAction ("melodic-micro-clear", {});
    ::clearMelodicMicro (state, false, &undoManager);
    ::clearMelodicMicro (state, true, &undoManager);
    crossThread.panelsRefreshPending.store (true);
}

//==============================================================================
int SelkorEngine::spiceConditionCount (int length, bool many) noexcept
{
    if (! many)
        return 1;

    // Five percent of the length, rounded, but at least 1: 16 steps give 0.8 and so 1, 32 give 1.6
    // and so 2, 64 give 3.2 and so 3.
    const auto count = std::lround ((double) length * 0.05);
    return count < 2 ? 1 : (int) count;
}

void SelkorEngine::spiceRhythmVoice (int voice, bool many, Utility::Trig::Flavour flavour)
{
    const auto current = rhythmTree();
    const auto steps = current.isValid() ? ::getPatternSteps (current) : 0;

    if (steps <= 0)
        return;

    const auto own = ::getVoiceSteps (current, voice);
    // The same rule as in shiftRhythm: an own length outside 1 to steps gives way to the
    // pattern's, so steps the voice does not play are not offered.
    const auto length = own >= 1 && own <= steps ? own : steps;
    const auto backbone = isBackboneNote (::getVoiceNote (current, voice));

    std::vector<Utility::Trig::SpiceCandidate> candidates;
    candidates.reserve ((size_t) length);

    for (int step = 0; step < length; ++step)
    {
        Utility::Trig::SpiceCandidate candidate;
        candidate.step = step;
        candidate.length = length;
        candidate.sounds = getStepTrig (current, voice, step);
        candidate.accent = getStepAccent (current, voice, step);
        candidate.ratchet = getStepRatchet (current, voice, step);
        // The note belongs to the voice, so either all of its steps are anchors or none is.
        candidate.anchor = backbone;
        // Any one of the three marks the step as conditioned: a probability below 100, a condition
        // above 0, or a ratio with B above 1.
        candidate.conditioned = getStepProbability (current, voice, step) < 100
                             || getStepCondition (current, voice, step) > 0 || getStepRatioB (current, voice, step) > 1;
        candidates.push_back (candidate);
    }

    const auto plan = Utility::Trig::buildStepList (candidates, flavour, spiceConditionCount (length, many),
                                                    stepEditRandom());

    // An empty plan leaves before the undo action and the editable node are touched.
    if (plan.empty())
        return;

    undoManager.beginAction ("rhythm-trig-spice", {});
    auto rhythm = editableRhythmTree();

    for (const auto& entry : plan)
        writeRhythmTrigCondition (rhythm, voice, entry.step, entry.prob, entry.cnd, entry.ratA, entry.ratB, false);
}

void SelkorEngine::spiceMelodicPattern (bool many, Utility::Trig::Flavour flavour)
{
    const auto pattern = getMelodicPatternSide (parameters.state, false);

    if (! pattern.isValid())
        return;

    auto offset = 0;
    // Returns the length and sets offset to the first step of the played range. Candidates count
    // from 0 within that range.
    const auto length = getPatternSteps (true, &offset);

    if (length <= 0)
        return;

    std::vector<Utility::Trig::SpiceCandidate> candidates;
    candidates.reserve ((size_t) length);

    for (int i = 0; i < length; ++i)
    {
        const auto step = offset + i;
        Utility::Trig::SpiceCandidate candidate;
        candidate.step = i;
        candidate.length = length;
        // The mute lane answers with the trig-condition overlay where the thread reads it.
        candidate.sounds = laneValueAt (0, -1, step, offset, length) == 0;
        // The range may reach past the stored steps; those count as unconditioned.
        candidate.conditioned = step < pattern.getNumChildren() && getMelodicTrigCondition (step).isActive();
        candidates.push_back (candidate);
    }

    const auto plan = Utility::Trig::buildStepList (candidates, flavour, spiceConditionCount (length, many),
                                                    stepEditRandom());

    if (plan.empty())
        return;

    undoManager.beginAction ("melodic-trig-spice", {});

    // The offset is added back here: with offset 16, plan step 3 is child 19. A step past the
    // stored ones gives an invalid node, which the writer ignores.
    for (const auto& entry : plan)
        writeMelodicTrigCondition (melodicPatternStep (parameters.state, offset + entry.step), entry.prob, entry.cnd,
                                   entry.ratA, entry.ratB, false);
}

void SelkorEngine::rerollMelodicTrigs()
{
    undoManager.beginAction ("melodic-trig-reroll", {});
    auto root = parameters.state;
    const auto seed = freshSeed();

    // An equal seed is still written when the property is absent, because the cached value alone
    // does not show that one is stored.
    if (seed != loadCached (crossThread.cachedValues.trigSeed) || ! root.hasProperty (ids::trigSeed))
        root.setProperty (ids::trigSeed, seed, &undoManager);
}

void SelkorEngine::reseedMelodicDistribution (bool sideB)
{
    undoManager.beginAction ("melodic-reseed", sideB ? "B" : "A");
    auto root = parameters.state;
    const auto seed = freshSeed();
    // Property and cached value must be chosen by the same flag, or the comparison below would
    // test the other side's seed.
    const auto& property = sideB ? ids::seedB : ids::seedA;
    const auto current = loadCached (sideB ? crossThread.cachedValues.seedB : crossThread.cachedValues.seedA);

    if (seed != current || ! root.hasProperty (property))
        root.setProperty (property, seed, &undoManager);
}

void SelkorEngine::clearRhythmTrigConditions (int voice)
{
    const auto current = rhythmTree();
    const auto steps = current.isValid() ? ::getPatternSteps (current) : 0;

    if (steps <= 0)
        return;

    undoManager.beginAction ("rhythm-trig-clear", {});
    auto rhythm = editableRhythmTree();

    // Runs over the pattern's full step count, not the voice's own length, so steps beyond that
    // length are cleared too. The arguments are the defaults: probability 100, no condition, ratio
    // 1 of 1.
    for (int step = 0; step < steps; ++step)
        writeRhythmTrigCondition (rhythm, voice, step, 100, 0, 1, 1, false);
}

void SelkorEngine::clearMelodicTrigConditions()
{
    const auto pattern = getMelodicPatternSide (parameters.state, false);

    if (! pattern.isValid())
        return;

    undoManager.beginAction ("melodic-trig-clear", {});

    // The loop variable refers to the shared node, so the writes reach the pattern. Only
    // properties change, never the list of children, so the iteration stays valid.
    for (auto step : pattern)
        writeMelodicTrigCondition (step, 100, 0, 1, 1, false);
}
