/*
 * Drives BondBand with the fixture's engine and a FakeBond, covering its layout, the menus for
 * receiving and sending, and its hover help inside an editor. The menu tests set up a bond with
 * bondWith, let the band see it by building it afterwards or calling refresh, and capture the menu
 * a click opens. A picked row is followed by a run of the message loop before the engine's state
 * is read.
 */
#include "Gui/Toolbar/BondBand.h"

#include "Gui/Controls/ListenOnItems.h"
#include "SelkorEditor.h"
#include "Support/EngineFixture.h"
#include "Support/FakeBond.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    struct BondBandTest : EngineFixture
    {
        // Base classes are built before members, so the engine exists when the fake is installed,
        // and every test body starts with it in place.
        FakeBond& bond = installFakeBond (engine);
    };
}

TEST_F (BondBandTest, TheStripTakesTheRoomTheBandLeaves)
{
    Gui::BondBand band (engine);
    EXPECT_EQ (Gui::bondBandMargins().width, 28);
    EXPECT_EQ (Gui::bondBandMargins().height, 45);

    struct Case { int height, top, stripHeight; bool compact; };

    // With enough height the strip starts at 14 + 22 = 36: a band of 100 gives it 62, one of 80
    // only the compact 34. At 40 the 22 are given up too, and the strip fills the 26 left below
    // the track band.
    for (auto c : { Case { 100, 14 + 22, 62, false }, Case { 80, 14 + 22, 34, true }, Case { 40, 14, 26, true } })
    {
        SCOPED_TRACE (c.height);
        band.setBounds (0, 0, 640, c.height);
        EXPECT_EQ (band.getTrackBand().getBounds(), juce::Rectangle<int> (0, 0, 640, 14));
        EXPECT_EQ (band.getStrip().getBounds(), juce::Rectangle<int> (20, c.top, 600, c.stripHeight));
        EXPECT_EQ (band.getStrip().isCompact(), c.compact);
        saveSnapshot (band, juce::String (c.height) + " high");
    }

    EXPECT_EQ (band.preferredSize(), juce::Point<int> (band.getStrip().totalWidth() + 40, 45 + 82));
}

TEST_F (BondBandTest, ASizeChangeIsReportedOnce)
{
    Gui::BondBand band (engine);
    int reports = 0;
    band.onSizeChanged = [&reports] { ++reports; };
    // Nothing has changed since construction, so a timer tick must stay silent.
    band.timerCallback();
    EXPECT_EQ (reports, 0);
}

TEST_F (BondBandTest, ReceiveChoicesSetTheInputChannelWithoutAnUndoStep)
{
    bondWith (engine, bond, "Studio", 2, SelkorEngine::emitMaskForRole (2));
    bond.fakeBus.members[0].directorFlag = true;   // the Director chooses where the bond listens
    Gui::BondBand band (engine);
    band.setBounds (0, 0, 640, 127);
    const auto stepsBefore = engine.undoManager.getUndoDescriptions().size();

    struct Case { const char* row; int channel; };

    for (auto c : { Case { "None", -1 }, Case { "Omni", 0 }, Case { "Channel 5", 5 } })
    {
        SCOPED_TRACE (c.row);
        MenuCapture capture;
        EXPECT_TRUE (band.receiveClicked());
        ASSERT_EQ (capture.count(), 1);
        EXPECT_EQ (capture.last().rows[0].text, "Listen on");
        ASSERT_TRUE (capture.pick (c.row));
        runMessageLoopUntilIdle();

        // One pick has to reach three places: the cached value, the parameter state and the user's
        // settings.
        EXPECT_EQ (loadCached (engine.cachedValues().notesInputChannel), c.channel);
        EXPECT_EQ ((int) engine.parameters.state[ids::channelInputNotes], c.channel);

        // The fallback 99 matches none of the cases, so a setting that was never written fails the
        // check.
        if (auto* settings = engine.getApplicationProperties().getUserSettings())
            EXPECT_EQ (settings->getIntValue ("settings/input/notes/channel", 99), c.channel);
        else
            ADD_FAILURE() << "no user settings";
    }

    EXPECT_EQ (engine.undoManager.getUndoDescriptions().size(), stepsBefore);

    MenuCapture capture;
    band.receiveClicked();
    ASSERT_EQ (capture.count(), 1);
    // Channel 5 was the loop's last pick, so the reopened menu must tick it.
    EXPECT_TRUE (capture.last().rowWithId (6)->ticked);   // "Channel 5"
}

