/*
 * Binds the engine's cached values to properties of the state tree, so that the rest of the
 * program reads a typed field instead of searching the tree. Parameter nodes are found by id
 * through a message-thread cache that is checked against a revision count of the root's children;
 * deviation lanes, melodic steps and automation lanes are found by name and child position. Edits
 * made through the bound values go to the engine's one undo manager. Because steps are bound by
 * position, a lane has to get its final length before its steps are bound, which is the order
 * refreshDeviationLaneLengths keeps.
 */
#include "SelkorEngine.h"
#include "Engine/Core/CachedValueBinding.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/LaneSubtrees.h"

namespace ids = selkor::ids;

namespace
{
    /** The record order of a lane's settings, which is not the id order of the lane table. */
    constexpr std::array<const char*, 7> laneSettingSuffixes {
        ":ITERATIONS", ":REPEATS", ":IMPACT", ":THRESHOLD", ":PULSES", ":ROTATION", ":BASELINE"
    };

    // What an automation step reads when its node or its value property is missing. Both branches
    // of bindAutomationLaneStep must use the same number, or a missing step would read differently
    // from one that merely stores no value.
    constexpr float absentStepValue = -1024.0f;

    /** One automation lane property, its position in the record's texts or numbers and its
        default. */
    struct LaneMapText
    {
        // Held by reference, so a table entry may only name an identifier that lives as long as
        // the static table, as the namespace-level ones in ids do.
        const juce::Identifier& property;
        int position;
    };

    struct LaneMapNumber
    {
        const juce::Identifier& property;
        int position;
        std::int32_t defaultValue;
    };

    // Positions in AutomationLaneRecord: the six device texts, "name", then the six plug-in texts;
    // the ten device numbers, the nine lane numbers, then the two effect slots.
    const std::array<LaneMapNumber, 10>& deviceNumbers()
    {
        // The default of -1 lies outside the 0 to 127 of a MIDI data byte, so a property the lane
        // node lacks can be told from a stored 0.
        static const std::array<LaneMapNumber, 10> table { {
            { ids::parameter_cc_msb, 0, -1 }, { ids::parameter_cc_lsb, 1, -1 },
            { ids::parameter_cc_min_value, 2, -1 }, { ids::parameter_cc_max_value, 3, -1 },
            { ids::parameter_cc_default_value, 4, -1 }, { ids::parameter_nrpn_msb, 5, -1 },
            { ids::parameter_nrpn_lsb, 6, -1 }, { ids::parameter_nrpn_min_value, 7, -1 },
            { ids::parameter_nrpn_max_value, 8, -1 }, { ids::parameter_nrpn_default_value, 9, -1 },
        } };
        return table;
    }

    const std::array<LaneMapText, 7>& deviceTexts()
    {
        // The positions index the record's texts: 0 to 6 here and 7 to 12 in pluginTexts, with no
        // overlap. A position changed here also moves the text for whoever reads the record by
        // index.
        static const std::array<LaneMapText, 7> table { {
            { ids::parameter_manufacturer, 0 }, { ids::parameter_device, 1 }, { ids::parameter_section, 2 },
            { ids::parameter_name, 3 }, { ids::parameter_usage, 4 }, { ids::parameter_orientation, 5 },
            { ids::name, 6 },
        } };
        return table;
    }

    const std::array<LaneMapNumber, 9>& laneNumbers()
    {
        // Unlike the device numbers, most of these default to usable values: a lane that stores no
        // range reads min 0, max 127, rangeMin 0 and rangeMax 100, while number and channel still
        // read -1.
        static const std::array<LaneMapNumber, 9> table { {
            { ids::type, 10, 0 }, { ids::number, 11, -1 }, { ids::channel, 12, -1 }, { ids::min, 13, 0 },
            { ids::max, 14, 127 }, { ids::defaultValue, 15, 0 }, { ids::rangeMin, 16, 0 },
            { ids::rangeMax, 17, 100 }, { ids::sequencer, AutomationLaneRecord::sequencerNumber, 127 },
        } };
        return table;
    }

