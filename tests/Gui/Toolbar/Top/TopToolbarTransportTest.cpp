/*
 * Checks how the top toolbar's transport, tempo, Fill, Director and demo sound items follow the
 * state around them. Tests set plain fields of the rig, such as passive, canDrive, syncSource or
 * bonded, then call the matching refresh and read what the item shows, whether it takes room and
 * what it does when clicked. The order matters, because a changed field is followed by a refresh
 * before the items are read. The fixture lays out the default row, while the later tests build a
 * rig of their own for each case.
 */
#include "Gui/Toolbar/Top/TopToolbarItemFactory.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Toolbar/SyncChip.h"
#include "Gui/Toolbar/ToggleSwitch.h"
#include "Gui/Toolbar/Top/TopToolbarFixture.h"
#include "Gui/Toolbar/Top/TopToolbarTimeSignature.h"
#include "Selkor.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

using namespace selkor::test;
using Items = Gui::TopToolbarItemFactory;
namespace props = selkor::componentProperties;

namespace
{
    // A component without the property gives an empty string, so tests can compare with "" when
    // nothing should be held back.
    juce::String holdsOf (juce::Component& component)
    {
        return component.getProperties()[props::selkorHolds].toString();
    }

    /** A standalone row as the default set lays it out. */
    struct TopToolbarTransport : testing::Test, TopToolbarRig
    {
        TopToolbarTransport() { build (1900, 40); }
        ~TopToolbarTransport() override { saveSnapshotOnDark (toolbar); }

        Gui::ToggleSwitch& toggle (int itemId) { return *factory.itemAs<Gui::ToggleSwitch> (itemId); }
    };
}

TEST_F (TopToolbarTransport, APassiveMemberPlaysThereOnlyWhileABondedTrackCanDriveItsHost)
{
    passive = true;
    factory.refreshBondTransportItems();

    for (auto [itemId, text] : { std::pair<int, const char*> { Items::playId, "Play there" }, { Items::stopId, "Stop there" } })
    {
        SCOPED_TRACE (text);
        auto* button = this->button (itemId);
        EXPECT_FALSE (button->isEnabled());
        EXPECT_EQ (button->getTitle(), text);
        EXPECT_EQ (button->getTooltip(), text);
        // The disabled button carries its reason in this property, while its title and tooltip
        // keep naming the action.
        EXPECT_EQ (holdsOf (*button), "No bonded track can drive its host");
    }

    canDrive = true;
    factory.refreshBondTransportItems();

    for (auto itemId : { Items::playId, Items::stopId })
    {
        EXPECT_TRUE (button (itemId)->isEnabled());
        // Once a track can drive its host, the refresh must also clear the old reason and not
        // merely enable the button.
        EXPECT_EQ (holdsOf (*button (itemId)), "");
    }

    // Back in the row of its own, the tooltips return with the next sync chip refresh.
    passive = false;
    factory.refreshBondTransportItems();
    factory.refreshSyncChip();
    EXPECT_EQ (button (Items::playId)->getTooltip(), "Play");
    EXPECT_EQ (button (Items::stopId)->getTooltip(), "Stop");
}

TEST_F (TopToolbarTransport, PlayAndStopSwapAsTheBondsTransportStartsAndStops)
{
    passive = true;
    canDrive = true;
    factory.refreshBondTransportItems();
    // No bond transport is valid yet, and that counts as stopped: Play takes the room and Stop has
    // none.
    EXPECT_TRUE (takesRoom (Items::playId));
    EXPECT_FALSE (takesRoom (Items::stopId));

    bondTransport.valid = bondTransport.playing = true;
    factory.refreshBondTransportItems();
    EXPECT_TRUE (button (Items::playId)->hidden);
    EXPECT_FALSE (takesRoom (Items::playId));
    EXPECT_TRUE (takesRoom (Items::stopId));

    // The transport stays valid and only stops playing, so this tests the way back and not a lost
    // transport.
    bondTransport.playing = false;
    factory.refreshBondTransportItems();
    EXPECT_TRUE (takesRoom (Items::playId));
    EXPECT_FALSE (takesRoom (Items::stopId));
}

