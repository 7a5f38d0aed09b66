/*
 * Reads, repairs, resizes and reorders rhythm patterns in the state tree, where a pattern holds
 * voice nodes and each voice keeps its steps in a "pattern" child. normaliseRhythmPattern brings a
 * pattern of any age to a given shape, filling in what is missing and leaving present voice
 * settings alone. The resize functions share removeStepsAbove, which cuts from the end and reports
 * how many steps are left, and then pad from that count. Voices are found by their "index"
 * property and displayed by their "order" property, so moving one on screen never moves its node.
 * Writes go through the undo manager given, which may be null.
 */
#include "Service/Patterns/RhythmPattern.h"

#include "Service/Patterns/DetachedNodes.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/DrumVoiceTables.h"
#include "Service/Patterns/StepListCopies.h"

#include <algorithm>
#include <utility>

namespace ids = selkor::ids;

namespace
{
    // Step counts arrive from files and settings; the sequencers hold at most 128 steps.
    constexpr int maxPatternSteps = 128;

    int clampStepCount (int steps) noexcept
    {
        return std::clamp (steps, 1, maxPatternSteps);
    }

    /** trig, accent, ratchet and humanize at 0, in that order: a plain step. */
    juce::ValueTree makeDefaultStep()
    {
        // No undo is needed here: the step is not in a tree yet, so recording its insertion covers
        // the properties too.
        juce::ValueTree step (ids::step);
        step.setProperty (ids::trig, 0, nullptr);
        step.setProperty (ids::accent, 0, nullptr);
        step.setProperty (ids::ratchet, 0, nullptr);
        step.setProperty (ids::humanize, 0, nullptr);
        return step;
    }

    bool isEmptyName (const char* name) noexcept
    {
        return name == nullptr || *name == 0;
    }

    void moveLooseSteps (juce::ValueTree& voiceNode, juce::UndoManager* undoManager)
    {
        // Collected first, because removing children while iterating over the voice would disturb
        // the loop.
        juce::Array<juce::ValueTree> looseSteps;

        for (const auto& child : voiceNode)
            if (child.hasType (ids::step))
                looseSteps.add (child);

        // Leaving before the list is created matters: an empty "pattern" made here would keep
        // normaliseRhythmPattern from inserting a finished list in one change.
        if (looseSteps.isEmpty())
            return;

        auto stepList = getOrCreateVoicePattern (voiceNode, undoManager);

        for (auto& step : looseSteps)
        {
            // A node can have only one parent, so it leaves the voice before it joins the list.
            // Loose steps end up behind those already in the list, in their old order.
            voiceNode.removeChild (step, undoManager);
            stepList.appendChild (step, undoManager);
        }
    }

    void writeInstrumentDefaults (juce::ValueTree& voiceNode, int voice, const char* const* instrumentNames,
                                  juce::UndoManager* undoManager)
    {
        // A stored instrument, even an empty one, marks the voice as set up: its hidden flag and
        // label are then left alone as well, so a second run changes nothing here.
        if (voiceNode.hasProperty (ids::instrument))
            return;

        const auto hasList = instrumentNames != nullptr;
        const juce::String name (hasList && ! isEmptyName (instrumentNames[voice]) ? instrumentNames[voice] : "");
        voiceNode.setProperty (ids::instrument, name, undoManager);

        // Without a list the empty name does not hide the voice. With one, an empty slot is hidden
        // and gets a label below, while a name that begins with "AUX" is hidden but gets no label.
        const auto hide = (hasList && name.isEmpty()) || name.startsWith ("AUX");

        if (hide && ! voiceNode.hasProperty (ids::hidden))
            voiceNode.setProperty (ids::hidden, 1, undoManager);

        if (hasList && name.isEmpty() && ! voiceNode.hasProperty (ids::label))
        {
            // The empty slots are numbered in voice order: the first is AUX1.
            int auxNumber = 1;

            // With the names "BD", "", "SD", "" voice 3 finds one empty slot before it and becomes
            // AUX2. The list must reach at least as far as the voice.
            for (int j = 0; j < voice; ++j)
                if (isEmptyName (instrumentNames[j]))
                    ++auxNumber;

            voiceNode.setProperty (ids::label, "AUX" + juce::String (auxNumber), undoManager);
        }
    }

