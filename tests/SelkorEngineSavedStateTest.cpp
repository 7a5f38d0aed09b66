/*
 * Saves an engine's state to a block and loads blocks into engines, checking the bytes, the tree
 * inside and what happens to the live state. save() and savedXml() take the path out through
 * getStateInformation, and blockAround() builds blocks by hand for the path in through
 * setStateInformation. Saving works on a copy: defaults are added, unassigned lanes emptied and
 * the current slot refilled there, while the live tree stays as it was. A block that cannot be
 * read must leave the engine unchanged, and a state that was restored must save to the same bytes
 * again.
 */
#include "SelkorEngine.h"
#include "Service/LaneSubtrees.h"
#include "Service/RhythmPattern.h"
#include "StateBlock.h"
#include "Support/HostileStateBlocks.h"
#include "Support/LogCapture.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    juce::MemoryBlock save (SelkorEngine& engine)
    {
        juce::MemoryBlock block;
        engine.getStateInformation (block);
        return block;
    }

    // Null when the block does not parse, so the tests check the result before they read
    // attributes.
    std::unique_ptr<juce::XmlElement> savedXml (SelkorEngine& engine)
    {
        const auto block = save (engine);
        return selkor::stateblock::parse (block.getData(), (int) block.getSize());
    }

    /** A block in the framework's layout around any text, with the length field given. */
    juce::MemoryBlock blockAround (const juce::String& text, juce::int64 lengthField)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.write ("VC2!", 4);
        // Written in little-endian order. The length is a parameter of its own so that a test can
        // make it disagree with the text.
        out.writeInt ((int) lengthField);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return block;
    }

    // The true length in bytes, not characters, and without the closing zero.
    juce::MemoryBlock blockAround (const juce::String& text)
    {
        return blockAround (text, (juce::int64) text.getNumBytesAsUTF8());
    }

    /** Runs a program with arguments, no shell; its output, or nothing when it cannot run or
        exits with an error. */
    std::optional<juce::String> runProgram (const juce::StringArray& command)
    {
        juce::ChildProcess process;

        if (! process.start (command))
            return std::nullopt;

        // Reads until the program closes its output and only then asks for the exit code, which
        // belongs to a program that has ended.
        const auto output = process.readAllProcessOutput();
        return process.getExitCode() == 0 ? std::optional<juce::String> (output.trim()) : std::nullopt;
    }

    /** An instance with a little content in every part the save touches. */
    struct SavedStateFixture : testing::Test
    {
        SavedStateFixture()
        {
            root.setProperty (ids::windowWidth, 900, nullptr);
            root.setProperty (ids::presetName, "Song", nullptr);
            root.setProperty (ids::stemScope, 2, nullptr);
            auto pattern = getOrCreateMelodicPattern (root, false, nullptr);
            pattern.removeProperty (ids::init, nullptr);   // written: no longer a side nobody touched
            pattern.setProperty (ids::name, "Line", nullptr);
            pattern.appendChild (juce::ValueTree (ids::step).setProperty ("key", 3, nullptr), nullptr);
        }

        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        SelkorEngine& engine = processor->getEngine();
        // A ValueTree is a handle to a shared node, so edits through root change the engine's live
        // state. It is taken from engine, and engine from processor, so the three must stay in
        // this order.
        juce::ValueTree root = engine.parameters.state;
    };
}

TEST_F (SavedStateFixture, TheBlockIsTheFrameworksBinaryXmlOnOneLine)
{
    const auto block = save (engine);
    const auto* bytes = static_cast<const char*> (block.getData());

    // 9 bytes surround the text: four of magic, four of length and the closing zero. An empty text
    // would give exactly 9.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9);
    // A single space between declaration and root tag, where a line break would otherwise stand.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Selkor "));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    // Saving may neither depend on the moment nor leave a trace in the state that the next save
    // would pick up.
    EXPECT_EQ (block, save (engine)) << "two saves without a change";
}