TEST_F (TopToolbarTransport, AnOutsideClockHidesTheTransportAndTheTimeSignature)
{
    auto& signature = *factory.itemAs<Items::TimeSignatureToolbarItem> (Items::timeSignatureId);
    auto& tempo = factory.itemAs<Gui::SyncChip> (Items::syncChipId)->getTempoSlider();

    struct Case { int source; bool shown; bool tempoDraggable; };

    // Source 3 hides the transport like source 2 but leaves the tempo draggable. The sources that
    // show everything come last, so the items must also come back after being hidden.
    for (auto c : { Case { 2, false, false }, Case { 3, false, true }, Case { 1, true, true }, Case { 0, true, true } })
    {
        SCOPED_TRACE (c.source);
        syncSource = c.source;
        factory.refreshSyncChip();
        factory.refreshTransportItems();

        EXPECT_EQ (takesRoom (Items::playId), c.shown);
        EXPECT_FALSE (takesRoom (Items::stopId)) << "nothing plays";
        EXPECT_EQ (takesRoom (Items::timeSignatureId), c.shown);
        EXPECT_EQ (signature.externallyClocked, ! c.shown);
        // The spacer closes up along with the buttons, so no gap of 4 is left where they were.
        EXPECT_EQ (factory.item (Items::transportSpacerId)->getWidth(), c.shown ? 4 : 0);
        bool takesClicks = false, childrenTakeClicks = false;
        // JUCE reports two flags here, one for the slider and one for its children. Only the
        // slider's own decides whether it can be dragged.
        tempo.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
        EXPECT_EQ (takesClicks, c.tempoDraggable);
        EXPECT_EQ (tempo.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor), c.tempoDraggable);
        EXPECT_EQ (tempo.getTooltip(), "BPM\nSet speed");

        if (c.source == 3)
            saveSnapshotOnDark (toolbar, "tandrel clock");
    }
}

TEST_F (TopToolbarTransport, FillFlipsTheFlagAndAnInternalStartClearsIt)
{
    auto& fill = toggle (Items::fillSwitchId);
    EXPECT_FALSE (engine.fillActive());

    // The toggle changes the engine's flag straight away. The switch is read only after
    // refreshFillSwitch() has carried that flag over.
    fill.onToggle();
    EXPECT_TRUE (engine.fillActive());
    factory.refreshFillSwitch();
    EXPECT_TRUE (fill.shownOn());
    saveSnapshotOnDark (toolbar, "fill on");

    // The start clears the flag in the engine, so the switch needs another refresh to show it.
    // prepareStop() ends the started state before the rig is torn down.
    engine.preparePlay();
    EXPECT_FALSE (engine.fillActive());
    factory.refreshFillSwitch();
    EXPECT_FALSE (fill.shownOn());
    engine.prepareStop();
}

TEST (TopToolbarTexts, TempoLinesRoundNearWholeValuesAndSayWhoSetsTheTempo)
{
    struct Case { juce::AudioProcessor::WrapperType wrapper; int source; bool passive; double bpm; const char* lines; };

    using W = juce::AudioProcessor;

    // The results fit rounding to one decimal and dropping a trailing .0: 120.02 gives 120, 120.06
    // gives 120.1 and 99.96 gives 100. The second line appears when something other than this
    // standalone program sets the tempo.
    for (auto c : { Case { W::wrapperType_Standalone, 0, false, 120.02, "120 BPM" },
                    Case { W::wrapperType_Standalone, 0, false, 120.06, "120.1 BPM" },
                    Case { W::wrapperType_Standalone, 1, false, 99.96, "100 BPM" },
                    Case { W::wrapperType_Standalone, 3, false, 133.0, "133 BPM|set by the Selkor Tandrel" },
                    Case { W::wrapperType_Standalone, 0, true, 87.5, "87.5 BPM|set by the bond's DAW" },
                    Case { W::wrapperType_VST3, 0, false, 120.02, "120 BPM|set by the DAW" } })
    {
        SCOPED_TRACE (c.lines);
        TopToolbarRig rig (c.wrapper);
        rig.syncSource = c.source;
        rig.passive = c.passive;
        EXPECT_EQ (rig.factory.tempoLines (c.bpm).joinIntoString ("|"), c.lines);
    }
}

