/*
 * Builds plug-in engines, saves their state into binary blocks and restores such blocks, then
 * compares bytes, trees, toasts and log lines. Data runs from the live tree in parameters.state
 * through getStateInformation into a block, and back through a parser or setStateInformation into
 * the same engine or a fresh one. Small helpers wrap arbitrary text in the block layout or cut the
 * text out again, so a test can damage a saved state at a chosen place. Tests that reuse one
 * engine depend on their order of steps, because what a restore keeps depends on the one before
 * it. In the threaded tests the test body plays the message thread, and whether it runs its loop
 * or blocks in a join decides which path a host call takes.
 */
#include "Engine/Core/Labels.h"
#include "Support/SelkorEngineTestAccess.h"
#include "SelkorEngine.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Presets/PatternSlotSync.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Presets/StateUpgrade.h"
#include "Engine/SavedState/StateBlock.h"
#include "Engine/SavedState/StateXmlReader.h"
#include "Support/FrameworkSavedState.h"
#include "Support/HostileStateBlocks.h"
#include "Support/LogCapture.h"
#include "Support/MessageLoop.h"
#include "Support/StateXmlCases.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <thread>
#include <unordered_set>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    // Calls the engine on the calling thread, so in most tests this is a save on the message
    // thread with nothing to wait for. Comparing two results with == compares size and bytes.
    juce::MemoryBlock save (SelkorEngine& engine)
    {
        juce::MemoryBlock block;
        engine.getStateInformation (block);
        return block;
    }

    // Parses the block without restoring it, so a test sees the attributes as they were written,
    // before a load could add or rename any. The pointer is null when the block does not parse.
    std::unique_ptr<juce::XmlElement> savedXml (SelkorEngine& engine)
    {
        const auto block = save (engine);
        return selkor::stateblock::parse (block.getData(), (int) block.getSize());
    }

    /** A block in the framework's layout around any bytes, with the length field given. */
    juce::MemoryBlock blockAround (const std::string& bytes, juce::int64 lengthField)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        // Four bytes of magic and four of length come before the text and one zero after it. That
        // makes nine bytes that are not text, which is where the offset 8 and the "size - 9"
        // throughout these tests come from.
        out.write ("VC2!", 4);
        // The field is written as given, little-endian and cut to 32 bits, with no look at how
        // many bytes follow. This lets a test claim 0, a negative number or more than is there: -4
        // is stored as FC FF FF FF.
        out.writeInt ((int) lengthField);
        out.write (bytes.data(), bytes.size());
        out.writeByte (0);
        return block;
    }

    // The text goes in as UTF-8, so a matching length field has to count bytes and not characters.
    juce::MemoryBlock blockAround (const juce::String& text, juce::int64 lengthField)
    {
        return blockAround (text.toStdString(), lengthField);
    }

    // The byte count leaves out the terminating zero, which the layout does not count either. For
    // "<a/>" the field holds 4 and the whole block is 13 bytes.
    juce::MemoryBlock blockAround (const juce::String& text)
    {
        return blockAround (text, (juce::int64) text.getNumBytesAsUTF8());
    }

    /** Restores a block that holds no state into a fresh instance: the instance keeps its
        state, posts one error toast and writes one diagnostic line naming the reason. */
    void expectRefusedWithOneToastAndOneLine (const juce::MemoryBlock& block, const char* why)
    {
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        auto& engine = processor->getEngine();
        // The marker is a property of the live tree, so it tells whether the refused block
        // replaced or cleared anything, apart from the comparison of saved bytes below.
        engine.parameters.state.setProperty ("marker", "original", nullptr);
        // Toasts raised while the instance was built would be counted with those of the restore,
        // so the queue is emptied first.
        engine.takeToasts();
        // Taken after the marker is set and before the log capture starts: the marker is part of
        // the bytes compared, and nothing this save may log is captured.
        const auto before = save (engine);

        const ScopedLogCapture log;
        EXPECT_FALSE (engine.setStateInformation (block.getData(), (int) block.getSize()));

        EXPECT_EQ (save (engine), before);
        EXPECT_EQ (engine.parameters.state["marker"].toString(), "original");

        const auto toasts = engine.takeToasts();
        // An assertion rather than an expectation, because the lines below index the first toast.
        // It leaves this helper only; the calling test goes on with its next case.
        ASSERT_EQ (toasts.size(), 1u);
        EXPECT_EQ (toasts[0].kind, 3);
        EXPECT_EQ (toasts[0].title, "Project state not read");
        EXPECT_EQ (toasts[0].message, "The saved state could not be read, so this instance starts from its defaults.");
        EXPECT_TRUE (toasts[0].actionLabel.isEmpty());
        EXPECT_FALSE ((bool) toasts[0].action);

        // The number in the line is the size of the whole block, header and closing zero included,
        // and not the value of the length field. A block around 20 bytes of text is reported as 29
        // bytes.
        const auto expectedLine = "setStateInformation: " + juce::String ((int) block.getSize())
                                + " bytes that do not hold a Selkor state (" + why + ")";
        const auto lines = log.getLines();
        // Whole lines are compared, so a line with another reason or another size counts as
        // missing, and the same line written twice fails as well.
        EXPECT_EQ (std::count (lines.begin(), lines.end(), expectedLine), 1) << lines.joinIntoString ("\n");
    }

    /** Runs a program with arguments, no shell; its output, or nothing when it cannot run or
        exits with an error. */
    std::optional<juce::String> runProgram (const juce::StringArray& command)
    {
        juce::ChildProcess process;

        if (! process.start (command))
            return std::nullopt;

        // Reading to the end waits until the program closes its output. Asking for the exit code
        // first could meet a program that is still running, or one held up by a full pipe.
        const auto output = process.readAllProcessOutput();
        // Trimming takes off the line break that a printed line ends with, so "ok\n" compares
        // equal to "ok". A program that succeeds without printing gives an empty string, which
        // still has a value.
        return process.getExitCode() == 0 ? std::optional<juce::String> (output.trim()) : std::nullopt;
    }

    // Builds a stored slot from the live melodic part. The part is copied because a tree node has
    // one parent: appending the original would take it out of the live state.
    juce::ValueTree slotWithMelodicCopy (const juce::ValueTree& root, const juce::String& key)
    {
        juce::ValueTree slot (key);
        slot.appendChild (root.getChildWithName (ids::melodic).createCopy(), nullptr);
        return slot;
    }

    // Gives the steps rising values from 40, so three steps hold 40, 41 and 42. A step that is
    // dropped, doubled or moved by a save then shows up in the bytes.
    juce::ValueTree laneWithSteps (const juce::Identifier& type, int numSteps)
    {
        juce::ValueTree lane (type);
        lane.setProperty (ids::seed, 77, nullptr);

        for (int i = 0; i < numSteps; ++i)
            lane.appendChild (juce::ValueTree (ids::step).setProperty (ids::value, 40 + i, nullptr), nullptr);

        return lane;
    }

    // Holds one voice whose instrument is the old code "LG", which saving and loading rename. A
    // slot with this child is therefore one whose saved text differs from its live content.
    juce::ValueTree legacyVoice()
    {
        juce::ValueTree rhythm (ids::rhythm);
        rhythm.appendChild (juce::ValueTree (ids::voice).setProperty (ids::instrument, "LG", nullptr), nullptr);
        return rhythm;
    }

    /** An instance with a little content in every part the save touches. */
    struct SavedStateFixture : testing::Test
    {
        // Writes through root, which is a handle on the engine's own tree and not a copy, so these
        // values are in the live state before a test body starts. No undo manager is passed, so
        // none of them can be undone.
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

        // Members are initialised in the order they are declared, and all three before the
        // constructor's body runs. The engine reference needs the processor and the tree handle
        // needs the engine, so this order must stay.
        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        SelkorEngine& engine = processor->getEngine();
        juce::ValueTree root = engine.parameters.state;
    };
}

// Takes the block apart by hand, without the parser the other tests use, so an error made alike in
// writing and reading cannot hide here.
TEST_F (SavedStateFixture, TheBlockIsTheFrameworksBinaryXmlOnOneLine)
{
    const auto block = save (engine);
    const auto* bytes = static_cast<const char*> (block.getData());

    // The unsigned "size - 9" below would wrap round for a shorter block, and the byte reads would
    // run past its end.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // Only the text is counted by the field: a block of 109 bytes must state 100. The bytes are
    // decoded as little-endian whatever machine runs the test.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Selkor "));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    EXPECT_EQ (block, save (engine)) << "two saves without a change";
}

// The attributes are read back in the order they stand in the text, so their index gives the order
// in which saving wrote them.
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

    // Without these three names the loop below could pass on attributes that are all lower case
    // and show nothing about upper case.
    ASSERT_TRUE (names.contains ("Alpha") && names.contains ("alpha") && names.contains ("zeta"));

    // Bytes are compared, so "Alpha" (first byte 0x41) must come before "alpha" (0x61). The
    // comparison is strict, so a name written twice fails too.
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

    // A failed assert ends Python with an error code, which runProgram turns into no value. The
    // text file is written after the last check, so xmllint below gets a file only when the layout
    // was right.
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

    // A missing interpreter and a failed check look alike in the first result. A program that
    // cannot fail is run to tell them apart: if that one does not run either, the test is skipped,
    // otherwise the failure is real.
    if (! checked.has_value() && ! runProgram ({ "python3", "-c", "print('ok')" }).has_value())
        GTEST_SKIP() << "python3 cannot be run here";

    // The fallback text turns a script that stopped at an assert into a readable mismatch instead
    // of an access to an empty optional.
    ASSERT_EQ (checked.value_or ("failed"), "ok");

    // By now the Python checks have passed. A machine without xmllint skips the last check only,
    // though the test is then reported as skipped.
    if (! runProgram ({ "xmllint", "--version" }).has_value())
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";

    // With --noout the tool prints nothing for a well-formed file, so success is an empty string
    // and it is has_value, not the text, that is asked.
    EXPECT_TRUE (runProgram ({ "xmllint", "--noout", textFile.getFullPathName() }).has_value());
}

// The tempo is set in the live state for each wrapper and then looked for in the saved XML. An
// undefined wrapper counts as a plug-in here, so only an explicit standalone writes the attribute.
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
        engine.parameters.state.setProperty (ids::bpm, 133.0, nullptr);

        const auto xml = savedXml (engine);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->hasAttribute ("bpm"), c.keepsBpm);
        EXPECT_TRUE (engine.parameters.state.hasProperty (ids::bpm)) << "the live state keeps it";
    }
}

