/*
 * Writes the step lists of automation lanes in the state tree, sets parameter values and derives
 * seeds from text. The lane writers first get or create the lane's node, then replace, extend or
 * refill its children, with step values kept as two-decimal text. Refilling a lane takes laneLock;
 * extending a lane of the live state also rebinds its step records. Requests for generated
 * patterns end in a log line and do not touch the tree.
 */
#include "SelkorEngine.h"
#include "SeededUnitNoise.h"
#include "Service/LaneSubtrees.h"
#include "Utility/Trig.h"

namespace ids = selkor::ids;

juce::ValueTree SelkorEngine::rhythmTree() const
{
    // Gives an invalid tree when the state has no such child, so check isValid before relying on
    // it.
    return parameters.state.getChildWithName (selkor::ids::rhythm);
}

//==============================================================================
// Lane step writers. Lanes are addressed by name; only the automation lanes ("automat1" to
// "automat32") have step lists of their own.

namespace
{
    // Marks a step without a value: this or anything lower is stored as empty text.
    constexpr float noStepValue = -1024.0f;

    juce::ValueTree getOrCreateLaneSteps (juce::ValueTree& state, const juce::String& laneName, juce::UndoManager* undo)
    {
        // Other lane names yield an invalid tree, which the writers take as a reason to change
        // nothing.
        if (! isAutomationLaneName (laneName))
            return {};

        return getOrCreateAutomationLane (state, laneName.toLowerCase(), undo);
    }

    juce::String stepValueText (float value)
    {
        return value <= noStepValue ? juce::String() : juce::String (value, 2);
    }
}

juce::int64 seedFromString (const juce::String& text)
{
    auto seed = selkor::splitMix64Increment;

    // The lowered copy must outlive the loop that walks its bytes.
    const auto lowered = text.toLowerCase();

    // Each byte is mixed into the running seed, so the order of letters matters but their case
    // does not: "Kick" and "kick" give the same seed.
    for (auto* byte = lowered.toRawUTF8(); *byte != 0; ++byte)
        seed = Utility::Trig::splitmix64 (seed ^ (std::uint64_t) (std::uint8_t) *byte);

    // 0 and -1 mean "draw a new seed" and "keep the stored one" to the lane seeding.
    if (seed == 0 || seed == ~std::uint64_t { 0 })
        seed = 1;

    return (juce::int64) seed;
}

void SelkorEngine::writeLaneStepValue (juce::ValueTree& state, const juce::String& laneName, int step, float value,
                                       juce::UndoManager* undo)
{
    // Wraps the step into 0 to 255, which also bounds how far the list can grow: 259 writes step
    // 3.
    step &= 0xff;
    auto lane = getOrCreateLaneSteps (state, laneName, undo);

    if (! lane.isValid())
        return;

    const auto text = stepValueText (value);

    if (step < lane.getNumChildren())
    {
        lane.getChild (step).setProperty (ids::value, text, undo);
        return;
    }

    const auto oldCount = lane.getNumChildren();

    // Fills the gap with empty steps: with 3 children and step 5, children 3 and 4 are added empty
    // and child 5 gets the value.
    while (lane.getNumChildren() <= step)
    {
        const auto isTarget = lane.getNumChildren() == step;
        lane.appendChild (juce::ValueTree (ids::step, { { ids::value, isTarget ? text : juce::String() } }), undo);
    }

    // ValueTree equality means the same underlying tree, so writing to a separate copy leaves the
    // live bindings alone.
    if (state == parameters.state)
        rebindLaneSteps (laneName.toLowerCase(), oldCount, lane.getNumChildren());
}

