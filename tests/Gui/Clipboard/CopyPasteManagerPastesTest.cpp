/*
 * Checks pasting into a live engine state, both single pieces taken from a source tree and whole
 * presets or patterns read from clipboard text. For the pieces, richSource copies the state and
 * fills it with recognisable values; for the whole pastes, presetText serialises the state as a
 * copy would. The tests then compare the state, the undo history, the log and the toasts with what
 * was there before. Setup writes go without undo and the history is cleared before most pastes, so
 * that the steps found afterwards come from the paste.
 */
#include "Gui/Clipboard/CopyPasteManager.h"

#include "Engine/Core/Labels.h"
#include "Engine/Undo/TransactionName.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Support/EngineFixture.h"
#include "Support/HostileXmlTexts.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    namespace ids = selkor::ids;
    using selkor::test::EngineRig;

    // Keeps the text in memory, so the tests neither depend on the system clipboard nor overwrite
    // it.
    struct PastesFakeClipboard final : CopyPasteManager::TextClipboard
    {
        juce::String readText() const override { return text; }
        void writeText (const juce::String& newText) override { text = newText; }

        juce::String text;
    };

    // Gives an invalid tree when no child has the id. Reading a property from that yields an empty
    // value, so a caller that writes must know the entry exists or check it first.
    juce::ValueTree parameterEntry (const juce::ValueTree& tree, const juce::String& id)
    {
        return tree.getChildWithProperty (ids::id, id);
    }

    /** Sets (creating when missing) a PARAM child's value, without undo. */
    void setPastedEntry (juce::ValueTree tree, const juce::String& id, const juce::var& value)
    {
        // A ValueTree is a handle to a shared node, so writes through the by-value argument still
        // reach the caller's tree.
        auto entry = parameterEntry (tree, id);

        if (! entry.isValid())
        {
            entry = juce::ValueTree (ids::PARAM, { { ids::id, id } });
            tree.appendChild (entry, nullptr);
        }

        entry.setProperty (ids::value, value, nullptr);
    }

    /** Whether a lane's first count steps hold the pasted value (the engine grows deviation
        lanes to their bound length after a paste). */
    bool firstStepsHold (const juce::ValueTree& lane, int count, int value)
    {
        // A lane that is too short must fail here: past its end getChild gives an invalid tree
        // whose value reads as 0, which would pass for an expected 0.
        if (lane.getNumChildren() < count)
            return false;

        for (int i = 0; i < count; ++i)
            if ((int) lane.getChild (i)[ids::value] != value)
                return false;

        return true;
    }

    // Replaces the children with count steps that carry one property each. The node's own
    // properties stay, so it can refill a lane without losing its name or seed.
    void fillSteps (juce::ValueTree node, int count, const juce::Identifier& property, const juce::var& value)
    {
        node.removeAllChildren (nullptr);

        for (int i = 0; i < count; ++i)
            node.appendChild (juce::ValueTree (ids::step, { { property, value } }), nullptr);
    }

    // The engine comes from a base class and is therefore ready before the members that use it.
    // The fixture and the manager share one clipboard object, so text set by a test is what the
    // manager reads.
    class CopyPasteManagerPastes : public testing::Test, public EngineRig
    {
    protected:
        CopyPasteManagerPastes()
        {
            rhythm = engine.editableRhythmTree();

            // Makes sure there is a chord pattern whose steps differ from the 5s in richSource, so
            // that a chord paste has something to replace and its undo something to bring back.
            if (getChordPattern (root).getNumChildren() == 0)
                fillSteps (root.getOrCreateChildWithName (ids::chord, nullptr).getOrCreateChildWithName (ids::pattern, nullptr),
                           4, ids::key, 0);

            engine.undoManager.clearUndoHistory();
        }

        /** The instance's state with something in every piece a paste picks. */
        juce::ValueTree richSource()
        {
            // A deep copy, so nothing written below reaches the engine until a paste takes it
            // over.
            auto source = root.createCopy();
            auto sourceRhythm = source.getChildWithName (ids::rhythm);

            auto voice = getVoice (sourceRhythm, 2);
            voice.setProperty (ids::note, 40, nullptr);
            // Without a label in the source, a paste has to remove the target's label rather than
            // merely overwrite it.
            voice.removeProperty (ids::label, nullptr);
            fillSteps (getOrCreateVoicePattern (voice, nullptr), getPatternSteps (sourceRhythm), ids::trig, 1);
            // Each deviation lane gets a value of its own (42, 33, 77 and 11), so that a lane
            // taken from the wrong place is noticed.
            fillSteps (voice.getOrCreateChildWithName (deviationLaneType ("accent"), nullptr), 8, ids::value, 42);

            fillSteps (getOrCreateMelodicPattern (source, false, nullptr), 8, ids::key, 7);
            fillSteps (getOrCreateMelodicDeviationLane (source, "velocity", nullptr), 6, ids::value, 33);

            auto chord = source.getChildWithName (ids::chord);
            chord.setProperty ("pastedFlag", 1, nullptr);
            fillSteps (chord.getOrCreateChildWithName (ids::pattern, nullptr), 4, ids::key, 5);
            fillSteps (getOrCreateChordDeviationLane (source, "bright", nullptr), 4, ids::value, 77);

            auto lane = getOrCreateAutomationLane (source, "automat5", nullptr);
            lane.setProperty (ids::sequencer, 0, nullptr);
            lane.setProperty (ids::name, "Cutoff", nullptr);
            fillSteps (lane, 4, "gate", 1);
            auto deviation = getOrCreateAutomationDeviationLane (source, "automat5", nullptr);
            deviation.setProperty (ids::seed, 5, nullptr);
            fillSteps (deviation, 64, ids::value, 11);

            // The entry is used without a check, so the state must already hold the macro's
            // parameter.
            auto macro = parameterEntry (source, "MACRO:3");
            macro.setProperty (ids::value, 0.25, nullptr);
            macro.setProperty (ids::min, -0.5, nullptr);
            macro.setProperty (ids::max, 0.75, nullptr);
            return source;
        }

        // Counts the transactions that can be undone, not the single actions inside them.
        int undoSteps() const { return engine.undoManager.getUndoDescriptions().size(); }
        juce::String lastActionId() const { return parseTransactionName (engine.undoManager.getUndoDescription()).actionId; }

        // Declared before the manager because members are initialised in this order and the
        // manager is handed the pointer.
        std::shared_ptr<PastesFakeClipboard> clipboard = std::make_shared<PastesFakeClipboard>();
        CopyPasteManager manager { engine, clipboard };
        // A handle to the state as it was when the fixture was built. A whole paste can put
        // another tree in its place, after which this one must be fetched anew.
        juce::ValueTree root = engine.parameters.state;
        juce::ValueTree rhythm;
    };
}