    bool stepNeedsUpgrade (const juce::ValueTree& step)
    {
        return ! (step.hasProperty (ids::trig) && step.hasProperty (ids::accent) && step.hasProperty (ids::ratchet)
                  && step.hasProperty (ids::humanize));
    }

    /** Turns a legacy "hit" into the three hit flags and fills in the plain step's properties. */
    void upgradeStep (juce::ValueTree& step, juce::UndoManager* undoManager)
    {
        // Only a step without "trig" is converted, so flags already in the newer form win over a
        // leftover "hit". A hit of 2 gives trig and accent, 5 gives trig and ratchet, any other
        // positive number trig alone, and 0 or less none of them.
        if (! step.hasProperty (ids::trig) && step.hasProperty (ids::hit))
        {
            const int hit = step.getProperty (ids::hit, 0);
            step.setProperty (ids::trig, hit > 0 ? 1 : 0, undoManager);
            step.setProperty (ids::accent, hit == 2 ? 1 : 0, undoManager);
            step.setProperty (ids::ratchet, hit == 5 ? 1 : 0, undoManager);
            step.removeProperty (ids::hit, undoManager);
        }

        // Only absent properties are set to 0, so the flags just converted and a stored humanize
        // survive.
        for (const auto* id : { &ids::trig, &ids::accent, &ids::ratchet, &ids::humanize })
            if (! step.hasProperty (*id))
                step.setProperty (*id, 0, undoManager);
    }

    /** Cuts or pads a voice's step list to steps (held within 1..128) default steps. */
    void resizePatternStepList (juce::ValueTree& stepList, int steps, juce::UndoManager* undoManager)
    {
        steps = clampStepCount (steps);

        // The loop starts at the number of steps left after the cut, so it adds nothing to a list
        // that was long enough: 20 steps cut to 16 add none, 12 add four.
        for (auto count = removeStepsAbove (stepList, steps, undoManager); count < steps; ++count)
            stepList.appendChild (makeDefaultStep(), undoManager);
    }

    /** Brings a voice's step list to steps plain steps. A list that needs it is held out of
        the tree meanwhile, so the state's listeners hear one change, not one per step; one
        that needs nothing is not touched. */
    void normaliseStepList (juce::ValueTree& stepList, int steps, juce::UndoManager* undoManager)
    {
        // Compared with steps as given, so the caller must have clamped it already; otherwise a
        // list at the limit would look wrong on each run.
        auto present = stepChildren (stepList);

        if ((int) present.size() == steps
            && std::none_of (present.begin(), present.end(), [] (const auto& step) { return stepNeedsUpgrade (step); }))
            return;

        DetachedNodes quiet;
        quiet.detach (stepList);
        resizePatternStepList (stepList, steps, undoManager);

        // The steps added by the resize are complete already, so only the older ones are changed
        // here.
        for (auto& step : stepChildren (stepList))
            upgradeStep (step, undoManager);
    }
}

int countStepChildren (const juce::ValueTree& node)
{
    int count = 0;

    for (const auto& child : node)
        if (child.hasType (ids::step))
            ++count;

    return count;
}

int removeStepsAbove (juce::ValueTree& node, int steps, juce::UndoManager* undoManager)
{
    auto present = countStepChildren (node);

    // Runs backwards so that a removal does not shift the children still to be visited, and so
    // that the earliest steps are the ones kept. Children of other types stay and are not counted.
    for (int i = node.getNumChildren(); --i >= 0 && present > steps;)
    {
        if (node.getChild (i).hasType (ids::step))
        {
            node.removeChild (i, undoManager);
            --present;
        }
    }

    return present;
}

