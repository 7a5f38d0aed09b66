/*
 * Tests copying a preset to a text clipboard and reading it back, mostly against an in-memory
 * clipboard. A copy starts with prepareCopy(), or with beginCopy() and repeated copyStoredSlots()
 * calls; serialiseCopy() then makes the text and landCopy() writes it unless a newer copy has been
 * prepared. Tests either run these steps by hand or call copy() and run the message loop until the
 * result shows. The reading tests put texts on the clipboard and check the tree, the problem
 * sentence and the parse count. The fixture's root shares its node with the engine's live state,
 * so edits through it reach the next copy.
 */
#include "Gui/Clipboard/CopyPasteManager.h"

#include "Engine/Core/Labels.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Presets/PatternSlotSync.h"
#include "Service/Presets/StateUpgrade.h"
#include "Support/EngineFixture.h"
#include "Support/HostileXmlTexts.h"
#include "Support/LogCapture.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    namespace ids = selkor::ids;
    using selkor::test::EngineRig;

    /** The clipboard as a text field: what was written last is what is read. */
    struct FakeClipboard final : CopyPasteManager::TextClipboard
    {
        juce::String readText() const override { return text; }
        void writeText (const juce::String& newText) override { text = newText; ++writes; }

        juce::String text;
        // Counts calls of writeText() alone: a test that assigns text directly leaves it as it
        // was, so a count above zero proves that a copy landed, even if the text is the same as
        // before.
        int writes = 0;
    };

    // Reads text with the framework's own parser rather than the manager's, so the checks on
    // written text don't lean on the reading code under test. Text that doesn't parse gives an
    // invalid tree.
    juce::ValueTree treeOfText (const juce::String& text)
    {
        const auto xml = juce::parseXML (text);
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    class CopyPasteManagerCopy : public testing::Test, public EngineRig
    {
    protected:
        // Declared before manager, which is built from it; members are initialised in the order of
        // declaration. It is shared so that a copy still under way can outlive the manager that
        // began it.
        std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
        CopyPasteManager manager { engine, clipboard };
        // A ValueTree is a handle to a shared node, so setting a property here changes the
        // engine's state itself, not a copy of it.
        juce::ValueTree root = engine.parameters.state;

        /** A copy run to its end on this thread: prepared, serialised and landed. */
        juce::String copyHere()
        {
            auto ready = CopyPasteManager::serialiseCopy (manager.prepareCopy());
            // The ASSERT macros return without a value and can't be used in a function that
            // returns a string. A failure is therefore recorded with EXPECT, and the test below
            // keeps an empty result from being dereferenced.
            EXPECT_TRUE (ready.has_value());

            if (ready.has_value())
            {
                EXPECT_TRUE (CopyPasteManager::landCopy (*ready, *clipboard));
            }

            return clipboard->text;
        }

        /** The live rhythm with voice 0's step 3 struck, written without undo, so the stored
            slot A01 (which holds the pattern before the edit) does not have it. */
        void strikeUnstoredStep()
        {
            auto rhythm = engine.editableRhythmTree();
            auto variantsNode = root.getOrCreateChildWithName (ids::variants, nullptr);
            variantsNode.setProperty (ids::current, "A01", nullptr);
            auto stored = variantsNode.getOrCreateChildWithName (selkor::variantKey (0), nullptr);
            stored.removeAllChildren (nullptr);
            // The copy must be taken before the trig is set below: from here on the slot has its
            // own nodes, and the edit reaches the live rhythm alone. The slot is emptied first so
            // that it holds one rhythm, not two.
            stored.appendChild (rhythm.createCopy(), nullptr);
            getVoiceStep (getVoice (rhythm, 0), 3).setProperty (ids::trig, 1, nullptr);
        }
    };
}

