/*
 * Checks the toolbar's time signature item by setting the transport's signature, refreshing the
 * item and reading its button, its captured menu and the sizes it asks for. The fixture builds a
 * short row with this item alone. A pick travels from the menu through the message loop to the
 * transport and the undo history, while a change made on the transport directly is followed by
 * refresh() before the button is read.
 */
#include "Gui/Toolbar/Top/TopToolbarTimeSignature.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Toolbar/Top/TopToolbarFixture.h"
#include "SelkorIdentifiers.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace selkor::test;
using Signature = Gui::TopToolbarItemFactory::TimeSignatureToolbarItem;
namespace props = selkor::componentProperties;

namespace
{
    struct TopToolbarTimeSignature : testing::Test, TopToolbarRig
    {
        TopToolbarTimeSignature() { build (300, 40, { 19 }); }
        ~TopToolbarTimeSignature() override { saveSnapshotOnDark (toolbar); }

        // The 19 here must match the id the constructor puts in the row, or there is no such item
        // to dereference.
        Signature& item() { return *factory.itemAs<Signature> (19); }
    };
}

TEST_F (TopToolbarTimeSignature, TheMenuOffersThirteenSignaturesWithTheCurrentOneSelected)
{
    struct Case { int numerator, denominator; const char* selected; };

    // 7/7 is not among the thirteen choices. The button still shows it, but the menu ticks
    // nothing, so the expected text is empty.
    for (auto c : { Case { 12, 8, "12/8" }, Case { 4, 4, "4/4" }, Case { 7, 7, "" } })
    {
        SCOPED_TRACE (c.selected);
        engine.hostTransport.setTimeSignature (c.numerator, c.denominator);
        item().refresh();
        EXPECT_EQ (item().getButton().getButtonText(), juce::String (c.numerator) + "/" + juce::String (c.denominator));

        MenuCapture capture;
        item().getButton().onClick();
        ASSERT_EQ (capture.count(), 1);
        auto& shown = capture.last();
        EXPECT_EQ (shown.choicePaths(), juce::StringArray ({ "2/2", "2/4", "3/4", "4/4", "5/4", "6/4", "3/8", "5/8", "6/8",
                                                             "7/8", "9/8", "11/8", "12/8" }));
        // Joining all ticked rows also catches a second tick, which would read like "4/4,12/8" and
        // match no case.
        EXPECT_EQ (tickedRowPaths (shown).joinIntoString (","), c.selected);

        // The ids run from 1 to 13, which leaves 0 free for a menu closed without a choice.
        for (int menuId = 1; menuId <= 13; ++menuId)
        {
            const auto* row = shown.rowWithId (menuId);
            ASSERT_NE (row, nullptr);
            EXPECT_TRUE (row->enabled);
            const auto* mark = selkor::menu::markOf (*row->item);
            ASSERT_NE (mark, nullptr);
            EXPECT_EQ (juce::String (selkor::menu::iconEntry (mark->iconId)->name), "metronome");
        }

        capture.dismiss();
        EXPECT_TRUE (runMessageLoopUntilIdle());
    }
}

TEST_F (TopToolbarTimeSignature, ChoosingARowIsOneUndoableStep)
{
    engine.hostTransport.setTimeSignature (4, 4);
    // Cleared after the starting signature is set, so the single step counted below can only come
    // from the pick.
    engine.undoManager.clearUndoHistory();

    MenuCapture capture;
    item().getButton().onClick();
    ASSERT_TRUE (capture.pick ("7/8"));
    EXPECT_TRUE (runMessageLoopUntilIdle());

    const auto signature = engine.hostTransport.timeSignature();
    EXPECT_EQ (signature.numerator, 7);
    EXPECT_EQ (signature.denominator, 8);
    EXPECT_EQ (item().getButton().getButtonText(), "7/8");

    const auto steps = engine.undoManager.getUndoDescriptions();
    ASSERT_EQ (steps.size(), 1);
    EXPECT_TRUE (steps[0].startsWith ("tempo-time-signature")) << steps[0];
    EXPECT_TRUE (steps[0].contains ("7/8")) << steps[0];

    // 0 is what a dismissed menu gives and 14 is one past the last row. Both must be ignored, or
    // the undo history would grow beyond one step.
    item().chooseSignature (0);
    item().chooseSignature (14);
    EXPECT_EQ (engine.undoManager.getUndoDescriptions().size(), 1) << "a dismissed menu changes nothing";
}