// The properties are taken out of the live tree first, so whatever the XML holds for them must
// have been filled in by the save.
TEST_F (SavedStateFixture, MissingNamingAndChannelPropertiesAreAddedToTheSavedCopyOnly)
{
    for (const auto& id : { ids::channelA, ids::channelB, ids::version, ids::presetName })
        root.removeProperty (id, nullptr);

    const auto xml = savedXml (engine);
    ASSERT_NE (xml, nullptr);

    EXPECT_EQ (xml->getStringAttribute ("version"), "2.0.0");
    // Presence is asked for separately because a missing attribute also reads as an empty string,
    // which would satisfy the comparison that follows.
    EXPECT_TRUE (xml->hasAttribute ("presetName"));
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "");
    // The fallback -1 makes an attribute that was not written fail the comparison, unless the
    // cached channel were itself -1.
    EXPECT_EQ (xml->getIntAttribute ("channelA", -1), (int) engine.cachedValues().channelA.get().get());
    EXPECT_EQ (xml->getIntAttribute ("channelB", -1), (int) engine.cachedValues().channelB.get().get());
    EXPECT_FALSE (root.hasProperty (ids::version));

    // The other half of the rule: a name that exists is written as it is and is not replaced by
    // the empty default.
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
        // The switch is turned off before saving, so the value found in the XML can be told from a
        // default of true.
        SelkorEngineTestAccess::configuration (engine).demoSound.store (false);

        const auto xml = savedXml (engine);
        ASSERT_NE (xml, nullptr);
        const auto* local = xml->getChildByName ("unifiedLocal");

        EXPECT_EQ (local != nullptr && local->hasAttribute ("demoSound"), c.withOutputs);

        if (c.withOutputs && local != nullptr)
        {
            // The default passed is true, so only an attribute that really holds false passes.
            EXPECT_FALSE (local->getBoolAttribute ("demoSound", true));
        }
    }
}

TEST_F (SavedStateFixture, TheCurrentSlotHoldsACopyOfTheLivePattern)
{
    struct Case { const char* current; const char* slotNode; };

    // Without a current property the live pattern goes into slot A01, with one it goes into the
    // slot named. The second pass uses B03 so that the fallback cannot satisfy it.
    for (const auto c : { Case { nullptr, "variant:A01" }, Case { "B03", "variant:B03" } })
    {
        SCOPED_TRACE (c.slotNode);
        auto variantsNode = root.getOrCreateChildWithName (ids::variants, nullptr);
        // Both passes share the fixture's tree, so what the first left behind, its slot and the
        // current property, has to go before the second is set up.
        variantsNode.removeAllChildren (nullptr);
        variantsNode.removeAllProperties (nullptr);

        if (c.current != nullptr)
            variantsNode.setProperty (ids::current, c.current, nullptr);

        // The slot starts with a property and a child that the live pattern does not have. If
        // saving merged into it instead of replacing its content, one of the two would still be in
        // the saved slot.
        juce::ValueTree staleSlot (c.slotNode);
        staleSlot.setProperty ("stale", 1, nullptr);
        staleSlot.appendChild (juce::ValueTree ("old"), nullptr);
        variantsNode.appendChild (staleSlot, nullptr);
        // Makes sure the root has such a child, so that its absence from the saved slot is really
        // tested and not simply a case that never came up.
        root.getOrCreateChildWithName (ids::unifiedLocal, nullptr);

        const auto block = save (engine);
        const auto saved = selkor::stateblock::parseTree (block.getData(), (int) block.getSize(), selkor::stateType);
        const auto slot = saved.getChildWithName (ids::variants).getChildWithName (c.slotNode);
        ASSERT_TRUE (slot.isValid());

        EXPECT_EQ (slot.getNumProperties(), 0) << "its old properties are gone";
        juce::StringArray expected, actual;

        // The expected list is taken from the saved root itself: every child type in its order,
        // less the four kinds that belong to the instance and not to a pattern. A new pattern part
        // is therefore expected in the slot without a change here.
        for (const auto& child : saved)
            if (child.getType() != ids::variants && child.getType() != ids::unifiedLocal
                && child.getType() != ids::ledger && child.getType() != juce::Identifier ("sounds"))
                expected.add (child.getType().toString());

        for (const auto& child : slot)
            actual.add (child.getType().toString());

        EXPECT_EQ (actual, expected);
        EXPECT_TRUE (slot.getChildWithName (ids::melodic).isEquivalentTo (saved.getChildWithName (ids::melodic)));
        EXPECT_EQ (root.getChildWithName (ids::variants).getChildWithName (c.slotNode)["stale"].toString(), "1")
            << "the live variants stay as they were";
    }
}

// The lane gets exactly one step and no parameter to drive. The saved lane must count 0 steps and
// the live one still 1, which shows that the steps were dropped from the output and not from the
// tree.
TEST_F (SavedStateFixture, UnassignedAutomationLanesLoseTheirStepsInTheSavedCopyOnly)
{
    auto lane = getOrCreateAutomationLane (root, "automat3", nullptr);
    lane.removeAllChildren (nullptr);
    lane.appendChild (juce::ValueTree (ids::step).setProperty (ids::value, "5.00", nullptr), nullptr);

    const auto block = save (engine);
    const auto saved = selkor::stateblock::parseTree (block.getData(), (int) block.getSize(), selkor::stateType);

    const auto savedLane = getAutomationLane (saved, "automat3");
    ASSERT_TRUE (savedLane.isValid()) << "the lane node stays";
    EXPECT_EQ (countStepChildren (savedLane), 0);
    EXPECT_EQ (countStepChildren (getAutomationLane (root, "automat3")), 1);
}

//==============================================================================
TEST_F (SavedStateFixture, ARestoredStateSavesAgainByteForByte)
{
    // Naming a current slot makes the save write a copy of the pattern into it. The round trip
    // then also covers a block in which the pattern stands twice.
    root.getOrCreateChildWithName (ids::variants, nullptr).setProperty (ids::current, "C02", nullptr);
    const auto first = save (engine);

    auto second = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    second->getEngine().setStateInformation (first.getData(), (int) first.getSize());

    EXPECT_EQ (save (second->getEngine()), first);

    // Fetched after the restore, because a restore replaces the stored slots and other parts of
    // the state; the values are read from what the engine holds now.
    const auto restored = second->getEngine().parameters.state;
    EXPECT_EQ (getMelodicPattern (restored)[ids::name].toString(), "Line");
    EXPECT_EQ (restored[ids::presetName].toString(), "Song");
    EXPECT_EQ ((int) restored[ids::windowWidth], 900);
}

TEST (SavedState, RootTagCaseAndShortTextsAreReadAsTheFrameworkReadsThem)
{
    // The tag differs from the usual one in its first letter only, and the text holds a single
    // attribute. Finding "restored" afterwards is enough to show that the block was taken.
    const juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <selkor presetName=\"restored\"/>");

    struct Case { const char* name; juce::MemoryBlock block; };
    // Neither block is damaged enough to be refused. The second claims 5000 bytes more than it
    // carries, so reading has to stop at the end of the data instead of trusting the field.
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
    // The seed is fixed, so the noise is the same in every run and a failure can be repeated.
    juce::Random random (19);
    juce::MemoryBlock noise (64);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    // Well-formed XML that carries the marker with another value. If the root tag were not
    // checked, the marker would change to "replaced" and the helper would notice.
    const juce::String other ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Other marker=\"replaced\"/>");
    // A reader that calls itself once per level would need 100000 nested calls for this text,
    // enough to exhaust a thread's stack. It has to give up at some depth and report the text as
    // unreadable.
    const juce::String deep = juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000);

    struct Case { const char* name; juce::MemoryBlock block; const char* why; };
    std::vector<Case> cases {
        { "another root tag", blockAround (other), "another root tag" },
        { "length field 0", blockAround (other, 0), "unreadable" },
        { "negative length field", blockAround (other, -4), "unreadable" },
        { "random bytes", noise, "unreadable" },
        { "not XML", blockAround ("Selkor marker=replaced"), "unreadable" },
        { "nested 100000 levels deep", blockAround (deep), "unreadable" },
    };

    // The shared hostile blocks go through the same check as the ones above, and all of them are
    // expected to give the same reason.
    for (auto& hostile : hostileStateBlocks())
        cases.push_back ({ hostile.name, hostile.block, "unreadable" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectRefusedWithOneToastAndOneLine (c.block, c.why);
    }
}

// Saves a preset name that looks like markup and restores it elsewhere. Equal values, no toast and
// equal bytes after a second save together show that escaping and reading undo each other.
TEST (SavedState, AValueThatSpellsADeclarationIsWrittenEscapedAndLoads)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    engine.parameters.state.setProperty (ids::presetName, juce::String (declarationLookingValue()), nullptr);
    const auto saved = save (engine);

    auto second = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    second->getEngine().takeToasts();
    EXPECT_TRUE (second->getEngine().setStateInformation (saved.getData(), (int) saved.getSize()));

    EXPECT_EQ (second->getEngine().parameters.state[ids::presetName].toString(), declarationLookingValue());
    EXPECT_TRUE (second->getEngine().takeToasts().empty());
    EXPECT_EQ (save (second->getEngine()), saved);
}

// Unlike damaged data, a block of no bytes gives neither a toast nor a log line. It is still
// refused, so the caller can tell that nothing was restored.
TEST (SavedState, AnEmptyBlockIsRefusedSilently)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    engine.takeToasts();

    const ScopedLogCapture log;
    // A null pointer with size 0 must be turned away before anything reads the header.
    EXPECT_FALSE (engine.setStateInformation (nullptr, 0));

    EXPECT_TRUE (engine.takeToasts().empty());
    EXPECT_FALSE (log.getLines().joinIntoString ("\n").contains ("setStateInformation"));
}