TEST_F (SavedStateFixture, RootAttributesComeInAscendingByteOrder)
{
    // Names no declaration knows: saving writes what the live state holds, and only these
    // show that upper case sorts before lower case.
    root.setProperty ("zeta", 1, nullptr);
    root.setProperty ("Alpha", 2, nullptr);
    root.setProperty ("alpha", 3, nullptr);

    const auto xml = savedXml (engine);
    ASSERT_NE (xml, nullptr);

    juce::StringArray names;

    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add (xml->getAttributeName (i));

    // Without these three in the saved copy, the loop below could pass without ever comparing
    // upper with lower case.
    ASSERT_TRUE (names.contains ("Alpha") && names.contains ("alpha") && names.contains ("zeta"));

    // Compares raw bytes: "Alpha" begins with 65 and "alpha" with 97. Strictly less also means
    // that no name occurs twice.
    for (int i = 1; i < names.size(); ++i)
        EXPECT_LT (std::strcmp (names[i - 1].toRawUTF8(), names[i].toRawUTF8()), 0) << names[i - 1] << " before " << names[i];
}

TEST_F (SavedStateFixture, APythonReaderAndXmllintReadTheBlockAsWritten)
{
    const TemporaryFolder temporary;
    const auto blockFile = temporary.folder.getChildFile ("state.bin");
    const auto textFile = temporary.folder.getChildFile ("state.xml");
    const auto block = save (engine);
    ASSERT_TRUE (blockFile.replaceWithData (block.getData(), block.getSize()));

    // Takes the block apart again outside the framework, reading the length as a little-endian
    // unsigned number, and writes the bare text to a second file for xmllint.
    const auto checked = runProgram ({ "python3", "-c",
        "import struct, sys\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "assert data[:4] == b'VC2!', 'magic'\n"
        "(length,) = struct.unpack('<I', data[4:8])\n"
        "assert length == len(data) - 9, 'length field'\n"
        "assert data[-1] == 0, 'closing zero'\n"
        "text = data[8:-1]\n"
        "assert b'\\n' not in text and b'\\r' not in text, 'one line'\n"
        "assert text.startswith(b'<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Selkor '), 'declaration'\n"
        "open(sys.argv[2], 'wb').write(text)\n"
        "print('ok')\n",
        blockFile.getFullPathName(), textFile.getFullPathName() });

    // A failed assertion and a missing python3 both give no output. The trivial second program
    // tells them apart, so only the missing interpreter skips the test.
    if (! checked.has_value() && ! runProgram ({ "python3", "-c", "print('ok')" }).has_value())
        GTEST_SKIP() << "python3 cannot be run here";

    ASSERT_EQ (checked.value_or ("failed"), "ok");

    if (! runProgram ({ "xmllint", "--version" }).has_value())
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";

    // xmllint prints nothing with --noout, so its exit code alone says whether the text is
    // well-formed.
    EXPECT_TRUE (runProgram ({ "xmllint", "--noout", textFile.getFullPathName() }).has_value());
}

TEST (SavedState, OnlyTheStandaloneKeepsItsTempo)
{
    struct Case { juce::AudioProcessor::WrapperType wrapper; bool keepsBpm; };

    for (const auto c : { Case { juce::AudioProcessor::wrapperType_VST3, false },
                          Case { juce::AudioProcessor::wrapperType_Undefined, false },
                          Case { juce::AudioProcessor::wrapperType_Standalone, true } })
    {
        SCOPED_TRACE ((int) c.wrapper);
        auto processor = makeProcessor (c.wrapper);
        auto& engine = processor->getEngine();
        // Set for all three wrappers, so a missing attribute can only come from the saving and not
        // from a state without a tempo.
        engine.parameters.state.setProperty (ids::bpm, 133.0, nullptr);

        const auto xml = savedXml (engine);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->hasAttribute ("bpm"), c.keepsBpm);
        EXPECT_TRUE (engine.parameters.state.hasProperty (ids::bpm)) << "the live state keeps it";
    }
}

TEST_F (SavedStateFixture, MissingNamingAndChannelPropertiesAreAddedToTheSavedCopyOnly)
{
    // Takes out four properties that saving has to supply by itself.
    for (const auto& id : { ids::channelA, ids::channelB, ids::version, ids::presetName })
        root.removeProperty (id, nullptr);

    const auto xml = savedXml (engine);
    ASSERT_NE (xml, nullptr);

    EXPECT_EQ (xml->getStringAttribute ("version"), "2.0.0");
    // getStringAttribute gives an empty text for a missing attribute too, so its presence is
    // checked separately.
    EXPECT_TRUE (xml->hasAttribute ("presetName"));
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "");
    // A missing attribute would read as -1 and so would not match a real channel.
    EXPECT_EQ (xml->getIntAttribute ("channelA", -1), (int) engine.cachedValues.channelA.get().get());
    EXPECT_EQ (xml->getIntAttribute ("channelB", -1), (int) engine.cachedValues.channelB.get().get());
    EXPECT_FALSE (root.hasProperty (ids::version));

    // A name that is present must survive; the empty text is used only when there is none.
    root.setProperty (ids::presetName, "Kept", nullptr);
    EXPECT_EQ (savedXml (engine)->getStringAttribute ("presetName"), "Kept");
}

