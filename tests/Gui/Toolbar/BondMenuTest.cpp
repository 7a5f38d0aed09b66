/*
 * Drives the bond menu against a fake bond and checks what reaches the engine: channels sent,
 * role, Director claim, joining, starting and renaming. In the plain fixture the owner sits
 * outside an editor, so a join goes through without a question; the derived fixture puts that
 * owner inside a real editor, where dialogs open and are found by component type. Rows are
 * exercised by passing an item id straight to the menu, or by capturing a shown menu and picking a
 * row. Where an effect arrives later, the message loop runs to idle before the checks.
 */
#include "Gui/Toolbar/BondMenu.h"

#include "Gui/Toolbar/FlowStrip.h"
#include "Gui/Overlays/InScreenModal.h"
#include "Gui/Controls/TextField.h"
#include "Selkor.h"
#include "SelkorEditor.h"
#include "Support/EngineFixture.h"
#include "Support/FakeBond.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/ModalAnswers.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    // Bits 16 to 31, one for each melodic channel: channel 1 is bit 16 and channel 16 is bit 31.
    // The rhythm channels start above them at bit 32.
    constexpr std::uint64_t melodicField = 0xFFFFull << 16;

    // Member order matters here: the fake is installed in the engine before the menu is built, and
    // the owner is declared before the menu so that it exists first and is destroyed last.
    struct BondMenuTest : EngineFixture
    {
        FakeBond& bond = installFakeBond (engine);
        juce::Component owner;
        Gui::BondMenu menu { engine, owner };
        int changes = 0;

        BondMenuTest() { menu.onChanged = [this] { ++changes; }; }

        std::vector<Toast> toasts() { return engine.takeToasts(); }

        // Builds a bond entry for the fake's list. The id is new on every call, so entries with
        // equal names stay distinct, and an entry that cannot be joined also carries layout
        // version 2 instead of 1.
        static BrainGroupInfo group (const juce::String& name, int members, bool joinable, juce::StringArray names = {})
        {
            BrainGroupInfo info;
            info.groupId = juce::Uuid();
            info.name = name;
            info.joinable = joinable;
            info.layoutVersion = joinable ? 1 : 2;
            info.memberCount = members;
            info.memberNames = names;
            return info;
        }

        // Searches depth first and returns the first hit: a child is tested before its own
        // descendants, and those before the next sibling. The parent itself is not tested. Without
        // a predicate the type alone decides, and null means nothing matched.
        template <typename Type>
        static Type* findChild (juce::Component& parent, std::function<bool (Type&)> matches = {})
        {
            for (auto* child : parent.getChildren())
            {
                if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && (matches == nullptr || matches (*typed)))
                    return typed;

                if (auto* found = findChild<Type> (*child, matches))
                    return found;
            }

            return nullptr;
        }

        static juce::TextButton* buttonNamed (juce::Component& parent, const juce::String& text)
        {
            return findChild<juce::TextButton> (parent, [text] (juce::TextButton& b) { return b.getButtonText() == text; });
        }
    };

    /** The menu's owner inside an editor, where the dialogs open. */
    struct BondMenuInEditorTest : BondMenuTest
    {
        // JUCE hands ownership of a created editor to the caller, hence the unique_ptr. The owner
        // component becomes a child of the editor, which is what lets the menu find a place for
        // its dialogs.
        BondMenuInEditorTest()
        {
            editor.reset (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
            editor->addAndMakeVisible (owner);
            owner.setBounds (0, 0, 100, 28);
        }

        // Takes things down in dependency order. An open dialog is dismissed and the loop drained
        // while the editor still exists, then the owner, a base class member that outlives the
        // editor, is detached. The editor goes last, but still ahead of the processor, since JUCE
        // expects an editor to be deleted before its processor.
        ~BondMenuInEditorTest() override
        {
            if (auto* modal = modalShown())
                modal->dismiss();

            runMessageLoopUntilIdle();
            editor->removeChildComponent (&owner);
            editor.reset();
        }

        // Looks through the whole editor tree at each call, so null doubles as the check that a
        // dialog has closed.
        Gui::InScreenModal* modalShown() { return findChild<Gui::InScreenModal> (*editor); }

        std::unique_ptr<SelkorEditor> editor;
    };
}