// One engine takes all the blocks, so damage that builds up over many refusals would show in the
// final comparison. The results of the single calls are not looked at, as only the state after the
// last one counts.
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
        // The upper bound of the range is left out, so sizes run from 0 to 299 bytes. Blocks too
        // short for a header are among them.
        random.fillBitsRandomly (block.getData(), block.getSize());

        if (i % 2 == 0 && block.getSize() > 8)
        {
            // Done for even rounds with more than eight bytes, so the header fits. The length runs
            // from 1 to 399 while a block has at most 299 bytes, so some fields point past the end
            // and some stop short of it.
            std::memcpy (block.getData(), "VC2!", 4);
            const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) random.nextInt ({ 1, 400 }));
            std::memcpy (static_cast<char*> (block.getData()) + 4, &length, 4);
        }

        engine.setStateInformation (block.getData(), (int) block.getSize());
    }

    EXPECT_EQ (save (engine), before);
}

TEST (SavedState, ARestoredDemoSwitchTakesEffectAndTheHistoryIsClearedLater)
{
    auto source = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    SelkorEngineTestAccess::configuration (source->getEngine()).demoSound.store (false);
    const auto block = save (source->getEngine());

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    auto& engine = processor->getEngine();
    // The target starts with the opposite of the saved switch, and the cut flag starts down. The
    // restore has to change both, or the checks below fail.
    SelkorEngineTestAccess::configuration (engine).demoSound.store (true);
    SelkorEngineTestAccess::crossThread (engine).notesCut.store (false);
    // An undoable edit gives the history something to lose. With an empty history, the final check
    // would pass even if nothing had been cleared.
    engine.undoManager.beginAction ("test-edit", {});
    engine.parameters.state.setProperty ("edited", 1, &engine.undoManager);

    engine.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FALSE (engine.demoSound().load());
    EXPECT_TRUE (engine.notesCut().load());
    EXPECT_FALSE ((bool) engine.parameters.state.getChildWithName (ids::unifiedLocal)[ids::demoSound]);

    EXPECT_TRUE (engine.delayedClearUndoHistory().isTimerRunning());
    EXPECT_EQ (engine.delayedClearUndoHistory().getTimerInterval(), 100);
    // Calling the timer's callback directly stands in for waiting the 100 ms, so the test neither
    // sleeps nor needs a running message loop.
    SelkorEngineTestAccess::messageThread (engine).delayedClearUndoHistory.timerCallback();
    EXPECT_FALSE (engine.undoManager.canUndo());
}

TEST (SavedState, ARestoreFreesTheStateItReplacesEvenAfterASave)
{
    auto source = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    const auto block = save (source->getEngine());

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    auto& engine = processor->getEngine();

    // A marker deep in a stored slot of the state to be replaced; a save first, so the texts
    // kept for the slots follow them too.
    auto slot = engine.parameters.state.getOrCreateChildWithName (ids::variants, nullptr)
                                      .getOrCreateChildWithName (selkor::variantKey (5), nullptr);
    juce::ValueTree leaf ("leaf");
    slot.appendChild (juce::ValueTree ("part"), nullptr);
    slot.getChild (0).appendChild (leaf, nullptr);
    // A reference-counted object makes the life of the old tree visible: each property that holds
    // it adds one to its count, and a freed tree takes its share back.
    juce::DynamicObject::Ptr marker (new juce::DynamicObject());
    leaf.setProperty ("marker", juce::var (marker.get()), nullptr);
    // These local handles would keep the nodes alive by themselves. Once they are dropped, only
    // the engine and what it keeps can hold the marker.
    leaf = {};
    slot = {};
    save (engine);
    // Something in the engine must still hold the marker here, otherwise the count of 1 at the end
    // would prove nothing.
    ASSERT_GT (marker->getReferenceCount(), 1);

    ASSERT_TRUE (engine.setStateInformation (block.getData(), (int) block.getSize()));

    // The one reference left is the local one. A higher count would mean that a part of the
    // replaced state, or a record kept for its slots, still lives.
    EXPECT_EQ (marker->getReferenceCount(), 1);
    EXPECT_EQ (save (engine), block);
}