TEST_F (TopToolbarTimeSignature, ARightClickOpensTheSameMenuAsAContextMenu)
{
    struct Case { bool context; selkor::menu::Trigger trigger; };

    // The normal click sits between two context clicks, so a trigger remembered from the previous
    // opening would show up as a mismatch.
    for (auto c : { Case { true, selkor::menu::Trigger::contextClick }, Case { false, selkor::menu::Trigger::anchored },
                    Case { true, selkor::menu::Trigger::contextClick } })
    {
        MenuCapture capture;

        if (c.context)
            selkor::contextOpenerOf (item().getButton())();
        else
            item().getButton().onClick();

        ASSERT_EQ (capture.count(), 1);
        EXPECT_EQ (capture.last().trigger, c.trigger);
        capture.dismiss();
        EXPECT_TRUE (runMessageLoopUntilIdle());
    }
}

TEST_F (TopToolbarTimeSignature, ItTakesNoRoomWhileExternallyClockedAndSaysWhereTheSignatureComesFrom)
{
    // The sizes start at -1, so the zeros expected below prove that the item wrote all three.
    int preferred = -1, minimum = -1, maximum = -1;
    item().externallyClocked = true;
    ASSERT_TRUE (item().getToolbarItemSizes (40, false, preferred, minimum, maximum));
    // The item returns true with zero sizes instead of refusing, so it takes up no width while its
    // place in the row is kept.
    EXPECT_EQ (juce::Array<int> ({ preferred, minimum, maximum }), juce::Array<int> ({ 0, 0, 0 }));

    item().externallyClocked = false;
    ASSERT_TRUE (item().getToolbarItemSizes (40, false, preferred, minimum, maximum));
    const auto label = selkor::chipWidthFor ("time signature", 40);
    // The label can only widen the item. A label width of 60 gives 60 for both preferred and
    // maximum, while 50 gives a preferred 50 and a maximum of 54.
    EXPECT_EQ (preferred, std::max (46, label));
    EXPECT_EQ (maximum, std::max (54, preferred));
    EXPECT_GE (minimum, 40);
    // The button leaves 2 free in the content height and stops growing at 22: a content height of
    // 20 gives 18, and 40 gives 22.
    EXPECT_EQ (item().getButton().getHeight(), std::min (item().getContentArea().getHeight() - 2, 22));

    engine.hostTransport.setTimeSignature (3, 4);
    item().refresh();
    EXPECT_EQ (item().getButton().getProperties()[props::selkorHolds].toString(), "3/4");

    TopToolbarRig plugin (juce::AudioProcessor::wrapperType_VST3);
    // Built directly on the plug-in rig's engine, without a row. It is declared after the rig, so
    // it is destroyed while that engine still exists.
    Signature hosted (19, plugin.engine);
    plugin.engine.hostTransport.setTimeSignature (6, 8);
    hosted.refresh();
    // Under a plug-in wrapper a second line says where the signature comes from. The standalone
    // item above holds the signature alone.
    EXPECT_EQ (hosted.getButton().getProperties()[props::selkorHolds].toString(), "6/8\nfrom the host");

    // What the signature changes, and nothing this program lacks (it has no Link phase to sync).
    EXPECT_EQ (item().getButton().getTooltip(),
               "Time Signature\nAffects the beat and bar markers.\nDoes not change step count or playback speed.");
}