// Item ids from 500 to 547 map to emit bits 0 to 47, so a channel item flips bit (id - 500). The
// role is derived from the mask: melodic channels contribute 2 and rhythm channels 4, which gives
// 6 for both and 0 for an empty mask.
TEST_F (BondMenuTest, CastItemsToggleWholePartsAndChannelItemsFlipOneBit)
{
    // One melodic channel out of sixteen is sent at the start, so the first toggle meets a partly
    // sent part.
    bondWith (engine, bond, "Studio", 2, std::uint64_t { 1 } << 16);

    // A partly sent part counts as on: the first toggle clears the whole field, and the second
    // fills all sixteen bits rather than bringing back the single one.
    EXPECT_TRUE (menu.handleResult (6));
    EXPECT_EQ (engine.getBondEmit() & melodicField, 0u);
    EXPECT_TRUE (menu.handleResult (6));
    EXPECT_EQ (engine.getBondEmit() & melodicField, melodicField);
    EXPECT_EQ (engine.getBondRole(), 2);

    // The id is 500 + 32 + 4 = 536, so bit 36 flips while the melodic field stays as it was.
    EXPECT_TRUE (menu.handleResult (500 + 16 * 2 + 5 - 1));   // rhythm channel 5
    EXPECT_EQ (engine.getBondEmit(), melodicField | (std::uint64_t { 1 } << 36));
    EXPECT_EQ (engine.getBondRole(), 6);
    EXPECT_TRUE (menu.handleResult (500 + 16 * 2 + 5 - 1));
    EXPECT_EQ (engine.getBondEmit(), melodicField);

    EXPECT_TRUE (menu.handleResult (8));
    EXPECT_EQ (engine.getBondEmit(), 0u);
    EXPECT_EQ (engine.getBondRole(), 0);

    // The other member holds claim 4, so taking the lead must write 5, one above the highest claim
    // in the bond.
    bond.fakeBus.members[1].claim = 4;
    EXPECT_TRUE (menu.handleResult (9));
    const auto local = engine.getUnifiedLocalTree (false);
    EXPECT_TRUE ((bool) local[ids::primary]);
    EXPECT_EQ ((juce::int64) local[ids::primaryClaim], 5);
    // Six handled items so far, and one report for each of them.
    EXPECT_EQ (changes, 6);

    // 499 and 548 lie just outside the channel items. 1000 is the first row id of the separate
    // join menu and means nothing to this handler.
    for (const auto unknown : { 0, 10, 499, 548, 1000 })
    {
        SCOPED_TRACE (unknown);
        EXPECT_FALSE (menu.handleResult (unknown));
    }

    EXPECT_EQ (changes, 6);
}

// The return value tells the caller whether items were added, so that a part with nothing to
// choose can be left out. The last argument picks the part: 0 for chord, 1 for melodic.
TEST_F (BondMenuTest, ChannelItemsSkipNothingToChooseAndColourSharedChannelsAsDeviceA)
{
    bondWith (engine, bond, "Studio", 2, 0);
    auto& values = engine.cachedValues();

    // With both devices on channel 0 the melodic part has no channel to offer.
    bind (values.channelA, 0);
    bind (values.channelB, 0);
    juce::PopupMenu none;
    EXPECT_FALSE (Gui::addBondChannelItems (engine, none, 1));
    EXPECT_EQ (none.getNumItems(), 0);

    // The chord part has one channel; once it is sent there is nothing to choose.
    const auto chordChannel = engine.getChannelsInUse (0).getFirst();
    engine.setBondEmit (Gui::emitBit (Gui::BondChannelKind::chord, chordChannel));
    juce::PopupMenu chord;
    EXPECT_FALSE (Gui::addBondChannelItems (engine, chord, 0));
    EXPECT_EQ (chord.getNumItems(), 0);
    // With the mask empty again the same chord channel is offered, as the only item.
    engine.setBondEmit (0);
    EXPECT_TRUE (Gui::addBondChannelItems (engine, chord, 0));
    EXPECT_EQ (chord.getNumItems(), 1);

    struct Case { int spreadA; juce::String text; };

    // Devices A and B share channel 3 in both cases. Spreading A adds its range tag to the text,
    // while the colour stays that of device A.
    for (const auto& c : { Case { 0, "Ch 3" }, Case { 1, "Ch 3 " + Gui::rangeTag (1) } })
    {
        SCOPED_TRACE (c.spreadA);
        bind (values.channelA, 3);
        bind (values.channelB, 3);
        bind (values.distributeA, c.spreadA);
        bind (values.distributeB, 0);
        values.routeA.channel.store (3);
        values.routeB.channel.store (3);
        engine.setBondEmit (0);

        juce::PopupMenu melodic;
        ASSERT_TRUE (Gui::addBondChannelItems (engine, melodic, 1));

        for (juce::PopupMenu::MenuItemIterator it (melodic); it.next();)
        {
            const auto& item = it.getItem();

            // Melodic channel 3 has id 500 + 16 + 3 - 1 = 518; the other channels are passed over.
            if (item.itemID != 500 + 16 + 3 - 1)
                continue;

            EXPECT_EQ (item.text, c.text);
            EXPECT_EQ (item.colour, juce::Colour (0xFFFF0000));
            EXPECT_FALSE (item.isTicked);
        }
    }
}