TEST_F (CopyPasteManagerCopy, TheTextIsTheWholePresetWithTheLivePatternInItsSlot)
{
    strikeUnstoredStep();
    // Both virgin here and future on the next line are set so that their absence from the copied
    // text, checked further down, means they were removed rather than never there.
    root.setProperty (ids::virgin, 1, nullptr);
    root.getChildWithName (ids::variants).setProperty (ids::future, "B02", nullptr);

    auto stored = root.getChildWithName (ids::variants).getOrCreateChildWithName (selkor::variantKey (17), nullptr);
    // A child type that the live pattern doesn't have. Finding it in the text shows that slot 17
    // was copied from its stored content and not filled from the live pattern.
    stored.appendChild (juce::ValueTree ("storedOnly"), nullptr);

    auto unassigned = getOrCreateAutomationLane (root, "automat7", nullptr);
    unassigned.setProperty (ids::sequencer, 127, nullptr);

    // The lane needs steps to lose: the check for zero children at the end would prove nothing on
    // a lane that was empty from the start.
    for (int i = 0; i < 4; ++i)
        unassigned.appendChild (juce::ValueTree (ids::step), nullptr);

    // Rigs and plugin states are handed to the engine in a tree of their own and are not put under
    // root. They can reach the text only if the copy asks the engine for them.
    juce::ValueTree sideTrees ("Selkor");
    sideTrees.appendChild (juce::ValueTree (ids::rigs, { { ids::name, "Studio" } }), nullptr);
    sideTrees.appendChild (juce::ValueTree (ids::pluginStates, { { ids::name, "Synth" } }), nullptr);
    engine.takeRigs (sideTrees);
    engine.takePluginStates (sideTrees);

    const auto text = copyHere();
    EXPECT_TRUE (text.contains ("<?xml"));
    EXPECT_TRUE (text.contains ("<Selkor"));
    EXPECT_FALSE (text.contains ("carrier"));

    const auto copied = treeOfText (text);
    ASSERT_TRUE (copied.isValid());
    EXPECT_FALSE (copied.hasProperty (ids::virgin));
    // A literal where other tests use selkor::stateSchemaVersion, so a change of the version
    // written to the clipboard shows up here.
    EXPECT_EQ ((int) copied[ids::schemaVersion], 19);

    const auto variantsNode = copied.getChildWithName (ids::variants);
    EXPECT_EQ (variantsNode[ids::current].toString(), "A01");
    EXPECT_FALSE (variantsNode.hasProperty (ids::future));

    const auto slot = variantsNode.getChildWithName (selkor::variantKey (0));
    EXPECT_EQ ((int) getVoiceStep (getVoice (slot.getChildWithName (ids::rhythm), 0), 3)[ids::trig], 1)
        << "the current slot holds the live pattern, the unstored edit included";
    // The current slot is filled from the children of the preset, and the variants node is one of
    // them. It has to be left out, or the slot would hold a copy of the slots it belongs to.
    EXPECT_FALSE (slot.getChildWithName (ids::variants).isValid());
    EXPECT_TRUE (variantsNode.getChildWithName (selkor::variantKey (17)).getChildWithName ("storedOnly").isValid())
        << "other slots are copied as stored";

    EXPECT_EQ (getAutomationLane (copied, "automat7").getNumChildren(), 0) << "no unassigned lane keeps its steps";

    // Rigs and plugin states come last, in that order, so they are looked up from the end. At
    // least two children are needed for last - 1 to be a valid index.
    const auto last = copied.getNumChildren() - 1;
    ASSERT_GE (last, 1);
    EXPECT_TRUE (copied.getChild (last - 1).hasType (ids::rigs));
    EXPECT_EQ (copied.getChild (last - 1)[ids::name].toString(), "Studio");
    EXPECT_TRUE (copied.getChild (last).hasType (ids::pluginStates));
}

// Which copy is the newer is settled when it is prepared, not when it arrives. In the second round
// the first copy tries to land before the second has landed, and is still turned away because the
// second has already been prepared. The two workers are played by the order of the calls on this
// thread.
TEST_F (CopyPasteManagerCopy, OfTwoCopiesOnlyTheNewerLandsWhicheverWorkerEndsFirst)
{
    for (const auto firstEndsLast : { true, false })
    {
        SCOPED_TRACE (firstEndsLast ? "first worker ends last" : "first worker ends first");
        // Without this reset the second round could pass on the "second" preset that the first
        // round left behind.
        clipboard->text = "before";

        root.setProperty (ids::presetName, "first", nullptr);
        auto first = manager.prepareCopy();
        root.setProperty (ids::presetName, "second", nullptr);
        auto second = manager.prepareCopy();

        const auto firstReady = CopyPasteManager::serialiseCopy (first);
        // Serialising succeeds for the outdated copy too; it is landCopy() that turns it away.
        const auto secondReady = CopyPasteManager::serialiseCopy (second);
        ASSERT_TRUE (firstReady.has_value() && secondReady.has_value());

        if (firstEndsLast)
        {
            EXPECT_TRUE (CopyPasteManager::landCopy (*secondReady, *clipboard));
            EXPECT_FALSE (CopyPasteManager::landCopy (*firstReady, *clipboard));
        }
        else
        {
            EXPECT_FALSE (CopyPasteManager::landCopy (*firstReady, *clipboard));
            EXPECT_TRUE (CopyPasteManager::landCopy (*secondReady, *clipboard));
        }

        EXPECT_EQ (treeOfText (clipboard->text)[ids::presetName].toString(), "second");
    }
}