TEST_F (CopyPasteManagerPastes, AVoiceTakesTheInstancesLength)
{
    const auto steps = juce::jlimit (1, 128, getPatternSteps (rhythm));

    // One source longer than the instance and one shorter. With 16 steps the sources have 24 and
    // 8: the first is cut to 16, the second is filled up to 16 with empty steps.
    for (const auto sourceSteps : { steps + 8, steps / 2 })
    {
        SCOPED_TRACE (sourceSteps);
        auto source = richSource();
        fillSteps (getVoicePattern (getVoice (source.getChildWithName (ids::rhythm), 2)), sourceSteps, ids::trig, 1);

        auto target = getVoice (rhythm, 5);
        target.setProperty (ids::label, "Mine", nullptr);
        // Set apart from the source so that it shows whether the target's place in the order
        // survives, while the label above has to go.
        target.setProperty (ids::order, 9, nullptr);

        manager.pasteVoice (source, 2, 5);

        // Fetched again, since a handle taken before the paste would not follow a node that was
        // replaced.
        target = getVoice (rhythm, 5);
        const auto pasted = voiceStepNodes (target);
        ASSERT_EQ ((int) pasted.size(), steps);

        // A step from the source carries just its trig property, so 1 property means copied and 0
        // means added as filling.
        for (int i = 0; i < steps; ++i)
            EXPECT_EQ (pasted[(size_t) i].getNumProperties(), i < sourceSteps ? 1 : 0) << "step " << i;

        EXPECT_FALSE (target.hasProperty (ids::label)) << "the source voice has no label";
        EXPECT_EQ ((int) target[ids::note], 40);
        EXPECT_EQ ((int) target[ids::order], 9) << "the voice's place stays";
        EXPECT_TRUE (firstStepsHold (getVoiceDeviationLane (rhythm, 5, "accent"), 8, 42));
    }
}