// An empty list posts a notice and shows no menu. Otherwise row ids count up from 1000 in list
// order, which is how a picked row leads back to its group id.
TEST_F (BondMenuTest, JoiningWithoutBondsSaysSoAndJoinRowsDescribeEachBond)
{
    MenuCapture capture;
    menu.joinBond();
    EXPECT_EQ (capture.count(), 0);
    auto posted = toasts();
    ASSERT_EQ (posted.size(), 1u);
    EXPECT_EQ (posted[0].kind, 0);
    EXPECT_EQ (posted[0].title, "No bond to join");

    bond.groups = { group ("Studio", 2, true, { "A", "B" }), group ("", 1, true), group ("Old", 3, false) };
    menu.joinBond();
    ASSERT_EQ (capture.count(), 1);
    EXPECT_EQ (bond.probes.getLast(), 0);
    auto& shown = capture.last();
    EXPECT_EQ (shown.rows[0].text, "Join bond");
    ASSERT_NE (shown.rowWithId (1000), nullptr);
    // Name, member count and member names are set apart by two spaces. A nameless bond reads
    // "Bond", and a count of one takes the singular.
    EXPECT_EQ (shown.rowWithId (1000)->text, "Studio  2 members  A, B");
    EXPECT_EQ (shown.rowWithId (1001)->text, "Bond  1 member");
    EXPECT_TRUE (shown.rowWithId (1001)->enabled);
    // The bond that cannot be joined is still listed, but disabled.
    EXPECT_FALSE (shown.rowWithId (1002)->enabled);

    // Outside an editor there is nobody to ask: the join happens at once.
    ASSERT_TRUE (capture.pick ("Studio  2 members  A, B"));
    runMessageLoopUntilIdle();
    ASSERT_EQ (bond.joinedIds.size(), 1u);
    EXPECT_EQ (bond.joinedIds[0], bond.groups[0].groupId);
    EXPECT_TRUE (engine.isBonded());
    EXPECT_EQ (changes, 1);
}

// The track name wins once trimmed. Without one the name is the lowest free "Bond n", compared
// with case: "Bond 1" and "Bond 3" are taken, but "bond 2" does not block "Bond 2". Ignoring case
// would give "Bond 4".
TEST_F (BondMenuTest, StartingNamesTheBondAfterTheTrackOrTheFirstFreeNumber)
{
    bond.groups = { group ("Bond 1", 1, true), group ("Bond 3", 1, true), group ("bond 2", 1, true) };

    engine.setTrackName ("  Keys ");
    menu.startBond();
    EXPECT_EQ (bond.startedNames, juce::StringArray ("Keys"));
    EXPECT_EQ (bond.probes.getLast(), 150);
    EXPECT_TRUE (engine.isBonded());
    EXPECT_TRUE (toasts().empty());

    engine.leaveBond();
    engine.setTrackName ({});
    // A non-zero status makes the fake refuse the start, so the engine stays unbonded and a toast
    // reports it.
    bond.startStatus = 4;
    menu.startBond();
    EXPECT_EQ (bond.startedNames[1], "Bond 2");
    EXPECT_FALSE (engine.isBonded());
    auto posted = toasts();
    ASSERT_EQ (posted.size(), 1u);
    EXPECT_EQ (posted[0].kind, 2);
    EXPECT_EQ (posted[0].title, "Could not start the bond");
    // The refused start is reported through onChanged as well, so both attempts count.
    EXPECT_EQ (changes, 2);
}

