/*
 * Drives a FlowStrip over a real engine and checks its layout, route texts, lights, mouse handling
 * and painting. FlowRig builds processor, engine and strip. Tests then change engine state, atomic
 * counters or the undo history, and call refreshModel or tick so that the strip takes the change
 * in. Lights and flashes react to differences between ticks, so a test first ticks once to set the
 * baseline. Rows are numbered melodic 0, rhythm 1, chord 2, which is neither their order on screen
 * nor the part order of getChannelsInUse.
 */
#include "Gui/Toolbar/FlowStrip.h"

#include "SelkorEngine.h"
#include "Support/GuiSnapshot.h"
#include "Support/MouseInput.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <vector>

using Gui::FlowStrip;

namespace
{
    /** A strip over a bound engine, as the editor shows it (dark background for the pictures). */
    struct FlowRig
    {
        explicit FlowRig (bool standalone = false, bool compact = false, int width = 900)
            : processor (selkor::test::makeProcessor (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_VST3))
        {
            // With the engine's snapshot timer stopped, it cannot fire in the middle of a test;
            // the strip moves on when tick is called.
            SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer();
            engine.connectValues();
            strip = std::make_unique<FlowStrip> (engine);
            strip->setCompact (compact);
            holder.setSize (width, compact ? 34 : 62);
            holder.addAndMakeVisible (*strip);
            strip->setBounds (holder.getLocalBounds());
            // The model is read after the strip has its final size, so a test starts with texts
            // and cells that match these bounds.
            strip->refreshModel();
        }

        struct Backdrop : juce::Component
        {
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF1E1E1E)); }
        };

        void tick (int count = 1)
        {
            // Calls the timer callback directly, so a test controls exactly how many fades have
            // happened and does not depend on real time or a message loop.
            for (int i = 0; i < count; ++i)
                strip->timerCallback();
        }

        void setParameter (const char* id, float value)
        {
            // The value is the normalised one from 0 to 1, not the parameter's own range. The id
            // must exist, since the returned pointer is used unchecked.
            engine.parameters.getParameter (id)->setValueNotifyingHost (value);
        }

        juce::Image picture (const juce::String& caseName)
        {
            selkor::test::saveSnapshot (holder, caseName);
            return selkor::test::snapshotOf (holder);
        }

        std::unique_ptr<SelkorProcessor> processor;
        // Member order matters: the reference needs the processor built before it, and the strip,
        // declared last, is destroyed before the holder and the engine it uses.
        SelkorEngine& engine = processor->getEngine();
        Backdrop holder;
        std::unique_ptr<FlowStrip> strip;
    };

    auto& sentCounter (SelkorEngine& engine, int part)
    {
        // Returns the counter itself, so a test can raise it from outside as if the sequencer had
        // sent notes. The index is a strip row here.
        return SelkorEngineTestAccess::audioThread (engine).sequencerNoteCount[(size_t) part];
    }
}