TEST_F (CopyPasteManagerPastes, ALaneKeepsItsLocalPropertiesAndDropsWhatOnlyItHad)
{
    auto source = richSource();
    auto sourceLane = getMelodicDeviationLane (source, "velocity");
    // The source has an order too, so keeping 3 in the target shows that the local value wins and
    // was not simply missing from the clipboard. The seed is no local property and must come
    // across.
    sourceLane.setProperty (ids::order, 7, nullptr);
    sourceLane.setProperty (ids::seed, 5, nullptr);

    auto target = getOrCreateMelodicDeviationLane (root, "velocity", nullptr);
    target.setProperty (ids::order, 3, nullptr);
    target.setProperty (ids::hidden, 1, nullptr);
    target.setProperty (ids::iteration, 2, nullptr);
    // Neither a local property nor present in the source, so the paste has to remove it.
    target.setProperty ("onlyHere", "x", nullptr);

    manager.pasteMelodicDeviationLane (source, "velocity", "velocity");

    target = getMelodicDeviationLane (root, "velocity");
    EXPECT_EQ ((int) target[ids::order], 3);
    EXPECT_EQ ((int) target[ids::hidden], 1);
    EXPECT_EQ ((int) target[ids::iteration], 2);
    EXPECT_FALSE (target.hasProperty ("onlyHere"));
    EXPECT_EQ ((int) target[ids::seed], 5);
    EXPECT_TRUE (firstStepsHold (target, 6, 33));
}

TEST_F (CopyPasteManagerPastes, LanesThatMustExistAndLanesThatAreMade)
{
    const auto source = richSource();

    // A rhythm lane lands only on one that exists: nothing, not even a step in the history.
    auto voice = getVoice (rhythm, 4);
    voice.removeChild (voice.getChildWithName (deviationLaneType ("accent")), nullptr);
    // Taken after the lane was removed, so that only the paste itself could make a difference.
    const auto before = root.createCopy();
    const auto steps = undoSteps();

    manager.pasteRhythmDeviationLane (source, 2, "accent", 4, "accent");
    EXPECT_TRUE (root.isEquivalentTo (before));
    EXPECT_EQ (undoSteps(), steps);

    // A melodic lane is made.
    auto melodic = root.getChildWithName (ids::melodic);
    melodic.removeChild (melodic.getChildWithName (deviationLaneType ("key")), nullptr);
    manager.pasteMelodicDeviationLane (source, "velocity", "key");
    EXPECT_TRUE (firstStepsHold (getMelodicDeviationLane (root, "key"), 6, 33));
    // The refused paste above left no step, so the one added here belongs to the melodic lane.
    EXPECT_EQ (undoSteps(), steps + 1);
}

TEST_F (CopyPasteManagerPastes, ADeviationSettingMissingFromTheClipboardGoesBackToItsDefault)
{
    auto source = richSource();
    // Pasting velocity onto key also carries the lane's settings from the VELOCITY ids to the KEY
    // ids. With this entry gone there is nothing to carry, and the 9 set below must give way to
    // the default instead of staying.
    source.removeChild (parameterEntry (source, "VELOCITY:ITERATIONS"), nullptr);
    setPastedEntry (source, "VELOCITY:REPEATS", 3);
    setPastedEntry (root, "KEY:ITERATIONS", 9);
    setPastedEntry (root, "KEY:REPEATS", 1);

    manager.pasteMelodicDeviationLane (source, "velocity", "key");

    EXPECT_FLOAT_EQ ((float) parameterEntry (root, "KEY:ITERATIONS")[ids::value], engine.getParameterDefault ("KEY:ITERATIONS"));
    EXPECT_FLOAT_EQ ((float) parameterEntry (root, "KEY:REPEATS")[ids::value], 3.0f);
}