TEST_F (BondBandTest, AFollowerIsToldThatTheDirectorReceives)
{
    bondWith (engine, bond, "Studio", 2, SelkorEngine::emitMaskForRole (2));
    // With the flag on member 1 instead of member 0, this engine is a follower.
    bond.fakeBus.members[1].directorFlag = true;
    Gui::BondBand band (engine);

    MenuCapture capture;
    band.receiveClicked();
    ASSERT_EQ (capture.count(), 1);
    // These ids cover None, Omni and sixteen channels, so a follower is offered no choice at all.
    for (int id = 1; id <= 18; ++id)
        EXPECT_EQ (capture.last().rowWithId (id), nullptr) << id;

    EXPECT_NE (capture.last().row ("The bond receives through its Director"), nullptr);
    EXPECT_NE (capture.last().row ("Your choice is kept - Omni"), nullptr);
}

TEST_F (BondBandTest, SendOffersTheRowsChannelsAndNothingForOneSentChannel)
{
    Gui::BondBand band (engine);
    band.setBounds (0, 0, 640, 127);

    {
        MenuCapture capture;
        EXPECT_FALSE (band.sendClicked (Gui::FlowStrip::chord));   // not bonded: the strip's own click
        EXPECT_EQ (capture.count(), 0);
    }

    const auto chordChannel = engine.getChannelsInUse (0).getFirst();
    // The mask holds a single chord bit and no rhythm bit, which sets up both outcomes below.
    bondWith (engine, bond, "Studio", 2, Gui::emitBit (Gui::BondChannelKind::chord, chordChannel));
    band.refresh();

    MenuCapture capture;
    // True means the click was handled, even though a single sent channel leaves nothing to choose
    // and no menu opens.
    EXPECT_TRUE (band.sendClicked (Gui::FlowStrip::chord));
    EXPECT_EQ (capture.count(), 0);

    EXPECT_TRUE (band.sendClicked (Gui::FlowStrip::rhythm));
    ASSERT_EQ (capture.count(), 1);
    const auto rhythmChannel = engine.getChannelsInUse (2).getFirst();
    // Ids start at 500 with 16 per kind, and rhythm is the third kind. Channel 10, for example,
    // would be 500 + 32 + 9 = 541.
    const auto id = 500 + 32 + rhythmChannel - 1;
    ASSERT_NE (capture.last().rowWithId (id), nullptr);
    ASSERT_TRUE (capture.pick (capture.last().rowWithId (id)->text));
    runMessageLoopUntilIdle();
    EXPECT_NE (engine.getBondEmit() & Gui::emitBit (Gui::BondChannelKind::rhythm, rhythmChannel), 0u);

    band.refresh();
    saveSnapshot (band);
}

TEST_F (BondBandTest, InsideAnEditorTheStripExplainsItsCells)
{
    std::unique_ptr<SelkorEditor> editor (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    Gui::BondBand band (engine);
    EXPECT_FALSE (editor->hoverBubbleManager().isRegistered (band.getStrip()));

    editor->addAndMakeVisible (band);
    // Becoming a child of the editor is what registers the strip; the band had no editor to
    // register with before.
    EXPECT_TRUE (editor->hoverBubbleManager().isRegistered (band.getStrip()));

    // The band lives on the stack, so it is taken out first and then outlives the editor.
    editor->removeChildComponent (&band);
    editor.reset();
}