TEST_F (CopyPasteManagerCopy, TwoCopiesBackToBackLeaveTheSecondAndLogTheirTime)
{
    // Has to exist before the first copy() so that no line about either copy is missed.
    const selkor::test::ScopedFrameworkLogCapture log;

    root.setProperty (ids::presetName, "first", nullptr);
    manager.copy();
    root.setProperty (ids::presetName, "second", nullptr);
    manager.copy();

    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([this] { return clipboard->text.contains ("second"); }, 20000));
    // The wait above ends as soon as the second text is there. Running the loop until it is idle
    // gives a late first copy its chance to write, which makes the count of one write below mean
    // something.
    selkor::test::runMessageLoopUntilIdle();

    EXPECT_EQ (clipboard->writes, 1) << "the first copy's text never landed";
    EXPECT_EQ (treeOfText (clipboard->text)[ids::presetName].toString(), "second");

    const auto lines = log.starting ("copy(): clipboard ready after ");
    // Two copies were started but one line is expected: the time is logged for the copy that
    // landed. The size is asserted because lines[0] is read next.
    ASSERT_EQ (lines.size(), 1);
    // Cuts the number out of the line: "copy(): clipboard ready after 12.3 ms async" gives "12.3".
    // The check below then wants digits and a point, with one digit after the last point, here
    // "3".
    const auto figure = lines[0].fromFirstOccurrenceOf ("after ", false, false).upToFirstOccurrenceOf (" ms async", false, false);
    EXPECT_TRUE (lines[0].endsWith (" ms async"));
    EXPECT_TRUE (figure.containsOnly ("0123456789.") && figure.fromLastOccurrenceOf (".", false, false).length() == 1)
        << lines[0];
}

TEST_F (CopyPasteManagerCopy, ACopyLandsAfterItsManagerIsGone)
{
    root.setProperty (ids::presetName, "orphan", nullptr);
    // A manager of its own, because the fixture's member lives until the test ends. It is
    // destroyed straight after copy(), before this test has run the message loop, so the rest of
    // the copy has to do without it.
    auto closing = std::make_unique<CopyPasteManager> (engine, clipboard);
    closing->copy();
    closing.reset();

    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([this] { return clipboard->writes > 0; }, 20000));
    EXPECT_EQ (treeOfText (clipboard->text)[ids::presetName].toString(), "orphan");
}

TEST_F (CopyPasteManagerCopy, ACopyOfItsOwnIsReadWithoutAParseAsAParseWouldReadIt)
{
    strikeUnstoredStep();
    root.setProperty (ids::presetName, "kept", nullptr);
    manager.copy();

    // Waits for the adoption and not for the text. Reading as soon as the text is there could come
    // before the copied tree was handed over, and would then count as a parse.
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([this] { return manager.adoptedCopyCount() == 1; }, 20000));
    const auto kept = manager.getClipboardTree();
    EXPECT_EQ (manager.parseCount(), 0);

    // A second manager has adopted nothing, so the same text makes it parse. Its tree is the
    // measure for the kept one: isEquivalentTo compares types, properties and children in depth,
    // not the identity of the nodes.
    CopyPasteManager reader (engine, clipboard);
    const auto parsed = reader.getClipboardTree();
    ASSERT_EQ (reader.parseCount(), 1);
    ASSERT_TRUE (parsed.isValid());
    EXPECT_TRUE (kept.isEquivalentTo (parsed));
    EXPECT_FALSE (kept.getChildWithName (ids::rigs).isValid());

    // Another text on the clipboard is read afresh.
    clipboard->text = clipboard->text.replace ("kept", "changed");
    EXPECT_EQ (manager.getClipboardTree()[ids::presetName].toString(), "changed");
    EXPECT_EQ (manager.parseCount(), 1);
}

TEST_F (CopyPasteManagerCopy, ACopiedTreeIsKeptOnlyWhileItsTextIsOnTheClipboard)
{
    std::unique_ptr<juce::XmlElement> document;
    // The optional second argument receives the XML document behind the text, from which the
    // clipboard tree is built without reading the text again. It must be set whenever the copy
    // succeeded.
    const auto ready = CopyPasteManager::serialiseCopy (manager.prepareCopy(), &document);
    ASSERT_TRUE (ready.has_value() && document != nullptr);
    const auto copied = CopyPasteManager::clipboardTreeOfDocument (*document);

    // Replaced before the tree arrived: the tree is dropped and the clipboard's own text read.
    clipboard->text = "<?xml version=\"1.0\"?>\n<Selkor presetName=\"other\"/>";
    manager.adoptCopiedTree (ready->text, copied, ready->text.hashCode64());
    EXPECT_EQ (manager.adoptedCopyCount(), 0);
    EXPECT_EQ (manager.getClipboardTree()[ids::presetName].toString(), "other");
    EXPECT_EQ (manager.parseCount(), 1);

    // Still there, even as an equal string of its own: kept, and read without a parse.
    clipboard->text = juce::String (ready->text.toRawUTF8());
    manager.adoptCopiedTree (ready->text, copied, ready->text.hashCode64());
    EXPECT_EQ (manager.adoptedCopyCount(), 1);
    // Comparing two ValueTrees with == asks whether they refer to the same node. This holds only
    // if the adopted tree itself is handed out, not an equal one read from the text. The parse
    // count below stays at the one parse of the "other" text.
    EXPECT_EQ (manager.getClipboardTree(), copied);
    EXPECT_EQ (manager.parseCount(), 1);
}