    const std::array<LaneMapText, 6>& pluginTexts()
    {
        static const std::array<LaneMapText, 6> table { {
            { ids::paramIdA, 7 }, { ids::pluginIdA, 8 }, { ids::paramNameA, 9 },
            { ids::paramIdB, 10 }, { ids::pluginIdB, 11 }, { ids::paramNameB, 12 },
        } };
        return table;
    }

    // Kept out of the tables because bindAutomationLaneMap needs slot B's position a second time,
    // to copy its value into effectSlots.
    constexpr int fxSlotAPosition = 19;
    constexpr int fxSlotBPosition = 20;
}

//==============================================================================
juce::ValueTree SelkorEngine::parameterNode (const juce::String& parameterId)
{
    const auto& root = parameters.state;

    // An empty map means the cache has yet to be built, which takes one walk over the root. If two
    // children carry the same id, the later one stays in the map.
    if (messageThread.parameterNodes.empty())
    {
        messageThread.parameterNodes.reserve ((size_t) root.getNumChildren());
        // Noted before the walk, so a change counted while it runs leaves this number behind the
        // counter. A later miss then searches the tree instead of trusting the map.
        messageThread.parameterNodesBuiltAt = crossThread.rootChildrenRevision.load();

        for (const auto& child : root)
            if (child.hasProperty (ids::id))
                messageThread.parameterNodes[child[ids::id].toString()] = child;
    }

    // A hit is checked against the tree before it is returned. A miss is final only while the
    // revision still equals the one noted at the build; otherwise the search further down decides.
    if (const auto found = messageThread.parameterNodes.find (parameterId); found != messageThread.parameterNodes.end())
    {
        // A node removed from the state since it was cached, or that took another id, is
        // looked up again.
        const auto& node = found->second;

        // Tree equality compares the shared node, not the contents, so this also turns away nodes
        // of a state that has since been replaced: their parent is the old root.
        if (node.getParent() == root)
            if (const auto* id = node.getPropertyPointer (ids::id); id != nullptr && id->toString() == parameterId)
                return node;

        // Dropped before the new search, so that a search without result leaves no stale entry
        // behind. The reference to the node dies with the entry and must not be used after this.
        messageThread.parameterNodes.erase (found);
    }
    else if (messageThread.parameterNodesBuiltAt == crossThread.rootChildrenRevision.load())
    {
        // The cache holds every child that carries an id: none carries this one.
        return {};
    }

    // A walk over the root's children, reached when a cached node proved stale or the children
    // changed since the build.
    auto node = root.getChildWithProperty (ids::id, parameterId);

    // Only a found node is stored and the noted revision stays as it was, so an unknown id is
    // searched for again on each call until the cache is rebuilt.
    if (node.isValid())
        messageThread.parameterNodes[parameterId] = node;

    return node;
}

float SelkorEngine::getParameterDefault (const juce::String& parameterId)
{
    // Filled from the declarations on first use. emplace keeps the entry already there, so of two
    // declarations with one id the first gives the default.
    if (messageThread.parameterDefaults.empty())
        for (const auto& spec : configuration.declarations)
            messageThread.parameterDefaults.emplace (spec.id, spec.defaultValue);

    const auto found = messageThread.parameterDefaults.find (parameterId);
    // An undeclared id gives 0, which the caller cannot tell from a declared default of 0.
    return found != messageThread.parameterDefaults.end() ? found->second : 0.0f;
}

// The declared default is a float and the cast cuts its fraction: 2.9 becomes 2. When no node
// carries the id, parameterNode returns an invalid tree and that is what the value is bound with.
void SelkorEngine::bindParameterInt (CachedInt& cached, const juce::String& parameterId, const juce::Identifier& property)
{
    auto node = parameterNode (parameterId);
    selkor::referToUnlessBound (cached, node, property, &undoManager, (std::int32_t) getParameterDefault (parameterId));
}