TEST (BondMenuNames, DefaultBondNameTakesTheTrackOrTheFirstFreeNumber)
{
    juce::StringArray all;

    // With every number from 1 to 9999 taken, the search gives up and falls back to plain "Bond".
    for (int n = 1; n <= 9999; ++n)
        all.add ("Bond " + juce::String (n));

    EXPECT_EQ (SelkorEngine::defaultBondName (" Keys ", {}), "Keys");
    EXPECT_EQ (SelkorEngine::defaultBondName ("", { "Bond 1", "Bond 3" }), "Bond 2");
    EXPECT_EQ (SelkorEngine::defaultBondName ("  ", { "BOND 1" }), "Bond 1");
    EXPECT_EQ (SelkorEngine::defaultBondName ("", all), "Bond");
}

TEST_F (BondMenuInEditorTest, JoiningOverAPieceAsksFirstAndJoinsOnConfirm)
{
    bond.groups = { group ("Studio", 2, true) };
    // One property under the chord node is enough for the engine to count as holding its own
    // piece, which is the precondition for being asked.
    engine.parameters.state.getOrCreateChildWithName (ids::chord, nullptr).setProperty ("edited", 1, nullptr);
    ASSERT_TRUE (engine.hasOwnPiece());

    menu.confirmThenJoin (bond.groups[0].groupId, "Studio");
    auto* modal = modalShown();
    ASSERT_NE (modal, nullptr);
    auto* dialog = modal->getContent();
    EXPECT_EQ (dialog->getName(), "Join bond");
    EXPECT_EQ (dialog->getWidth(), 360);
    EXPECT_EQ (dialog->getHeight(), 168);
    auto* label = findChild<juce::Label> (*dialog);
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "Joining Studio. This Selkor takes the bond's pattern, replacing the one loaded here.");
    auto* join = buttonNamed (*dialog, "Join");
    ASSERT_NE (join, nullptr);
    EXPECT_NE (buttonNamed (*dialog, "Cancel"), nullptr);
    saveSnapshot (*dialog);
    // Opening the dialog must not join yet; that waits for the button.
    EXPECT_TRUE (bond.joinedIds.empty());

    join->onClick();
    runMessageLoopUntilIdle();
    ASSERT_EQ (bond.joinedIds.size(), 1u);
    EXPECT_EQ (modalShown(), nullptr);
    EXPECT_EQ (changes, 1);
}

TEST_F (BondMenuInEditorTest, RenamingIgnoresBlanksAndCutsLongNamesBetweenCharacters)
{
    bondWith (engine, bond, "Studio", 2, 0);

    // Runs one complete rename: opens the dialog, checks it starts with the current name, types
    // the text and presses Rename. The dialog has to close whether or not the name is accepted.
    const auto rename = [this] (const juce::String& text)
    {
        menu.editBondName();
        auto* modal = modalShown();
        EXPECT_NE (modal, nullptr);

        if (modal == nullptr)
            return;

        auto* dialog = modal->getContent();
        EXPECT_EQ (dialog->getWidth(), 320);
        EXPECT_EQ (dialog->getHeight(), 132);
        auto* field = findChild<Gui::TextField> (*dialog);
        EXPECT_EQ (field->getText(), bond.fakeBus.name);
        field->setText (text, false);
        saveSnapshot (*dialog, "dialog with " + juce::String (text.length()) + " characters");
        buttonNamed (*dialog, "Rename")->onClick();
        runMessageLoopUntilIdle();
        EXPECT_EQ (modalShown(), nullptr);
    };

    // Spaces alone are dropped without a stored name or a report.
    rename ("    ");
    EXPECT_TRUE (bond.fakeBus.storedNames.isEmpty());
    EXPECT_EQ (changes, 0);

    // 31 bytes, a two-byte character across byte 32, then 7 more bytes: 40 in all.
    const auto longName = juce::String::repeatedString ("a", 31) + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")) + "bbbbbbb";
    ASSERT_EQ (longName.getNumBytesAsUTF8(), 40u);
    rename (longName);
    ASSERT_EQ (bond.fakeBus.storedNames.size(), 1);
    const auto stored = bond.fakeBus.storedNames[0];
    // Cutting at 32 bytes would keep the first half of the two-byte character, so the cut moves
    // back to byte 31.
    EXPECT_EQ (stored, juce::String::repeatedString ("a", 31));
    EXPECT_LE (stored.getNumBytesAsUTF8(), 32u);
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (stored.toRawUTF8(), 32));
    EXPECT_EQ (changes, 1);

    // Exactly 32 bytes pass untouched. With 30 bytes and a three-byte character the total is 33,
    // so the whole character goes and 30 remain.
    EXPECT_EQ (BrainBus::fitGroupName (juce::String::repeatedString ("x", 32)), juce::String::repeatedString ("x", 32));
    EXPECT_EQ (BrainBus::fitGroupName (juce::String::repeatedString ("x", 30) + juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac"))),
               juce::String::repeatedString ("x", 30));
}

