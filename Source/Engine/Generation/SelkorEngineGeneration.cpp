#include "SelkorEngine.h"
#include "Gui/Toolbar/Bottom/BottomToolbarMusicalItems.h"
#include "SelkorEditor.h"
#include "SelkorProcessor.h"
#include "Utility/MessageThreadId.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Utility/SeededUnitNoise.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Utility/Trig.h"
#include "Utility/ThreadRandom.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace ids = selkor::ids;

juce::ValueTree SelkorEngine::rhythmTree() const
{
    // Only the message thread keeps the cached node. A host may call in from its own main
    // thread, which is not the framework's message thread (a VST3 host on Linux restores a
    // state before its run loop is attached): it looks the node up itself.
    if (! selkor::isMessageThread())
        return parameters.state.getChildWithName (selkor::ids::rhythm);

    if (! messageThread.rhythmTreeCache.isValid() || messageThread.rhythmTreeCache.getParent() != parameters.state)
        messageThread.rhythmTreeCache = parameters.state.getChildWithName (selkor::ids::rhythm);

    return messageThread.rhythmTreeCache;
}

int SelkorEngine::getPatternLength() const
{
    const auto stored = ::getPatternSteps (rhythmTree());
    return stored > 0 ? stored : configuration.steps;
}

//==============================================================================
// Lane step writers. Lanes are addressed by any of the 43 lane names; each has its step list in
// "automations" as "automation:" + the name in lower case. Only the automation lanes' lists
// ("automat1" to "automat32") are bound to the engine's step caches and played.

namespace
{
    constexpr float noLaneStepValue = -1024.0f;

    /** The lane name in lower case when it is one of the 43, else the empty text. */
    juce::String knownLaneName (const juce::String& laneName)
    {
        const auto lowered = laneName.toLowerCase();
        return laneIndexOfName (LaneDefinitions::names(), lowered.toRawUTF8()) >= 0 ? lowered : juce::String();
    }

    juce::ValueTree getOrCreateLaneSteps (juce::ValueTree& state, const juce::String& laneName, juce::UndoManager* undo)
    {
        const auto name = knownLaneName (laneName);
        return name.isEmpty() ? juce::ValueTree() : getOrCreateAutomationLane (state, name, undo);
    }

    /** Two decimals and a "." whatever the process's locale: the texts are stored in presets
        that other machines read. Not finite, or at or below -1024: the empty text (unset). */
    juce::String laneStepValueText (float value)
    {
        if (! std::isfinite (value) || value <= noLaneStepValue)
            return {};

        std::array<char, 400> digits {};
        const auto result = std::to_chars (digits.data(), digits.data() + digits.size(), (double) value,
                                           std::chars_format::fixed, 2);
        return juce::String (digits.data(), (size_t) (result.ptr - digits.data()));
    }

    /** The number a stored property holds; NaN for a text that is no plain number ("abc"). */
    double storedNumber (const juce::var& stored)
    {
        if (stored.isInt() || stored.isInt64() || stored.isDouble() || stored.isBool())
            return (double) stored;

        const auto text = stored.toString().trim();

        if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
            return std::numeric_limits<double>::quiet_NaN();

        return text.getDoubleValue();
    }

    bool isFollowerClock (int clock) noexcept
    {
        return AutomationLaneClock::followsRhythmVoice (clock) || AutomationLaneClock::followsChord (clock);
    }
}

juce::int64 seedFromString (const juce::String& text)
{
    auto seed = selkor::splitMix64Increment;

    // The lowered copy must outlive the loop that walks its bytes.
    const auto lowered = text.toLowerCase();

    for (auto* byte = lowered.toRawUTF8(); *byte != 0; ++byte)
        seed = Utility::Trig::splitmix64 (seed ^ (std::uint64_t) (std::uint8_t) *byte);

    // 0 and -1 mean "draw a new seed" and "keep the stored one" to the lane seeding.
    if (seed == 0 || seed == ~std::uint64_t { 0 })
        seed = 1;

    return (juce::int64) seed;
}

int hashPick (int seed, int bar, int step, int n) noexcept
{
    return Utility::Trig::hashStepIndex ((std::uint32_t) seed, bar, step, n);
}

void SelkorEngine::writeLaneStepValue (juce::ValueTree& state, const juce::String& laneName, int step, float value,
                                       juce::UndoManager* undo)
{
    step &= 0xff;
    auto lane = getOrCreateLaneSteps (state, laneName, undo);

    if (! lane.isValid())
        return;

    const auto text = laneStepValueText (value);

    if (step < lane.getNumChildren())
    {
        lane.getChild (step).setProperty (ids::value, text, undo);
        return;
    }

    const auto oldCount = lane.getNumChildren();

    while (lane.getNumChildren() <= step)
    {
        const auto isTarget = lane.getNumChildren() == step;
        lane.appendChild (juce::ValueTree (ids::step, { { ids::value, isTarget ? text : juce::String() } }), undo);
    }

    if (state == parameters.state)
        rebindLaneStepCache (laneName.toLowerCase(), oldCount, lane.getNumChildren());
}