const std::array<const char*, Sequencer::numRhythmVoices>& defaultRhythmKit()
{
    return Service::defaultRhythmInstruments();
}

juce::ValueTree getVoice (const juce::ValueTree& pattern, int voice)
{
    // The hasProperty test keeps a child without "index" from reading as voice 0. The child's type
    // is not checked, and the first match wins when an index occurs twice.
    for (const auto& child : pattern)
        if (child.hasProperty (ids::index) && (int) child.getProperty (ids::index) == voice)
            return child;

    return {};
}

int countVoices (const juce::ValueTree& pattern)
{
    int count = 0;

    for (const auto& child : pattern)
        if (child.hasType (ids::voice))
            ++count;

    return count;
}

int getPatternSteps (const juce::ValueTree& pattern)
{
    // This is the stored number, not a count of the steps present; it is 0 for an invalid pattern
    // or one without the property.
    return pattern.getProperty (ids::steps, 0);
}

juce::ValueTree getVoicePattern (const juce::ValueTree& voiceNode)
{
    return voiceNode.getChildWithName (ids::pattern);
}

juce::ValueTree getOrCreateVoicePattern (juce::ValueTree& voiceNode, juce::UndoManager* undoManager)
{
    if (! voiceNode.isValid())
        return {};

    return voiceNode.getOrCreateChildWithName (ids::pattern, undoManager);
}

int countVoiceSteps (const juce::ValueTree& voiceNode)
{
    return countStepChildren (getVoicePattern (voiceNode));
}

juce::ValueTree getVoiceStep (const juce::ValueTree& voiceNode, int n)
{
    if (n < 0)
        return {};

    // The type test comes first, so n goes down only on step children and other nodes in the list
    // do not shift the numbering.
    for (const auto& child : getVoicePattern (voiceNode))
        if (child.hasType (ids::step) && n-- == 0)
            return child;

    return {};
}

std::vector<juce::ValueTree> stepChildren (const juce::ValueTree& node)
{
    // The entries are handles to the live nodes, so edits through them reach the tree, while the
    // vector itself stays fixed when children are added or removed.
    std::vector<juce::ValueTree> steps;
    steps.reserve ((size_t) node.getNumChildren());

    for (const auto& child : node)
        if (child.hasType (ids::step))
            steps.push_back (child);

    return steps;
}

std::vector<juce::ValueTree> voiceStepNodes (const juce::ValueTree& voiceNode)
{
    return stepChildren (getVoicePattern (voiceNode));
}

bool readFlagProperty (const juce::ValueTree& node, const juce::Identifier& identifier)
{
    return node.isValid() && (int) node.getProperty (identifier, 0) != 0;
}

bool rhythmPatternHasShape (const juce::ValueTree& pattern, int voices, int steps)
{
    // The default of -1 makes a pattern without "steps" fail for a count of 0 too. Only counts are
    // compared: voice indices, step properties and deviation lanes are not looked at.
    if ((int) pattern.getProperty (ids::steps, -1) != steps)
        return false;

    int numVoices = 0;

    for (const auto& child : pattern)
    {
        if (! child.hasType (ids::voice))
            continue;

        if (countVoiceSteps (child) != steps)
            return false;

        ++numVoices;
    }

    return numVoices == voices;
}