TEST (SavedState, TheDemoSwitchIsSavedWhereTheDemoCanPlay)
{
    struct Case { const char* name; bool withOutputs; };

    for (const auto c : { Case { "stereo output", true }, Case { "no outputs", false } })
    {
        SCOPED_TRACE (c.name);
        const auto buses = c.withOutputs ? stereoOutput() : SelkorProcessor::BusesProperties();
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, buses);
        auto& engine = processor->getEngine();
        // Set to false so that it differs from the true used as fallback further down.
        engine.demoSound.store (false);

        const auto xml = savedXml (engine);
        ASSERT_NE (xml, nullptr);
        const auto* local = xml->getChildByName ("unifiedLocal");

        // Without outputs either the attribute or the whole node may be absent; both count as not
        // saved.
        EXPECT_EQ (local != nullptr && local->hasAttribute ("demoSound"), c.withOutputs);

        if (c.withOutputs && local != nullptr)
        {
            EXPECT_FALSE (local->getBoolAttribute ("demoSound", true));
        }
    }
}

TEST_F (SavedStateFixture, TheCurrentSlotHoldsACopyOfTheLivePattern)
{
    struct Case { const char* current; const char* slotNode; };

    // With no current slot named, the copy goes into A01.
    for (const auto c : { Case { nullptr, "variant:A01" }, Case { "B03", "variant:B03" } })
    {
        SCOPED_TRACE (c.slotNode);
        // Both cases work on the same root, so the variants left by the first are cleared away for
        // the second.
        auto variantsNode = root.getOrCreateChildWithName (ids::variants, nullptr);
        variantsNode.removeAllChildren (nullptr);
        variantsNode.removeAllProperties (nullptr);

        if (c.current != nullptr)
            variantsNode.setProperty (ids::current, c.current, nullptr);

        // An old property and an old child that must both be gone from the saved slot, which is
        // replaced and not merged.
        juce::ValueTree staleSlot (c.slotNode);
        staleSlot.setProperty ("stale", 1, nullptr);
        staleSlot.appendChild (juce::ValueTree ("old"), nullptr);
        variantsNode.appendChild (staleSlot, nullptr);
        // Makes sure the node exists, so that leaving it out of the slot is really put to the
        // test.
        root.getOrCreateChildWithName (ids::unifiedLocal, nullptr);

        const auto block = save (engine);
        const auto saved = selkor::stateblock::parseTree (block.getData(), (int) block.getSize(), selkor::stateType);
        const auto slot = saved.getChildWithName (ids::variants).getChildWithName (c.slotNode);
        ASSERT_TRUE (slot.isValid());

        EXPECT_EQ (slot.getNumProperties(), 0) << "its old properties are gone";
        juce::StringArray expected, actual;

        // The slot should hold the root's children in the same order, except the variants
        // themselves, which would nest in one another, and the unifiedLocal node.
        for (const auto& child : saved)
            if (child.getType() != ids::variants && child.getType() != ids::unifiedLocal)
                expected.add (child.getType().toString());

        for (const auto& child : slot)
            actual.add (child.getType().toString());

        EXPECT_EQ (actual, expected);
        // The lists above compare type names alone; this compares one child in full.
        EXPECT_TRUE (slot.getChildWithName (ids::melodic).isEquivalentTo (saved.getChildWithName (ids::melodic)));
        EXPECT_EQ (root.getChildWithName (ids::variants).getChildWithName (c.slotNode)["stale"].toString(), "1")
            << "the live variants stay as they were";
    }
}

TEST_F (SavedStateFixture, UnassignedAutomationLanesLoseTheirStepsInTheSavedCopyOnly)
{
    // The lane gets a step but no output type, which makes it unassigned.
    auto lane = getOrCreateAutomationLane (root, "automat3", nullptr);
    lane.removeAllChildren (nullptr);
    lane.appendChild (juce::ValueTree (ids::step).setProperty (ids::value, "5.00", nullptr), nullptr);

    const auto block = save (engine);
    const auto saved = selkor::stateblock::parseTree (block.getData(), (int) block.getSize(), selkor::stateType);

    const auto savedLane = getAutomationLane (saved, "automat3");
    ASSERT_TRUE (savedLane.isValid()) << "the lane node stays";
    EXPECT_EQ (countStepChildren (savedLane), 0);
    // The step removed from the copy is still there in the live lane.
    EXPECT_EQ (countStepChildren (getAutomationLane (root, "automat3")), 1);
}

