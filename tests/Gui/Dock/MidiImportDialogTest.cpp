/*
 * Drives the MIDI import dialog on an engine, from the plan it is given to the toast and undo
 * entry an import leaves. Plans are built in memory from short clips with a role each, then handed
 * to the dialog, which changes its own copy as its controls are used. The import test puts the
 * dialog in a modal and runs the message loop, while the layout and control tests call the dialog
 * directly. Toasts queue in the engine until taken, so tests drain them before the act they check.
 */
#include "Gui/Dock/MidiImportDialog.h"

#include "Engine/Undo/TransactionName.h"
#include "Gui/Overlays/InScreenModal.h"
#include "SelkorIdentifiers.h"
#include "Service/MidiImport/MidiImportApply.h"
#include "Support/EngineFixture.h"
#include "Support/MidiImportPlanFixture.h"
#include "Support/GuiSnapshot.h"
#include "Support/MessageLoop.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    using namespace Service::MidiImport;

    // Four notes one beat apart, rising by two from firstNote: 48, 50, 52, 54 by default. The 4
    // beats are what the import test expects back as 16 steps.
    MidiClip importLine (const juce::String& name, int channel = 1, int firstNote = 48)
    {
        MidiClip clip;
        clip.name = name;
        clip.channel = channel;
        clip.lengthBeats = 4.0;
        for (int i = 0; i < 4; ++i)
            clip.notes.push_back ({ (double) i, 0.2, firstNote + 2 * i, 100, 0, channel });
        return clip;
    }

    Plan importPlan (std::vector<std::pair<MidiClip, Role>> tracks, const juce::String& fileName = "song.mid")
    {
        return selkor::test::importPlanOf (std::move (tracks), fileName);
    }

    class MidiImportDialogs : public selkor::test::EngineFixture
    {
    protected:
        // Previews first, because the move then hands this copy of the plan to the dialog.
        std::unique_ptr<Gui::MidiImportDialog> dialogFor (Plan plan)
        {
            preview (engine, plan);
            auto dialog = std::make_unique<Gui::MidiImportDialog> (engine, std::move (plan));
            dialog->resized();
            return dialog;
        }

        juce::String holdsOf (juce::Component& c) { return c.getProperties()[selkor::componentProperties::selkorHolds].toString(); }
    };
}

TEST_F (MidiImportDialogs, SizesHeaderAndRows)
{
    std::vector<std::pair<MidiClip, Role>> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back ({ importLine ("Track " + juce::String (i + 1)), i == 0 ? Role::MelodicA : Role::Skip });
    auto big = dialogFor (importPlan (nine));
    EXPECT_EQ (big->getWidth(), 560);
    EXPECT_EQ (big->getHeight(), 420);
    // Nine rows need 9 * 46 = 414 pixels, more than the list has inside a 420 pixel dialog, so the
    // content gives up 12 pixels of width. The single row further down fits and keeps the full
    // width.
    EXPECT_EQ (big->getListContent().getWidth(), big->getList().getWidth() - 12);
    EXPECT_EQ (big->getListContent().getHeight(), 9 * 46);
    EXPECT_EQ (big->headerText(), "Import song.mid  (120 BPM, 4/4)");
    EXPECT_EQ (big->detailOf (1).getText(), "4 notes, skipped");
    selkor::test::saveSnapshot (*big, "nine-tracks");

    // This plan does not go through dialogFor, so the role outside the range reaches the dialog
    // without a preview. A tempo of 0 drops the BPM part from the header.
    auto plan = importPlan ({ { importLine ("Bass"), (Role) 9 } });
    plan.read.bpm = 0.0;
    plan.read.timeSigNumerator = 7;
    plan.read.timeSigDenominator = 8;
    auto small = std::make_unique<Gui::MidiImportDialog> (engine, plan);
    EXPECT_EQ (small->getHeight(), 190);
    EXPECT_EQ (small->targetOf (0).getSelectedId(), 2) << "a role outside the five shows Melodic A";
    EXPECT_EQ (small->headerText(), "Import song.mid  (7/8)");
    EXPECT_EQ (small->getListContent().getWidth(), small->getList().getWidth());
}

TEST_F (MidiImportDialogs, ATargetChangePreviewsAndRefreshesTheRootKey)
{
    auto plan = importPlan ({ { importLine ("Bass"), Role::MelodicA }, { importLine ("Drums", 10, 36), Role::Rhythm } });
    plan.setRootKey = true;
    auto dialog = dialogFor (plan);
    auto& rootKey = dialog->getRootKeyToggle();
    EXPECT_TRUE (rootKey.isEnabled());
    EXPECT_TRUE (rootKey.getButtonText().startsWith ("Set the root key from the clip (looks like ")) << rootKey.getButtonText();
    EXPECT_EQ (holdsOf (dialog->targetOf (0)), "suggested: Melodic A");
    EXPECT_EQ (holdsOf (*dialog->getListContent().getChildComponent (0)), "4 notes");

    // The synchronous notification runs the dialog's handler before the call returns, so no
    // message loop is needed. Drums do not count as melodic, so with the bass skipped no track is
    // left to read a key from, and both the toggle and the plan's flag go off.
    dialog->targetOf (0).setSelectedId (1, juce::sendNotificationSync);   // Skip
    EXPECT_EQ (dialog->getPlan().rows[0].role, Role::Skip);
    EXPECT_EQ (dialog->detailOf (0).getText(), "4 notes, skipped");
    EXPECT_FALSE (rootKey.isEnabled());
    EXPECT_FALSE (rootKey.getToggleState());
    EXPECT_FALSE (dialog->getPlan().setRootKey);
    EXPECT_EQ (rootKey.getButtonText(), "Set the root key from the clip (no melodic track)");
    selkor::test::saveSnapshot (*dialog, "skip-the-melody");
}