void normaliseRhythmPattern (juce::ValueTree& pattern, int voices, int steps, const int* notes,
                             juce::UndoManager* undoManager, const char* const* laneNames, int laneCount,
                             const char* const* instrumentNames)
{
    // notes must hold at least as many entries as there are voices, and instrumentNames too when
    // it is given; neither length can be checked here.
    if (! pattern.isValid() || voices <= 0 || steps <= 0 || notes == nullptr)
        return;

    steps = clampStepCount (steps);

    pattern.setProperty (ids::steps, steps, undoManager);

    if (! pattern.hasProperty (ids::name))
        pattern.setProperty (ids::name, juce::String(), undoManager);

    // Goes backwards because removal shifts the later children. A voice without an index reads as
    // -1 and is kept.
    for (int i = pattern.getNumChildren(); --i >= 0;)
    {
        const auto child = pattern.getChild (i);

        if (child.hasType (ids::voice) && (int) child.getProperty (ids::index, -1) >= voices)
            pattern.removeChild (i, undoManager);
    }

    for (int voice = 0; voice < voices; ++voice)
    {
        auto voiceNode = getVoice (pattern, voice);

        if (! voiceNode.hasType (ids::voice))
        {
            // A child of another type that carries the index stays where it is.
            voiceNode = juce::ValueTree (ids::voice, { { ids::index, voice } });
            pattern.appendChild (voiceNode, undoManager);
        }

        // Must come before the check for a missing step list below: loose steps create that list,
        // and a fresh default one beside it would leave them out of the pattern.
        moveLooseSteps (voiceNode, undoManager);

        if (! voiceNode.hasProperty (ids::note))
            voiceNode.setProperty (ids::note, notes[voice], undoManager);

        writeInstrumentDefaults (voiceNode, voice, instrumentNames, undoManager);

        if (! voiceNode.hasProperty (ids::order))
            voiceNode.setProperty (ids::order, voice, undoManager);

        if (undoManager == nullptr && ! getVoicePattern (voiceNode).isValid())
        {
            // A new step list outside undo is built off the tree and put in with one change.
            voiceNode.appendChild (copyOfStepList (ids::pattern, steps, makeDefaultStep()), nullptr);
        }
        else
        {
            // With undo, a new list starts out empty and is padded by the normalising, each
            // insertion being recorded; an existing list takes this path with or without undo.
            auto stepList = getOrCreateVoicePattern (voiceNode, undoManager);
            normaliseStepList (stepList, steps, undoManager);
        }

        for (int lane = 0; laneNames != nullptr && lane < laneCount; ++lane)
            ensureVoiceDeviationLane (voiceNode, laneNames[lane], steps, undoManager);
    }
}

void resizeVoiceSteps (juce::ValueTree& voiceNode, int steps, juce::UndoManager* undoManager)
{
    auto stepList = getOrCreateVoicePattern (voiceNode, undoManager);

    if (stepList.isValid())
        resizePatternStepList (stepList, steps, undoManager);
}

void setPatternStepCount (juce::ValueTree& pattern, int steps, juce::UndoManager* undoManager)
{
    if (! pattern.isValid() || steps <= 0)
        return;

    steps = clampStepCount (steps);
    pattern.setProperty (ids::steps, steps, undoManager);

    // Deviation lanes keep their length here, as only the voices' step lists are resized. New
    // steps are plain ones.
    for (auto child : pattern)
        if (child.hasType (ids::voice))
            resizeVoiceSteps (child, steps, undoManager);
}

void resizePatternStepsFrom (juce::ValueTree& pattern, int steps, const juce::ValueTree& source,
                             juce::UndoManager* undoManager)
{
    if (! pattern.isValid() || steps <= 0)
        return;

    steps = clampStepCount (steps);
    pattern.setProperty (ids::steps, steps, undoManager);

    // Voices pair by child position here, not by "index": the source is a copy of this very
    // node taken earlier, so positions match.
    for (int position = 0; position < pattern.getNumChildren(); ++position)
    {
        // If the source has no child at this position, getChild gives an invalid node, and the
        // voice is padded with plain steps.
        auto child = pattern.getChild (position);

        if (child.hasType (ids::voice))
            resizeVoiceStepsFrom (child, steps, source.getChild (position), undoManager);
    }
}

