#include "Service/Generation/GenerationLedger.h"

#include <gtest/gtest.h>

namespace
{
    /** Records one gesture per transaction, numbered from first on. */
    void recordGestures (GenerationLedger& ledger, std::initializer_list<int> kinds, std::uint64_t first = 1)
    {
        auto transaction = first;

        for (auto kind : kinds)
        {
            ledger.record (transaction, kind, "edit-" + juce::String ((juce::int64) transaction), false);
            ++transaction;
        }
    }

    juce::ValueTree ledgerChild (const juce::ValueTree& root) { return root.getChildWithName ("ledger"); }
}

TEST (GenerationLedger, KindTextsAndLookups)
{
    EXPECT_EQ (ledgerKindLabel (LedgerKind::trained, 1), "trained roll");
    EXPECT_EQ (ledgerKindLabel (LedgerKind::trained, 2), "trained rolls");
    EXPECT_EQ (ledgerKindLabel (LedgerKind::paste, 1), "paste");
    EXPECT_EQ (ledgerKindLabel (LedgerKind::paste, 0), "pastes");
    EXPECT_EQ (ledgerKindOf ("import"), LedgerKind::import);
    EXPECT_EQ (ledgerKindOf ("Import"), LedgerKind::hand);
    EXPECT_TRUE (ledgerKindIsModel (LedgerKind::model));
    EXPECT_FALSE (ledgerKindIsModel (LedgerKind::style));
    EXPECT_FALSE (ledgerKindIsCounted (LedgerKind::knob));
}

TEST (GenerationLedger, SummaryCountsGesturesButNotParameterMoves)
{
    GenerationLedger empty;
    EXPECT_EQ (empty.summary(), "Nothing recorded yet.");

    GenerationLedger onlyKnobs;
    recordGestures (onlyKnobs, { LedgerKind::knob, LedgerKind::knob });
    EXPECT_EQ (onlyKnobs.summary(), "Nothing recorded yet.");

    GenerationLedger worked;
    recordGestures (worked, { LedgerKind::hand, LedgerKind::knob, LedgerKind::trained, LedgerKind::knob,
                              LedgerKind::hand, LedgerKind::knob, LedgerKind::knob });
    EXPECT_EQ (worked.summary(), "3 gestures made this: 2 by hand, 1 trained roll. 1 of the 3 came from a model; "
                                 "4 parameter moves are recorded but not counted here.");

    GenerationLedger single;
    recordGestures (single, { LedgerKind::paste, LedgerKind::knob });
    EXPECT_EQ (single.summary(), "1 gesture made this: 1 paste. 0 of the 1 came from a model; "
                                 "1 parameter move is recorded but not counted here.");
}

TEST (GenerationLedger, OneTransactionIsOneEntryAndRelabellingMovesItsCount)
{
    GenerationLedger ledger;
    ledger.record (7, LedgerKind::hand, "melodic-dice", false);
    ledger.record (7, LedgerKind::hand, {}, false);
    ASSERT_EQ (ledger.getEntries().size(), 1u);
    EXPECT_EQ (ledger.countAt (LedgerKind::hand), 1);
    EXPECT_EQ (ledger.getEntries().back().detail, "melodic-dice");
    EXPECT_TRUE (ledger.getEntries().back().asked.isEmpty());

    ledger.record (7, LedgerKind::trained, "melodic-dice-trained", true);
    ASSERT_EQ (ledger.getEntries().size(), 1u);
    EXPECT_EQ (ledger.countAt (LedgerKind::hand), 0);
    EXPECT_EQ (ledger.countAt (LedgerKind::trained), 1);
    EXPECT_EQ (ledger.getEntries().back().asked, "hand");
    EXPECT_EQ (ledger.getEntries().back().detail, "melodic-dice-trained");

    ledger.record (8, LedgerKind::style, {}, true);
    EXPECT_EQ (ledger.getEntries().size(), 2u);
    EXPECT_EQ (ledger.total(), 2);
}

TEST (GenerationLedger, KeepsTheNewest256EntriesButEveryCount)
{
    GenerationLedger ledger;

    for (std::uint64_t t = 1; t <= 300; ++t)
        ledger.record (t, (int) (t % 3), "edit", false);

    EXPECT_EQ (ledger.getEntries().size(), 256u);
    EXPECT_EQ (ledger.getEntries().front().transaction, 45u);
    EXPECT_EQ (ledger.total(), 300);
}

TEST (GenerationLedger, SavingKeepsTheNewest24AndLoadingReadsThemBack)
{
    GenerationLedger ledger;
    std::int64_t now = 1000;
    ledger.epochClock = [&now] { return now++; };

    for (std::uint64_t t = 1; t <= 30; ++t)
        ledger.record (t, t == 30 ? (int) LedgerKind::trained : (int) LedgerKind::hand, "edit-" + juce::String ((int) t), false);

    ledger.record (30, LedgerKind::style, {}, true);

    juce::ValueTree root ("Selkor");
    ledger.writeToState (root);
    auto node = ledgerChild (root);
    ASSERT_EQ (node.getNumChildren(), 24);
    EXPECT_EQ (node.getChild (0)["detail"].toString(), "edit-7");
    EXPECT_EQ ((int) node["hand"], 29);
    EXPECT_EQ ((int) node["style"], 1);
    EXPECT_EQ (node.getChild (23)["hand"].toString(), "style");
    EXPECT_EQ (node.getChild (23)["asked"].toString(), "trained");
    EXPECT_FALSE (node.getChild (22).hasProperty ("asked"));

    ledger.record (31, LedgerKind::paste, "paste", false);
    ledger.writeToState (root);
    ASSERT_EQ (node.getNumChildren(), 24);
    EXPECT_EQ (node.getChild (0)["detail"].toString(), "edit-8");
    EXPECT_EQ (node.getChild (23)["hand"].toString(), "paste");

    GenerationLedger loaded;
    loadGenerationLedger (loaded, root);
    EXPECT_EQ (loaded.total(), 31);
    EXPECT_EQ (loaded.getEntries().size(), 24u);
    EXPECT_EQ (loaded.getEntries()[22].asked, "trained");
    EXPECT_EQ (loaded.getEntries()[22].at, ledger.getEntries()[29].at);
    EXPECT_EQ (loaded.summary(), ledger.summary());
}

TEST (GenerationLedger, LoadingAnUnknownKindReadsByHandAndNoChildLeavesItEmpty)
{
    juce::ValueTree root ("Selkor");
    juce::ValueTree node ("ledger");
    node.setProperty ("hand", 2, nullptr);
    juce::ValueTree gesture ("g");
    gesture.setProperty ("hand", "robot", nullptr);
    node.appendChild (gesture, nullptr);
    root.appendChild (node, nullptr);

    GenerationLedger ledger;
    recordGestures (ledger, { LedgerKind::redo });
    loadGenerationLedger (ledger, root);
    ASSERT_EQ (ledger.getEntries().size(), 1u);
    EXPECT_EQ (ledger.getEntries()[0].kind, LedgerKind::hand);
    EXPECT_EQ (ledger.countAt (LedgerKind::redo), 0);
    EXPECT_EQ (ledger.countAt (LedgerKind::hand), 2);

    loadGenerationLedger (ledger, juce::ValueTree ("Selkor"));
    EXPECT_EQ (ledger.total(), 0);
    EXPECT_TRUE (ledger.getEntries().empty());
}