TEST (TopToolbarTexts, TheDirectorNoteSaysWhyTheSwitchCannotBeUsed)
{
    struct Case { bool bonded, lead, electionFound, standaloneLead; const char* name; const char* note; };

    // The cases go from no bond, through another member directing, to this track directing. A name
    // of blanks counts as no name and is replaced by "Selkor App". In the last case a lead was
    // found that is neither standalone nor this track, and the note stays empty.
    for (auto c : { Case { false, false, false, false, "", "join a bond first" },
                    Case { true, false, true, true, "Studio Mac", "Studio Mac directs this bond" },
                    Case { true, false, true, true, "  ", "Selkor App directs this bond" },
                    Case { true, true, true, false, "", "this track directs the bond - direct from another track to move it" },
                    Case { true, false, true, false, "Bass", "" } })
    {
        SCOPED_TRACE (c.note);
        TopToolbarRig rig;
        rig.bonded = c.bonded;
        rig.lead = c.lead;
        rig.election.found = c.electionFound;
        rig.election.standalone = c.standaloneLead;
        rig.election.memberName = c.name;
        EXPECT_EQ (rig.factory.directorNote(), c.note);
    }

    TopToolbarRig rig;
    rig.build (1700, 40, { 27 });
    auto& director = *rig.factory.itemAs<Gui::ToggleSwitch> (27);
    director.refresh();
    EXPECT_EQ (director.shownNote(), "join a bond first");
    // The handler is replaced with one that fails the test, so a click that gets through the
    // unusable switch is reported.
    director.onToggle = [] { FAIL() << "an unbonded Director switch cannot be switched on"; };
    // A real click at the centre is sent, because calling onToggle directly would bypass the check
    // that is under test.
    mouse::click (director, director.getLocalBounds().getCentre().toFloat());
    saveSnapshotOnDark (rig.toolbar, "director unbonded");
}

TEST (TopToolbarDemoSound, APartlessMemberCannotSwitchItAndItsMenuSaysWhy)
{
    TopToolbarRig rig;
    rig.build (1700, 40, { 33 });
    auto& demo = *rig.factory.itemAs<Gui::ToggleSwitch> (33);
    // The starting state is recorded instead of assumed, so the test holds whether the demo sound
    // begins on or off.
    const auto before = rig.engine.isDemoSoundEnabled();

    rig.bonded = true;
    rig.playsPart = false;
    demo.refresh();
    mouse::click (demo, demo.getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (rig.engine.isDemoSoundEnabled(), before) << "a click does nothing";

    MenuCapture capture;
    rig.factory.showDemoSoundMenu();
    ASSERT_EQ (capture.count(), 1);
    const auto& shown = capture.last();
    EXPECT_EQ (shown.trigger, selkor::menu::Trigger::contextClick);
    // The reason is a row of the menu itself, below the two choices it disables, so it is part of
    // the choice paths.
    EXPECT_EQ (shown.choicePaths(), juce::StringArray ({ "On", "Off", "In this bond this Selkor plays no part, so it has no demo sound." }));
    EXPECT_FALSE (shown.rowWithId (1)->enabled);
    EXPECT_FALSE (shown.rowWithId (2)->enabled);
    EXPECT_NE (shown.row ("In this bond this Selkor plays no part, so it has no demo sound."), nullptr);
    saveSnapshotOnDark (rig.toolbar, "partless member");
}

TEST (TopToolbarDemoSound, UnbondedTheMenuSwitchesTheDemoSound)
{
    TopToolbarRig rig;
    rig.build (1700, 40, { 33 });
    auto& demo = *rig.factory.itemAs<Gui::ToggleSwitch> (33);

    // The demo sound is brought to on whatever state the engine starts in, so that picking "Off"
    // is a real change.
    if (! rig.engine.isDemoSoundEnabled())
        rig.engine.setDemoSoundEnabled (true);

    ASSERT_TRUE (rig.engine.isDemoSoundEnabled());
    demo.refresh();

    MenuCapture capture;
    rig.factory.showDemoSoundMenu();
    ASSERT_EQ (capture.count(), 1);
    // Id 1 is the "On" row and id 2 the "Off" row. The tick marks the present state, and the other
    // row must be open to choice.
    EXPECT_TRUE (capture.last().rowWithId (1)->ticked);
    EXPECT_TRUE (capture.last().rowWithId (2)->enabled);
    EXPECT_EQ (capture.last().row ("In this bond this Selkor plays no part, so it has no demo sound."), nullptr);
    ASSERT_TRUE (capture.pick ("Off"));
    EXPECT_TRUE (runMessageLoopUntilIdle());

    EXPECT_FALSE (rig.engine.isDemoSoundEnabled());
    // The test does not refresh the switch after the pick, so the new state must have come from
    // the handling of the pick itself.
    EXPECT_FALSE (demo.shownOn()) << "the switch was refreshed";
    saveSnapshotOnDark (rig.toolbar, "demo off");
}