//==============================================================================
TEST_F (SavedStateFixture, ARestoredStateSavesAgainByteForByte)
{
    // A slot other than the default A01, so the choice of slot has to survive the round trip too.
    root.getOrCreateChildWithName (ids::variants, nullptr).setProperty (ids::current, "C02", nullptr);
    const auto first = save (engine);

    auto second = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    second->getEngine().setStateInformation (first.getData(), (int) first.getSize());

    // Saving adds defaults, empties lanes and refills the slot. The bytes match only if doing all
    // this to an already saved state changes nothing more.
    EXPECT_EQ (save (second->getEngine()), first);

    const auto restored = second->getEngine().parameters.state;
    EXPECT_EQ (getMelodicPattern (restored)[ids::name].toString(), "Line");
    EXPECT_EQ (restored[ids::presetName].toString(), "Song");
    EXPECT_EQ ((int) restored[ids::windowWidth], 900);
}

TEST (SavedState, RootTagCaseAndShortTextsAreReadAsTheFrameworkReadsThem)
{
    const juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <selkor presetName=\"restored\"/>");

    struct Case { const char* name; juce::MemoryBlock block; };
    // Both blocks hold the same text with a lower-case root tag. In the second the length field
    // claims 5000 bytes more than there are, and reading stops at the real end.
    const Case cases[] = {
        { "lower-case root tag", blockAround (text) },
        { "length field beyond the data", blockAround (text, text.getNumBytesAsUTF8() + 5000) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        auto& engine = processor->getEngine();

        engine.setStateInformation (c.block.getData(), (int) c.block.getSize());

        EXPECT_EQ (engine.parameters.state[ids::presetName].toString(), "restored");
        EXPECT_TRUE (engine.takeToasts().empty());
    }
}

TEST (SavedState, ABlockWithoutAStateIsRefusedWithOneToastAndOneLine)
{
    // A fixed seed gives the same noise in each run, so a failure can be repeated.
    juce::Random random (19);
    juce::MemoryBlock noise (64);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    const juce::String other ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Other marker=\"replaced\"/>");
    // Properly closed, so the depth is the only thing wrong with it. A reader that calls itself
    // once per level would use up its stack here.
    const juce::String deep = juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000);

    // why is the reason expected in brackets at the end of the log line. A well-formed text with a
    // different root gets its own reason, the other cases share "unreadable".
    struct Case { const char* name; juce::MemoryBlock block; const char* why; };
    std::vector<Case> cases {
        { "another root tag", blockAround (other), "another root tag" },
        { "length field 0", blockAround (other, 0), "unreadable" },
        { "negative length field", blockAround (other, -4), "unreadable" },
        { "random bytes", noise, "unreadable" },
        { "not XML", blockAround ("Selkor marker=replaced"), "unreadable" },
        { "nested 100000 levels deep", blockAround (deep), "unreadable" },
    };

    for (auto& hostile : hostileStateBlocks())
        cases.push_back ({ hostile.name, hostile.block, "unreadable" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        auto& engine = processor->getEngine();
        engine.parameters.state.setProperty ("marker", "original", nullptr);
        // Clears messages left from the start of the engine, so the count below is that of the
        // load alone.
        engine.takeToasts();
        // Taken after the marker is set, so a load that reset the state to defaults would show as
        // a difference.
        const auto before = save (engine);

        // Begins after the set-up, so that only lines from the load are captured.
        const ScopedLogCapture log;
        EXPECT_FALSE (engine.setStateInformation (c.block.getData(), (int) c.block.getSize()));

        EXPECT_EQ (save (engine), before);
        EXPECT_EQ (engine.parameters.state["marker"].toString(), "original");

        const auto toasts = engine.takeToasts();
        ASSERT_EQ (toasts.size(), 1u);
        EXPECT_EQ (toasts[0].kind, 3);
        EXPECT_EQ (toasts[0].title, "Project state not read");
        EXPECT_EQ (toasts[0].message, "The saved state could not be read, so this instance starts from its defaults.");
        // The toast only informs: it offers neither a button text nor something to run.
        EXPECT_TRUE (toasts[0].actionLabel.isEmpty());
        EXPECT_FALSE ((bool) toasts[0].action);

        const auto expectedLine = "setStateInformation: " + juce::String ((int) c.block.getSize())
                                + " bytes that do not hold a Selkor state (" + c.why + ")";
        // The line must appear exactly once; lines from elsewhere may stand beside it.
        const auto lines = log.getLines();
        EXPECT_EQ (std::count (lines.begin(), lines.end(), expectedLine), 1) << lines.joinIntoString ("\n");
    }
}