void SelkorEngine::bindParameterFloat (CachedFloat& cached, const juce::String& parameterId, const juce::Identifier& property)
{
    auto node = parameterNode (parameterId);
    selkor::referToUnlessBound (cached, node, property, &undoManager, getParameterDefault (parameterId));
}

// The caller supplies the default, because getParameterDefault only knows numbers.
void SelkorEngine::bindParameterText (CachedText& cached, const juce::String& parameterId, const juce::Identifier& property,
                                      const juce::String& defaultText)
{
    auto node = parameterNode (parameterId);
    cached.referTo (node, property, &undoManager, defaultText);
}

// Joins the lane's id with each suffix, so an id of "X" puts "X:ITERATIONS" in values[0] and
// "X:BASELINE" in values[6]. refreshDeviationLaneLengths reads the iterations from values[0] and
// depends on that order.
void SelkorEngine::bindLaneParameters (LaneSettingsRecord& record, const juce::String& laneId)
{
    for (size_t i = 0; i < laneSettingSuffixes.size(); ++i)
        bindParameterInt (record.values[i], laneId + laneSettingSuffixes[i], ids::value);
}

//==============================================================================
void SelkorEngine::loadDeviationLaneState (const juce::ValueTree& state, LaneStateRecord& record, const juce::String& laneName)
{
    auto node = getDeviationLane (state, laneName);

    // A state without this lane leaves the record's earlier bindings in place.
    if (node.isValid())
        bindDeviationLaneNode (node, record);
}

// Returns how many of the bound children are real steps, which refreshDeviationLaneLengths
// compares with the length it wants. The seed and the iteration are bound in either case, since
// the check made beforehand covers the step values alone.
int SelkorEngine::bindDeviationLaneNode (juce::ValueTree& node, LaneStateRecord& record, bool valuesStandBound)
{
    record.seed.referTo (node, ids::seed, &undoManager, (std::int64_t) 0);
    record.iteration.referTo (node, ids::iteration, &undoManager, 0);

    // The caller has already compared every step with its record, so the walk is spared and the
    // child count stands for the step count.
    if (valuesStandBound)
        return node.getNumChildren();

    // Children past maxLaneValues are neither bound nor counted, which keeps the index inside the
    // record's steps.
    const auto count = std::min (node.getNumChildren(), Sequencer::maxLaneValues);
    int steps = 0;

    for (int i = 0; i < count; ++i)
    {
        auto step = node.getChild (i);

        // A child of another type is still bound but not counted. The result then falls short of
        // the child count, and the caller knows that the lane has to be rewritten.
        if (step.hasType (ids::step))
            ++steps;

        selkor::referToUnlessBound (record.steps[(size_t) i], step, ids::value, &undoManager, 0);
    }

    return steps;
}