TEST_F (CopyPasteManagerCopy, TheSystemClipboardCarriesTheCopy)
{
    // The X clipboard is shared with everything else running: set it right before the copy.
    juce::SystemClipboard::copyTextToClipboard ("not a preset");
    CopyPasteManager onSystem (engine, CopyPasteManager::systemClipboard());
    // Also makes the wait further down meaningful: if a preset were still on the clipboard, the
    // loop would end at once, before this copy had landed.
    EXPECT_FALSE (onSystem.clipboardHoldsPreset());

    root.setProperty (ids::presetName, "Through X", nullptr);
    onSystem.copy();

    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&onSystem] { return onSystem.clipboardHoldsPreset(); }, 20000));
    EXPECT_EQ (onSystem.getClipboardTree()[ids::presetName].toString(), "Through X");
}

namespace
{
    /** The copy's text as the program wrote it before its stored slots were copied in slices:
        the framework's copy of the whole state, every step applied to the whole of it. */
    juce::String wholeCopyText (SelkorEngine& engine)
    {
        auto snapshot = engine.parameters.copyState();
        engine.ensureParameters (snapshot, false, false, false, true);
        engine.generationLedger.writeToState (snapshot);
        snapshot.removeProperty (ids::virgin, nullptr);

        if (auto variantsNode = snapshot.getChildWithName (ids::variants); variantsNode.isValid())
        {
            // The slot named by the pattern parameter takes the place of the stored label. A
            // negative index means there is none to take, and the label stays as stored.
            if (const auto slot = Service::patternParameterIndex (snapshot); slot >= 0)
                variantsNode.setProperty (ids::current, selkor::patternSlotName (slot), nullptr);

            variantsNode.removeProperty (ids::future, nullptr);
        }

        // Comes before the current slot is filled, so the lanes copied into that slot have already
        // been pruned.
        pruneAutomationLanes (snapshot);

        if (auto variantsNode = snapshot.getChildWithName (ids::variants); variantsNode.isValid())
        {
            auto key = selkor::variantKeyForName (CopyPasteManager::currentVariantLabel (snapshot));
            // A label that gives no key falls back to slot 0. A slot that isn't stored is appended
            // after the others, and of two slots with the same key the first is taken, so the
            // second keeps its stored content.
            auto slot = variantsNode.getOrCreateChildWithName (key.isNotEmpty() ? key : selkor::variantKey (0), nullptr);
            // The slot is emptied before it is refilled; otherwise the stored pattern would stay
            // beside the live one.
            slot.removeAllProperties (nullptr);
            slot.removeAllChildren (nullptr);

            // Walks the direct children of the snapshot while adding to a slot two levels down, so
            // the list being walked doesn't change. Each child is copied because a node can have
            // one parent only.
            for (const auto& child : snapshot)
                if (! child.hasType (ids::variants) && ! child.hasType (ids::unifiedLocal))
                    slot.appendChild (child.createCopy(), nullptr);
        }

        // A missing version counts as 0 and is upgraded as well. By now the current slot is
        // filled, so the tree handed over is complete except for the rigs and plugin states.
        if ((int) snapshot.getProperty (ids::schemaVersion, 0) != selkor::stateSchemaVersion)
            upgradeStateTree (snapshot);

        auto xml = snapshot.createXml();
        // Added to the XML and not to the snapshot, and after its children, which puts rigs and
        // plugin states at the end of the text in this order.
        engine.appendRigsXml (*xml);
        engine.appendPluginStatesXml (*xml);
        juce::MemoryOutputStream stream;
        xml->writeTo (stream);
        return stream.toUTF8();
    }

    /** A stored slot holding a rhythm copy, with a lane of the given automation name. */
    juce::ValueTree storedSlot (const juce::String& type, const juce::ValueTree& rhythm, const juce::String& lane)
    {
        juce::ValueTree slot (type);
        // The rhythm handed in is the live one and already has a parent, so the slot takes a copy.
        // Later edits of the live pattern don't reach it.
        slot.appendChild (rhythm.createCopy(), nullptr);
        auto automation = getOrCreateAutomationLane (slot, lane, nullptr);
        // Set up like the lane in the first test, whose steps a copy drops, so that stored slots
        // bring steps for the pruning too.
        automation.setProperty (ids::sequencer, 127, nullptr);

        for (int i = 0; i < 3; ++i)
            automation.appendChild (juce::ValueTree (ids::step), nullptr);

        return slot;
    }
}