void resizeVoiceStepsFrom (juce::ValueTree& voiceNode, int steps, const juce::ValueTree& sourceVoice,
                           juce::UndoManager* undoManager)
{
    auto stepList = getOrCreateVoicePattern (voiceNode, undoManager);

    if (! stepList.isValid())
        return;

    steps = clampStepCount (steps);

    // Taken before the list is cut, so the handles still cover all the source's steps even if the
    // source were the voice itself.
    const auto sourceSteps = voiceStepNodes (sourceVoice);

    // Padding repeats the source from the position reached: growing 5 steps to 8 from a source of
    // 3 adds its steps 2, 0 and 1. Each is copied, since a node cannot sit in two lists and the
    // source must stay whole.
    for (auto count = removeStepsAbove (stepList, steps, undoManager); count < steps; ++count)
        stepList.appendChild (sourceSteps.empty() ? makeDefaultStep()
                                                  : sourceSteps[(size_t) count % sourceSteps.size()].createCopy(),
                              undoManager);
}

int getVoiceOrder (const juce::ValueTree& pattern, int voice)
{
    const auto voiceNode = getVoice (pattern, voice);
    // Both a missing voice and a missing "order" fall back to the voice number, so a pattern never
    // reordered shows its voices by index.
    return voiceNode.isValid() ? (int) voiceNode.getProperty (ids::order, voice) : voice;
}

void setVoiceOrder (juce::ValueTree& pattern, int voice, int order, juce::UndoManager* undoManager)
{
    auto voiceNode = getVoice (pattern, voice);

    if (voiceNode.isValid())
        voiceNode.setProperty (ids::order, order, undoManager);
}

std::vector<int> voicesInDisplayOrder (const juce::ValueTree& pattern, int excluded)
{
    std::vector<std::pair<int, int>> orderAndVoice;

    for (const auto& child : pattern)
    {
        if (! child.hasType (ids::voice))
            continue;

        const int voice = child.getProperty (ids::index, -1);

        // The order is looked up by index again rather than read from child, so nodes that share
        // an index also share the first one's order.
        if (voice >= 0 && voice != excluded)
            orderAndVoice.emplace_back (getVoiceOrder (pattern, voice), voice);
    }

    // Stable, so voices with equal order stay in the sequence of their nodes.
    std::stable_sort (orderAndVoice.begin(), orderAndVoice.end(),
                      [] (const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<int> voices;
    voices.reserve (orderAndVoice.size());

    for (const auto& entry : orderAndVoice)
        voices.push_back (entry.second);

    return voices;
}

void moveVoiceInDisplayOrder (juce::ValueTree& pattern, int voice, int position, int excluded,
                              juce::UndoManager* undoManager)
{
    auto voices = voicesInDisplayOrder (pattern, excluded);
    const auto found = std::find (voices.begin(), voices.end(), voice);

    if (found == voices.end())
        return;

    const auto current = (int) std::distance (voices.begin(), found);
    // position counts places in the list without the excluded voice. The clamp needs a list that
    // is not empty, which the search above has made sure of.
    const auto target = std::clamp (position, 0, (int) voices.size() - 1);

    if (target == current)
        return;

    // target is the final place, counted after the removal: in 0, 1, 2, 3, moving voice 0 to
    // position 2 leaves 1, 2, 3 and then gives 1, 2, 0, 3. The erase makes found unusable from
    // here on.
    voices.erase (found);
    voices.insert (voices.begin() + target, voice);

    // All listed voices are renumbered from 0 without gaps, not just the moved one, which also
    // clears up equal or scattered orders from before.
    for (size_t i = 0; i < voices.size(); ++i)
        setVoiceOrder (pattern, voices[i], (int) i, undoManager);

    // The excluded voice goes behind all the others, so its old number cannot collide with the new
    // ones. The early returns above leave its order as it was.
    if (excluded >= 0)
        setVoiceOrder (pattern, excluded, (int) voices.size(), undoManager);
}
