/*
 * Refers the engine's cached values to the present state tree and gives each a default from the
 * routing configuration, the user settings or the parameter declarations. connectValues does the
 * whole round: root properties and view switches first, then parameters and melodic steps, then
 * chord, rhythm and automation maps, and after them the deviation lists, whose lengths are
 * computed from what was bound before. Moving a step up in that order can make it read values of
 * the previous state. The smaller methods each bind one group, and cachedViewValue finds a bound
 * value again by its property.
 */
#include "SelkorEngine.h"
#include "SelkorProcessor.h"
#include "Sequencer/StepClock.h"
#include "Service/Patterns/LaneSubtrees.h"

namespace ids = selkor::ids;

namespace
{
    // Used only when neither the state nor the user settings hold a window size.
    constexpr int defaultWindowWidth = 1140;
    constexpr int defaultWindowHeight = 520;

    /** A view switch of the root and the user setting that gives its default (none: the built-in
        value alone). */
    struct ViewSwitch
    {
        // A pointer to member names the field without naming an engine, so one static table serves
        // every instance; it is applied to a particular engine's values with .* where it is used.
        CachedInt SelkorEngine::CachedStateValues::* member;
        const juce::Identifier& property;
        const char* userSetting;
        bool builtIn;
    };

    using Values = SelkorEngine::CachedStateValues;

    const std::array<ViewSwitch, 19>& viewSwitches()
    {
        // Each property may appear only once, since cachedViewValue returns the first match. The
        // settings key need not resemble the property: showPrivate takes its default from
        // "show/debug".
        static const std::array<ViewSwitch, 19> table { {
            { &Values::showEditor, ids::showEditor, "show/editor", false },
            { &Values::showAutomation, ids::showAutomation, "show/automation", false },
            { &Values::showRhythm, ids::showRhythm, "show/rhythm", false },
            { &Values::showChord, ids::showChord, "show/chord", false },
            { &Values::showGutter, ids::showGutter, "show/gutter", true },
            { &Values::showAspects, ids::showAspects, "show/aspects", true },
            { &Values::showDeviation, ids::showDeviation, "show/deviation", false },
            { &Values::showKeyboard, ids::showKeyboard, "show/keyboard", false },
            { &Values::showMacros, ids::showMacros, "show/macros", true },
            { &Values::showPrivate, ids::showPrivate, "show/debug", false },
            { &Values::showPlugins, ids::showPlugins, nullptr, false },
            { &Values::showLibrary, ids::showLibrary, nullptr, false },
            { &Values::showHardware, ids::showHardware, nullptr, false },
            { &Values::showAlgorithmicGenerator, ids::showAlgorithmicGenerator, nullptr, false },
            { &Values::showClips, ids::showClips, nullptr, false },
            { &Values::showOrigin, ids::showOrigin, nullptr, false },
            { &Values::showHistory, ids::showHistory, nullptr, false },
            { &Values::showManual, ids::showManual, nullptr, false },
            { &Values::showFlowStrip, ids::showFlowStrip, nullptr, true },
        } };
        return table;
    }

    /** A melodic side's steps beyond 128 are cut, without undo: nothing can play or edit them. */
    int trimMelodicSide (juce::ValueTree side)
    {
        // Removes from the end, so the steps that stay keep their index: 130 children lose 129 and
        // then 128. A missing side has no children and gives 0.
        while (side.getNumChildren() > Sequencer::maxSteps)
            side.removeChild (side.getNumChildren() - 1, nullptr);

        return side.getNumChildren();
    }

    juce::String upperCase (const char* text)
    {
        return juce::String (text).toUpperCase();
    }
}

CachedInt* SelkorEngine::cachedViewValue (const juce::Identifier& property) noexcept
{
    // The returned pointer leads into the engine's own values, so it must not outlive the engine.
    auto& values = crossThread.cachedValues;

    for (const auto& view : viewSwitches())
        if (view.property == property)
            return &(values.*view.member);

    // These hold a lane or voice number, not an on or off state with a user setting, so they are
    // matched apart from the switch table.
    const std::pair<const juce::Identifier*, CachedInt*> lanes[] {
        { &ids::focusLane, &values.focusLane },
        { &ids::monoLane, &values.monoLane },
        { &ids::shownAutomationLane, &values.shownAutomationLane },
        { &ids::currentRhythmVoice, &values.currentRhythmVoice },
    };

    for (const auto& [id, cached] : lanes)
        if (*id == property)
            return cached;

    // A property in neither list gives null, which the caller has to test for.
    return nullptr;
}