TEST (FlowStrip, TheFirstRevisionOnlyRefreshesAndActionIdsFlashTheirStages)
{
    FlowRig rig;
    rig.engine.undoManager.noteBegunAction ("rhythm-generate-trained");
    rig.tick();

    for (int row = 0; row < 3; ++row)
        EXPECT_EQ (rig.strip->rowState (row).writeFlash, 0.0f) << "the first revision seen never flashes";

    // A row of -1 matches no row in the loop below, so the case then expects that flash to stay
    // dark everywhere.
    struct ActionCase { const char* id; int writeRow; int styleRow; bool keep; };

    // The ids are sorted by more than a shared word: "preset-favourite-add" lights KEEP, while
    // "paste-preset" lights nothing, although both contain "preset".
    const ActionCase cases[] {
        { "rhythm-generate-trained", 1, -1, false },
        { "melodic-style", -1, 0, false },
        { "melodic-flavour", -1, 0, false },
        { "chord-generate", 2, -1, false },
        { "variant-copy", -1, -1, true },
        { "pattern-load", -1, -1, true },
        { "preset-favourite-add", -1, -1, true },
        { "paste-preset", -1, -1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        FlowRig fresh;
        fresh.tick();   // adopts the revision present at construction
        // A first action has to be used up here, since the first revision seen never flashes;
        // without it the action under test would stay dark.
        fresh.engine.undoManager.noteBegunAction ("global-edit");
        fresh.tick();   // the first one seen
        // Even a light that had come on would be far below the 0.5 limit by now: 0.94 to the power
        // of 30 is about 0.16.
        fresh.tick (30); // let those lights (none) settle
        fresh.engine.undoManager.noteBegunAction (c.id);
        fresh.strip->timerCallback();

        for (int row = 0; row < 3; ++row)
        {
            // One tick after the action a flash stands at 0.94, so 0.5 separates lit from dark
            // with a wide margin.
            EXPECT_EQ (fresh.strip->rowState (row).writeFlash > 0.5f, row == c.writeRow);
            EXPECT_EQ (fresh.strip->rowState (row).styleFlash > 0.5f, row == c.styleRow);
        }

        EXPECT_EQ (fresh.strip->lightLevel (FlowStrip::keep) > 0.5f, c.keep);
        EXPECT_TRUE (fresh.strip->lastTickRepaintedAll()) << "an action refreshes the model and repaints";
    }
}

TEST (FlowStrip, CellsAreLaidOutLeftToRightWithRowsInSlotOrder)
{
    // 1200 px is wider than the stages need, so the spare width shows up as equal margins and the
    // first cell starts at half of it.
    FlowRig rig (false, false, 1200);
    auto& s = *rig.strip;
    auto sum = 0;

    for (int stage = 0; stage < FlowStrip::numStages; ++stage)
        sum += s.stageWidth (stage);

    EXPECT_EQ (s.totalWidth(), sum + 48);
    EXPECT_EQ (s.stageArea (0, 0).getX(), (1200 - s.totalWidth()) / 2);

    // Chord on top, then melodic, then rhythm.
    EXPECT_EQ (s.stageArea (FlowStrip::chord, FlowStrip::write).getY(), 14);
    // Rows are 15 px high and follow each other without a gap: 14, 29 and 44, ending at 59 of the
    // 62 px.
    EXPECT_EQ (s.stageArea (FlowStrip::melodic, FlowStrip::write).getY(), 29);
    EXPECT_EQ (s.stageArea (FlowStrip::rhythm, FlowStrip::write).getY(), 44);
    EXPECT_EQ (s.stageArea (FlowStrip::rhythm, FlowStrip::write).getHeight(), 15);
    EXPECT_TRUE (s.stageArea (3, FlowStrip::write).isEmpty());

    // RECEIVE and KEEP are shared by the three rows, so their cells are 3 x 15 = 45 px high. A hit
    // at y = 50 lies level with the rhythm row but still reports row 0.
    for (const auto stage : { FlowStrip::receive, FlowStrip::keep })
    {
        const auto cell = s.stageArea (FlowStrip::rhythm, stage);
        EXPECT_EQ (cell.getY(), 14);
        EXPECT_EQ (cell.getHeight(), 45);

        int row = -1, hit = -1;
        ASSERT_TRUE (s.hitTest (cell.getCentre().withY (50), row, hit));
        EXPECT_EQ (row, 0);
        EXPECT_EQ (hit, stage);
    }

    int row = -1, stage = -1;
    ASSERT_TRUE (s.hitTest (s.stageArea (FlowStrip::rhythm, FlowStrip::vary).getCentre(), row, stage));
    EXPECT_EQ (row, FlowStrip::rhythm);
    EXPECT_EQ (stage, FlowStrip::vary);
    // This point is above the first row and left of the first cell, so it belongs to no stage.
    EXPECT_FALSE (s.hitTest ({ 2, 2 }, row, stage));

    // Narrower than the stages: the row starts at 0, and a stage the edge would cut is hidden
    // whole, so no caption or box is cut in half.
    rig.strip->setSize (s.totalWidth() - 40, 62);
    EXPECT_EQ (s.stageArea (0, FlowStrip::name).getX(), 0);
    EXPECT_TRUE (s.stageArea (0, FlowStrip::send).isEmpty());
    EXPECT_TRUE (s.stageArea (FlowStrip::melodic, FlowStrip::send).isEmpty());

    for (int shown = 0; shown < FlowStrip::send; ++shown)
    {
        const auto cell = s.stageArea (FlowStrip::melodic, shown);
        EXPECT_EQ (cell.getWidth(), s.stageWidth (shown)) << shown;
        EXPECT_LE (cell.getRight(), s.getWidth()) << shown;
    }

    // The width is taken from the cell's current position, which works because KEEP is still
    // visible and the row already starts at 0. The new right edge falls one pixel inside KEEP,
    // which hides it and leaves VARY.
    rig.strip->setSize (s.stageArea (0, FlowStrip::keep).getX() + s.stageWidth (FlowStrip::keep) - 1, 62);
    EXPECT_TRUE (s.stageArea (0, FlowStrip::keep).isEmpty()) << "one pixel short of the KEEP column";
    EXPECT_FALSE (s.stageArea (0, FlowStrip::vary).isEmpty());
    selkor::test::saveSnapshot (s, "narrow");
}

TEST (FlowStrip, TheCompactFormSpansTheHeightAndReportsTheShownPart)
{
    FlowRig rig (false, true, 900);
    rig.engine.parameters.state.setProperty (selkor::ids::showRhythm, 1, nullptr);
    // The shown part comes from a state property, so the model is refreshed before the row is
    // read.
    rig.strip->refreshModel();
    auto& s = *rig.strip;

    EXPECT_EQ (s.currentRow(), FlowStrip::rhythm);
    EXPECT_EQ (s.stageWidth (FlowStrip::name), 34);
    EXPECT_EQ (s.stageWidth (FlowStrip::write), 71);

    for (int stage = 0; stage < FlowStrip::numStages; ++stage)
    {
        // The cell is asked for by the chord row although rhythm is shown: in the compact form the
        // row does not change the area. Hits report the shown row for every stage, also for
        // RECEIVE and KEEP, which give row 0 in the full form.
        const auto cell = s.stageArea (FlowStrip::chord, stage);
        EXPECT_EQ (cell.getY(), 0);
        EXPECT_EQ (cell.getHeight(), 34);

        int row = -1, hit = -1;
        ASSERT_TRUE (s.hitTest (cell.getCentre().withY (3), row, hit));
        EXPECT_EQ (row, FlowStrip::rhythm);
        EXPECT_EQ (hit, stage);
    }

    rig.picture ("compact");
}

TEST (FlowStrip, RangeTagsAndTheMelodicLabelLevels)
{
    struct TagCase { int code; const char* tag; };

    // The codes form bands of fifteen: 1 to 15, 16 to 30 and 31 to 45. Both ends of each band are
    // tried, and 0 or below has no tag.
    for (const auto& c : { TagCase { -1, "" }, { 0, "" }, { 1, "RR" }, { 15, "RR" }, { 16, "RA" }, { 30, "RA" }, { 31, "RO" }, { 45, "RO" } })
        EXPECT_EQ (Gui::rangeTag (c.code), c.tag) << c.code;

    FlowRig rig;
    auto state = rig.engine.parameters.state;

    // A round robin over all sixteen channels from channel 1.
    state.setProperty (selkor::ids::channelA, 1, nullptr);
    // Code 15 is the last of the RR band and adds fifteen channels to the first, so the route runs
    // from channel 1 to 16.
    state.setProperty (selkor::ids::distributeA, 15, nullptr);
    rig.strip->refreshModel();
    const auto levels = rig.strip->melodicLabelLevels();

    // The same route at three lengths: levels[0] repeats the tag on each channel, levels[1] names
    // "Ch" and the tag once, and levels[2] is one range. The size is asserted first because the
    // next line indexes into it.
    ASSERT_EQ (levels[2].size(), 1u);
    EXPECT_EQ (levels[2][0].text, "Ch 1-16 RR");
    EXPECT_EQ (levels[0].size(), 16u);
    EXPECT_EQ (levels[0][3].text, "Ch 4 RR");
    EXPECT_EQ (levels[1].front().text, "Ch 1");
    EXPECT_EQ (levels[1][1].text, "2");
    EXPECT_EQ (levels[1].back().text, "RR");
    EXPECT_EQ (rig.strip->rowState (0).routeText, "Ch 1-16 RR");

    // Level 1 is far wider than 420 pixels at any font, so the shown tokens are a later level.
    EXPECT_LT (rig.strip->routeTokens().size(), 16u);
}

TEST (FlowStrip, RoutesFollowTheEmitMaskAndTheDevices)
{
    FlowRig rig;
    auto state = rig.engine.parameters.state;

    // Both devices on one channel: device B is dropped as equal.
    state.setProperty (selkor::ids::channelA, 3, nullptr);
    state.setProperty (selkor::ids::channelB, 3, nullptr);
    rig.strip->refreshModel();
    EXPECT_FALSE (rig.strip->deviceRoute (true).shown);
    EXPECT_EQ (rig.strip->rowState (FlowStrip::melodic).routeText, "Ch 3");

    // The rhythm part over two channels: partly sent names the sent ones, all or none the label.
    rig.engine.rhythmSequencer.rhythmChannel.store (10);
    rig.engine.rhythmSequencer.voices[0].settings[RhythmVoiceRecord::channel].store (5);
    rig.strip->refreshModel();
    // The engine numbers its parts differently from the strip: part 2 is rhythm here and part 0 is
    // chord, while the strip's rows have rhythm at 1 and chord at 2.
    const auto channels = rig.engine.getChannelsInUse (2);
    ASSERT_EQ (channels, (juce::Array<int> { 5, 10 }));
    const auto label = rig.strip->rowState (FlowStrip::rhythm).routeText;
    EXPECT_TRUE (label.startsWith ("Ch ") || label == "None");

    // One of the two rhythm channels is sent, so the text names just that one. setEmitMask updates
    // the row texts by itself, without a refreshModel call.
    rig.strip->setEmitMask (Gui::emitBit (Gui::BondChannelKind::rhythm, 10));
    EXPECT_EQ (rig.strip->rowState (FlowStrip::rhythm).routeText, "Ch 10");
    // Both rhythm channels are in the mask, so the full label returns; the chord bit has no effect
    // on the rhythm row.
    rig.strip->setEmitMask (Gui::emitBit (Gui::BondChannelKind::rhythm, 10) | Gui::emitBit (Gui::BondChannelKind::rhythm, 5)
                            | Gui::emitBit (Gui::BondChannelKind::chord, 1));
    EXPECT_EQ (rig.strip->rowState (FlowStrip::rhythm).routeText, label);

    rig.strip->setEmitMask (0);
    EXPECT_EQ (rig.strip->rowState (FlowStrip::rhythm).routeText, label);
    rig.strip->setEmitMask (SelkorEngine::allBondParts);
    EXPECT_EQ (rig.strip->rowState (FlowStrip::rhythm).routeText, label);
}

TEST (FlowStrip, RoutingSummariesNameWhyNothingIsHeard)
{
    FlowRig standaloneSilent (true);
    // A standalone instance without its demo sound gives no row anything to be heard through, so
    // the three rows warn together.
    SelkorEngineTestAccess::configuration (standaloneSilent.engine).demoSound.store (false);
    standaloneSilent.strip->refreshModel();

    for (int row = 0; row < 3; ++row)
        EXPECT_EQ (standaloneSilent.strip->routingSummary (row), "nothing yet");

    EXPECT_TRUE (standaloneSilent.strip->allRowsWarn());

    FlowRig plugin;
    auto state = plugin.engine.parameters.state;
    // Channel 0 on both devices leaves the melodic row without a route. The chord row has nothing
    // to report, so the strip as a whole does not warn.
    state.setProperty (selkor::ids::channelA, 0, nullptr);
    state.setProperty (selkor::ids::channelB, 0, nullptr);
    plugin.strip->refreshModel();
    EXPECT_EQ (plugin.strip->rowState (FlowStrip::melodic).routeText, "None");
    EXPECT_EQ (plugin.strip->routingSummary (FlowStrip::melodic), "None");
    EXPECT_EQ (plugin.strip->routingSummary (FlowStrip::chord), "");
    EXPECT_FALSE (plugin.strip->allRowsWarn());

    // A bond member that sends no chord channel: the chord row says so (no live member knows it).
    const auto chordChannels = plugin.engine.getChannelsInUse (0);
    // The chord must use some channel; otherwise the mask below would hold nothing back and
    // notSentHere would prove nothing.
    ASSERT_FALSE (chordChannels.isEmpty());
    plugin.strip->setEmitMask (Gui::emitBit (Gui::BondChannelKind::rhythm, 1));
    EXPECT_TRUE (plugin.strip->rowState (FlowStrip::chord).notSentHere);
    EXPECT_EQ (plugin.strip->routingSummary (FlowStrip::chord), "this part sends nothing here, and the role is unclaimed");

    juce::StringArray lines;
    juce::Array<int> severities;
    plugin.strip->hoverText (FlowStrip::chord, FlowStrip::send, lines, severities);
    EXPECT_EQ (lines[0], "This part sends nothing from here, and nobody in the bond plays it.");
}

TEST (FlowStrip, LightsFadeByTheirFactorsAndRepaintOnlyTheirCells)
{
    FlowRig rig;
    rig.tick();   // adopts the counters

    // The light shows that the counter moved, not by how much: three notes set it to 1 just as one
    // does, and the fade in the same tick leaves 0.6.
    sentCounter (rig.engine, FlowStrip::rhythm).fetch_add (3);
    SelkorEngineTestAccess::audioThread (rig.engine).acceptedNoteOns.fetch_add (1);
    rig.tick();
    EXPECT_TRUE (rig.strip->lastTickRepaintedAll());
    EXPECT_FLOAT_EQ (rig.strip->rowState (FlowStrip::rhythm).sendLight, 0.6f) << "set to 1, then faded once";
    EXPECT_FLOAT_EQ (rig.strip->lightLevel (FlowStrip::receive), 0.6f);
    EXPECT_EQ (rig.strip->rowState (FlowStrip::melodic).sendLight, 0.0f);

    rig.tick();
    EXPECT_FALSE (rig.strip->lastTickRepaintedAll());
    const auto& areas = rig.strip->lastRepaintAreas();
    // The order is part of the check: the row's send cell comes first, then the shared receive
    // cell, each grown by 2 px on every side.
    ASSERT_EQ (areas.size(), 2);
    EXPECT_EQ (areas[0], rig.strip->stageArea (FlowStrip::rhythm, FlowStrip::send).expanded (2));
    EXPECT_EQ (areas[1], rig.strip->stageArea (0, FlowStrip::receive).expanded (2));

    // 0.6^n falls below 0.03 after a few ticks and the light goes dark.
    rig.tick (8);
    EXPECT_EQ (rig.strip->rowState (FlowStrip::rhythm).sendLight, 0.0f);
    rig.tick();
    EXPECT_TRUE (rig.strip->lastRepaintAreas().isEmpty());

    // Style, write and keep fade by 0.94 a tick.
    rig.engine.undoManager.noteBegunAction ("melodic-generate");
    rig.tick();
    rig.engine.undoManager.noteBegunAction ("melodic-generate");
    rig.tick();
    EXPECT_NEAR (rig.strip->rowState (FlowStrip::melodic).writeFlash, 0.94f, 1e-6f);
    rig.tick();
    EXPECT_NEAR (rig.strip->rowState (FlowStrip::melodic).writeFlash, 0.94f * 0.94f, 1e-6f);

    // A level change smaller than one 64th repaints nothing.
    for (const auto& area : rig.strip->lastRepaintAreas())
        EXPECT_EQ (area, rig.strip->stageArea (FlowStrip::melodic, FlowStrip::write).expanded (2));

    EXPECT_EQ (rig.strip->rowState (FlowStrip::melodic).lastStep, -2) << "stopped transport";
}

TEST (FlowStrip, ClicksGoToTheOwnerAndTooltipsDescribeTheHoveredCell)
{
    FlowRig rig;
    auto& s = *rig.strip;
    std::vector<juce::String> calls;
    auto consumeSend = true;

    // The return value tells the strip whether the owner has dealt with the click. consumeSend is
    // captured by reference, so changing it later changes the answer.
    s.onSendClick = [&] (FlowStrip::Row row, bool right)
    {
        calls.push_back ("send " + juce::String ((int) row) + (right ? " right" : ""));
        return consumeSend;
    };
    s.onStageClick = [&] (FlowStrip::Row row, FlowStrip::Stage stage) { calls.push_back ("click " + juce::String ((int) row) + " " + juce::String ((int) stage)); };
    s.onStageMenu = [&] (juce::Point<int>, FlowStrip::Row row, FlowStrip::Stage stage) { calls.push_back ("menu " + juce::String ((int) row) + " " + juce::String ((int) stage)); };

    const auto send = s.stageArea (FlowStrip::chord, FlowStrip::send).getCentre().toFloat();
    selkor::test::mouse::click (s, send);
    EXPECT_EQ (calls, (std::vector<juce::String> { "send 2" }));

    calls.clear();
    consumeSend = false;
    selkor::test::mouse::rightClick (s, send);
    // The owner declined the right click, so the strip goes on to the stage menu. Row 2 is chord
    // and stage 6 is send.
    EXPECT_EQ (calls, (std::vector<juce::String> { "send 2 right", "menu 2 6" }));

    calls.clear();
    const auto write = s.stageArea (FlowStrip::melodic, FlowStrip::write).getCentre().toFloat();
    selkor::test::mouse::drag (s, write, write + juce::Point<float> (30.0f, 0.0f));
    EXPECT_TRUE (calls.empty()) << "a drag is not a click";
    selkor::test::mouse::click (s, write);
    EXPECT_EQ (calls, (std::vector<juce::String> { "click 0 3" }));

    EXPECT_EQ (s.getTooltip(), "");
    selkor::test::mouse::move (s, s.stageArea (FlowStrip::rhythm, FlowStrip::style).getCentre().toFloat());
    EXPECT_EQ (s.getTooltip(), "Pick a style; the die writes inside it.");
    selkor::test::mouse::move (s, s.stageArea (0, FlowStrip::receive).getCentre().toFloat());
    EXPECT_EQ (s.getTooltip(), "Notes you play come in here. The light shows arrivals, not which player uses them - "
                               "Selkor decides that from the notes themselves.");

    // The pointer stays on the receive cell from here on. This tick sets the counter baseline, and
    // each later change alters the tooltip without another mouse move.
    rig.tick();
    SelkorEngineTestAccess::audioThread (rig.engine).droppedNoteOns.fetch_add (1);
    rig.tick();
    EXPECT_EQ (s.getTooltip(), "MIDI is arriving on a channel this Selkor does not listen to. Set the incoming note "
                               "channel to match your keyboard, or choose Omni.");
    // An accepted note takes precedence: the text changes even though a dropped note was reported
    // one tick earlier.
    SelkorEngineTestAccess::audioThread (rig.engine).acceptedNoteOns.fetch_add (1);
    rig.tick();
    EXPECT_EQ (s.getTooltip(), "MIDI is coming in. One light for all three players: what arrives is played by whichever "
                               "of them the notes turn out to be for.");

    selkor::test::mouse::move (s, s.stageArea (FlowStrip::melodic, FlowStrip::send).getCentre().toFloat());
    // The expected text comes from the same helper with melodic as row 0, so the check follows the
    // engine's state instead of a fixed wording.
    EXPECT_EQ (s.getTooltip(), Gui::soundHintFor (rig.engine, 0).text);
    rig.picture ("hovered_send");
}

TEST (FlowStrip, PaintDimsWarnedMutedAndOutOfRoleRows)
{
    // Every row warned: the KEEP outline and text at 35 %.
    FlowRig silent (true);
    SelkorEngineTestAccess::configuration (silent.engine).demoSound.store (false);
    silent.strip->refreshModel();
    const auto warned = silent.picture ("all_rows_warned");

    FlowRig normal;
    const auto plain = normal.picture ("default");
    // The KEEP outline's left edge runs through x + 2 of the cell, half-way down.
    const auto keepEdgeOf = [] (FlowRig& rig, const juce::Image& image)
    {
        // The strip fills its holder from the top left corner, so its cell coordinates can be used
        // directly in the picture.
        const auto keep = rig.strip->stageArea (0, FlowStrip::keep);
        return selkor::test::pixelAt (image, keep.getX() + 2, keep.getCentreY()).getBrightness();
    };
    const auto backdrop = juce::Colour (0xFF1E1E1E).getBrightness();
    const auto strongEdge = keepEdgeOf (normal, plain);
    const auto dimEdge = keepEdgeOf (silent, warned);
    EXPECT_GT (dimEdge, backdrop + 0.01f) << "the dimmed outline is still drawn";
    // The backdrop is subtracted to compare the outline's own contribution. At 35 % the full
    // outline adds about 1 / 0.35 = 2.9 times as much, so a factor of 2 leaves room for rounding.
    EXPECT_GT (strongEdge - backdrop, 2.0f * (dimEdge - backdrop)) << "at about a third of its strength";

    // The name of a muted row is grey, of a row outside the role a darker part colour.
    normal.setParameter ("MELODIC:MUTE", 1.0f);
    // Role 1 leaves out both melodic and rhythm. The melodic row is therefore muted and outside
    // the role at once, and grey has to win; rhythm shows the role's effect alone.
    normal.strip->setBondRole (1);   // this member plays the chord only
    normal.strip->refreshModel();
    const auto muted = normal.picture ("melodic_muted_outside_role");
    const auto melodicName = normal.strip->stageArea (FlowStrip::melodic, FlowStrip::name).withTrimmedLeft (2);
    const auto rhythmName = normal.strip->stageArea (FlowStrip::rhythm, FlowStrip::name).withTrimmedLeft (2);

    // Grey and the backdrop have equal red and green, so neither can count as red.
    const auto reddish = [] (juce::Colour c) { return c.getRed() > c.getGreen() + 40; };
    auto melodicRed = 0, rhythmBright = 0, rhythmSeen = 0;

    for (int y = melodicName.getY(); y < melodicName.getBottom(); ++y)
        for (int x = melodicName.getX(); x < melodicName.getRight(); ++x)
            melodicRed += reddish (selkor::test::pixelAt (muted, x, y)) ? 1 : 0;

    for (int y = rhythmName.getY(); y < rhythmName.getBottom(); ++y)
        for (int x = rhythmName.getX(); x < rhythmName.getRight(); ++x)
        {
            const auto c = selkor::test::pixelAt (muted, x, y);
            // Two limits for the same pixels: a lead of 8 over red proves the green hue is there,
            // and more than 110 would mean it was not darkened. The first count keeps the second
            // from passing on an empty cell.
            rhythmSeen += c.getGreen() > c.getRed() + 8 ? 1 : 0;
            rhythmBright += c.getGreen() > 110 ? 1 : 0;
        }

    EXPECT_EQ (melodicRed, 0) << "a muted row is grey";
    EXPECT_GT (rhythmSeen, 0) << "the row outside the role keeps its hue";
    EXPECT_EQ (rhythmBright, 0) << "at a third of its brightness";

    // The favourite heart widens KEEP in the full form only.
    FlowRig compact (false, true);
    compact.picture ("compact_default");
}

TEST (FlowStrip, ABondMemberReceivesThroughItsDirector)
{
    FlowRig rig;
    auto& s = *rig.strip;
    // The strip asks the owner for the bond through this callback, so it is set before
    // refreshModel reads it.
    s.bondFacts = []
    {
        Gui::BondFacts bond;
        bond.bonded = true;
        bond.members = { { SelkorEngine::allBondParts, false } };
        return bond;
    };
    s.refreshModel();

    const juce::String quiet { "The bond receives through its Director, and this member only emits. This light shows what "
                               "the DIRECTOR is receiving, not this track - notes played into this one do nothing." };
    const juce::String refused { "Notes are arriving at this Selkor and it cannot use them - the bond receives through its "
                                 "Director, and this member only emits. Play into the Director's track instead." };
    EXPECT_EQ (s.describeStage (0, FlowStrip::receive), quiet);

    rig.tick();
    // In an unbonded instance this counter leads to the wrong-channel hint; for this bond member
    // it lights the badge at index 2 and leaves index 1 dark.
    SelkorEngineTestAccess::audioThread (rig.engine).droppedNoteOns.fetch_add (1);
    rig.tick();
    // At 0.9769 a tick the badge is still at about half strength after 30 ticks, where a 0.6 light
    // is dark after seven.
    EXPECT_NEAR (s.lightLevel (FlowStrip::receive, 2), 0.9769f, 1e-6f) << "the badge fades slowly";
    EXPECT_EQ (s.lightLevel (FlowStrip::receive, 1), 0.0f) << "not the instance's own ignored light";
    EXPECT_EQ (s.describeStage (0, FlowStrip::receive), refused);

    juce::StringArray lines;
    juce::Array<int> severities;
    // RECEIVE returns its bare title and puts the description into lines, with severity 1 beside
    // it. The Array constructor used below makes one element of value 1, not an array of that
    // size.
    EXPECT_EQ (s.hoverText (0, FlowStrip::receive, lines, severities), "Receive");
    EXPECT_EQ (lines, juce::StringArray (refused));
    EXPECT_EQ (severities, juce::Array<int> (1));

    // Another part's hover: the title word, a line break and the description.
    lines.clear();
    severities.clear();
    EXPECT_EQ (s.hoverText (FlowStrip::chord, FlowStrip::style, lines, severities),
               "Style\nPick a style; the die writes inside it.");
    EXPECT_EQ (s.hoverText (FlowStrip::rhythm, FlowStrip::name, lines, severities).upToFirstOccurrenceOf ("\n", false, false),
               "Rhythm");
    EXPECT_TRUE (lines.isEmpty());
    rig.picture ("bond_member_refused_notes");
}