TEST_F (CopyPasteManagerPastes, AnAutomationLaneMovesToAnotherNumber)
{
    auto source = richSource();
    const char* settings[] { ":ITERATIONS", ":REPEATS", ":IMPACT", ":THRESHOLD", ":PULSES", ":ROTATION", ":BASELINE" };
    const int values[] { 3, 2, 40, 5, 4, 1, 60 };

    // The settings are parameters beside the lane, with the lane's name in capitals as prefix, so
    // the paste has to rename each from AUTOMAT5 to AUTOMAT12.
    for (size_t i = 0; i < std::size (settings); ++i)
        setPastedEntry (source, juce::String ("AUTOMAT5") + settings[i], values[i]);

    // The target lane exists with another name and is followed by automat13. Finding automat12 at
    // the end afterwards therefore shows that the pasted lane and its deviation are placed last
    // and do not keep the old position.
    getOrCreateAutomationLane (root, "automat12", nullptr).setProperty (ids::name, "old", nullptr);
    getOrCreateAutomationLane (root, "automat13", nullptr);

    manager.pasteAutomationLane (source, "automat5", "automat12");

    const auto automations = root.getChildWithName (ids::automations);
    const auto count = automations.getNumChildren();
    ASSERT_GE (count, 3);
    EXPECT_EQ (automations.getChild (count - 2).getType().toString(), "automation:automat12");
    EXPECT_EQ (automations.getChild (count - 1).getType().toString(), "deviation:automat12");
    EXPECT_EQ (getAutomationLane (root, "automat12")[ids::name].toString(), "Cutoff");
    EXPECT_EQ (getAutomationLane (root, "automat12").getNumChildren(), 4);
    EXPECT_EQ ((int) getAutomationDeviationLane (root, "automat12")[ids::seed], 5) << "the lane's values follow its seed";

    for (size_t i = 0; i < std::size (settings); ++i)
        EXPECT_EQ ((int) parameterEntry (root, juce::String ("AUTOMAT12") + settings[i])[ids::value], values[i]) << settings[i];
}

TEST_F (CopyPasteManagerPastes, AMacroKeepsItsAssignmentWhenTheTargetIsUnknownHere)
{
    auto source = richSource();
    auto sourceMacro = parameterEntry (source, "MACRO:3");
    // No parameter has this id, so the assignment cannot be taken over, while value, minimum and
    // maximum still can.
    sourceMacro.setProperty (ids::target, "X", nullptr);
    sourceMacro.setProperty (ids::label, "Nothing here", nullptr);

    // This handle is read after the paste without being fetched again, so the checks hold only as
    // long as a macro paste edits the existing node in place.
    auto entry = parameterEntry (root, "MACRO:5");
    ASSERT_TRUE (entry.isValid());
    const auto keptTarget = entry[ids::target].toString();
    const auto keptLabel = entry[ids::label].toString();

    // Must exist before the paste, because it can only count lines that are logged while it is
    // alive.
    const selkor::test::ScopedLogCapture log;
    manager.pasteMacro (source, 3, 5);

    EXPECT_FLOAT_EQ ((float) entry[ids::value], 0.25f);
    EXPECT_FLOAT_EQ ((float) entry[ids::min], -0.5f);
    EXPECT_FLOAT_EQ ((float) entry[ids::max], 0.75f);
    EXPECT_EQ (entry[ids::target].toString(), keptTarget);
    EXPECT_EQ (entry[ids::label].toString(), keptLabel);
    EXPECT_EQ (log.countLinesContaining ("[paste] macro 3 -> 5: target 'X' unknown here, kept the existing assignment"), 1);
}