void SelkorEngine::randomiseLaneSteps (juce::ValueTree& state, const juce::String& laneName, juce::UndoManager* undo,
                                       bool writeSettings, juce::int64 seed)
{
    {
        // The inner block releases the lock before connectValues runs.
        const juce::ScopedLock lock (laneLock);
        const auto lane = laneIndexOfName (LaneDefinitions::names(), laneName.toLowerCase().toRawUTF8());
        auto count = automationLanes.automationLaneFollowsSequencer (lane) ? automationLanes.automationLaneLength (lane)
                                                                             : steps;

        // A lane without a usable length of its own takes the melodic step count; if that is below
        // 1 as well, the lane stays as it was.
        if (count < 1)
            count = melodicStepCount (state);

        auto node = getOrCreateLaneSteps (state, laneName, undo);

        if (count < 1 || ! node.isValid())
            return;

        juce::Random seeded (seed);
        // Seed 0 draws from the system generator; another seed repeats the same values for the
        // same count.
        auto& random = seed != 0 ? seeded : juce::Random::getSystemRandom();

        // Comes after the checks, so a refused request does not empty the lane.
        node.removeAllChildren (undo);

        for (int i = 0; i < count; ++i)
            node.appendChild (juce::ValueTree (ids::step, { { ids::value, stepValueText (random.nextFloat() * 100.0f) } }),
                              undo);
    }

    if (writeSettings)
        connectValues();
}

void SelkorEngine::createAutomationLaneSteps (juce::ValueTree& state, const juce::String& laneName, juce::UndoManager* undo)
{
    const juce::ScopedLock lock (laneLock);
    const auto count = melodicStepCount (state);

    if (count <= 0)
        return;

    auto node = getOrCreateAutomationLane (state, laneName.toLowerCase(), undo);

    if (! node.isValid())
        return;

    node.removeAllChildren (undo);

    // Same two-decimal form as stepValueText gives for zero.
    for (int i = 0; i < count; ++i)
        node.appendChild (juce::ValueTree (ids::step, { { ids::value, "0.00" } }), undo);
}

void SelkorEngine::setParameterChildValue (const juce::String& parameterId, float value)
{
    if (auto node = parameterNode (parameterId); node.isValid())
    {
        // The guard is up while the property changes and then returns to its earlier value, so a
        // call made inside another guarded write does not lower it too soon.
        const auto wasRaised = ownWriteGuard.exchange (true);
        node.setProperty (ids::value, value, &undoManager);
        ownWriteGuard = wasRaised;
        return;
    }

    // Reached only when the parameter has no node in the tree. The host works in 0 to 1, hence the
    // conversion, and this path does not use the undo manager.
    if (auto* parameter = parameters.getParameter (parameterId))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

//==============================================================================
// Generation, pattern edits and snapshot adoption that arrive with their own subsystems. Until
// then each says in the diagnostics what was asked and leaves the state as it is.

void SelkorEngine::generateChords (int chordGenre, std::int64_t, int stepCount, int, int)
{
    logMessage ("Chord generation is not available yet (genre %d, %d steps)", chordGenre, stepCount);
}

void SelkorEngine::generateMelodicGrammar (std::int64_t, int stepCount, const juce::String&, const juce::String&)
{
    logMessage ("Melodic grammar generation is not available yet (%d steps)", stepCount);
}

void SelkorEngine::generateMelodicTrained (juce::ValueTree&, int trainingSet, int stepCount, float, const juce::String&, bool)
{
    logMessage ("Trained melodic generation is not available yet (set %d, %d steps)", trainingSet, stepCount);
}

bool SelkorEngine::melodicSourceIsTrained() const
{
    // A missing parameter counts as the trained model, as the choice's default does.
    const auto* source = parameters.getRawParameterValue ("MELODIC:SOURCE");
    // The raw value is a float, so it is rounded before the comparison: 0.999 still selects choice
    // 1.
    return source == nullptr || juce::roundToInt (source->load()) == 1;
}

void SelkorEngine::rollChordDeviation (int lane)
{
    logMessage ("Chord deviation roll is not available yet (lane %d)", lane);
}

void SelkorEngine::rollRhythmDeviation (int voice, const juce::String& laneName)
{
    logMessage ("Rhythm deviation roll is not available yet (voice %d, %s)", voice, laneName.toRawUTF8());
}

void SelkorEngine::setRhythmDeviationParameter (int voice, const juce::String& laneName, const juce::Identifier& parameter,
                                                int value)
{
    // The temporary string from toString lives until the call ends, so its raw pointer stays valid
    // while the line is formatted.
    logMessage ("Rhythm deviation parameter is not available yet (voice %d, %s %s = %d)", voice, laneName.toRawUTF8(),
                parameter.toString().toRawUTF8(), value);
}

bool SelkorEngine::adoptBrainSnapshot (const juce::ValueTree&)
{
    // A snapshot is a file any local process can write: nothing is adopted until adoption
    // bounds and checks what it reads.
    return false;
}