//==============================================================================
TEST (SavedState, EverySaveIsByteForByteWhatTheFrameworkPathWrites)
{
    using Change = std::function<void (SelkorEngine&, juce::ValueTree&)>;
    // Each case is a change made to a new instance before it is saved twice, once by the engine
    // and once through the framework. The wrapper is part of the case because it decides whether
    // the tempo is written.
    struct Case { const char* name; juce::AudioProcessor::WrapperType wrapper; Change change; };

    const auto variantsOf = [] (juce::ValueTree& root) { return root.getOrCreateChildWithName (ids::variants, nullptr); };

    const Case cases[] {
        { "a new instance", juce::AudioProcessor::wrapperType_VST3, [] (SelkorEngine&, juce::ValueTree&) {} },
        { "the standalone keeps its tempo", juce::AudioProcessor::wrapperType_Standalone,
          [] (SelkorEngine&, juce::ValueTree& root) { root.setProperty (ids::bpm, 133.5, nullptr); } },
        { "a full pattern", juce::AudioProcessor::wrapperType_VST3,
          [] (SelkorEngine&, juce::ValueTree& root) { addFullPattern (root); } },
        { "the current slot among the stored ones", juce::AudioProcessor::wrapperType_VST3, [=] (SelkorEngine&, juce::ValueTree& root)
          {
              // The current slot stands between two stored ones and has stale content, so the live
              // pattern must replace it in its place and leave its neighbours as they are.
              auto variants = variantsOf (root);
              variants.setProperty (ids::current, "B02", nullptr);
              variants.appendChild (slotWithMelodicCopy (root, "variant:A01"), nullptr);
              variants.appendChild (juce::ValueTree ("variant:B02").setProperty ("stale", 1, nullptr), nullptr);
              variants.appendChild (slotWithMelodicCopy (root, "variant:C01"), nullptr);
          } },
        { "a current slot not stored yet", juce::AudioProcessor::wrapperType_VST3, [=] (SelkorEngine&, juce::ValueTree& root)
          {
              // Here the current slot has no node yet, so the save has to add one after the stored
              // slot without adding it to the live tree.
              auto variants = variantsOf (root);
              variants.setProperty (ids::current, "D05", nullptr);
              variants.appendChild (slotWithMelodicCopy (root, "variant:A01"), nullptr);
          } },
        { "a current slot name that names no slot", juce::AudioProcessor::wrapperType_VST3, [=] (SelkorEngine&, juce::ValueTree& root)
          {
              // "Z99" fits no slot, so this case fixes what both paths do with a name they cannot
              // place: whatever the framework path writes, the engine must write too.
              auto variants = variantsOf (root);
              variants.setProperty (ids::current, "Z99", nullptr);
              variants.appendChild (slotWithMelodicCopy (root, "variant:A01"), nullptr);
          } },
        { "stored slots that saving changes", juce::AudioProcessor::wrapperType_VST3, [=] (SelkorEngine&, juce::ValueTree& root)
          {
              auto variants = variantsOf (root);
              // Points at a slot that none of the nodes below uses. Were it one of them, the live
              // pattern would replace its content and its special case would never be written.
              variants.setProperty (ids::current, "H16", nullptr);

              auto unassigned = slotWithMelodicCopy (root, "variant:A02");
              juce::ValueTree automations (ids::automations);
              automations.appendChild (laneWithSteps ("automation:automat3", 2), nullptr);
              unassigned.appendChild (automations, nullptr);
              variants.appendChild (unassigned, nullptr);

              auto shortLane = slotWithMelodicCopy (root, "variant:A03");
              shortLane.getChildWithName (ids::melodic).appendChild (laneWithSteps ("deviation:mute", 3), nullptr);
              variants.appendChild (shortLane, nullptr);

              auto legacy = slotWithMelodicCopy (root, "variant:A04");
              legacy.appendChild (legacyVoice(), nullptr);
              variants.appendChild (legacy, nullptr);

              auto antiRhythm = slotWithMelodicCopy (root, "variant:A05");
              antiRhythm.appendChild (juce::ValueTree ("rhythmAnti"), nullptr);
              variants.appendChild (antiRhythm, nullptr);

              auto longLane = slotWithMelodicCopy (root, "variant:A06");
              longLane.getChildWithName (ids::melodic).appendChild (laneWithSteps ("deviation:slide", 3000), nullptr);
              variants.appendChild (longLane, nullptr);

              // At its length, with a child that is no step among the steps: written as it stands.
              auto foreignChild = slotWithMelodicCopy (root, "variant:A07");
              foreignChild.getChildWithName (ids::melodic).appendChild (laneWithSteps ("deviation:octave", 3), nullptr);
              normaliseLaneLengths (foreignChild);
              foreignChild.getChildWithName (ids::melodic).getChildWithName ("deviation:octave").addChild (juce::ValueTree ("note"), 1, nullptr);
              variants.appendChild (foreignChild, nullptr);

              // Not a slot: its unassigned lane keeps its steps, its voice is still renamed.
              juce::ValueTree other ("other");
              other.appendChild (automations.createCopy(), nullptr);
              other.appendChild (legacyVoice(), nullptr);
              variants.appendChild (other, nullptr);
          } },
        { "an older layout upgrades every slot", juce::AudioProcessor::wrapperType_VST3, [=] (SelkorEngine&, juce::ValueTree& root)
          {
              // An older version number makes the save upgrade the stored slots, so none of them
              // can be written straight from its live content.
              root.setProperty (ids::schemaVersion, 10, nullptr);
              auto variants = variantsOf (root);
              auto slot = slotWithMelodicCopy (root, "variant:A02");
              slot.appendChild (juce::ValueTree (ids::PARAM).setProperty (ids::id, "VARIANT", nullptr).setProperty (ids::value, 3, nullptr), nullptr);
              variants.appendChild (slot, nullptr);
          } },
        { "128 filled slots", juce::AudioProcessor::wrapperType_VST3, [=] (SelkorEngine&, juce::ValueTree& root)
          {
              // Starts from an empty node so that the 128 slots stand in index order with none
              // twice.
              auto variants = variantsOf (root);
              variants.removeAllChildren (nullptr);

              for (int slot = 0; slot < 128; ++slot)
                  variants.appendChild (slotWithMelodicCopy (root, selkor::variantKey (slot)), nullptr);
          } },
        { "two nodes named variants", juce::AudioProcessor::wrapperType_VST3, [=] (SelkorEngine&, juce::ValueTree& root)
          {
              // Looking up a child by name finds the first match only. The second node of the same
              // name is the trap here: both paths must treat it alike.
              variantsOf (root).appendChild (slotWithMelodicCopy (root, "variant:A01"), nullptr);
              juce::ValueTree second (ids::variants);
              second.appendChild (slotWithMelodicCopy (root, "variant:A09"), nullptr);
              root.appendChild (second, nullptr);
          } },
        { "no variants at all", juce::AudioProcessor::wrapperType_VST3, [] (SelkorEngine&, juce::ValueTree& root)
          {
              root.removeChild (root.getChildWithName (ids::variants), nullptr);
          } },
        { "side trees, texts and every property type", juce::AudioProcessor::wrapperType_VST3, [] (SelkorEngine& engine, juce::ValueTree& root)
          {
              root.setProperty (ids::presetName, everyCharacterClass(), nullptr);
              auto pattern = getOrCreateMelodicPattern (root, false, nullptr);
              pattern.copyPropertiesFrom (stateXmlTrees().front().tree, nullptr);

              // The literal is 3 bytes plus the 6 of " state", so 9 takes it without its
              // terminating zero. Raw bytes as a property test the kind of value that XML text
              // cannot hold directly.
              juce::MemoryBlock bytes ("\x01\x02\x03 state", 9);
              juce::ValueTree incoming (selkor::stateType);
              incoming.appendChild (juce::ValueTree (ids::rigs).setProperty ("name", "Desk & <Bench>", nullptr), nullptr);
              incoming.appendChild (juce::ValueTree (ids::pluginStates).setProperty ("state", bytes, nullptr), nullptr);
              // Both side trees go into the engine and not into the root, so they can reach the
              // block only if the save adds them.
              engine.takeRigs (incoming);
              engine.takePluginStates (incoming);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor (c.wrapper, stereoOutput());
        auto& engine = processor->getEngine();
        auto root = engine.parameters.state;
        c.change (engine, root);

        // The framework's path runs first and the copy of the live tree is taken after it. The
        // comparison with that copy then judges the engine's own save and nothing else.
        const auto expected = saveThroughTheFramework (engine);
        const auto live = root.createCopy();
        const auto block = save (engine);

        EXPECT_EQ (block, expected);
        EXPECT_TRUE (root.isEquivalentTo (live)) << "saving leaves the live state as it was";

        // Read back without the framework's parser, the block gives the tree that parser gives,
        // property kinds included.
        const auto parsed = selkor::stateblock::parse (block.getData(), (int) block.getSize());
        ASSERT_NE (parsed, nullptr);
        // The reader gets the bare text: eight header bytes are skipped and the closing zero is
        // left out.
        const auto read = selkor::StateXmlReader::read (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
        ASSERT_EQ (read.outcome, selkor::StateXmlReader::Outcome::read);
        EXPECT_TRUE (sameTreeAndTypes (read.tree, juce::ValueTree::fromXml (*parsed)));
    }
}

TEST (SavedState, SavesBetweenEditsAreWhatTheFrameworkPathWrites)
{
    // Stored slots are written again only when they changed since the last save; every kind of
    // change must reach the next save.
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    auto& engine = processor->getEngine();

    {
        // The handles live in this inner block only, so no variable of the test holds the tree
        // when later cases replace the variants node or the whole state.
        auto root = engine.parameters.state;
        auto variants = root.getOrCreateChildWithName (ids::variants, nullptr);
        variants.setProperty (ids::current, "A02", nullptr);

        for (int slot = 0; slot < 4; ++slot)
            variants.appendChild (slotWithMelodicCopy (root, selkor::variantKey (slot)), nullptr);
    }

    // Looks the node up again at each call, since later cases replace it. The index is a position
    // among the children and not a slot number, so after a removal or a move it points at another
    // slot.
    const auto slotOf = [] (SelkorEngine& e, int index) { return e.parameters.state.getChildWithName (ids::variants).getChild (index); };

    using Edit = std::function<void (SelkorEngine&)>;
    struct Case { const char* name; Edit edit; };

    // The cases run in this order on the one engine, and each builds on the tree the earlier ones
    // left. Moving or removing one changes what the following ones edit.
    const Case cases[] {
        { "nothing", [] (SelkorEngine&) {} },
        { "a step of a stored slot", [=] (SelkorEngine& e)
          { getMelodicPattern (slotOf (e, 0)).getChild (0).setProperty ("key", 11, nullptr); } },
        { "a lane of a stored slot cut short", [=] (SelkorEngine& e)
          { slotOf (e, 2).getChildWithName (ids::melodic).getChildWithName ("deviation:mute").removeChild (0, nullptr); } },
        { "an unassigned lane given steps", [=] (SelkorEngine& e)
          {
              juce::ValueTree automations (ids::automations);
              automations.appendChild (laneWithSteps ("automation:automat3", 2), nullptr);
              slotOf (e, 3).appendChild (automations, nullptr);
          } },
        { "a legacy instrument stored", [=] (SelkorEngine& e) { slotOf (e, 3).appendChild (legacyVoice(), nullptr); } },
        { "the live pattern", [] (SelkorEngine& e)
          { getMelodicPattern (e.parameters.state).getChild (1).setProperty ("key", 4, nullptr); } },
        { "another current slot", [] (SelkorEngine& e)
          { e.parameters.state.getChildWithName (ids::variants).setProperty (ids::current, "A01", nullptr); } },
        { "a slot removed", [] (SelkorEngine& e) { e.parameters.state.getChildWithName (ids::variants).removeChild (1, nullptr); } },
        { "a slot added at the front", [] (SelkorEngine& e)
          {
              auto root = e.parameters.state;
              root.getChildWithName (ids::variants).addChild (slotWithMelodicCopy (root, "variant:B01"), 0, nullptr);
          } },
        { "slots reordered", [] (SelkorEngine& e) { e.parameters.state.getChildWithName (ids::variants).moveChild (0, 2, nullptr); } },
        { "an edit undone", [=] (SelkorEngine& e)
          {
              // Opens a new transaction so that the undo takes back this one property and nothing
              // from before.
              e.undoManager.beginNewTransaction();
              slotOf (e, 1).setProperty ("edited", 1, &e.undoManager);
              e.undoManager.undo();
          } },
        { "the variants node replaced", [] (SelkorEngine& e)
          {
              auto root = e.parameters.state;
              auto replacement = root.getChildWithName (ids::variants).createCopy();
              // The step is changed while the copy has no parent, so no listener on the live tree
              // hears of it. The next save must notice the replaced node itself, not a change
              // message about the step.
              getMelodicPattern (replacement.getChild (0)).getChild (0).setProperty ("key", 3, nullptr);
              root.removeChild (root.getChildWithName (ids::variants), nullptr);
              root.appendChild (replacement, nullptr);
          } },
        { "the state restored from a block", [] (SelkorEngine& e)
          {
              // The block comes from another instance, so its slots are nodes and texts this
              // engine has not seen. What it kept from its own saves must not reach the next
              // block.
              auto other = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
              auto otherRoot = other->getEngine().parameters.state;
              otherRoot.getOrCreateChildWithName (ids::variants, nullptr)
                  .appendChild (slotWithMelodicCopy (otherRoot, "variant:C01"), nullptr);
              const auto block = save (other->getEngine());
              e.setStateInformation (block.getData(), (int) block.getSize());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.edit (engine);
        // The first comparison shows that the edit reached the block, the second that writing
        // unchanged slots again from what was kept gives the same bytes.
        EXPECT_EQ (save (engine), saveThroughTheFramework (engine));
        EXPECT_EQ (save (engine), saveThroughTheFramework (engine)) << "saved again without a change";
    }
}

TEST (SavedState, AStateSavedBeforeRestoresToTheSameTreeAndSavesBackToTheSameBytes)
{
    // Saved by the program when it still copied the whole state and built its XML elements:
    // texts of every character class, numbers of each kind, stored variants, an unassigned
    // lane, the ledger, both side trees (one holding bytes).
    juce::MemoryBlock fixture;
    // Asserted because everything after it works on these bytes; a missing file must stop the test
    // here and not appear as a failed comparison later.
    ASSERT_TRUE (juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Fixtures/SavedState/landed-state.bin").loadFileAsData (fixture));
    ASSERT_GT (fixture.getSize(), 9u);

    const auto* text = static_cast<const char*> (fixture.getData()) + 8;
    const auto textBytes = fixture.getSize() - 9;
    const auto read = selkor::StateXmlReader::read (text, textBytes);
    ASSERT_EQ (read.outcome, selkor::StateXmlReader::Outcome::read);
    // A second reading by the framework's own parser serves as the reference, so values that come
    // out with another type are caught even where their text is equal.
    const auto parsed = juce::parseXML (juce::String::fromUTF8 (text, (int) textBytes));
    ASSERT_NE (parsed, nullptr);
    EXPECT_TRUE (sameTreeAndTypes (read.tree, juce::ValueTree::fromXml (*parsed)));

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    auto& engine = processor->getEngine();
    engine.setStateInformation (fixture.getData(), (int) fixture.getSize());

    // The bytes must come back exactly, so a change in attribute order, number format or escaping
    // fails here for states that are already stored in projects.
    EXPECT_EQ (save (engine), fixture);
    EXPECT_EQ (save (engine), saveThroughTheFramework (engine));
}

//==============================================================================
// Every property the live state hears of is read as a flag, whatever it holds: a damaged or crafted
// state may put any number there (the sanitizer build stops at a cast int cannot hold).
TEST (SavedStateRobustness, FlagsHoldingAnyNumberReadAsTheirWholePartHeldInRange)
{
    // The fraction is dropped first and the rest is read as a flag: 0.5 and -0.9 become 0 and give
    // 0, while 3.0 gives 1. Huge and infinite values are held at a bound, which is not 0, so they
    // give 1; a value that is no number gives 0.
    struct Case { double value; int hidden; };
    const auto infinity = std::numeric_limits<double>::infinity();

    for (const auto& c : { Case { 1.0e300, 1 }, Case { -1.0e300, 1 }, Case { infinity, 1 }, Case { -infinity, 1 },
                           Case { std::numeric_limits<double>::quiet_NaN(), 0 }, Case { 0.5, 0 }, Case { -0.9, 0 },
                           Case { 3.0, 1 } })
    {
        SCOPED_TRACE (c.value);
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        auto& engine = processor->getEngine();
        auto root = engine.parameters.state;
        auto lane = getOrCreateMelodicDeviationLane (root, LaneDefinitions::names()[7], nullptr);

        lane.setProperty (ids::hidden, c.value, nullptr);
        // Read straight after the property is set, without running a message loop, because the
        // listener writes the flag during the call. Index 7 must be the one used for the lane's
        // name above.
        EXPECT_EQ (engine.melodicSequencer.laneHidden[7].load(), c.hidden);

        // A voice's slot number too.
        auto rhythm = root.getOrCreateChildWithName (ids::rhythm, nullptr);
        // No expectation follows. The node only has to pass through the listeners with such an
        // index in it without the cast that would stop a sanitizer build.
        rhythm.appendChild (juce::ValueTree (ids::voice).setProperty (ids::index, c.value, nullptr), nullptr);
    }
}

TEST (SavedStateRobustness, HostileTextsAreRefusedAsUnreadable)
{
    auto source = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    const auto saved = save (source->getEngine());
    const std::string text (static_cast<const char*> (saved.getData()) + 8, saved.getSize() - 9);

    juce::Random random (1024);
    std::string noise ((size_t) 1024 * 1024, '\0');

    // All 256 byte values can occur, zeros included, so the noise also holds bytes that would end
    // a C string early.
    for (auto& c : noise)
        c = (char) random.nextInt (256);

    const std::string declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
    const std::string deep = juce::String::repeatedString ("<a>", 300).toStdString()
                           + juce::String::repeatedString ("</a>", 300).toStdString();

    // States the true length of the body, even for a text that was cut. The refusal must then come
    // from the XML itself and not from a header that does not match.
    const auto whole = [] (const std::string& body) { return blockAround (body, (juce::int64) body.size()); };

    // Takes out the opening quote of the first attribute in the first PARAM element and leaves the
    // closing one: id="X" becomes id=X".
    auto unquoted = text;
    unquoted.replace (unquoted.find ("=\"", unquoted.find ("<PARAM")), 2, "=");

    // "</melodic>" is ten characters long, so exactly one end tag disappears and the elements
    // around it no longer close in order.
    auto unbalanced = text;
    unbalanced.erase (unbalanced.find ("</melodic>"), 10);

    struct Case { std::string name; juce::MemoryBlock block; };
    // Most of these start from a text that does load, with one thing wrong, so each failure points
    // at one rule of the reader. The three large ones add noise at a different depth each: in
    // place of the text, after the declaration and inside a start tag.
    std::vector<Case> cases {
        { "cut inside the root's start tag", whole (text.substr (0, text.find ("presetName") + 3)) },
        { "cut in the middle", whole (text.substr (0, text.size() / 2)) },
        { "cut before the root's end tag", whole (text.substr (0, text.rfind ("</"))) },
        { "cut inside the root's end tag", whole (text.substr (0, text.size() - 3)) },
        { "an end tag missing", whole (unbalanced) },
        { "an end tag naming another element", whole (text.substr (0, text.rfind ("</")) + "</Other>") },
        { "an attribute without quotes", whole (unquoted) },
        { "a text length past the end of a cut text", blockAround (text.substr (0, text.size() / 3), (juce::int64) text.size()) },
        { "a zero-length text", blockAround (text, 0) },
        { "nothing after the header", blockAround (std::string(), 0) },
        { "300 levels deep", whole (deep) },
        { "1 MiB of random bytes after the header", whole (noise) },
        { "1 MiB of random bytes after the declaration", whole (declaration + noise) },
        { "1 MiB of random bytes inside the root's start tag", whole (declaration + "<Selkor " + noise) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectRefusedWithOneToastAndOneLine (c.block, "unreadable");
    }
}

//==============================================================================
namespace
{
    /** A state large enough to be read on several threads: a full pattern, and stored slots
        holding copies of it that differ by a mark. */
    juce::MemoryBlock largeStateBlock (int numSlots, const std::function<void (juce::ValueTree&, int)>& markSlot)
    {
        auto source = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
        auto root = source->getEngine().parameters.state;
        addFullPattern (root);
        auto variantsNode = root.getOrCreateChildWithName (ids::variants, nullptr);

        // The mark is set on a slot before it joins the tree. It makes the texts of slots with
        // otherwise equal content differ, so a slot restored from the wrong text can be noticed.
        for (int slot = 0; slot < numSlots; ++slot)
        {
            juce::ValueTree variant (selkor::variantKey (slot));
            variant.appendChild (root.getChildWithName (ids::melodic).createCopy(), nullptr);
            variant.appendChild (root.getChildWithName (ids::rhythm).createCopy(), nullptr);
            markSlot (variant, slot);
            variantsNode.appendChild (variant, nullptr);
        }

        return save (source->getEngine());
    }

    // Needs a block of at least nine bytes: the size is unsigned, so a smaller one would wrap
    // round to a huge length.
    std::string textOf (const juce::MemoryBlock& block)
    {
        return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    }

    // The reverse of textOf, with the length field set anew. Tests edit the text between the two
    // calls, and without the new length an inserted part would be cut off at the end.
    juce::MemoryBlock blockOf (const std::string& text)
    {
        return blockAround (text, (juce::int64) text.size());
    }

    // Demands exactly one match, so an edit cannot land in the wrong slot unnoticed. When nothing
    // matches, the text comes back unchanged after the failure is recorded.
    std::string replacedOnce (std::string text, const std::string& from, const std::string& to)
    {
        const auto at = text.find (from);
        EXPECT_NE (at, std::string::npos) << from;
        EXPECT_EQ (text.find (from, at + 1), std::string::npos) << from;
        return at == std::string::npos ? text : text.replace (at, from.size(), to);
    }

    juce::ValueTree storedSlots (SelkorEngine& engine)
    {
        return engine.parameters.state.getChildWithName (ids::variants);
    }

    // Gives a handle on the live node, not a copy. Two handles compare equal when they name the
    // same node, and the tests below rely on that to tell a kept slot from one read anew.
    juce::ValueTree storedSlot (SelkorEngine& engine, int slot)
    {
        return storedSlots (engine).getChildWithName (selkor::variantKey (slot));
    }

    /** An instance that restored a block once and nothing else: what any restore of the block
        must give. */
    struct FirstRestore
    {
        explicit FirstRestore (const juce::MemoryBlock& block)
        {
            EXPECT_TRUE (processor->getEngine().setStateInformation (block.getData(), (int) block.getSize()));
        }

        // Initialised before the constructor's body runs although it stands below it, so the body
        // may already use the engine.
        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    };

    /** The engine holds what a first restore of the block holds: the same stored slots, with
        the same property types, and the same saved bytes. */
    void expectAsFirstRestored (SelkorEngine& engine, const juce::MemoryBlock& block)
    {
        FirstRestore first (block);
        auto& reference = first.processor->getEngine();
        // The trees are compared with their types because the saved text cannot show them: a
        // number 3 and a string "3" are both written as "3".
        EXPECT_TRUE (sameTreeAndTypes (storedSlots (engine), storedSlots (reference)));
        EXPECT_EQ (save (engine), save (reference));
    }
}

TEST (SavedState, ARestoreKeepsTheStoredSlotsItWouldReadAgainUnchanged)
{
    // Slot 2 names a voice's instrument by its legacy code, which every load renames: it is
    // never what its text reads into, so it is always read again.
    auto original = textOf (largeStateBlock (12, [] (juce::ValueTree& slot, int index) { slot.setProperty ("mark", index, nullptr); }));
    // Finds slot 2 first and the attribute after it. The 12 is the length of instrument=" with its
    // quote, so the position is that of the value's first character, and the value is then
    // replaced up to its closing quote.
    const auto valueAt = original.find ("instrument=\"", original.find ("<" + selkor::variantKey (2).toStdString() + " ")) + 12;
    ASSERT_LT (valueAt, original.size());
    original.replace (valueAt, original.find ('"', valueAt) - valueAt, "LG");
    const auto block = blockOf (original);
    // A smaller text would be read on one thread, and the keeping of slots would not be put to the
    // test.
    ASSERT_GE (block.getSize(), selkor::StateXmlReader::smallestTextReadInParallel);

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    auto& engine = processor->getEngine();
    ASSERT_TRUE (engine.setStateInformation (block.getData(), (int) block.getSize()));

    // These handles both remember which node stood in each slot and keep it alive, so a new node
    // can never take the address of an old one and pass for it.
    std::vector<juce::ValueTree> before;

    for (int slot = 0; slot < 12; ++slot)
        before.push_back (storedSlot (engine, slot));

    // Takes the slots that must be new nodes; every other one must still be the very node
    // remembered. Equal content is not enough, as a slot read again has the same content too.
    const auto expectKeptBut = [&] (std::initializer_list<int> readAgain)
    {
        for (int slot = 0; slot < 12; ++slot)
        {
            const auto kept = std::find (readAgain.begin(), readAgain.end(), slot) == readAgain.end();
            EXPECT_EQ (storedSlot (engine, slot) == before[(size_t) slot], kept) << "slot " << slot;
        }
    };

    // The same text again: every slot the load left as it was read is kept, and their move
    // counts as the restore's change, not the user's.
    const auto lastChange = (juce::int64) engine.recentChanges (1).getArray()->getFirst()["number"];
    ASSERT_TRUE (engine.setStateInformation (block.getData(), (int) block.getSize()));
    expectKeptBut ({ 2 });
    expectAsFirstRestored (engine, block);

    const auto changes = engine.recentChanges (64);

    // Changes recorded up to the remembered number belong to earlier steps and are passed over.
    // Each one after it must name the host as its origin.
    for (const auto& change : *changes.getArray())
        if ((juce::int64) change["number"] > lastChange)
            EXPECT_EQ (change["origin"].toString(), "host") << change["detail"].toString();

    // A slot changed since, and a slot whose text changed, are read again.
    for (int slot = 0; slot < 12; ++slot)
        before[(size_t) slot] = storedSlot (engine, slot);

    // Slot 3 is changed in the tree while its text stays the same, and slot 5 in the text while
    // its node stays the same. Each is a reason of its own to read a slot again, so 3 and 5 join
    // slot 2 in the list.
    storedSlot (engine, 3).getChildWithName (ids::rhythm).getChild (0).setProperty ("edited", 1, nullptr);
    const auto changed = blockOf (replacedOnce (textOf (block), " mark=\"5\"", " mark=\"55\""));
    ASSERT_TRUE (engine.setStateInformation (changed.getData(), (int) changed.getSize()));
    expectKeptBut ({ 2, 3, 5 });
    expectAsFirstRestored (engine, changed);

    // A text refused after the slots were found moves none of them out of the live state.
    for (int slot = 0; slot < 12; ++slot)
        before[(size_t) slot] = storedSlot (engine, slot);

    const auto savedBefore = save (engine);
    // Cutting the text before the root's end tag leaves every slot whole. The error appears at the
    // very end, after the slots have been matched with those in the tree.
    auto unclosed = textOf (changed);
    unclosed.resize (unclosed.rfind ("</"));
    const auto refused = blockOf (unclosed);
    EXPECT_FALSE (engine.setStateInformation (refused.getData(), (int) refused.getSize()));
    // The list is empty because nothing was loaded: even slot 2, which a successful restore always
    // reads again, must be the same node.
    expectKeptBut ({});
    EXPECT_EQ (save (engine), savedBefore);

    // Shows that the refused attempt lost none of what is known about the kept slots, since a good
    // restore right after it still reads only slot 2 again.
    ASSERT_TRUE (engine.setStateInformation (changed.getData(), (int) changed.getSize()));
    expectKeptBut ({ 2 });

    // A text that names a slot twice: one takes the kept slot, the other is read.
    auto text = textOf (changed);
    const auto begin = text.find ("<" + selkor::variantKey (7).toStdString() + " ");
    const auto endTag = "</" + selkor::variantKey (7).toStdString() + ">";
    const auto end = text.find (endTag, begin) + endTag.size();
    ASSERT_NE (begin, std::string::npos);
    // The piece from the start tag to the end of the end tag is inserted right behind itself, so
    // slot 7 stands twice with the same text.
    text.insert (end, text.substr (begin, end - begin));
    const auto twice = blockOf (text);
    ASSERT_TRUE (engine.setStateInformation (twice.getData(), (int) twice.getSize()));

    int copiesOfSeven = 0;

    for (const auto& slot : storedSlots (engine))
        copiesOfSeven += slot.hasType (selkor::variantKey (7)) ? 1 : 0;

    // A node can stand in one place only. If both copies took the kept one, a single slot would be
    // left instead of two.
    EXPECT_EQ (copiesOfSeven, 2);
    expectAsFirstRestored (engine, twice);
}

TEST (SavedState, ARestoreOverAnotherStateGivesWhatAFirstRestoreGives)
{
    // Every slot of the second state differs from the first's, some in shape: a restore reads
    // them into the slots the first left (where nothing else holds them), and must end as a
    // first restore of the same block, over and over, refused or not.
    const auto first = largeStateBlock (12, [] (juce::ValueTree& slot, int index) { slot.setProperty ("mark", index, nullptr); });
    // Has one slot fewer and marks from 100 to 110, so no slot text equals one of the first state.
    // Slots 1 to 5 differ in shape too: a child missing, a property added, a deeper child added, a
    // child added, a property swapped for another.
    const auto second = largeStateBlock (11, [] (juce::ValueTree& slot, int index)
    {
        slot.setProperty ("mark", index + 100, nullptr);
        auto rhythm = slot.getChildWithName (ids::rhythm);

        switch (index)
        {
            case 1:  slot.removeChild (slot.getChildWithName (ids::melodic), nullptr); break;
            case 2:  rhythm.getChild (0).setProperty ("added", 1, nullptr); break;
            case 3:  rhythm.getChild (0).appendChild (juce::ValueTree ("extra"), nullptr); break;
            case 4:  slot.appendChild (juce::ValueTree ("extra"), nullptr); break;
            case 5:  slot.removeProperty ("mark", nullptr); slot.setProperty ("other", 5, nullptr); break;
            default: break;
        }
    });

    ASSERT_GE (first.getSize(), selkor::StateXmlReader::smallestTextReadInParallel);
    ASSERT_GE (second.getSize(), selkor::StateXmlReader::smallestTextReadInParallel);

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    auto& engine = processor->getEngine();

    ASSERT_TRUE (engine.setStateInformation (first.getData(), (int) first.getSize()));
    ASSERT_TRUE (engine.setStateInformation (second.getData(), (int) second.getSize()));
    // Traces add up until their scope ends, so a later failure also lists earlier numbers. The
    // highest one names the restore that went wrong.
    SCOPED_TRACE ("restore 1");
    expectAsFirstRestored (engine, second);
    ASSERT_TRUE (engine.setStateInformation (first.getData(), (int) first.getSize()));
    SCOPED_TRACE ("restore 2");
    expectAsFirstRestored (engine, first);

    {
        // A node held elsewhere is never changed: its slot is read afresh.
        const auto held = storedSlot (engine, 2).getChildWithName (ids::rhythm);
        // The handle follows the node, so its content before the restore has to be kept apart to
        // have something to compare with.
        const auto heldAsRead = held.createCopy();
        ASSERT_TRUE (engine.setStateInformation (second.getData(), (int) second.getSize()));
        EXPECT_TRUE (sameTreeAndTypes (held, heldAsRead));
        SCOPED_TRACE ("restore 3");
        expectAsFirstRestored (engine, second);
    }

    // A text refused while its slots are read (an attribute without quotes inside one) puts the
    // slots read into back as they were; the next restore reads into them again.
    auto broken = textOf (first);
    const auto slotBegin = broken.find ("<" + selkor::variantKey (6).toStdString() + " ");
    ASSERT_NE (slotBegin, std::string::npos);
    // Goes in directly behind the slot's start tag, so the reader meets the error inside slot 6
    // while other slots may already have been read into their old nodes.
    broken.insert (broken.find ('>', slotBegin) + 1, "<bad x=1/>");
    const auto refused = blockOf (broken);
    const auto savedBefore = save (engine);

    EXPECT_FALSE (engine.setStateInformation (refused.getData(), (int) refused.getSize()));
    // Equal bytes show that slots already overwritten were put back as well, and not only those
    // the reader had not reached.
    EXPECT_EQ (save (engine), savedBefore);
    ASSERT_TRUE (engine.setStateInformation (first.getData(), (int) first.getSize()));
    SCOPED_TRACE ("restore 4");
    expectAsFirstRestored (engine, first);

    // A text only the framework's parser reads (a space after a "<" inside a slot) is read on
    // one thread: the slots taken out go with the state they leave.
    auto spaced = textOf (second);
    const auto otherBegin = spaced.find ("<" + selkor::variantKey (3).toStdString() + " ");
    ASSERT_NE (otherBegin, std::string::npos);
    // The search starts one character after the slot's own "<", so it finds the slot's first
    // child. The space added there stops the fast reader but leaves the text readable for the
    // framework.
    const auto childAt = spaced.find ("<", otherBegin + 1);
    spaced.insert (childAt + 1, " ");
    const auto fullParser = blockOf (spaced);

    ASSERT_TRUE (engine.setStateInformation (fullParser.getData(), (int) fullParser.getSize()));
    SCOPED_TRACE ("restore 5");
    expectAsFirstRestored (engine, fullParser);
    // Goes back to an ordinary text, to show that the one-thread reading left nothing behind that
    // a later restore could wrongly reuse.
    ASSERT_TRUE (engine.setStateInformation (second.getData(), (int) second.getSize()));
    SCOPED_TRACE ("restore 6");
    expectAsFirstRestored (engine, second);
}

TEST (SavedState, ARestoreSizesTheLanesOfEachSlotItReadsAsTheLoadOfAFrameworkReadingDoes)
{
    // The threads that read the stored slots bring their lanes to their lengths as they read
    // them, and the load passes them by: slot 3 of this text has a lane one step short. It
    // must end as the framework's reading of the text ends after the same load, and, being
    // no longer what its text reads into, be read again by each restore.
    auto text = textOf (largeStateBlock (12, [] (juce::ValueTree& slot, int index) { slot.setProperty ("mark", index, nullptr); }));
    const auto laneAt = text.find ("<deviation:", text.find ("<" + selkor::variantKey (3).toStdString() + " "));
    const auto stepAt = text.find ("<step ", laneAt);
    ASSERT_NE (laneAt, std::string::npos);
    // The step found must belong to this lane. In a lane without steps, the search would run on
    // and the erase would hit another one.
    ASSERT_LT (stepAt, text.find ("</deviation:", laneAt));
    // Erases one whole step: the length runs from its "<" to just past its "/>". In "<step a/>"
    // the "/>" is at 7, so 7 + 2 - 0 takes all nine characters.
    text.erase (stepAt, text.find ("/>", stepAt) + 2 - stepAt);
    const auto block = blockOf (text);
    ASSERT_GE (block.getSize(), selkor::StateXmlReader::smallestTextReadInParallel);

    auto reference = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    ASSERT_TRUE (selkor::test::restoreThroughTheFramework (reference->getEngine(), block));

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    auto& engine = processor->getEngine();
    std::vector<juce::ValueTree> before;

    // The first round has no earlier nodes to compare with, so identity is checked from the second
    // on. Two such rounds show that slot 3 is read again every time and not just once.
    for (int restore = 0; restore < 3; ++restore)
    {
        SCOPED_TRACE ("restore " + std::to_string (restore));
        ASSERT_TRUE (engine.setStateInformation (block.getData(), (int) block.getSize()));
        EXPECT_TRUE (sameTreeAndTypes (storedSlots (engine), storedSlots (reference->getEngine())));
        EXPECT_EQ (save (engine), save (reference->getEngine()));

        for (int slot = 0; slot < 12 && restore > 0; ++slot)
            EXPECT_EQ (storedSlot (engine, slot) == before[(size_t) slot], slot != 3) << "slot " << slot;

        before.clear();

        for (int slot = 0; slot < 12; ++slot)
            before.push_back (storedSlot (engine, slot));
    }
}

TEST (SavedState, OtherLoadsLetGoOfTheTextsARestoreKept)
{
    const auto block = largeStateBlock (10, [] (juce::ValueTree& slot, int index) { slot.setProperty ("mark", index, nullptr); });
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    auto& engine = processor->getEngine();
    // References to the engine's own records and not copies, so each later count shows them as
    // they are at that moment.
    const auto& texts = SelkorEngineTestAccess::messageThread (engine).restoredVariantTexts;

    ASSERT_TRUE (engine.setStateInformation (block.getData(), (int) block.getSize()));
    ASSERT_GE (texts.numKept(), 10u);

    // A save keeps the texts it wrote too; a load lets go of both, so the replaced slots are
    // freed with the state they left.
    save (engine);
    const auto& savedTexts = SelkorEngineTestAccess::messageThread (engine).savedVariantTexts;
    ASSERT_GE (savedTexts.numKept(), 10u);

    // Keeps the old slots in hand, to show that the load put other nodes in their place and that
    // the records no longer follow these.
    const auto restored = storedSlots (engine);
    engine.loadState (engine.parameters.state.createCopy(), "preset", "test", false, false, false, "Named", false, true);
    ASSERT_NE (storedSlots (engine), restored);
    EXPECT_EQ (texts.numKept(), 0u);
    EXPECT_FALSE (texts.follows (restored));
    EXPECT_EQ (savedTexts.numKept(), 0u);

    // A new preset takes the stored slots out of the state (undoably): the texts let go of them.
    ASSERT_TRUE (engine.setStateInformation (block.getData(), (int) block.getSize()));
    ASSERT_GE (texts.numKept(), 10u);
    // The block was restored again just before, so the records are full once more and the zero
    // below is due to this call and not to the load above.
    engine.newPreset();
    EXPECT_EQ (texts.numKept(), 0u);
}

TEST (SavedState, AHostSaveOnAnotherThreadNeverMeetsARestoreHalfMade)
{
    const auto block = largeStateBlock (12, [] (juce::ValueTree& slot, int index) { slot.setProperty ("mark", index, nullptr); });
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    auto& engine = processor->getEngine();
    ASSERT_TRUE (engine.setStateInformation (block.getData(), (int) block.getSize()));

    const auto countSlots = [] (const juce::MemoryBlock& saved)
    {
        const auto text = textOf (saved);
        // The first eight characters of the key are "variant:". With "<" before them, only start
        // tags of slots match: end tags have a slash there and the enclosing variants element has
        // no colon.
        const std::string tag = "<" + selkor::variantKey (0).toStdString().substr (0, 8);
        int count = 0;

        for (auto at = text.find (tag); at != std::string::npos; at = text.find (tag, at + 1))
            ++count;

        return count;
    };

    // The number is measured on a quiet engine instead of assumed, since a save can add the
    // current slot to the stored ones.
    const auto slotsSaved = countSlots (save (engine));
    ASSERT_GE (slotsSaved, 12);

    // Each restore keeps the slots: they leave the live state before the restored one replaces it.
    // The host's saves wait for the message thread, which runs its loop between the restores.
    std::atomic<bool> restoring { true }, hostFinished { false };
    // Filled by the host thread and read here only after the join, so it needs no lock.
    std::vector<int> slotsSeen;
    std::thread host ([&]
    {
        while (restoring.load())
        {
            juce::MemoryBlock saved;
            engine.getStateInformation (saved);
            slotsSeen.push_back (countSlots (saved));
            pauseBetweenHostCalls();
        }

        hostFinished = true;
    });

    for (int round = 0; round < 6; ++round)
    {
        EXPECT_TRUE (engine.setStateInformation (block.getData(), (int) block.getSize()));
        // This is where a save waiting on the host thread gets its turn. Without it each save
        // would have to wait for its time limit, and none would meet the engine between two
        // restores.
        EXPECT_TRUE (runMessageLoopUntilIdle());
    }

    // The order matters: the host's last save may still be waiting for the message thread, so the
    // loop has to run until the host reports its end. Joining first would block the very thread it
    // waits for.
    restoring.store (false);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return hostFinished.load(); }));
    host.join();

    EXPECT_FALSE (slotsSeen.empty());

    for (auto seen : slotsSeen)
        EXPECT_EQ (seen, slotsSaved);
}

namespace
{
    // Takes a value in the parameter's own range and converts it to the 0 to 1 that hosts use,
    // then sets it with notification as a host's move would. An unknown id is reported and leaves
    // only this helper.
    void setPlainParameter (SelkorEngine& engine, const juce::String& id, float plainValue)
    {
        auto* parameter = engine.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** Runs a call on a thread of its own, as a host does, while the message thread runs its loop. */
    void callFromHostThread (const std::function<void()>& call)
    {
        std::atomic<bool> finished { false };
        std::thread host ([&] { call(); finished = true; });
        // The loop runs until the call has returned or 60000 ms have passed. The call may need the
        // message thread, so the join comes after it.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return finished.load(); }, 60000));
        host.join();
    }

    /** A host's call on a thread of its own while the message thread waits for that thread
        without running its loop, as a host's UI thread waiting for its worker does. */
    void callWhileTheMessageThreadWaits (const std::function<void()>& call)
    {
        std::thread host (call);
        host.join();
    }

    std::vector<int> octaveStepValues (const juce::ValueTree& root)
    {
        std::vector<int> values;

        for (const auto& step : getDeviationLane (root, "octave"))
            values.push_back ((int) step[ids::value]);

        return values;
    }

    /** A plug-in instance with a melodic line of four steps and an octave lane, whose tick runs
        only when a test calls it. */
    struct OctaveLaneInstance
    {
        OctaveLaneInstance()
        {
            // The loop is run inside several tests, and a timer left running could tick there and
            // deliver changes at a moment the test did not choose.
            SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer();
            auto root = engine.parameters.state;
            auto line = getOrCreateMelodicPattern (root, false, nullptr);

            for (int i = 0; i < 4; ++i)
                line.appendChild (juce::ValueTree (ids::step), nullptr);

            getOrCreateMelodicDeviationLane (root, "octave", nullptr);
        }

        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        SelkorEngine& engine = processor->getEngine();
    };

    /** The block of an instance whose octave lane runs three iterations with its first two steps
        edited, whose first macro is turned and whose pattern parameter names another slot
        (both set as a load sets them, without a reaction). */
    juce::MemoryBlock editedOctaveLaneBlock (std::vector<int>& savedSteps)
    {
        OctaveLaneInstance source;
        auto& engine = source.engine;
        setPlainParameter (engine, "OCTAVE:ITERATIONS", 3);
        // The change of the iterations rewrites the lane, so it must be delivered before the steps
        // are edited. Afterwards it would overwrite the two edits.
        engine.deliverPendingParameterChanges();   // as the tick does after the host's move

        auto root = engine.parameters.state;
        auto octave = getDeviationLane (root, "octave");
        EXPECT_EQ (octave.getNumChildren() % 3, 0);
        getDeviationLaneStep (octave, 0).setProperty (ids::value, 77, nullptr);
        getDeviationLaneStep (octave, 1).setProperty (ids::value, 3, nullptr);

        {
            // Raised only for this inner block and put back at its end. Both parameters then have
            // their new values in the saved state without the macro being written on or a slot
            // switch being queued here.
            const juce::ScopedValueSetter<std::int32_t> quiet (SelkorEngineTestAccess::messageThread (engine).quietDepth, 1);
            setPlainParameter (engine, "MACRO:1", 0.7f);
            setPlainParameter (engine, "PATTERN", 5);
        }

        // Taken from the live tree just before the save, so the caller gets the steps that the
        // block holds.
        savedSteps = octaveStepValues (root);
        return save (engine);
    }

    /** The octave lane of an instance that restored the block on the message thread and ticked
        five times: what every restore of it must give. */
    std::vector<int> octaveStepsRestoredOnTheMessageThread (const juce::MemoryBlock& block)
    {
        OctaveLaneInstance reference;
        EXPECT_TRUE (reference.engine.setStateInformation (block.getData(), (int) block.getSize()));

        // The ticks deliver whatever the restore left waiting. A reference read before them could
        // differ from an instance that has gone on running.
        for (int tick = 0; tick < 5; ++tick)
            reference.engine.onSnapshotTick();

        return octaveStepValues (reference.engine.parameters.state);
    }

    /** Records the parameter reactions (the message thread's replies to edits) an instance runs. */
    struct ReactionLog
    {
        // The callback keeps the address of this object, so the log must stay where it was built
        // for as long as the engine may run reactions.
        explicit ReactionLog (SelkorEngine& engine)
        {
            SelkorEngineTestAccess::messageThread (engine).onParameterReaction = [this] (const juce::String& id, float)
            {
                ids.add (id);
            };
        }

        juce::StringArray ids;
    };
}

TEST (SavedState, ARestoreOnAHostThreadReplaysNoneOfItsChangesAsEditsButLaterAutomationIsApplied)
{
    std::vector<int> savedSteps;
    const auto block = editedOctaveLaneBlock (savedSteps);
    const auto expectedSteps = octaveStepsRestoredOnTheMessageThread (block);
    // Checks the reference itself: 77 and 3 are the edited steps. If the ticks had drawn the lane
    // again, both sides could be equally wrong and still agree.
    ASSERT_GE (expectedSteps.size(), 3u);
    ASSERT_EQ (expectedSteps[0], 77);
    ASSERT_EQ (expectedSteps[1], 3);

    OctaveLaneInstance target;
    auto& engine = target.engine;
    const ReactionLog reactions (engine);

    auto restored = false;
    callFromHostThread ([&] { restored = engine.setStateInformation (block.getData(), (int) block.getSize()); });
    ASSERT_TRUE (restored);

    // A restore that raised its changes as if they were edits would have them delivered here, and
    // the log and the lane would show it.
    for (int tick = 0; tick < 5; ++tick)
        engine.onSnapshotTick();

    EXPECT_TRUE (runMessageLoopUntilIdle());

    // ":ITERATIONS" would draw the lane again from its seed, "MACRO:1" would write the macro into
    // the shared settings as the user's, "PATTERN" would queue a slot switch.
    EXPECT_EQ (octaveStepValues (engine.parameters.state), expectedSteps);
    EXPECT_TRUE (reactions.ids.isEmpty()) << reactions.ids.joinIntoString (", ");
    EXPECT_EQ (engine.variants.futureIndex.load(), Service::VariantManager::none) << "the restore queued a slot switch";

    // Host automation after the restore, on the host's own thread, is delivered by the tick.
    std::thread ([&] { setPlainParameter (engine, "OCTAVE:ITERATIONS", 2); }).join();
    // A change from another thread is only noted there, so the reaction runs at this tick and not
    // inside the host's call.
    engine.onSnapshotTick();
    EXPECT_EQ (reactions.ids, juce::StringArray ("OCTAVE:ITERATIONS"));
    // The lane goes from three iterations to two, so a third of its steps must go: 12 steps would
    // become 12 / 3 * 2 = 8.
    EXPECT_EQ (getDeviationLane (engine.parameters.state, "octave").getNumChildren(), (int) expectedSteps.size() / 3 * 2);
}

TEST (SavedState, ARestoreTheMessageThreadCannotTakeInTimeLandsWhenItRunsAgain)
{
    std::vector<int> savedSteps;
    const auto block = editedOctaveLaneBlock (savedSteps);
    const auto expectedSteps = octaveStepsRestoredOnTheMessageThread (block);

    OctaveLaneInstance target;
    auto& engine = target.engine;
    const auto before = octaveStepValues (engine.parameters.state);
    // The lane must differ from the expected one beforehand, or the last comparison would hold
    // without any restore.
    ASSERT_NE (before, expectedSteps);

    const ScopedLogCapture log;
    auto restored = false;
    juce::MemoryBlock savedMeanwhile;

    callWhileTheMessageThreadWaits ([&]
    {
        restored = engine.setStateInformation (block.getData(), (int) block.getSize());

        // A save meanwhile hands back the restore that waits: what the host gave last.
        engine.getStateInformation (savedMeanwhile);
    });

    // True means that the block was accepted, not that it is in place: the lane still has its old
    // steps, and the change comes with the message loop below.
    EXPECT_TRUE (restored);
    EXPECT_EQ (savedMeanwhile, block);
    EXPECT_EQ (octaveStepValues (engine.parameters.state), before) << "nothing is restored while the message thread waits";
    EXPECT_EQ (log.countLinesContaining ("setStateInformation: the message thread did not answer within 1000 ms"), 1)
        << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (log.countLinesContaining ("getStateInformation: the message thread did not answer within 1000 ms; handing back the restore still waiting for it"), 1)
        << log.getLines().joinIntoString ("\n");

    // The waiting restore runs in this loop. The ticks come after it, so that a change it raised
    // would be delivered before the steps are compared.
    EXPECT_TRUE (runMessageLoopUntilIdle());

    for (int tick = 0; tick < 5; ++tick)
        engine.onSnapshotTick();

    EXPECT_EQ (octaveStepValues (engine.parameters.state), expectedSteps);
}

TEST (SavedState, ASaveTheMessageThreadCannotAnswerInTimeHandsBackTheLastBlockSaved)
{
    OctaveLaneInstance instance;
    auto& engine = instance.engine;
    const auto saved = save (engine);

    // An edit after the save: the block handed back is the one saved, never a half-read state.
    getDeviationLaneStep (getDeviationLane (engine.parameters.state, "octave"), 0).setProperty (ids::value, 55, nullptr);

    const ScopedLogCapture log;
    juce::MemoryBlock handedBack;
    callWhileTheMessageThreadWaits ([&] { engine.getStateInformation (handedBack); });

    EXPECT_EQ (handedBack, saved);
    EXPECT_EQ (log.countLinesContaining ("getStateInformation: the message thread did not answer within 1000 ms; handing back the state saved or restored last"), 1)
        << log.getLines().joinIntoString ("\n");

    // With the message thread running, the save reads the live state again.
    juce::MemoryBlock current;
    // The loop runs during this call, so the host's save is answered. It must differ from the
    // earlier block because of the edit, and equal a save made directly.
    callFromHostThread ([&] { engine.getStateInformation (current); });
    EXPECT_NE (current, saved);
    EXPECT_EQ (current, save (engine));
}

// Runs under the sanitizers too: the block handed back is empty, and copying an empty block is
// where the framework's own copy goes wrong.
TEST (SavedStateRobustness, ASaveTheMessageThreadCannotAnswerBeforeAnyOtherHandsBackNothing)
{
    OctaveLaneInstance instance;
    auto& engine = instance.engine;

    const ScopedLogCapture log;
    // The nine characters are there to be removed: a call that left the caller's block untouched
    // would hand old bytes to the host as if they were a state.
    juce::MemoryBlock handedBack ("left over", 9);
    callWhileTheMessageThreadWaits ([&] { engine.getStateInformation (handedBack); });

    EXPECT_TRUE (handedBack.isEmpty());
    EXPECT_EQ (log.countLinesContaining ("handing back the state saved or restored last (0 bytes)"), 1)
        << log.getLines().joinIntoString ("\n");
}

TEST (SavedState, AnInstanceBuiltAndReleasedOnAThreadTheMessageThreadWaitsForDoesNotHang)
{
    const ScopedLogCapture log;

    callWhileTheMessageThreadWaits ([]
    {
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        // Released on the same thread, so that building and releasing both happen while the
        // message thread is blocked. That is why two log lines are expected.
        processor.reset();
    });

    EXPECT_EQ (log.countLinesContaining ("the instance is built or released without holding it"), 2)
        << log.getLines().joinIntoString ("\n");
    // Whatever the instance posted to the message thread is worked off now, after it is gone, and
    // must not reach back into it.
    EXPECT_TRUE (runMessageLoopUntilIdle());
}

namespace
{
    /** The number of iterations a saved octave lane runs and the number of its steps. */
    std::pair<int, int> octaveIterationsAndSteps (const juce::MemoryBlock& block)
    {
        const auto xml = selkor::stateblock::parse (block.getData(), (int) block.getSize());

        // An unreadable block gives -1 for both numbers, so the caller's check for more than 0
        // steps fails and no exception or null access is needed.
        if (xml == nullptr)
            return { -1, -1 };

        const auto tree = juce::ValueTree::fromXml (*xml);
        // The parameter is stored as a plain number that may carry a small rounding error, so it
        // is rounded and not cut: 2.9999 has to count as 3.
        const auto iterations = juce::roundToInt ((double) tree.getChildWithProperty (ids::id, "OCTAVE:ITERATIONS")[ids::value]);
        return { iterations, getDeviationLane (tree, "octave").getNumChildren() };
    }
}

TEST (SavedStateConcurrency, AHostThreadSavesAndRestoresWhileTheMessageThreadRewritesALane)
{
    OctaveLaneInstance instance;
    auto& engine = instance.engine;

    std::atomic<bool> finished { false }, hostFinished { false };
    std::atomic<int> messageLoopTurns { 0 };
    // Both this list and the count below belong to the host thread until it is joined, so neither
    // is atomic.
    std::vector<juce::MemoryBlock> blocks;
    int refusedRestores = 0;

    // The host saves in a loop and restores every other block it saved, once per turn of the
    // message loop: each call holds the message thread, and calls without pause would keep the
    // loop from ever going idle, so the lane rewrites would hardly advance. Between turns it
    // sleeps rather than spins: on a machine of two cores a spinning host would take a core from
    // the message thread it waits for.
    std::thread host ([&]
    {
        auto turnSeen = 0;

        for (int round = 0; ! finished.load(); ++round)
        {
            // The end flag is asked here as well. Once the message thread stops counting turns,
            // waiting for the next turn alone would never end.
            while (! finished.load() && messageLoopTurns.load() == turnSeen)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            turnSeen = messageLoopTurns.load();
            juce::MemoryBlock block;
            engine.getStateInformation (block);

            // Restores happen in odd rounds, with the block just saved. An empty block is passed
            // over, since it would be refused and counted although nothing is wrong.
            if (round % 2 == 1 && ! block.isEmpty() && ! engine.setStateInformation (block.getData(), (int) block.getSize()))
                ++refusedRestores;

            // Moved only after the restore, which still reads from it.
            blocks.push_back (std::move (block));
        }

        hostFinished = true;
    });

    // Host automation of a parameter without a reaction, raised as flags for the tick.
    std::thread automation ([&]
    {
        // Runs without any pause and sweeps from 20 to 119, so flags are raised during saves,
        // restores and lane rewrites alike.
        for (int i = 0; ! finished.load(); ++i)
            setPlainParameter (engine, "CHORD:VELOCITY", (float) (20 + i % 100));
    });

    for (int i = 0; i < 4000; ++i)
    {
        // Each change rewrites the octave lane's steps on the message thread.
        setPlainParameter (engine, "OCTAVE:ITERATIONS", (float) (1 + i % 4));

        // Every eighth round also offers a new tempo between 90 and 138 and runs a tick, so
        // restores and saves fall among the engine's regular work too.
        if (i % 8 == 0)
        {
            SelkorEngineTestAccess::audioThread (engine).pendingTempo.store (90.0 + i % 50);
            engine.onSnapshotTick();
        }

        if (i % 64 == 0)
        {
            // The turn is counted before the loop runs, so the host can wake and place its call
            // while the loop is there to take it. Over 4000 rounds this happens 63 times.
            ++messageLoopTurns;
            runMessageLoopUntilIdle();
        }
    }

    finished = true;
    // As long as the host may wait for the message thread, the loop must go on running; only when
    // the host has reported its end can the join no longer block.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return hostFinished.load(); }, 60000));
    host.join();
    automation.join();

    EXPECT_EQ (refusedRestores, 0);

    // A save that cannot have the message thread in time hands back the block saved last, empty
    // before the first: on a slow machine the loop's first busy stretches can take that long.
    const auto firstState = std::find_if (blocks.begin(), blocks.end(), [] (const juce::MemoryBlock& b) { return ! b.isEmpty(); });
    EXPECT_TRUE (std::none_of (firstState, blocks.end(), [] (const juce::MemoryBlock& b) { return b.isEmpty(); }))
        << "an empty block after a state was saved";
    // Guards against a run in which the host hardly got a turn, because the checks below would
    // then pass on next to nothing.
    ASSERT_GT (std::distance (firstState, blocks.end()), 10);

    // A save never met a lane half rewritten: each holds whole iterations, and restores (each
    // text once: many saves are alike).
    auto checker = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    std::unordered_set<std::string> restoredTexts;

    for (auto i = (size_t) std::distance (blocks.begin(), firstState); i < blocks.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto [iterations, steps] = octaveIterationsAndSteps (blocks[i]);
        EXPECT_GT (steps, 0);
        // The lane must divide evenly: 12 steps with 3 iterations leave 0, while a lane caught
        // halfway, say with 10, leaves 1. The lower bound of 1 avoids a division by zero when the
        // parameter is missing.
        EXPECT_EQ (steps % juce::jmax (1, iterations), 0);

        // The insertion tells whether the text is new, so each different state is restored once.
        // One instance takes them all in turn, each on top of the last.
        if (restoredTexts.insert (textOf (blocks[i])).second)
            EXPECT_TRUE (checker->getEngine().setStateInformation (blocks[i].getData(), (int) blocks[i].getSize()));
    }
}