// Works in three passes: collect each lane's node, record and wanted length; check side by side
// which lanes already stand bound; then resize and bind one lane after another. With bindLanes
// false the records stay untouched and only the lengths are brought up to date.
void SelkorEngine::refreshDeviationLaneLengths (int stepCount, bool bindLanes)
{
    // Zero or less asks for the present pattern's length, and an empty pattern counts as one step,
    // so the length of a lane with settings does not fall to 0.
    if (stepCount <= 0)
        stepCount = std::max (1, (int) melodicSequencer.patternStepCount.load());

    const auto& root = parameters.state;

    struct LaneToRefresh
    {
        juce::ValueTree node;
        LaneStateRecord* record = nullptr;
        int count = -1;   // iterations x length; -1 for a lane without settings
        // Written only by the job that handles this entry. It stays 0 when no parallel check runs,
        // and the binding then walks the steps itself.
        std::uint8_t standsBound = 0;
    };

    std::vector<LaneToRefresh> refreshed ((size_t) LaneDefinitions::numLanes);

    for (int lane = 0; lane < LaneDefinitions::numLanes; ++lane)
    {
        auto& entry = refreshed[(size_t) lane];
        entry.node = getDeviationLane (root, LaneDefinitions::names()[(size_t) lane]);
        // A null record marks the lane as one to resize without binding.
        entry.record = bindLanes ? laneStateRecord (lane) : nullptr;

        if (const auto* settings = getLaneSettings (lane))
        {
            // values[0] holds the iterations. With 3 of them and a pattern of 16 steps the lane
            // needs 48 values; a stored 20 is cut to 16. A lane that follows a sequencer
            // multiplies by that length instead, so 3 iterations over 12 steps need 36.
            const auto iterations = std::clamp ((int) settings->values[0].get(), 1, 16);
            auto length = stepCount;

            if (automationLanes.automationLaneFollowsSequencer (lane))
                length = std::max (1, automationLanes.automationLaneLength (lane));

            entry.count = iterations * length;
        }
    }

    // Checking that a lane stands bound reads every value of it: the lanes are checked side by
    // side first. Resizing or binding one lane leaves the others as they are.
    if (auto* parallel = treeCompareJobs(); bindLanes && parallel != nullptr && parallel->threadCount() > 0)
        parallel->run (refreshed.size(), [this, &refreshed] (size_t index)
        {
            auto& entry = refreshed[index];

            // Only lanes the last pass might skip are worth checking: those with a node, a record
            // and a known length. The wanted length is clamped exactly as in that pass, so both
            // judge the same number of steps.
            if (entry.node.isValid() && entry.record != nullptr && entry.count >= 0)
                entry.standsBound = selkor::stepValuesStandBound (entry.record->steps, entry.node, ids::step, ids::value, &undoManager, 0,
                                                                  std::clamp (entry.count, 0, Sequencer::maxLaneValues)) ? 1 : 0;
        });

    for (auto& [node, record, count, standsBound] : refreshed)
    {
        if (! node.isValid())
            continue;

        if (count >= 0)
        {
            // A lane of exactly its count of children, all of them steps, is one the resize
            // would leave as it is: the binding's walk is the only one it needs.
            const auto wanted = std::clamp (count, 0, Sequencer::maxLaneValues);

            // The order of the conditions matters: bindDeviationLaneNode changes the record, so it
            // runs only once the child count fits. If it returns fewer steps than wanted, some
            // child is not a step and the lane is rewritten below.
            if (record != nullptr && node.getNumChildren() == wanted
                && bindDeviationLaneNode (node, *record, standsBound != 0) == wanted)
                continue;

            // Done without an undo manager, so adjusting the length adds nothing to the history.
            // The lane's own seed is used, or 0 when it stores none.
            writeLaneSteps (node, count, (juce::int64) node.getProperty (ids::seed, 0), nullptr);
        }

        // Bound only after the resize, because that may have added or removed the children the
        // record has to follow. A lane without settings arrives here directly and keeps its
        // length.
        if (record != nullptr)
            bindDeviationLaneNode (node, *record);
    }
}

// The tree comes by value but still edits the state, since a copied ValueTree refers to the same
// node. A null undo leaves the change out of the history.
void SelkorEngine::writeLaneSteps (juce::ValueTree laneTree, int count, juce::int64 seed, juce::UndoManager* undo)
{
    // Step i always gets draw i, so a list that grows again gets back the values it had.
    resizeLaneSteps (laneTree, count, LaneStepFill::drawnFrom (seed), undo);
}

//==============================================================================
namespace
{
    /** Step index of a melodic side; invalid when the side has no such child. */
    juce::ValueTree bindingsMelodicStep (const juce::ValueTree& root, int index, const juce::Identifier& side)
    {
        // Asking an invalid tree for a child gives another invalid tree with no children, so a
        // state without the melodic node or without the side ends in the invalid result too.
        const auto sideNode = root.getChildWithName (ids::melodic).getChildWithName (side);
        return index >= 0 && index < sideNode.getNumChildren() ? sideNode.getChild (index) : juce::ValueTree();
    }