void SelkorEngine::connectValues()
{
    // Orders worked out from the earlier state may not fit this one, so the four are marked before
    // any binding starts.
    crossThread.rhythmVoiceOrderDirty = true;
    crossThread.melodicDeviationOrderDirty = true;
    crossThread.rhythmDeviationOrderDirty = true;
    crossThread.chordDeviationOrderDirty = true;

    auto* userSettings = settings.getUserSettings();
    auto root = parameters.state;
    auto* undo = &undoManager;
    auto& values = crossThread.cachedValues;
    const auto& routing = configuration.routingDefaults;

    // A default passed to referTo is what the value reads while the property is missing from the
    // root; binding does not write it into the state.
    values.notesInputChannel.referTo (root, ids::channelInputNotes, undo, routing.notesInputChannel);
    values.channelA.referTo (root, ids::channelA, undo, routing.channelA);
    values.distributeA.referTo (root, ids::distributeA, undo, routing.distributeA);
    values.seedA.referTo (root, ids::seedA, undo, routing.seedA);
    values.channelB.referTo (root, ids::channelB, undo, routing.channelB);
    values.distributeB.referTo (root, ids::distributeB, undo, routing.distributeB);
    values.seedB.referTo (root, ids::seedB, undo, routing.seedB);
    values.trigSeed.referTo (root, ids::trigSeed, undo, routing.trigSeed);
    values.inputMode.referTo (root, ids::inputMode, undo, routing.inputMode);
    values.outputMode.referTo (root, ids::outputMode, undo, routing.outputMode);
    values.baseAccent.referTo (root, ids::baseAccent, undo, routing.baseAccent);
    values.virtualMidi.referTo (root, ids::virtualMidi, undo, routing.virtualMidi);

    values.midiClockPort.referTo (root, ids::midiClock, undo, juce::String());
    values.midiControlInputPort.referTo (root, ids::midiControlInput, undo, juce::String());
    values.midiControlOutputPort.referTo (root, ids::midiControlOutput, undo, juce::String());

    values.bpm.referTo (root, ids::bpm, undo, (float) StepClock::defaultTempo);
    values.timeSigNumerator.referTo (root, ids::timeSigNumerator, undo, 4);
    values.timeSigDenominator.referTo (root, ids::timeSigDenominator, undo, 4);

    // The user's last view switches reach projects that do not store their own; reread each time,
    // since another instance may have changed them.
    for (const auto& view : viewSwitches())
    {
        // Three layers, the later one winning: the built-in value, the user's setting, the state's
        // own property. With "show/gutter" off in the settings, the built-in true becomes 0, yet a
        // project that stores showGutter as 1 still shows it.
        auto shown = view.builtIn;

        // Entries without a settings key, and an engine without user settings, keep the built-in
        // value.
        if (view.userSetting != nullptr && userSettings != nullptr)
            shown = userSettings->getBoolValue (view.userSetting, shown);

        (values.*view.member).referTo (root, view.property, undo, shown ? 1 : 0);
    }

    // The default mono lane is a real lane, so generateLaneFromKeyboard, which tests for 0 or
    // more, takes mono as set. The focus starts at -1, which is no lane number.
    values.monoLane.referTo (root, ids::monoLane, undo, (std::int32_t) phraseLane);
    values.focusLane.referTo (root, ids::focusLane, undo, -1);
    values.shownAutomationLane.referTo (root, ids::shownAutomationLane, undo, (std::int32_t) firstAutomationLane);
    values.currentRhythmVoice.referTo (root, ids::currentRhythmVoice, undo, 0);
    values.currentRhythmDeviation.referTo (root, ids::currentRhythmDeviation, undo, 0);
    values.currentChordDeviation.referTo (root, ids::currentChordDeviation, undo, 0);
    values.syncType.referTo (root, ids::syncType, undo, 0);

    // Placed after the binding of syncType, so the correction made in the tree reaches the cached
    // value as well.
    enforceStandaloneSyncType();

    // A state that names no rig falls back to the one kept in the user settings, or to an empty
    // name without them.
    values.currentRig.referTo (root, ids::currentRig, undo,
                               userSettings != nullptr ? userSettings->getValue ("rig/active") : juce::String());

    // While the variant manager swaps the state, the window keeps its size until the swap is over.
    if (messageThread.variantSwapInProgress)
        juce::MessageManager::callAsync ([engine = juce::WeakReference<SelkorEngine> (this)]
        {
            // The message can arrive after the engine is gone, in which case the weak reference
            // reads null. bindWindowSize fetches the root itself, so it binds to the state that
            // stands when the message runs.
            if (engine != nullptr)
                engine->bindWindowSize();
        });
    else
        bindWindowSize();

    // Must come before refreshDeviationLaneLengths, which multiplies by the iterations bound here.
    // laneSettingsRecord is dereferenced untested, so it has to give a record for every lane
    // number in the table.
    for (int lane = 0; lane < LaneDefinitions::numLanes; ++lane)
        bindLaneParameters (*laneSettingsRecord (lane), LaneDefinitions::prefixes()[(size_t) lane]);

    bindRhythmDeviationParameters();
    bindChordDeviationParameters();

    bindParameterInt (values.humanizeAmount, "RHYTHM:HUMANIZEAMOUNT", ids::value);
    bindParameterFloat (values.swing, "SWING", ids::value);
    bindParameterInt (values.swingGrid, "SWING:GRID", ids::value);

    for (int macro = 0; macro < CachedStateValues::numMacros; ++macro)
        bindMacro (macro);

    bindParameterInt (values.pattern, "PATTERN", ids::value);
    variants.refresh();

    bindParameterFloat (values.speed, "SPEED", ids::value);
    bindParameterInt (melodicSequencer.scaleMode, "SCALE:MODE", ids::value);
    bindParameterInt (melodicSequencer.scaleKey, "SCALE:KEY", ids::value);
    bindParameterInt (melodicSequencer.scaleSource, "SCALE:SOURCE", ids::value);

    // The user scale has no parameters of its own: its keys are stored as further properties on
    // the node of the scale mode.
    auto scaleModeNode = parameterNode ("SCALE:MODE");

    // The property names count from 1 and the keys from 0, so key 0 is read from the prefix
    // followed by 1. Each key defaults to its own index, a scale that leaves all twelve notes
    // where they are.
    for (int key = 0; key < (int) melodicSequencer.userScale.size(); ++key)
        melodicSequencer.userScale[(size_t) key].referTo (scaleModeNode, selkor::userScaleKeyPrefix + juce::String (key + 1),
                                                          undo, key);

    bindParameterInt (melodicSequencer.phraseZoom, "PATTERN:ZOOM", ids::value);
    bindParameterInt (rhythmSequencer.speed, "RHYTHM:SPEED", ids::value);
    bindParameterFloat (rhythmSequencer.swing, "RHYTHM:SWING", ids::value);
    bindParameterInt (rhythmSequencer.swingGrid, "RHYTHM:SWING:GRID", ids::value);
    bindParameterInt (chordSequencer.speed, "CHORD:SPEED", ids::value);
    bindParameterInt (chordSequencer.channel, "CHORD:CHANNEL", ids::value);
    bindParameterInt (melodicSequencer.deviceSplit, "DEVICE:SPLIT", ids::value);
    bindParameterInt (melodicSequencer.noteLength, "NOTE:LENGTH", ids::value);
    bindParameterInt (melodicSequencer.noteVelocity, "NOTE:VELOCITY", ids::value);
    bindParameterInt (melodicSequencer.noteRootKey, "NOTE:ROOTKEY", ids::value);
    bindParameterInt (melodicSequencer.noteTranspose, "NOTE:TRANSPOSE", ids::value);

    auto pattern = getMelodicPattern (root);
    // The side is cut before its count is published, so patternStepCount stays within the step
    // records. refreshDeviationLaneLengths is later given this count.
    melodicSequencer.patternStepCount.store (trimMelodicSide (pattern));
    melodicSequencer.patternRootKey.referTo (pattern, ids::rootKey, undo, 0);
    melodicSequencer.patternName.referTo (pattern, ids::name, undo, juce::String());

    auto antiPattern = getMelodicAntiPattern (root);
    melodicSequencer.antiStepCount.store (trimMelodicSide (antiPattern));
    melodicSequencer.antiRootKey.referTo (antiPattern, ids::rootKey, undo, 0);
    melodicSequencer.antiName.referTo (antiPattern, ids::name, undo, juce::String());

    // Runs over all possible steps and not just the stored counts, because the two sides may
    // differ in length; an index one side lacks is passed over by the binding.
    for (int step = 0; step < Sequencer::maxSteps; ++step)
    {
        bindMelodicPatternStep (step);
        bindMelodicAntiPatternStep (step);
    }

    publishChordPattern();
    // The rhythm and the lane maps go before the value lists: a lane's list length follows the
    // clock its map names and that clock's length, which must be this state's, not the previous one's.
    publishRhythmPattern (-1);

    for (int lane = firstAutomationLane; lane <= lastAutomationLane; ++lane)
        bindAutomationLaneMap (*getAutomationLane (lane), LaneDefinitions::names()[(size_t) lane]);

    // The steps are bound as well as resized here. This relies on the lane settings, the trimmed
    // pattern count and the automation maps, all of which are bound by now.
    refreshDeviationLaneLengths (melodicSequencer.patternStepCount.load(), true);

    rebuildMelodicDeviationLaneCache();

    // Reads the order cache, so it has to follow the rebuild on the line before. Only the fixed
    // lanes have such a flag.
    for (int lane = 0; lane < LaneDefinitions::numFixedLanes; ++lane)
        melodicSequencer.laneHidden[(size_t) lane].store (messageThread.laneOrderCaches.melodicDeviation.isHidden (lane) ? 1 : 0);

    rebuildModulationSlots();
}