TEST_F (MidiImportDialogs, NoFreeSlotDisablesKeepTake)
{
    // Each successful call uses up a slot, so the loop ends once none is free.
    while (engine.duplicateVariantToFreeSlot().isNotEmpty()) {}
    auto plan = importPlan ({ { importLine ("Bass"), Role::MelodicA } });
    // Asked for on purpose: the dialog itself has to drop it.
    plan.keepTake = true;
    auto dialog = dialogFor (plan);
    EXPECT_FALSE (dialog->getKeepTakeToggle().isEnabled());
    EXPECT_FALSE (dialog->getKeepTakeToggle().getToggleState());
    EXPECT_FALSE (dialog->getPlan().keepTake);
    EXPECT_EQ (holdsOf (dialog->getKeepTakeToggle()),
               "no free pattern slot: the current pattern cannot be kept as a take (undo stays the way back)");
}

TEST_F (MidiImportDialogs, ImportReportsThroughAToastAndTheHistory)
{
    struct Case { std::vector<std::pair<MidiClip, Role>> tracks; bool keepTake; int kind; juce::String title, message; };
    // A single report line is shown in the toast as it is, several are summed up. Two tracks with
    // a kept take count as 3. Kind 1 goes with an import, kind 2 with a plan that skips every
    // track.
    const Case cases[] = {
        { { { importLine ("Bass"), Role::MelodicA }, { importLine ("Lead", 1, 60), Role::MelodicB } }, true, 1,
          "Imported song.mid", "3 tracks reported, see History" },
        { { { importLine ("Bass"), Role::MelodicA } }, false, 1, "Imported song.mid", "Bass -> Melodic A: 16 steps" },
        { { { importLine ("Bass"), Role::Skip } }, false, 2, "Nothing imported", "Nothing to import: every track is skipped." },
    };
    for (const auto& c : cases)
    {
        auto plan = importPlan (c.tracks);
        plan.keepTake = c.keepTake;
        juce::Component parent;
        parent.setSize (800, 600);
        auto* modal = showInScreenModal (parent, dialogFor (plan), 560, Gui::MidiImportDialog::heightFor ((int) c.tracks.size()));
        auto* dialog = dynamic_cast<Gui::MidiImportDialog*> (modal->getContent());
        ASSERT_NE (dialog, nullptr);
        // Empties the queue so that the count of one below covers this import alone.
        engine.takeToasts();

        // triggerClick only posts the click, so nothing happens until the message loop runs. The
        // modal was given the dialog, so the raw pointer is not used after the loop.
        dialog->getImportButton().triggerClick();
        selkor::test::runMessageLoopUntilIdle (500);
        const auto toasts = engine.takeToasts();
        ASSERT_EQ (toasts.size(), 1u) << c.title;
        EXPECT_EQ (toasts[0].kind, c.kind);
        EXPECT_EQ (toasts[0].title, c.title);
        EXPECT_EQ (toasts[0].message, c.message);
        if (c.kind == 1)
        {
            // The name is on the current transaction or, if that has none, on the last one that
            // can be undone.
            const auto name = parseTransactionName (engine.undoManager.getCurrentTransactionName().isNotEmpty()
                                                        ? engine.undoManager.getCurrentTransactionName()
                                                        : engine.undoManager.getUndoDescription());
            EXPECT_EQ (name.actionId, "import-midi");
            EXPECT_TRUE (name.labelArgs.contains (c.tracks.size() > 1 ? "Lead -> Melodic B: 16 steps" : c.message))
                << name.labelArgs.joinIntoString (" | ");
        }
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        selkor::test::runMessageLoopUntilIdle (500);
    }
}

TEST_F (MidiImportDialogs, OpeningAFile)
{
    juce::Component parent;
    parent.setSize (800, 600);
    selkor::test::TemporaryFolder folder;
    // The extension fits and the content does not, so the failure has to come from reading the
    // file.
    const auto broken = folder.folder.getChildFile ("broken.mid");
    broken.replaceWithText ("not a MIDI file");
    engine.takeToasts();

    EXPECT_FALSE (Gui::MidiImportDialog::openFile (parent, engine, broken));
    const auto toasts = engine.takeToasts();
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].kind, 3);
    EXPECT_EQ (toasts[0].title, "Cannot import broken.mid");
    EXPECT_TRUE (toasts[0].message.isNotEmpty());
    EXPECT_EQ (parent.getNumChildComponents(), 0);

    // Another modal open: nothing happens, no toast.
    auto* other = showInScreenModal (parent, std::make_unique<juce::Component>(), 100, 100);
    ASSERT_NE (other, nullptr);
    // Reading this file would raise a toast, as above, so the empty queue shows that the open
    // modal stops the call before that.
    EXPECT_FALSE (Gui::MidiImportDialog::openFile (parent, engine, broken));
    EXPECT_TRUE (engine.takeToasts().empty());
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    selkor::test::runMessageLoopUntilIdle (500);
}