TEST_F (BondMenuInEditorTest, TheNameDialogTakesReturnAsRenameAndEscapeAsCancel)
{
    bondWith (engine, bond, "Studio", 2, 0);

    struct Case { int key; const char* stored; };

    // Escape has to come first: stored names accumulate in the fake, so after a successful rename
    // the empty expectation could no longer hold.
    for (auto c : { Case { juce::KeyPress::escapeKey, "" }, Case { juce::KeyPress::returnKey, "Live" } })
    {
        SCOPED_TRACE (c.key);
        menu.editBondName();
        auto* shown = modalShown();
        ASSERT_NE (shown, nullptr);
        auto* field = findChild<Gui::TextField> (*shown->getContent());
        ASSERT_NE (field, nullptr);
        field->setText ("Live", false);

        EXPECT_TRUE (modal::typeKey (*field, juce::KeyPress (c.key)));
        EXPECT_EQ (modalShown(), nullptr);
        EXPECT_EQ (bond.fakeBus.storedNames.joinIntoString (","), c.stored);
    }
}

// Slot 0 is this instance. Item 9 is offered while another plug-in directs, is replaced by a note
// without that id when the standalone directs, and is absent when this instance directs already.
TEST_F (BondMenuTest, TheDirectorRowNamesAStandaloneDirectorAndVanishesForTheDirector)
{
    bondWith (engine, bond, "Studio", 3, SelkorEngine::emitMaskForRole (2));

    struct Case { const char* name; int directorSlot; bool console; const char* note; bool offersDirect; };

    for (auto c : { Case { "another plug-in directs", 1, false, nullptr, true },
                    Case { "the standalone directs", 2, true, "Direct from here - Selkor App directs this bond", false },
                    Case { "this instance directs", 0, false, nullptr, false } })
    {
        SCOPED_TRACE (c.name);
        bond.fakeBus.setLiveMembers (3);
        auto& director = bond.fakeBus.members[(size_t) c.directorSlot];
        // A standalone is marked by its console flag and tier 2, with the Director flag left off.
        // Its display name is emptied so that the note falls back to "Selkor App".
        director.directorFlag = ! c.console;
        director.console = c.console;
        director.tier = c.console ? 2 : 1;
        director.displayName = c.console ? "" : director.displayName;

        juce::PopupMenu items;
        menu.addItems (items, true);
        // A new capture for each case keeps the count at one. It has to exist before the menu is
        // shown, or there would be nothing to record the rows.
        MenuCapture capture;
        selkor::menu::show (items, {}, selkor::menu::Trigger::anchored, [] (int) {});
        ASSERT_EQ (capture.count(), 1);
        auto& shown = capture.last();

        EXPECT_EQ (shown.rowWithId (9) != nullptr, c.offersDirect);
        EXPECT_EQ (shown.row ("Direct from here - Selkor App directs this bond") != nullptr, c.note != nullptr);
        EXPECT_NE (shown.row ("Cast as > Melodic"), nullptr);
        EXPECT_NE (shown.rowWithId (3), nullptr);
    }
}