int SelkorEngine::laneFillStepCount (const juce::String& laneName) const noexcept
{
    const auto lane = laneIndexOfName (LaneDefinitions::names(), laneName.toLowerCase().toRawUTF8());

    if (automationLanes.automationLaneFollowsSequencer (lane))
        return automationLanes.automationLaneLength (lane);

    return configuration.steps;
}

void SelkorEngine::randomiseLaneSteps (juce::ValueTree& state, const juce::String& laneName, juce::UndoManager* undo,
                                       bool writeSettings, juce::int64 seed)
{
    {
        const juce::ScopedLock lock (crossThread.laneLock);
        auto count = laneFillStepCount (laneName);

        if (count < 1)
            count = melodicStepCount (state);

        if (count < 1)
            return;

        auto node = getOrCreateLaneSteps (state, laneName, undo);

        if (! node.isValid())
            return;

        juce::Random seeded (seed);
        auto& random = seed != 0 ? seeded : selkor::threadRandom();

        node.removeAllChildren (undo);

        for (int i = 0; i < count; ++i)
            node.appendChild (juce::ValueTree (ids::step, { { ids::value, laneStepValueText (random.nextFloat() * 100.0f) } }),
                              undo);
    }

    if (writeSettings)
        connectValues();
}

void SelkorEngine::zeroLaneSteps (juce::ValueTree& state, const juce::String& laneName, juce::UndoManager* undo)
{
    const juce::ScopedLock lock (crossThread.laneLock);
    const auto count = laneFillStepCount (laneName);

    if (count < 1)
        return;

    auto node = getOrCreateLaneSteps (state, laneName, undo);

    if (! node.isValid())
        return;

    node.removeAllChildren (undo);

    for (int i = 0; i < count; ++i)
        node.appendChild (juce::ValueTree (ids::step, { { ids::value, laneStepValueText (0.0f) } }), undo);
}

void SelkorEngine::setParameterChildValue (const juce::String& parameterId, float value)
{
    if (auto node = parameterNode (parameterId); node.isValid())
    {
        const auto wasRaised = crossThread.ownWriteGuard.exchange (true);
        node.setProperty (ids::value, value, &undoManager);
        crossThread.ownWriteGuard = wasRaised;
        return;
    }

    if (auto* parameter = parameters.getParameter (parameterId))
    {
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        deliverRecordedParameterChanges();
    }
}

void SelkorEngine::setLaneProperty (juce::ValueTree& state, const juce::String& laneName, const juce::Identifier& property,
                                    const juce::var& value, juce::UndoManager* undo)
{
    const auto name = knownLaneName (laneName);

    if (name.isEmpty())
        return;

    const auto existed = ::getAutomationLane (state, name).isValid();
    auto lane = getOrCreateAutomationLane (state, name, undo);

    if (! lane.isValid())
        return;

    const auto isLive = state == parameters.state;
    auto* record = getAutomationLane (laneIndexOfName (LaneDefinitions::names(), name.toRawUTF8()));

    // A lane node made here has no record bound to it yet, and the clock readers need one.
    if (isLive && ! existed && record != nullptr)
        bindAutomationLaneMap (*record, name);

    const auto isClock = property == ids::sequencer;
    const auto wasFollowing = isClock && isFollowerClock ((int) lane.getProperty (ids::sequencer, AutomationLaneClock::none));

    lane.setProperty (property, value, undo);

    if (isClock && ! wasFollowing && isFollowerClock ((int) value))
    {
        moveLaneValuesToAutomationSteps (state, name, undo);

        if (isLive)
            rebindLaneStepCache (name, 0, Sequencer::maxSteps);
    }
}

void SelkorEngine::removeLaneProperty (juce::ValueTree& state, const juce::String& laneName,
                                       const juce::Identifier& property, juce::UndoManager* undo)
{
    if (auto lane = getOrCreateLaneSteps (state, laneName, undo); lane.isValid())
        lane.removeProperty (property, undo);
}