    void bindingsMelodicStepExtras (MelodicStepRecord& record, juce::ValueTree step, juce::UndoManager* undoManager)
    {
        // A step that stores none of these properties reads probability 100, a ratio of 1 to 1,
        // and 0 for the condition, the negation and the micro value.
        auto& values = record.values;
        selkor::referToUnlessBound (values[MelodicStepRecord::probability], step, ids::prob, undoManager, 100);
        selkor::referToUnlessBound (values[MelodicStepRecord::condition], step, ids::cnd, undoManager, 0);
        selkor::referToUnlessBound (values[MelodicStepRecord::ratioA], step, ids::ratA, undoManager, 1);
        selkor::referToUnlessBound (values[MelodicStepRecord::ratioB], step, ids::ratB, undoManager, 1);
        selkor::referToUnlessBound (values[MelodicStepRecord::ratioNegated], step, ids::ratNot, undoManager, 0);
        selkor::referToUnlessBound (values[MelodicStepRecord::micro], step, ids::micro, undoManager, 0);
    }

    /** Every lane value and the extras of one step, the step found once: the root holds hundreds
        of parameter nodes, and finding the side again for each of the 43 lanes walked them all. */
    void bindMelodicStep (SelkorEngine& engine, MelodicStepRecord& record, int index, const juce::Identifier& side)
    {
        auto step = bindingsMelodicStep (engine.parameters.state, index, side);

        // An index past the side's last child leaves the record's bindings as they were.
        if (! step.isValid())
            return;

        // The lane number indexes both the record's values and propertyIds, so the two must keep
        // the same order.
        for (int lane = 0; lane < LaneDefinitions::numLanes; ++lane)
            selkor::referToUnlessBound (record.values[(size_t) lane], step, MelodicStepRecord::propertyIds()[(size_t) lane],
                                        &engine.undoManager, 0);

        bindingsMelodicStepExtras (record, step, &engine.undoManager);
    }
}

void SelkorEngine::bindMelodicStepValue (CachedInt& cached, int index, const juce::Identifier& laneName,
                                         const juce::Identifier& side)
{
    // For a single value: the step is searched for on every call, so binding a whole step goes
    // through bindMelodicStep instead.
    auto step = bindingsMelodicStep (parameters.state, index, side);

    if (step.isValid())
        selkor::referToUnlessBound (cached, step, laneName, &undoManager, 0);
}

void SelkorEngine::bindMelodicStepExtras (MelodicStepRecord& record, int index, const juce::Identifier& side)
{
    auto step = bindingsMelodicStep (parameters.state, index, side);

    if (step.isValid())
        bindingsMelodicStepExtras (record, step, &undoManager);
}

void SelkorEngine::bindMelodicPatternStep (int index)
{
    // This check protects the fixed array of records; whether the tree has such a step is checked
    // separately in bindingsMelodicStep.
    if (index >= 0 && index < Sequencer::maxSteps)
        bindMelodicStep (*this, melodicSequencer.patternSteps[(size_t) index], index, ids::pattern);
}

void SelkorEngine::bindMelodicAntiPatternStep (int index)
{
    if (index >= 0 && index < Sequencer::maxSteps)
        bindMelodicStep (*this, melodicSequencer.antiSteps[(size_t) index], index, ids::antiPattern);
}

//==============================================================================
AutomationLaneRecord* SelkorEngine::getAutomationLane (int lane) noexcept
{
    // Lanes are numbered through the whole lane table while the records start at the first
    // automation lane, so firstAutomationLane gives record 0. Any number outside the automation
    // range gives null, which callers must test for.
    if (lane < firstAutomationLane || lane > lastAutomationLane)
        return nullptr;

    return &automationLanes.lanes[(size_t) (lane - firstAutomationLane)];
}

const AutomationLaneRecord* SelkorEngine::getAutomationLane (int lane) const noexcept
{
    // The cast changes nothing in the engine: the other overload only works out an address, and
    // the result is const again here.
    return const_cast<SelkorEngine*> (this)->getAutomationLane (lane);
}