TEST_F (CopyPasteManagerCopy, ACopyInSlicesWritesTheTextOfAWholeCopy)
{
    const auto rhythm = engine.editableRhythmTree();

    struct Case
    {
        const char* name;
        // Shapes the live variants node, which is new and empty for each case. The lambdas capture
        // by reference and must not outlive the test body.
        std::function<void (juce::ValueTree&)> shape;
    };

    const std::vector<Case> cases {
        { "the current slot among the stored ones", [&] (juce::ValueTree& variantsNode)
          {
              // A02 is slot 1, stored second, after slot 4. The live pattern has to replace it in
              // that place without moving it. The two further children, one with a bare property
              // and one not named as a slot, must keep their places too.
              variantsNode.setProperty (ids::current, "A02", nullptr);
              variantsNode.appendChild (storedSlot (selkor::variantKey (4), rhythm, "automat3"), nullptr);
              variantsNode.appendChild (storedSlot (selkor::variantKey (1), rhythm, "automat4"), nullptr);
              variantsNode.appendChild (juce::ValueTree ("keptAsStored").setProperty (ids::name, "x", nullptr), nullptr);
              variantsNode.appendChild (storedSlot ("sounds", rhythm, "automat5"), nullptr);
          } },
        { "the current slot stored nowhere", [&] (juce::ValueTree& variantsNode)
          {
              // Nothing is stored for B07, so the copy has to add the slot after the stored one.
              variantsNode.setProperty (ids::current, "B07", nullptr);
              variantsNode.appendChild (storedSlot (selkor::variantKey (2), rhythm, "automat3"), nullptr);
          } },
        { "the current slot stored twice", [&] (juce::ValueTree& variantsNode)
          {
              // Slot 0 appears first and last. The live pattern goes into the first; the last one,
              // told apart by its automat6 lane, has to come through as a stored slot.
              variantsNode.setProperty (ids::current, "A01", nullptr);
              variantsNode.appendChild (storedSlot (selkor::variantKey (0), rhythm, "automat3"), nullptr);
              variantsNode.appendChild (storedSlot (selkor::variantKey (3), rhythm, "automat3"), nullptr);
              variantsNode.appendChild (storedSlot (selkor::variantKey (0), rhythm, "automat6"), nullptr);
          } },
        { "no pattern label", [&] (juce::ValueTree& variantsNode)
          {
              variantsNode.setProperty (ids::current, "nothing like a label", nullptr);
              variantsNode.setProperty (ids::future, "C03", nullptr);
              variantsNode.appendChild (storedSlot (selkor::variantKey (9), rhythm, "automat3"), nullptr);
          } },
        { "no variants at all", [&] (juce::ValueTree& variantsNode)
          {
              // Removing the node only detaches it. The variantsNode handle in the loop below
              // stays valid and has no children, so the lower bound for the slices there is 0.
              root.removeChild (variantsNode, nullptr);
          } },
        { "an older layout", [&] (juce::ValueTree& variantsNode)
          {
              variantsNode.appendChild (storedSlot (selkor::variantKey (5), rhythm, "automat3"), nullptr);
              // One version behind, so the copy has to be upgraded before it is written. The loop
              // below asks for no minimum of slices in this case.
              root.setProperty (ids::schemaVersion, selkor::stateSchemaVersion - 1, nullptr);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        root.removeChild (root.getChildWithName (ids::variants), nullptr);
        // The last case lowers the version and the fifth removes the variants, so each round
        // starts by putting both back.
        root.setProperty (ids::schemaVersion, selkor::stateSchemaVersion, nullptr);
        auto variantsNode = root.getOrCreateChildWithName (ids::variants, nullptr);
        c.shape (variantsNode);
        // Struck after the slots were shaped. In the first case they hold the rhythm from before
        // this edit, so taking the stored pattern for the live one would show in the text.
        getVoiceStep (getVoice (engine.editableRhythmTree(), 0), 5).setProperty (ids::trig, 1, nullptr);

        const auto expected = wholeCopyText (engine);
        const auto whole = CopyPasteManager::serialiseCopy (manager.prepareCopy());
        ASSERT_TRUE (whole.has_value());
        EXPECT_EQ (whole->text, expected);

        // A slot a slice: the click, then one slot each turn.
        auto job = manager.beginCopy();
        int slices = 0;

        // Each call returns true once nothing is left to copy. A budget of 0.0 makes a call stop
        // as soon as it may, so the slots are spread over as many calls as possible.
        while (! CopyPasteManager::copyStoredSlots (job, 0.0))
            ++slices;

        const auto sliced = CopyPasteManager::serialiseCopy (std::move (job));
        ASSERT_TRUE (sliced.has_value());
        EXPECT_EQ (sliced->text, expected);
        // The last call, which returned true, isn't counted in slices, hence the + 1. The first
        // case has four children under variants, so at least four calls are needed and slices must
        // reach 3.
        EXPECT_GE (slices + 1, variantsNode.isValid() && (int) root[ids::schemaVersion] == selkor::stateSchemaVersion
                                   ? variantsNode.getNumChildren() : 0);
    }
}

TEST_F (CopyPasteManagerCopy, TheClickTakesTheLivePatternAndTheSlotsAsTheyStandThenTheSlicesCopyThem)
{
    const auto rhythm = engine.editableRhythmTree();
    auto variantsNode = root.getOrCreateChildWithName (ids::variants, nullptr);
    variantsNode.setProperty (ids::current, "A01", nullptr);

    for (int slot = 1; slot <= 3; ++slot)
        variantsNode.appendChild (storedSlot (selkor::variantKey (slot), rhythm, "automat3"), nullptr);

    // The live pattern is copied in this call, while the stored slots are only noted for later.
    // Slot 0 isn't stored here, so the live pattern is its sole source.
    auto job = manager.beginCopy();
    EXPECT_TRUE (job.hasSlotsToCopy());

    // After the click: an edit of the live pattern and a stored slot taken away.
    getVoiceStep (getVoice (engine.editableRhythmTree(), 0), 7).setProperty (ids::trig, 1, nullptr);
    // Takes the slot out of the live state. A detached node lives on while a ValueTree still
    // refers to it, so the job can copy what it noted at the start.
    variantsNode.removeChild (variantsNode.getChildWithName (selkor::variantKey (2)), nullptr);

    while (! CopyPasteManager::copyStoredSlots (job, 0.0)) {}

    const auto ready = CopyPasteManager::serialiseCopy (std::move (job));
    ASSERT_TRUE (ready.has_value());
    const auto copied = treeOfText (ready->text).getChildWithName (ids::variants);
    const auto current = copied.getChildWithName (selkor::variantKey (0));
    EXPECT_EQ ((int) getVoiceStep (getVoice (current.getChildWithName (ids::rhythm), 0), 7)[ids::trig], 0)
        << "the live pattern as it was at the click";
    EXPECT_TRUE (copied.getChildWithName (selkor::variantKey (2)).isValid()) << "the slots the click saw";
    // The three slots stored at the click, the removed one among them, and the current slot 0
    // added by the copy.
    EXPECT_EQ (copied.getNumChildren(), 4);
}

TEST_F (CopyPasteManagerCopy, ACopyInSlicesSaysSoAndLandsEvenWhenItsManagerGoesFirst)
{
    const auto rhythm = engine.editableRhythmTree();
    auto variantsNode = root.getOrCreateChildWithName (ids::variants, nullptr);

    for (int slot = 1; slot <= 4; ++slot)
        variantsNode.appendChild (storedSlot (selkor::variantKey (slot), rhythm, "automat3"), nullptr);

    // Holds for both rounds, as nothing below changes the state.
    const auto expected = wholeCopyText (engine);
    // Empties the list, so that toasts[0] in the first round belongs to the copy made there.
    engine.takeToasts();

    for (const auto managerGoesFirst : { false, true })
    {
        SCOPED_TRACE (managerGoesFirst ? "the manager goes first" : "the manager stays");
        clipboard->text = "before";
        // The wait below ends on the first write. Without this reset the second round would see
        // the write of the first and stop waiting at once.
        clipboard->writes = 0;
        auto copying = std::make_unique<CopyPasteManager> (engine, clipboard);
        // With no time to spend, copy() can't get through the four slots in one go and returns
        // with slots still to copy. That is the state the next checks and the early destruction
        // need.
        copying->setSliceBudget (0.0);
        copying->copy();

        EXPECT_TRUE (copying->isCopyingSlots());
        EXPECT_EQ (clipboard->text, "before") << "nothing lands before the slots are copied";

        if (managerGoesFirst)
            copying.reset();

        ASSERT_TRUE (selkor::test::runMessageLoopUntil ([this] { return clipboard->writes > 0; }, 20000));
        EXPECT_EQ (clipboard->text, expected);
        // Lets whatever follows the write run, such as the toast for the landing, before the
        // toasts are taken and counted.
        selkor::test::runMessageLoopUntilIdle();

        const auto toasts = engine.takeToasts();
        ASSERT_GE (toasts.size(), 1u);
        EXPECT_EQ (toasts[0].title, "Copying the preset");
        EXPECT_TRUE (toasts[0].message.startsWith ("4 more stored patterns")) << toasts[0].message;

        // The landing is told in the window it was copied from.
        ASSERT_EQ (toasts.size(), managerGoesFirst ? 1u : 2u);

        if (! managerGoesFirst)
        {
            EXPECT_EQ (toasts[1].kind, Toast::success);
            EXPECT_EQ (toasts[1].title, "Preset copied");
        }
    }
}

//==============================================================================
namespace
{
    // The same setup under a name of its own, so the reading tests form a separate suite.
    class CopyPasteManagerReading : public CopyPasteManagerCopy {};

    // Well-formed XML with depth elements inside each other below the root: a depth of 2 gives
    // <n><n></n></n> inside Selkor.
    juce::String nestedPreset (int depth)
    {
        juce::String open, close;

        for (int i = 0; i < depth; ++i)
        {
            open << "<n>";
            close << "</n>";
        }

        return "<?xml version=\"1.0\"?>\n<Selkor>" + open + close + "</Selkor>";
    }
}

TEST_F (CopyPasteManagerReading, TextsAreRecognisedExplainedOrRefused)
{
    struct Case
    {
        const char* what;
        juce::String text;
        // Two separate questions. clipboardHoldsPreset() takes a look at the text and may say yes
        // to something that can't be read; validTree tells whether getClipboardTree() gets a tree
        // out of it. An expected problem goes with the texts that fail the first question, not
        // with those that fail the second.
        bool holdsPreset, validTree;
        juce::String problem;
    };

    const juce::String good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Selkor presetName=\"x\"/>";
    // Well-formed and flat, so its length is the one thing that can get it refused: 5000
    // characters in the attribute against the cap of 4096 set below.
    juce::String huge = "<?xml version=\"1.0\"?>\n<Selkor a=\"";
    huge << juce::String::repeatedString ("z", 5000) << "\"/>";

    const Case cases[] {
        { "a preset", good, true, true, {} },
        { "no declaration", "<Selkor presetName=\"x\"/>", true, false, {} },
        { "blank", "  \r\n\t ", false, false, "The clipboard is empty." },
        { "nothing", "", false, false, "The clipboard is empty." },
        { "other text", "groceries: milk", false, false, "The clipboard doesn't hold a Selkor pattern." },
        { "not XML", "<?xml <Selkor <<< &&", true, false, {} },
        { "wrong root", "<?xml version=\"1.0\"?>\n<Other><Selkor/></Other>", true, false, {} },
        { "document type", "<?xml version=\"1.0\"?>\n<!DOCTYPE Selkor [<!ENTITY a \"b\">]><Selkor x=\"&a;\"/>", true, false, {} },
        { "entity only", "<?xml version=\"1.0\"?>\n<Selkor><!ENTITY a \"b\"></Selkor>", true, false, {} },
        { "over the size cap", huge, true, false, {} },
        { "past the depth cap", nestedPreset (100), true, false, {} },
        { "within the depth cap", nestedPreset (20), true, true, {} },
    };

    auto limits = CopyPasteManager::defaultReadLimits();
    // The other limits keep their defaults. The text nested 100 deep has some 740 characters, well
    // under this cap, so it is refused for its depth and not its size.
    limits.maxTextBytes = 4096;
    manager.setReadLimits (limits);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clipboard->text = c.text;

        EXPECT_EQ (manager.clipboardHoldsPreset(), c.holdsPreset);
        EXPECT_EQ (manager.clipboardProblem ("pattern"), c.problem);
        EXPECT_EQ (manager.getClipboardTree().isValid(), c.validTree);

        // A reason is asked for when the text has both marks of a preset and still gives no tree.
        // The case without a declaration has one of them and is left out of this check.
        if (! c.validTree && c.text.contains ("<?xml") && c.text.contains ("<Selkor"))
        {
            EXPECT_TRUE (manager.lastRefusal().isNotEmpty());
        }
    }

    clipboard->text = "other";
    // The word passed in goes into the sentence, so each paste command can name what it was
    // looking for.
    EXPECT_EQ (manager.clipboardProblem ("preset"), "The clipboard doesn't hold a Selkor preset.");
    EXPECT_EQ (manager.clipboardProblem ("phrase"), "The clipboard doesn't hold a Selkor phrase.");
}

TEST_F (CopyPasteManagerReading, TheSameTextIsParsedOnce)
{
    // copyHere() lands the text without handing its tree to the manager, so the first read below
    // has to parse.
    clipboard->text = copyHere();
    const auto first = manager.getClipboardTree();
    const auto second = manager.getClipboardTree();

    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first, second) << "the cached tree itself";
    EXPECT_EQ (manager.parseCount(), 1);
    EXPECT_FALSE (first.getChildWithName (ids::rigs).isValid());

    // The same preset written another way is another text: read again, to the same content.
    clipboard->text = clipboard->text.replace ("\r\n", "\n");
    // One kind of line ending was swapped for another, which changes the text but not the preset.
    const auto rewritten = manager.getClipboardTree();
    EXPECT_EQ (manager.parseCount(), 2);
    EXPECT_TRUE (rewritten.isEquivalentTo (first));

    // An invalid result is not kept.
    clipboard->text = "<?xml <Selkor";
    manager.getClipboardTree();
    manager.getClipboardTree();
    // Two parses came before, and each of the two failed reads adds one: 4. A kept failure would
    // have left the count at 3.
    EXPECT_EQ (manager.parseCount(), 4);
}