TEST_F (CopyPasteManagerPastes, AMacroWithAKnownTargetBringsItAndStoresTheSettings)
{
    auto* file = engine.settings.getUserSettings();
    ASSERT_NE (file, nullptr);

    // An id from the engine's own declarations is known here by definition.
    const auto known = engine.declarations().front().id;
    auto source = richSource();
    auto sourceMacro = parameterEntry (source, "MACRO:3");
    sourceMacro.setProperty (ids::target, known, nullptr);
    sourceMacro.setProperty (ids::label, "Known", nullptr);

    manager.pasteMacro (source, 3, 5);

    const auto entry = parameterEntry (root, "MACRO:5");
    EXPECT_EQ (entry[ids::target].toString(), known);
    EXPECT_EQ (entry[ids::label].toString(), "Known");
    // The fallback of -9 matches none of the pasted numbers, so a key that was not stored fails
    // the check.
    EXPECT_FLOAT_EQ ((float) file->getDoubleValue ("macro:5/value", -9.0), 0.25f);
    EXPECT_FLOAT_EQ ((float) file->getDoubleValue ("macro:5/min", -9.0), -0.5f);
    EXPECT_FLOAT_EQ ((float) file->getDoubleValue ("macro:5/max", -9.0), 0.75f);
    EXPECT_EQ (file->getValue ("macro:5/target"), known);
    EXPECT_TRUE (file->containsKey ("macro:5/label"));
}