void SelkorEngine::enforceStandaloneSyncType()
{
    // Inside a host the stored sync type is left as it is.
    if (! isStandalone())
        return;

    auto root = parameters.state;

    // A missing property counts as 0 and causes no write. The correction bypasses the undo
    // manager, so undoing cannot bring the old type back.
    if ((int) root.getProperty (ids::syncType, 0) != 0)
        root.setProperty (ids::syncType, 0, nullptr);
}

void SelkorEngine::bindWindowSize()
{
    auto* userSettings = settings.getUserSettings();
    auto root = parameters.state;
    // Gives the default only: a width stored in the state comes first, then the user's setting,
    // then 1140. The height is settled the same way.
    const auto width = userSettings != nullptr ? userSettings->getIntValue ("window/width", defaultWindowWidth)
                                               : defaultWindowWidth;
    const auto height = userSettings != nullptr ? userSettings->getIntValue ("window/height", defaultWindowHeight)
                                                : defaultWindowHeight;

    crossThread.cachedValues.windowWidth.referTo (root, ids::windowWidth, &undoManager, width);
    crossThread.cachedValues.windowHeight.referTo (root, ids::windowHeight, &undoManager, height);
}

//==============================================================================
void SelkorEngine::bindRhythmDeviationParameters()
{
    // The ids are those of the rhythm voice lane targets: voice, then row, then family.
    constexpr int rows = RhythmVoiceRecord::numLanes;
    constexpr int families = 6;

    // The targets form one flat list in this nesting order, and its index is (voice * rows + row)
    // * families + family. With 4 rows, for example, voice 1, row 2, family 3 is entry (4 + 2) * 6
    // + 3 = 39. Reordering either side would bind settings to another lane's parameters.
    for (int voice = 0; voice < numRhythmVoices; ++voice)
        for (int row = 0; row < rows; ++row)
            for (int family = 0; family < families; ++family)
                bindParameterInt (rhythmSequencer.voices[(size_t) voice].lanes[(size_t) row].settings[(size_t) family],
                                  configuration.rhythmVoiceLaneTargets[(size_t) ((voice * rows + row) * families + family)].id,
                                  ids::value);
}