TEST_F (CopyPasteManagerReading, SlotsOnOfferAndTheirSources)
{
    clipboard->text = "<?xml version=\"1.0\"?>\n<Selkor><rhythm/></Selkor>";
    const auto bare = manager.getClipboardTree();
    ASSERT_TRUE (bare.isValid());
    // A preset without a variants node still offers one slot, A01, and its source is the preset
    // itself. An empty label leads to the same tree.
    EXPECT_EQ (CopyPasteManager::listVariantLabels (bare), juce::StringArray ("A01"));
    EXPECT_EQ (CopyPasteManager::variantSource (bare, "A01"), bare);
    EXPECT_EQ (CopyPasteManager::variantSource (bare, {}), bare);
    EXPECT_TRUE (CopyPasteManager::listVariantLabels ({}).isEmpty());

    clipboard->text = "<?xml version=\"1.0\"?>\n<Selkor><variants current=\"C03\">"
                      "<variant:H16><rhythm/></variant:H16><variant:A02/><variant:B01><melodic/></variant:B01>"
                      "<variant:C03><chord/></variant:C03></variants></Selkor>";
    const auto preset = manager.getClipboardTree();
    ASSERT_TRUE (preset.isValid());
    EXPECT_EQ (CopyPasteManager::currentVariantLabel (preset), "C03");
    // The text stores H16, A02, B01 and C03 in that order. C03 moves to the front as the current
    // slot, A02 drops out because it has no children, and B01 and H16 follow by slot number.
    EXPECT_EQ (CopyPasteManager::listVariantLabels (preset), juce::StringArray ("C03", "B01", "H16"))
        << "current first, then stored slots with content in slot order";
    // For the current label the source is the whole preset, not the stored variant:C03 node, whose
    // chord would otherwise be what comes back.
    EXPECT_EQ (CopyPasteManager::variantSource (preset, "C03"), preset);
    EXPECT_TRUE (CopyPasteManager::variantSource (preset, "B01").getChildWithName (ids::melodic).isValid());
    EXPECT_FALSE (CopyPasteManager::variantSource (preset, "A02").isValid()) << "a stored slot without children";
    EXPECT_FALSE (CopyPasteManager::variantSource (preset, "D07").isValid());
    EXPECT_FALSE (CopyPasteManager::variantSource (preset, "Z99").isValid());
}