TEST (SavedState, AValueThatSpellsADeclarationIsWrittenEscapedAndLoads)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    // In an attribute the characters that would open a declaration are written escaped. The loader
    // therefore takes them as plain text and hands back the same value.
    engine.parameters.state.setProperty (ids::presetName, juce::String (declarationLookingValue()), nullptr);
    const auto saved = save (engine);

    auto second = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    second->getEngine().takeToasts();
    EXPECT_TRUE (second->getEngine().setStateInformation (saved.getData(), (int) saved.getSize()));

    EXPECT_EQ (second->getEngine().parameters.state[ids::presetName].toString(), declarationLookingValue());
    EXPECT_TRUE (second->getEngine().takeToasts().empty());
    EXPECT_EQ (save (second->getEngine()), saved);
}

TEST (SavedState, AnEmptyBlockIsRefusedSilently)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    engine.takeToasts();

    const ScopedLogCapture log;
    // Refused like the other blocks, but an empty block is no damaged state, so neither toast nor
    // log line appears.
    EXPECT_FALSE (engine.setStateInformation (nullptr, 0));

    EXPECT_TRUE (engine.takeToasts().empty());
    EXPECT_FALSE (log.getLines().joinIntoString ("\n").contains ("setStateInformation"));
}

TEST (SavedState, ThousandRandomBlocksLeaveTheStateAsItWas)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    engine.parameters.state.setProperty ("marker", "original", nullptr);
    const auto before = save (engine);
    juce::Random random (1000);

    for (int i = 0; i < 1000; ++i)
    {
        // Half of them carry the magic and a plausible length, so the parser sees noise too.
        juce::MemoryBlock block ((size_t) random.nextInt ({ 0, 300 }));
        random.fillBitsRandomly (block.getData(), block.getSize());

        // The magic and the length fill bytes 0 to 7, so shorter blocks have no room for them and
        // stay pure noise.
        if (i % 2 == 0 && block.getSize() > 8)
        {
            std::memcpy (block.getData(), "VC2!", 4);
            // The end of the range is exclusive, so this is 1 to 399, sometimes more than the
            // block holds. The swap keeps the field little-endian on any machine.
            const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) random.nextInt ({ 1, 400 }));
            std::memcpy (static_cast<char*> (block.getData()) + 4, &length, 4);
        }

        // The blocks all go to one engine, so the single comparison at the end also finds damage
        // that builds up over several loads.
        engine.setStateInformation (block.getData(), (int) block.getSize());
    }

    EXPECT_EQ (save (engine), before);
}

TEST (SavedState, ARestoredDemoSwitchTakesEffectAndTheHistoryIsClearedLater)
{
    auto source = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    source->getEngine().demoSound.store (false);
    const auto block = save (source->getEngine());

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    auto& engine = processor->getEngine();
    // The target starts with the opposite of the saved switch and with notesCut false, so both
    // checks below show a real change.
    engine.demoSound.store (true);
    engine.notesCut.store (false);
    engine.undoManager.beginAction ("test-edit", {});
    // An edit made through the undo manager, so that there is a history for the restore to clear.
    engine.parameters.state.setProperty ("edited", 1, &engine.undoManager);

    engine.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FALSE (engine.demoSound.load());
    EXPECT_TRUE (engine.notesCut.load());
    EXPECT_FALSE ((bool) engine.parameters.state.getChildWithName (ids::unifiedLocal)[ids::demoSound]);

    // The restore does not clear the history itself but starts a timer of 100 ms that does.
    EXPECT_TRUE (engine.delayedClearUndoHistory.isTimerRunning());
    EXPECT_EQ (engine.delayedClearUndoHistory.getTimerInterval(), 100);
    // Called directly, so the test needs neither the wait nor a running message loop.
    engine.delayedClearUndoHistory.timerCallback();
    EXPECT_FALSE (engine.undoManager.canUndo());
}