void SelkorEngine::bindChordDeviationParameters()
{
    for (size_t lane = 0; lane < selkor::chordDeviationLaneNames.size(); ++lane)
    {
        // Parameter ids are compared letter by letter, so the lane name has to be put in capitals
        // first. The prefix ends with the colon because the family suffixes are appended directly
        // after it.
        const auto prefix = "CHORD:" + upperCase (selkor::chordDeviationLaneNames[lane]) + ":";
        auto& settingsOfLane = chordSequencer.lanes[lane].settings;

        // The family's index is also its place in the lane's settings, so the order of
        // laneFamilies decides which setting each parameter fills.
        for (size_t family = 0; family < ParameterDefaults::laneFamilies.size(); ++family)
            bindParameterInt (settingsOfLane[family], prefix + ParameterDefaults::laneFamilies[family].idSuffix, ids::value);
    }
}

void SelkorEngine::bindMacro (int index)
{
    // An index outside the macros is ignored, which protects the macro array and the lookup of the
    // default target below.
    if (index < 0 || index >= CachedStateValues::numMacros)
        return;

    // Macros are counted from 0 here and from 1 in their parameter ids: index 0 asks for the id of
    // macro 1.
    const auto id = macroParameterId (index + 1);
    auto& macro = crossThread.cachedValues.macros[(size_t) index];

    bindParameterFloat (macro.value, id, ids::value);

    auto node = parameterNode (id);
    // The range is stored as two further properties on the macro's parameter node, next to its
    // value, so it needs the node itself and not only the id.
    macro.minimum.referTo (node, ids::min, &undoManager, MacroValues::defaultMinimum);
    macro.maximum.referTo (node, ids::max, &undoManager, MacroValues::defaultMaximum);

    // A macro without a stored target takes the threshold id at its own index, and one without a
    // label reads an empty text.
    bindParameterText (macro.target, id, ids::target, configuration.thresholdIds[index]);
    bindParameterText (macro.label, id, ids::label, {});
}