void SelkorEngine::setAutomationRange (int lane, int minimum, int maximum, bool undoable)
{
    if (lane < firstAutomationLane || lane > lastAutomationLane)
        return;

    const auto boundA = juce::jlimit (0, 100, minimum), boundB = juce::jlimit (0, 100, maximum);
    const auto low = juce::jmin (boundA, boundB), high = juce::jmax (boundA, boundB);

    auto root = parameters.state;
    const juce::String name (LaneDefinitions::names()[(size_t) lane]);
    const auto node = ::getAutomationLane (root, name);
    const auto lowChanges = (int) node.getProperty (ids::rangeMin, 0) != low;
    const auto highChanges = (int) node.getProperty (ids::rangeMax, 100) != high;

    if (undoable && (lowChanges || highChanges))
        beginLaneCommand ("automation-range");

    // Without an action of its own the write joins the one the caller holds open (a drag).
    auto* undo = &undoManager;

    if (lowChanges)
        setLaneProperty (root, name, ids::rangeMin, low, undo);

    if (highChanges)
        setLaneProperty (root, name, ids::rangeMax, high, undo);

    // A baseline outside the window would send a value the lane's range excludes.
    const juce::String baselineId (lanes.parameterId (lane, LaneDefinitions::baseline));

    if (const auto* baseline = parameters.getRawParameterValue (baselineId))
    {
        const auto current = juce::roundToInt (baseline->load());

        if (const auto clamped = juce::jlimit (low, high, current); clamped != current)
            setParameterChildValue (baselineId, (float) clamped);
    }
}

void SelkorEngine::setPatternStepValue (juce::ValueTree& state, const juce::String& aspect, int step, int value,
                                        juce::UndoManager* undo, int side)
{
    const auto property = aspect.trim().toLowerCase();

    if (property.isEmpty())
    {
        logMessage ("setPatternStepValue: refused an empty step aspect (step %d)", step);
        return;
    }

    const juce::Identifier propertyId (property);
    const auto index = step & 0xff;
    auto pattern = getOrCreateMelodicPattern (state, side == 1, undo);

    if (! pattern.isValid())
        return;

    if (index < pattern.getNumChildren())
    {
        pattern.getChild (index).setProperty (propertyId, value, undo);
        return;
    }

    // Callers write steps in order, so only the target step is usually new; any step appended
    // before it is unset.
    while (pattern.getNumChildren() <= index)
    {
        const auto isTarget = pattern.getNumChildren() == index;
        pattern.appendChild (juce::ValueTree (ids::step, { { propertyId, isTarget ? value : -1 } }), undo);
    }
}

//==============================================================================
void SelkorEngine::syncGeneratorSettings()
{
    auto* file = settings.getUserSettings();

    if (configuration.steps != 0 && file != nullptr)
    {
        file->setValue ("generator/steps", configuration.steps);
        configuration.savedSteps = configuration.steps;
    }

    const auto pattern = getMelodicPattern (parameters.state);

    if (pattern.isValid())
    {
        // Trained generation samples at 1..5; anything else in a loaded pattern plays as 1.
        auto stored = storedNumber (pattern.getProperty (ids::temperature));

        if (! std::isfinite (stored) || stored < 1.0 || stored > 5.0)
            stored = 1.0;

        if (file != nullptr)
            file->setValue ("generator/temperature", stored);

        configuration.temperature = (float) stored;
    }

    auto* editor = activeEditor();
    auto* factory = editor != nullptr ? editor->bottomToolbarFactory() : nullptr;

    if (factory == nullptr)
        return;

    using Factory = Gui::BottomToolbarItemFactory;

    if (auto* swing = factory->itemAs<Factory::SwingToolbarSlider> (Factory::swingId))
        Gui::updateSwingHolds (swing->slider, *this, swing->isRhythm());

    // The item shows a chord genre or a rhythm set in the other views; its timer keeps those.
    auto* training = factory->itemAs<Factory::TrainingToolbarButton> (Factory::trainingId);

    if (training != nullptr && generationTarget().view == GenerationTarget::melodicView)
    {
        const auto choices = Gui::parameterChoiceNames (*this, "GENERATOR:TRAINING");
        training->setSelection (juce::jlimit (0, juce::jmax (0, choices.size() - 1), (int) configuration.training));
    }

    if (auto* temperatureItem = factory->itemAs<Factory::TemperatureToolbarSlider> (Factory::temperatureId))
    {
        temperatureItem->slider.setValue (configuration.temperature, juce::dontSendNotification);
        temperatureItem->updateTemperatureHolds (*this);
    }

    factory->refreshStepsSlider();
}

void SelkorEngine::syncGeneratorSettingsAsync()
{
    juce::MessageManager::callAsync ([engine = juce::WeakReference<SelkorEngine> (this)]
    {
        if (auto* live = engine.get())
            live->syncGeneratorSettings();
    });
}

namespace
{
    /** A source choice ("Algorithmic", "Trained") at index 1; a missing parameter counts as the
        trained model, as the choice's default does. */
    bool generationSourceChoiceIsTrained (const juce::AudioProcessorValueTreeState& parameters, const char* parameterId)
    {
        const auto* source = parameters.getRawParameterValue (parameterId);
        return source == nullptr || juce::roundToInt (source->load()) == 1;
    }
}

bool SelkorEngine::melodicSourceIsTrained() const
{
    return generationSourceChoiceIsTrained (parameters, "MELODIC:SOURCE");
}

bool SelkorEngine::rhythmSourceIsTrained() const
{
    return generationSourceChoiceIsTrained (parameters, "RHYTHM:SOURCE");
}


