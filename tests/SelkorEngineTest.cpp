/*
 * GoogleTest cases that build a processor through makeProcessor for a given wrapper type and check
 * its engine, first as construction leaves it and then as it reacts to undo, parameter changes,
 * gestures, bypass and destruction. Each test builds its own processor, so engine state does not
 * carry over from one test to the next. Expectations mostly read through the engine's accessors,
 * while steps that must reach inside it, such as firing a timer callback by hand, go through
 * SelkorEngineTestAccess. The message loop is pumped only in the two tests that destroy the
 * processor first, so elsewhere posted calls and timers do not run on their own.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/MessageLoop.h"
#include "Support/SizedUndoAction.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <thread>

using selkor::test::makeProcessor;

namespace
{
    // Fills the manager, then undoes until nothing is left, so the result is the number of
    // transactions that survived trimming. The manager must come in with an empty history, as
    // older transactions would be counted too.
    int keptTransactionsAfter300Of1000Units (juce::UndoManager& manager)
    {
        for (int i = 0; i < 300; ++i)
        {
            // Without a new transaction per edit, all the actions would join one transaction and a
            // single undo would take them all back.
            manager.beginNewTransaction ("edit " + juce::String (i));
            // The manager takes ownership of the action, so it is not deleted here.
            manager.perform (new selkor::test::SizedUndoAction (1000));
        }

        int kept = 0;

        while (manager.canUndo())
        {
            manager.undo();
            ++kept;
        }

        return kept;
    }

    // Looks at direct children only, so nodes nested deeper, such as those under "melodic", do not
    // count.
    int countChildrenOfType (const juce::ValueTree& tree, const juce::Identifier& type)
    {
        int count = 0;

        for (const auto& child : tree)
            if (child.hasType (type))
                ++count;

        return count;
    }

    const juce::AudioProcessor::WrapperType everyWrapper[] { juce::AudioProcessor::wrapperType_Standalone,
                                                             juce::AudioProcessor::wrapperType_VST3,
                                                             juce::AudioProcessor::wrapperType_Undefined };
}

TEST (SelkorEngine, NewInstanceStateRootCarriesItsConstructionProperties)
{
    for (auto wrapper : everyWrapper)
    {
        // Adds the wrapper's number to any failure message, since the same expectations run once
        // per wrapper.
        SCOPED_TRACE (wrapper);
        auto processor = makeProcessor (wrapper);
        // Copying a ValueTree copies a handle, so this is the engine's live tree and not a
        // snapshot.
        const auto root = processor->getEngine().parameters.state;

        EXPECT_EQ (root.getType().toString(), "Selkor");
        EXPECT_EQ (countChildrenOfType (root, "PARAM"), 900);
        EXPECT_EQ (root.getNumChildren(), 903);   // and the melodic part, the automation lanes and the variants
        // A missing child comes back as an invalid tree with no children, so a lost node shows up
        // here as a count of 0 and not as a crash.
        EXPECT_EQ (root.getChildWithName ("melodic").getChildWithName ("pattern").getNumChildren(), 16);
        EXPECT_EQ (root.getChildWithName ("melodic").getChildWithName ("antiPattern").getNumChildren(), 16);
        EXPECT_EQ (root.getChildWithName ("variants")["current"].toString(), "A01");
        // A missing property also converts to an empty string, so without this check the next
        // expectation would pass on a root that never got the property.
        ASSERT_TRUE (root.hasProperty ("presetName"));
        EXPECT_EQ (root["presetName"].toString(), "");
        EXPECT_EQ (root["version"].toString(), "2.0.0");
        // The cast below would also turn the text "19" into 19, so the stored type is checked
        // separately.
        EXPECT_TRUE (root["schemaVersion"].isInt());
        EXPECT_EQ ((int) root["schemaVersion"], 19);
        EXPECT_EQ ((int) root["virgin"], 1);
    }
}

TEST (SelkorEngine, UndoHistoryKeepsFarMoreThanTheFrameworkLimits)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& undo = processor->getEngine().undoManager;
    // Drops whatever construction may have recorded, so that the count below covers only the
    // helper's edits.
    undo.clearUndoHistory();

    EXPECT_EQ (keptTransactionsAfter300Of1000Units (undo), 300);

    // The class on its own keeps the framework's 30000 units / 30 transactions.
    SelkorEngine::GestureUndoManager plain;
    // Both limits meet at the same point: 30 edits of 1000 units make 30000 units, so from the
    // 31st on each new edit pushes out the oldest.
    EXPECT_EQ (keptTransactionsAfter300Of1000Units (plain), 30);
}

TEST (SelkorEngine, UndoContextIsTheCurrentVariantLabel)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    // Asserted and not just expected, because the rest of the test calls it.
    ASSERT_TRUE (engine.undoManager.contextProvider != nullptr);

    EXPECT_EQ (engine.undoManager.contextProvider(), "A01");   // seeding settles the current slot
    auto& root = engine.parameters.state;
    // Passing nullptr as the undo manager keeps the removal out of the history. The provider must
    // then cope with a state that has no "variants" node.
    root.removeChild (root.getChildWithName ("variants"), nullptr);
    EXPECT_EQ (engine.undoManager.contextProvider(), "");

    juce::ValueTree variants ("variants");
    engine.parameters.state.appendChild (variants, nullptr);
    // The node exists again but has no "current" property, which must also give an empty context.
    EXPECT_EQ (engine.undoManager.contextProvider(), "");

    // The local handle shares its node with the tree it was appended to, so this changes the
    // engine's state. The provider must look the label up on each call to see it.
    variants.setProperty ("current", "B03", nullptr);
    EXPECT_EQ (engine.undoManager.contextProvider(), "B03");
}

TEST (SelkorEngine, PlaybackTablesStartEmpty)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    auto& engine = processor->getEngine();

    EXPECT_EQ (engine.internalTransport.tempoBpm, 110.0);
    EXPECT_EQ (engine.internalTransport.timeSigNumerator, 4);
    EXPECT_EQ (engine.internalTransport.timeSigDenominator, 4);

    EXPECT_EQ (engine.midiClock.tickCount, -1);
    // MIDI clock runs at 24 ticks per quarter note, so at 110 bpm a tick lasts 60000 / (110 * 24)
    // = 22.7273 ms.
    EXPECT_NEAR (engine.midiClock.tickIntervalMs, 22.7273, 1.0e-4);
    EXPECT_FALSE (engine.midiClock.running);

    // ASSERT leaves the test at the first bad entry, so a wrongly filled table does not print one
    // failure per entry.
    for (const auto& channel : engine.blockNoteStates())
        for (const auto& note : channel)
            ASSERT_TRUE (note.isFree());

    for (const auto& channel : engine.heldInputNotes())
        for (const auto& note : channel)
            ASSERT_EQ (note.load(), -1);

    // MIDI data values run from 0 to 127, so -1 cannot be mistaken for a received value, whereas 0
    // could.
    for (const auto& channel : engine.remoteControllerValues())
        for (auto value : channel)
            ASSERT_EQ (value, -1);

    for (const auto& values : engine.inputChannelValues())
        for (const auto& value : values)
            ASSERT_EQ (value.load(), -1);

    for (const auto& position : engine.rhythmVoicePlayPositions())
        EXPECT_EQ (position.load(), -1);

    EXPECT_EQ (engine.variantViews().futureIndex->load(), 255);
    EXPECT_EQ (engine.variantViews().pendingIndex->load(), 255);
    // The view points at the engine's own member, so it must not be used after the engine is gone.
    EXPECT_EQ (engine.variantViews().manager, &engine.variants);
}

TEST (SelkorEngine, CachedStateValuesAreBoundAtConstructionAndTheLineRoutesAreOpen)
{
    // Has to come before makeProcessor, so that settings left by an earlier run cannot influence
    // construction.
    selkor::test::SharedSettingsFile::remove();
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& values = processor->getEngine().cachedValues();

    // A new state stores none of these: each reads its default from its node.
    struct Case { CachedInt& cached; std::int32_t expected; };

    for (const auto& c : { Case { values.channelB, 2 }, Case { values.baseAccent, 100 }, Case { values.virtualMidi, 1 },
                           Case { values.showGutter, 1 }, Case { values.windowWidth, 1140 },
                           Case { values.shownAutomationLane, 11 }, Case { values.timeSigNumerator, 4 } })
    {
        EXPECT_EQ (c.cached.get().get(), c.expected);
        // The value alone would not prove the binding, as an unbound cached value can still return
        // something. A valid tree shows that it is attached to a node.
        EXPECT_TRUE (c.cached.getValueTree().isValid());
    }

    EXPECT_EQ (values.bpm.get().get(), 110.0f);
    EXPECT_TRUE (values.currentRig.get().isEmpty());

    for (const auto& macro : values.macros)
        EXPECT_EQ (macro.maximum.get().get(), 1.0f);

    EXPECT_EQ (values.macros[0].target.get(), "PATTERN:THRESHOLD");
    // Defaults exist for the first eight macros only, so index 8 is the first one without a
    // target.
    EXPECT_TRUE (values.macros[8].target.get().isEmpty());

    // A plug-in syncs its routes at construction: lines A and B on channels 1 and 2.
    for (const auto& [route, channel] : { std::pair { &values.routeA, 1 }, std::pair { &values.routeB, 2 } })
    {
        EXPECT_EQ (route->device.load(), nullptr);
        EXPECT_EQ (route->channel, channel);
        // 0xFFFF has sixteen bits set, one for each MIDI channel, so the route shuts none out.
        EXPECT_EQ (route->channelMask, 0xFFFF);
    }
}

TEST (SelkorEngine, ModulationTargetsResolveAgainstTheDeclarations)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    const auto& engine = processor->getEngine();

    EXPECT_EQ (engine.declarations().size(), 991u);
    // One flag per declaration: a position from declarationIndex also indexes the flags, which the
    // off-thread test relies on.
    EXPECT_EQ (engine.parameterChangedFlagCount(), 991);
    EXPECT_EQ (engine.declarationIndex().at ("MACRO:1"), 0);
    EXPECT_EQ (engine.modulationSlotCount(), (std::int64_t) engine.modulationSlotIndex().size());

    struct Case { const ModulationTarget& target; const char* id; bool found; float minimum, maximum; };

    // laneTargets is a flat table with seven entries per lane, indexed by lane * 7 + aspect. For
    // example, 6 * 7 + 3 = 45 is the threshold of lane 6, OCTAVE, and 42 * 7 + 6 = 300 is the
    // baseline of lane 42, AUTOMAT32.
    const Case cases[] {
        { engine.partTargets()[0], "NOTE:LENGTH", true, 0.0f, 100.0f },
        { engine.partTargets()[2], "PATTERN:ZOOM", true, -100.0f, 100.0f },
        { engine.partTargets()[3], "RHYTHM:SWING", true, 25.0f, 75.0f },
        { engine.laneTargets()[6 * 7 + 3], "OCTAVE:THRESHOLD", true, -100.0f, 100.0f },
        { engine.laneTargets()[42 * 7 + 6], "AUTOMAT32:BASELINE", true, 0.0f, 100.0f },
        // Only the automation lanes have a baseline; an unknown id keeps the default range.
        { engine.laneTargets()[0 * 7 + 6], "MUTE:BASELINE", false, 0.0f, 100.0f },
        { engine.rhythmVoiceLaneTargets()[0], "RHYTHM:L1:TRIGGER:ITERATIONS", true, 1.0f, 16.0f },
        { engine.rhythmVoiceLaneTargets()[503], "RHYTHM:L21:HUMANIZE:ROTATION", true, -100.0f, 100.0f },
        { engine.chordLaneTargets()[29], "CHORD:RETRIG:ROTATION", true, -100.0f, 100.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // The ids are C strings, so the text is compared and not the pointers.
        EXPECT_STREQ (c.target.id, c.id);
        EXPECT_EQ (c.target.slotFound, c.found);
        // The range cannot show whether the lookup worked: the unknown MUTE:BASELINE keeps 0 to
        // 100, the same as the resolved NOTE:LENGTH. Code using a target has to look at the flags.
        EXPECT_EQ (c.target.rangeFound, c.found);
        EXPECT_EQ (c.target.minimum, c.minimum);
        EXPECT_EQ (c.target.maximum, c.maximum);

        // An unresolved id has no entry in the slot index, and at() would throw on it.
        if (c.found)
        {
            EXPECT_EQ (c.target.slot, engine.modulationSlotIndex().at (c.id));
        }
    }

    // Only the eight default macro targets have a mask, each its macro's bit.
    std::vector<std::uint32_t> expectedMasks ((size_t) engine.modulationSlotCount(), 0u);

    // Macro 0 gives mask 1 and macro 7 gives 128. The |= would keep both bits if two macros shared
    // a slot.
    for (int macro = 0; macro < 8; ++macro)
        expectedMasks[(size_t) engine.modulationSlotIndex().at (engine.thresholdIds()[macro])] |= 1u << macro;

    // Walks every slot, so a stray bit on a slot that no macro targets fails as well.
    for (size_t slot = 0; slot < (size_t) engine.modulationSlotCount(); ++slot)
        ASSERT_EQ (engine.modulationSlots()[slot].load(), expectedMasks[slot]);
}

TEST (SelkorEngine, LaneIdsAndThresholdTargetsAreFilled)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    const auto& engine = processor->getEngine();

    EXPECT_STREQ (engine.lanes.parameterId (0, LaneDefinitions::iterations), "MUTE:ITERATIONS");
    EXPECT_STREQ (engine.lanes.parameterId (42, LaneDefinitions::pulses), "AUTOMAT32:PULSES");

    // Asserted before the indexing below, which reads up to entry 15.
    ASSERT_EQ (engine.thresholdIds().size(), 16);
    EXPECT_EQ (engine.thresholdIds()[0], "PATTERN:THRESHOLD");
    EXPECT_EQ (engine.thresholdIds()[7], "ENTROPY:THRESHOLD");

    for (int i = 8; i < 16; ++i)
        EXPECT_TRUE (engine.thresholdIds()[i].isEmpty());

    // The order is part of the comparison, so moving an aspect fails here too.
    EXPECT_EQ (engine.melodicStepAspects(), juce::StringArray ({ "key", "octave", "mute", "accent", "slide", "micro" }));
}

TEST (SelkorEngine, ParameterChangesOffTheMessageThreadOnlyRaiseTheirFlag)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    const auto position = (size_t) engine.declarationIndex().at ("SWING");
    auto* swing = engine.parametersById().at ("SWING");

    // Listeners run on the calling thread. This call comes from the test's own thread, acting as
    // the message thread, and must leave both flags down.
    swing->setValueNotifyingHost (0.9f);
    EXPECT_FALSE (engine.parameterChangedFlags()[position].load());
    EXPECT_FALSE (engine.anyParameterChanged().load());

    std::thread host ([swing] { swing->setValueNotifyingHost (0.1f); });
    // Joining first makes sure that the listener has finished before the flags are read, and that
    // the thread is done with the raw parameter pointer while the processor still lives.
    host.join();

    EXPECT_TRUE (engine.parameterChangedFlags()[position].load());
    EXPECT_TRUE (engine.anyParameterChanged().load());
    // Another parameter's flag stays down, so the change marked its own position and not the whole
    // table.
    EXPECT_FALSE (engine.parameterChangedFlags()[(size_t) engine.declarationIndex().at ("SPEED")].load());
}

TEST (SelkorEngine, KnobGesturesAreCountedNeverBelowZero)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    auto* macro = engine.parametersById().at ("MACRO:1");

    // The revision is set by hand to a different number before each edge, so the recorded value
    // shows which edge wrote it: 7 at the begin, 9 at the end.
    engine.undoManager.editRevision = 7;
    macro->beginChangeGesture();
    EXPECT_EQ (engine.knobGestureCount(), 1);
    EXPECT_EQ (engine.revisionAtLastGestureEdge(), 7);

    engine.undoManager.editRevision = 9;
    macro->endChangeGesture();
    EXPECT_EQ (engine.knobGestureCount(), 0);
    EXPECT_EQ (engine.revisionAtLastGestureEdge(), 9);

    // A host that ends a gesture it never began (the framework itself asserts on that).
    SelkorEngineTestAccess::messageThread (engine).knobGestureListener.audioProcessorParameterChangeGestureEnd (processor.get(), 0);
    // The count was already 0. Were it to drop to -1, the next real gesture would only bring it
    // back to 0 and go unnoticed.
    EXPECT_EQ (engine.knobGestureCount(), 0);
}

TEST (SelkorEngine, DelayedClearEmptiesTheHistoryOnceWhenItFires)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();

    engine.undoManager.beginNewTransaction ("edit");
    engine.undoManager.perform (new selkor::test::SizedUndoAction (10));
    SelkorEngineTestAccess::messageThread (engine).delayedClearUndoHistory.startTimer (SelkorEngine::DelayedClearUndoHistory::delayMs);
    // Starting the timer must not clear anything by itself; the edit is still there until the
    // callback runs.
    ASSERT_TRUE (engine.undoManager.canUndo());

    // Called directly to avoid waiting out the delay.
    SelkorEngineTestAccess::messageThread (engine).delayedClearUndoHistory.timerCallback();

    EXPECT_FALSE (engine.undoManager.canUndo());
    // A JUCE timer repeats until it is stopped, so the callback has to stop it, or later edits
    // would be wiped at every interval.
    EXPECT_FALSE (engine.delayedClearUndoHistory().isTimerRunning());
}

TEST (SelkorEngine, BondMembershipOfAnUnbondedInstanceIsKeptAsItCame)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    const auto& engine = processor->getEngine();

    EXPECT_FALSE (engine.isLead());
    EXPECT_FALSE (engine.isPassiveStandaloneMember());
    // The low 48 bits are all set. The 1 is widened before the shift because shifting a 32-bit int
    // by 48 is undefined.
    EXPECT_EQ (engine.getBondEmit(), (std::uint64_t (1) << 48) - 1);
}

TEST (SelkorEngine, InstancesComeAndGoOneAfterAnother)
{
    for (auto wrapper : everyWrapper)
    {
        SCOPED_TRACE (wrapper);
        auto processor = makeProcessor (wrapper);
        auto& engine = processor->getEngine();

        EXPECT_TRUE (engine.snapshotTimer().isTimerRunning());
        SelkorEngineTestAccess::messageThread (engine).snapshotTimer.timerCallback();
        // Exactly 1, because the message loop has not run and the direct call is the only tick so
        // far.
        EXPECT_EQ (engine.tickCount(), 1);

        // From here on the engine reference dangles and must not be used.
        processor.reset();

        // Pending timer and device callbacks must find nothing to call.
        EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
    }
}

TEST (SelkorEngine, CallsPostedWithAWeakReferenceDoNothingOnceTheEngineIsGone)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    juce::WeakReference<SelkorEngine> weakEngine (&processor->getEngine());
    // Shared between the test and the posted lambda, so the flag stays valid whichever of them
    // finishes last.
    auto ranOnEngine = std::make_shared<bool> (false);

    // Only queued here. It runs when the loop is pumped below, after the processor has been
    // destroyed, so it holds a weak reference and not a plain pointer.
    juce::MessageManager::callAsync ([weakEngine, ranOnEngine]
    {
        if (auto* engine = weakEngine.get())
            *ranOnEngine = engine->tickCount() >= 0;
    });

    processor.reset();

    EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_FALSE (*ranOnEngine);
    EXPECT_EQ (weakEngine.get(), nullptr);
}

TEST (SelkorEngine, BypassEndsTheSoundingNotesAtTheStartOfTheBlock)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // Sets up a sounding note directly in the table. The second index is the note number: no field
    // below holds it, yet the note-off must come out with 64.
    auto& entry = SelkorEngineTestAccess::audioThread (processor->getEngine()).blockNoteStates[2][64];
    // Lies beyond the 64-sample block, so the note would not be due yet. Bypass must end it
    // regardless, at sample 0.
    entry.dueOffset = 300;
    entry.sentToBuffer = 1;
    entry.source = 0;
    entry.channel = 3;

    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    processor->processBlockBypassed (audio, midi);

    // Asserted because the first event is dereferenced next, which an empty buffer does not allow.
    ASSERT_EQ (midi.getNumEvents(), 1);
    const auto event = *midi.begin();
    EXPECT_EQ (event.samplePosition, 0);
    EXPECT_TRUE (event.getMessage().isNoteOff());
    EXPECT_EQ (event.getMessage().getChannel(), 3);
    EXPECT_EQ (event.getMessage().getNoteNumber(), 64);
    // The table entry must be released along with sending the note-off, or the note would still
    // count as sounding in later blocks.
    EXPECT_FALSE (entry.isSounding());
}