const AutomationLaneRecord* SelkorEngine::followingAutomationLane (int lane) const noexcept
{
    return automationLanes.automationLaneFollowsSequencer (lane) ? getAutomationLane (lane) : nullptr;
}

void SelkorEngine::bindAutomationLaneMap (AutomationLaneRecord& record, const juce::String& laneName)
{
    // The leading :: picks the free function that searches the tree; without it the member of the
    // same name, which takes a lane number, would be found.
    auto node = ::getAutomationLane (parameters.state, laneName);

    if (! node.isValid())
        return;

    auto* undo = &undoManager;

    for (const auto& field : deviceNumbers())
        selkor::referToUnlessBound (record.numbers[(size_t) field.position], node, field.property, undo, field.defaultValue);

    for (const auto& field : deviceTexts())
        selkor::referToUnlessBound (record.texts[(size_t) field.position], node, field.property, undo, juce::String());

    for (const auto& field : laneNumbers())
        selkor::referToUnlessBound (record.numbers[(size_t) field.position], node, field.property, undo, field.defaultValue);

    for (const auto& field : pluginTexts())
        selkor::referToUnlessBound (record.texts[(size_t) field.position], node, field.property, undo, juce::String());

    selkor::referToUnlessBound (record.numbers[fxSlotAPosition], node, ids::fxSlotA, undo, -1);
    selkor::referToUnlessBound (record.numbers[fxSlotBPosition], node, ids::fxSlotB, undo, -1);

    // The lane number comes from the record's place in the array, so the record passed in must be
    // an element of automationLanes.lanes: its third element gives 2.
    const auto lane = (int) (&record - automationLanes.lanes.data());

    // Has to follow the binding of slot B above, because it copies the value that binding has just
    // read.
    if (lane >= 0 && lane < AutomationLaneBlock::numLanes)
        automationLanes.effectSlots[(size_t) lane].store (record.numbers[fxSlotBPosition].get());

    // Every step record follows child i; one the lane lacks reads its default.
    for (int i = 0; i < Sequencer::maxSteps; ++i)
        bindAutomationLaneStep (record, node.getChild (i), i);
}

void SelkorEngine::rebindLaneStepCache (const juce::String& laneName, int firstStep, int endStep)
{
    // The table is searched with the name in lower case, the tree with the name as given. A lane
    // outside the automation range gets a null record and the call ends below.
    const auto lane = laneIndexOfName (LaneDefinitions::names(), laneName.toLowerCase().toRawUTF8());
    auto* record = getAutomationLane (lane);
    auto node = ::getAutomationLane (parameters.state, laneName);

    if (record == nullptr || ! node.isValid())
        return;

    // The range is half open and cut to the steps that exist: -2 to 200 on a lane of 16 children
    // binds 0 to 15. Records past the last child are left alone here, whereas
    // bindAutomationLaneMap binds those to their defaults.
    firstStep = std::max (0, firstStep);
    endStep = std::min ({ endStep, Sequencer::maxSteps, node.getNumChildren() });

    for (auto i = firstStep; i < endStep; ++i)
        bindAutomationLaneStep (*record, node.getChild (i), i);
}

void SelkorEngine::bindAutomationLaneStep (AutomationLaneRecord& record, juce::ValueTree step, int index)
{
    // A missing step is bound afresh each time, so that it reads its default whatever was
    // set on the entry meanwhile; a step node keeps its entries current through their listeners.
    if (! step.isValid())
    {
        selkor::referToAndRead (record.stepValues[(size_t) index], step, ids::value, &undoManager, absentStepValue);
        selkor::referToAndRead (record.stepNumbers[(size_t) index], step, ids::gate, &undoManager, 0);
        return;
    }

    selkor::referToUnlessBound (record.stepValues[(size_t) index], step, ids::value, &undoManager, absentStepValue);
    selkor::referToUnlessBound (record.stepNumbers[(size_t) index], step, ids::gate, &undoManager, 0);
}