//==============================================================================
namespace
{
    // Adds nothing to the fixture; the name keeps these tests in a suite of their own.
    class CopyPasteManagerReadingRobustness : public CopyPasteManagerCopy {};
}

TEST_F (CopyPasteManagerReadingRobustness, NestingHiddenFromACountOfTheTextIsRefusedWithOneLine)
{
    for (const auto& hostile : selkor::test::hostileXmlTexts())
    {
        SCOPED_TRACE (hostile.name);
        // The length is passed along, so the text is taken by its size and not up to a terminator.
        clipboard->text = juce::String::fromUTF8 (hostile.text.data(), (int) hostile.text.size());
        // Made anew for each text, so the count of one line below is for this text alone.
        const selkor::test::ScopedLogCapture log;

        // The look at the text still says yes; the refusal comes when the tree is asked for.
        EXPECT_TRUE (manager.clipboardHoldsPreset());
        EXPECT_FALSE (manager.getClipboardTree().isValid());
        EXPECT_TRUE (selkor::test::isHiddenNestingRefusal (manager.lastRefusal())) << manager.lastRefusal();

        // Menus ask again and again: one line for the text.
        manager.getClipboardTree();
        // The text has been asked for twice by now. An invalid tree isn't kept between calls, so
        // the single line means that the log, too, remembers which text it has already reported.
        ASSERT_EQ (log.countLinesContaining ("[clipboard] not read: "), 1);
        EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains (manager.lastRefusal()));
    }
}