TEST_F (CopyPasteManagerPastes, EachPieceIsOneNamedStepThatOneUndoReverts)
{
    // Couples a paste with the part of the tree it changes. The same view is compared before the
    // paste, after it and after the undo.
    struct Case
    {
        const char* actionId;
        std::function<void (CopyPasteManager&, const juce::ValueTree&)> paste;
        std::function<juce::ValueTree (const juce::ValueTree&)> view;   // what the paste changes
    };

    // Most pieces land in another place than they came from, such as voice 2 in 5 or velocity in
    // key, so the source and the target of a paste cannot be confused unnoticed.
    const Case cases[] {
        { "paste-voice", [] (auto& m, auto& s) { m.pasteVoice (s, 2, 5); },
          [] (auto& r) { return getVoice (r.getChildWithName (ids::rhythm), 5); } },
        { "paste-melodic", [] (auto& m, auto& s) { m.pasteMelodicPhrase (s, false, true); },
          [] (auto& r) { return getMelodicPatternSide (r, true); } },
        { "paste-chord", [] (auto& m, auto& s) { m.pasteChord (s); },
          [] (auto& r) { return getChordPattern (r); } },
        { "paste-automation-lane", [] (auto& m, auto& s) { m.pasteAutomationLane (s, "automat5", "automat12"); },
          [] (auto& r) { return r.getChildWithName (ids::automations); } },
        { "paste-melodic-deviation-lane", [] (auto& m, auto& s) { m.pasteMelodicDeviationLane (s, "velocity", "key"); },
          [] (auto& r) { return getMelodicDeviationLane (r, "key"); } },
        { "paste-chord-deviation-lane", [] (auto& m, auto& s) { m.pasteChordDeviationLane (s, "bright", "invert"); },
          [] (auto& r) { return getChordDeviationLane (r, "invert"); } },
        { "paste-rhythm-deviation-lane", [] (auto& m, auto& s) { m.pasteRhythmDeviationLane (s, 2, "accent", 6, "accent"); },
          [] (auto& r) { return getVoiceDeviationLane (r.getChildWithName (ids::rhythm), 6, "accent"); } },
        { "paste-macro", [] (auto& m, auto& s) { m.pasteMacro (s, 3, 5); },
          [] (auto& r) { return parameterEntry (r, "MACRO:5"); } },
        { "paste-variant", [] (auto& m, auto& s) { m.pasteVariant (s, {}, "B03"); },
          [] (auto& r) { return r.getChildWithName (ids::variants).getChildWithName (selkor::variantKey (18)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.actionId);
        const auto source = richSource();
        // Drops the step that the previous case left on the redo side, so the count below starts
        // from nothing.
        engine.undoManager.clearUndoHistory();

        // Copied because the view is a live handle that would change along with the paste. The
        // view can be invalid, for example for a slot that does not exist yet; two invalid trees
        // count as equivalent, so the check after the undo still works.
        const auto before = c.view (root).createCopy();
        c.paste (manager, source);

        EXPECT_EQ (undoSteps(), 1);
        EXPECT_EQ (lastActionId(), c.actionId);
        EXPECT_FALSE (c.view (root).isEquivalentTo (before)) << "the paste changed something";

        // A single call has to bring everything back, which fails if a paste spreads its writes
        // over several transactions.
        engine.undoManager.undo();
        EXPECT_TRUE (c.view (root).isEquivalentTo (before)) << c.view (root).toXmlString();
    }
}

//==============================================================================
namespace
{
    class CopyPasteManagerWholePastes : public CopyPasteManagerPastes
    {
    protected:
        /** The instance's state as a copy would put it on the clipboard, side trees included. */
        juce::String presetText (const juce::String& presetName, const juce::String& rigName)
        {
            // Only the root's properties are put back from this copy at the end; its children are
            // not touched in between.
            auto saved = root.createCopy();
            root.setProperty (ids::presetName, presetName, nullptr);

            // Without a name the property is removed, so that the text lacks it instead of
            // carrying an empty one.
            if (presetName.isEmpty())
                root.removeProperty (ids::presetName, nullptr);

            juce::ValueTree sideTrees ("Selkor");
            sideTrees.appendChild (juce::ValueTree (ids::rigs, { { ids::name, rigName } }), nullptr);
            sideTrees.appendChild (juce::ValueTree (ids::pluginStates, { { ids::name, rigName } }), nullptr);
            // The engine still holds these side trees when the function returns, as they are not
            // part of what is restored. A test that needs other ones in the instance has to hand
            // them over afterwards.
            engine.takeRigs (sideTrees);
            engine.takePluginStates (sideTrees);

            auto ready = CopyPasteManager::serialiseCopy (manager.prepareCopy());
            root.copyPropertiesFrom (saved, nullptr);
            // An empty text means that the copy could not be serialised.
            return ready.has_value() ? ready->text : juce::String();
        }

        // The rigs are kept outside the state tree, so they are read through the XML the engine
        // writes for them. Gives an empty name when there is no rigs element.
        juce::String keptRigName() const
        {
            juce::XmlElement holder ("holder");
            engine.appendRigsXml (holder);
            const auto* rigs = holder.getChildByName (ids::rigs);
            return rigs != nullptr ? rigs->getStringAttribute (ids::name) : juce::String();
        }

        juce::String keptPluginStatesName() const
        {
            juce::XmlElement holder ("holder");
            engine.appendPluginStatesXml (holder);
            const auto* states = holder.getChildByName (ids::pluginStates);
            return states != nullptr ? states->getStringAttribute (ids::name) : juce::String();
        }

        // Goes through the engine's current state and not through root, which can be out of date
        // after a whole paste.
        void setVoiceNote (int note) { getVoice (engine.parameters.state.getChildWithName (ids::rhythm), 0).setProperty (ids::note, note, nullptr); }
        int voiceNote() const { return (int) getVoice (engine.parameters.state.getChildWithName (ids::rhythm), 0)[ids::note]; }
    };
}

TEST_F (CopyPasteManagerWholePastes, APresetIsOneLabelledStepWhoseUndoRebuildsOnce)
{
    // The step's label is the preset name, so a preset without one must still make a step, with an
    // empty label.
    for (const auto* name : { "Groove", "" })
    {
        SCOPED_TRACE (name);
        // The paste before put in a live state of its own.
        root = engine.parameters.state;

        // Slot B02 is filled on the clipboard only: the rebuild of the slot sizes shows which
        // tree it read.
        auto variantsNode = root.getOrCreateChildWithName (ids::variants, nullptr);
        variantsNode.getOrCreateChildWithName (selkor::variantKey (1), nullptr).appendChild (juce::ValueTree (ids::rhythm), nullptr);
        // The note is 50 on the clipboard and becomes 60 in the instance below, so reading it
        // tells which of the two trees is live.
        setVoiceNote (50);
        clipboard->text = presetText (name, "Clipboard rigs");
        variantsNode.removeChild (variantsNode.getChildWithName (selkor::variantKey (1)), nullptr);
        setVoiceNote (60);
        // Runs after the slot was removed and before the paste, so that a size above 0 further
        // down is the paste's doing.
        engine.variants.refresh();
        engine.undoManager.clearUndoHistory();

        // Baseline for the count: it must be unchanged after the paste, 1 higher after the undo
        // and 2 higher after the redo.
        const auto refreshes = engine.wholeTreeRefreshCount();
        manager.pastePreset();

        EXPECT_EQ (undoSteps(), 1);
        EXPECT_EQ (lastActionId(), "paste-preset");
        EXPECT_EQ (parseTransactionName (engine.undoManager.getUndoDescription()).label, juce::String (name));
        EXPECT_EQ (voiceNote(), 50);
        EXPECT_EQ (engine.wholeTreeRefreshCount(), refreshes) << "the paste itself does not rebuild through the mark";
        EXPECT_EQ (keptRigName(), "Clipboard rigs");
        EXPECT_EQ (keptPluginStatesName(), "Clipboard rigs");

        // The slot is filled only in the pasted tree, so a size above 0 shows that the sizes were
        // worked out from it.
        EXPECT_GT (engine.variants.slotSizes[1].load(), 0);

        engine.undoManager.undo();
        EXPECT_EQ (voiceNote(), 60);
        // Exactly one rebuild for the whole undo, however many changes the step takes back.
        EXPECT_EQ (engine.wholeTreeRefreshCount(), refreshes + 1);
        EXPECT_EQ (engine.variants.slotSizes[1].load(), 0) << "the rebuild ran after the whole tree was back";

        engine.undoManager.redo();
        EXPECT_EQ (voiceNote(), 50);
        EXPECT_EQ (engine.wholeTreeRefreshCount(), refreshes + 2);
    }
}

TEST_F (CopyPasteManagerWholePastes, TheCurrentPatternKeepsTheInstancesSlotsAndSideTrees)
{
    auto variantsNode = root.getOrCreateChildWithName (ids::variants, nullptr);
    // This slot is on the clipboard only, and slot key 34 below is in the instance only. A pattern
    // paste has to leave both as they are in the instance.
    variantsNode.getOrCreateChildWithName (selkor::variantKey (1), nullptr).appendChild (juce::ValueTree (ids::rhythm), nullptr);
    setVoiceNote (50);
    clipboard->text = presetText ("Groove", "Clipboard rigs");

    variantsNode = root.getChildWithName (ids::variants);
    variantsNode.removeChild (variantsNode.getChildWithName (selkor::variantKey (1)), nullptr);
    variantsNode.getOrCreateChildWithName (selkor::variantKey (34), nullptr).appendChild (juce::ValueTree (ids::rhythm), nullptr);

    juce::ValueTree sideTrees ("Selkor");
    sideTrees.appendChild (juce::ValueTree (ids::rigs, { { ids::name, "My rigs" } }), nullptr);
    // Needed after presetText, which leaves the engine holding the clipboard's rigs; otherwise the
    // check for kept rigs could not tell the two apart.
    engine.takeRigs (sideTrees);
    setVoiceNote (60);
    engine.undoManager.clearUndoHistory();

    manager.pasteCurrentPattern();

    EXPECT_EQ (lastActionId(), "paste-variant");
    EXPECT_EQ (voiceNote(), 50);
    EXPECT_EQ (keptRigName(), "My rigs");
    const auto slots = engine.parameters.state.getChildWithName (ids::variants);
    EXPECT_TRUE (slots.getChildWithName (selkor::variantKey (34)).isValid());
    EXPECT_FALSE (slots.getChildWithName (selkor::variantKey (1)).isValid());

    // The same text pasted as a preset does bring the slot and the rigs, so their absence above is
    // due to the kind of paste and not to the text.
    manager.pastePreset();
    EXPECT_EQ (keptRigName(), "Clipboard rigs");
    EXPECT_TRUE (engine.parameters.state.getChildWithName (ids::variants).getChildWithName (selkor::variantKey (1)).isValid());
}

TEST_F (CopyPasteManagerWholePastes, HostileTextIsRefusedAndChangesNothing)
{
    // Well formed and with the right root name, so that its length is what sets it apart: 5000
    // characters of attribute value against a limit of 4096 bytes.
    juce::String huge = "<?xml version=\"1.0\"?>\n<Selkor a=\"";
    huge << juce::String::repeatedString ("z", 5000) << "\"/>";

    // The wrong root has a Selkor element inside it, which must not be enough. The last text has
    // the right root but no children, and is refused as well.
    const std::pair<const char*, juce::String> cases[] {
        { "not XML", "<?xml <Selkor <<< &&" },
        { "wrong root", "<?xml version=\"1.0\"?>\n<Other><Selkor/></Other>" },
        { "entities", "<?xml version=\"1.0\"?>\n<!DOCTYPE Selkor [<!ENTITY a \"b\">]><Selkor x=\"&a;\"/>" },
        { "huge", huge },
        { "no children", "<?xml version=\"1.0\"?>\n<Selkor presetName=\"empty\"/>" },
    };

    auto limits = CopyPasteManager::defaultReadLimits();
    // Lowered so that a small text can exceed it; the other cases stay far below and have to be
    // refused for what they contain.
    limits.maxTextBytes = 4096;
    manager.setReadLimits (limits);

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        clipboard->text = text;
        const auto before = root.createCopy();
        const auto steps = undoSteps();
        // Empties the list, so that the count at the end covers this case alone.
        engine.takeToasts();
        const selkor::test::ScopedLogCapture log;

        manager.pastePreset();
        manager.pasteCurrentPattern();

        EXPECT_TRUE (engine.parameters.state.isEquivalentTo (before));
        EXPECT_EQ (undoSteps(), steps);
        // Both pastes are refused separately, with one log line and one toast each.
        EXPECT_EQ (log.countLinesContaining ("was not pasted"), 2);
        EXPECT_EQ (engine.takeToasts().size(), 2u);
    }
}

namespace
{
    class CopyPasteManagerWholePastesRobustness : public CopyPasteManagerWholePastes {};
}

TEST_F (CopyPasteManagerWholePastesRobustness, NestingHiddenFromACountOfTheTextIsRefusedAndChangesNothing)
{
    for (const auto& hostile : selkor::test::hostileXmlTexts())
    {
        SCOPED_TRACE (hostile.name);
        // The length is passed along, so the text does not have to end in a null character.
        clipboard->text = juce::String::fromUTF8 (hostile.text.data(), (int) hostile.text.size());
        const auto before = root.createCopy();
        const auto steps = undoSteps();
        engine.takeToasts();
        const selkor::test::ScopedLogCapture log;

        manager.pastePreset();
        manager.pasteCurrentPattern();
        // This paste reads the clipboard through a call of its own, so it has to refuse the text
        // too, which makes three log lines.
        manager.pasteTargetPhrase();

        EXPECT_TRUE (engine.parameters.state.isEquivalentTo (before));
        EXPECT_EQ (undoSteps(), steps);
        EXPECT_EQ (log.countLinesContaining ("was not pasted"), 3) << log.getLines().joinIntoString ("\n");

        // Checks the reason as well: a text turned down merely for being malformed would otherwise
        // pass this test.
        for (const auto& line : log.getLines())
            if (line.contains ("was not pasted"))
                EXPECT_TRUE (selkor::test::isHiddenNestingRefusal (line)) << line;
    }
}

TEST_F (CopyPasteManagerWholePastes, TheTargetPhraseGoesThroughThePatternLoader)
{
    auto source = root.createCopy();
    // Three steps with key 4 make the phrase recognisable once it has been loaded.
    fillSteps (getOrCreateMelodicPattern (source, false, nullptr), 3, ids::key, 4);
    const auto xml = source.createXml();
    ASSERT_NE (xml, nullptr);
    clipboard->text = xml->toString();
    engine.undoManager.clearUndoHistory();

    manager.pasteTargetPhrase();

    // The step carries the loader's id and not a paste id, which shows the way the phrase took.
    EXPECT_EQ (lastActionId(), "melodic-load");
    // The phrase lands on the side that the engine's pattern target selects, so it is looked up
    // there and not on the side it was written to in the source.
    const auto phrase = getMelodicPatternSide (engine.parameters.state, engine.patternTarget() == 1);
    ASSERT_GE (phrase.getNumChildren(), 1);
    EXPECT_EQ ((int) phrase.getChild (0)[ids::key], 4);

    // Refused text loads nothing.
    clipboard->text = "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY b \"c\">]><Selkor/>";
    // Counted again after the successful paste, whose own step must not be mistaken for one from
    // the refused text.
    const auto steps = undoSteps();
    manager.pasteTargetPhrase();
    EXPECT_EQ (undoSteps(), steps);
}
