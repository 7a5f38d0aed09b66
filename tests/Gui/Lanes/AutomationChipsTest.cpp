/*
 * Checks the functions behind the row of automation-lane chips: their texts, the list of lanes,
 * the change signature, the context menu and the painted strip. A test writes lane nodes into the
 * state with makeLane, calls engine.connectValues() so that the engine takes them up, and then
 * asks the Gui functions. Nodes are numbered from 1 while those functions take lane numbers ten
 * higher, so "automat2" is lane 12 and the 32 lanes run from 11 to 42. Which lanes count also
 * depends on the sequencer shown, which the state properties for chord and rhythm select.
 */
#include "Gui/Lanes/AutomationChips.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Support/GuiSnapshot.h"
#include "Support/EngineStateFixture.h"

namespace
{
    namespace ids = selkor::ids;

    /** Automation lanes built in the state and bound, on the melodic clock the shown view follows. */
    class AutomationChips : public selkor::test::EngineStateFixture
    {
    protected:
        // Takes the node number, not the lane number, and returns the node so that a test can go
        // on editing it. The lane belongs to whichever sequencer is shown at the time of the call,
        // so a test that wants another clock overwrites ids::sequencer afterwards.
        juce::ValueTree makeLane (int number, int type, int destination, const juce::String& name = {})
        {
            auto lane = getOrCreateAutomationLane (root, "automat" + juce::String (number), nullptr);
            lane.setProperty (ids::sequencer, engine.shownSequencerClock(), nullptr);
            lane.setProperty (ids::type, type, nullptr);
            lane.setProperty (ids::number, destination, nullptr);
            // An unnamed lane gets no name property at all, which lets the fallback labels be
            // tested.
            if (name.isNotEmpty())
                lane.setProperty (ids::name, name, nullptr);
            return lane;
        }
    };
}

TEST_F (AutomationChips, TheChipDescriptionSaysNameNumberShownAndSetUp)
{
    // The lane here is the engine's number, and lines holds the expected extra lines joined with
    // "|".
    struct Case { int lane, type, destination; const char* name; bool shown; const char* title; const char* lines; };
    // A lane without a name is titled by its number, lane 12 giving "Automation 2"; once a name
    // takes the title, the number moves into the lines. Type 1 with destination -1 counts as not
    // set up, type 5 does without a destination, and type 0 stays not set up even with destination
    // 10.
    const Case cases[] {
        { 12, 1, 74, "", false, "Automation 2\ncontext menu: disconnect", "" },
        { 13, 1, 74, "Filter", false, "Filter\ncontext menu: disconnect", "automation 3" },
        { 14, 1, -1, "", true, "Automation 4\ncontext menu: disconnect", "shown|not set up yet" },
        { 15, 5, -1, "Pitch", true, "Pitch\ncontext menu: disconnect", "automation 5|shown" },
        { 16, 0, 10, "", false, "Automation 6\ncontext menu: disconnect", "not set up yet" },
    };

    // Clock 127 stands for no sequencer, so lanes bound to it would not belong to a shown one.
    ASSERT_NE (engine.shownSequencerClock(), 127);
    for (const auto& c : cases)
        makeLane (c.lane - 10, c.type, c.destination, c.name);
    engine.connectValues();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lane);
        // Lane 11 has no node here and is not in the table, so pointing the property at it makes
        // the case under test a lane that is not shown.
        root.setProperty (ids::shownAutomationLane, c.shown ? c.lane : 11, nullptr);
        juce::StringArray lines;
        EXPECT_EQ (Gui::automationChipDescription (engine, c.lane, lines), c.title);
        EXPECT_EQ (lines.joinIntoString ("|"), c.lines);
    }

    // The numbers just below and just above the valid range 11 to 42 must give neither a title nor
    // lines.
    for (const auto lane : { 10, 43 })
    {
        juce::StringArray lines;
        EXPECT_TRUE (Gui::automationChipDescription (engine, lane, lines).isEmpty());
        EXPECT_TRUE (lines.isEmpty());
    }
}

TEST_F (AutomationChips, TheAssignLabelCountsTheFreeLanes)
{
    engine.connectValues();
    juce::StringArray lines;
    EXPECT_EQ (Gui::automationAssignChipLabel (engine, lines), "Assign a free automation lane");
    EXPECT_EQ (lines, juce::StringArray ({ "32 left" }));

    makeLane (1, 1, 7);
    makeLane (2, 1, 8);
    engine.connectValues();
    // The array is used again, so it is emptied to make sure the count checked next comes from the
    // second call.
    lines.clear();
    Gui::automationAssignChipLabel (engine, lines);
    EXPECT_EQ (lines, juce::StringArray ({ "30 left" }));
}

TEST_F (AutomationChips, TheLabelTakesTheLaneNameThenItsParameterThenItsNumber)
{
    // This lane has a name, a parameter name and a number, so it shows which wins; the next two
    // each drop the strongest one left.
    auto named = makeLane (1, 1, 74, "Filter");
    named.setProperty (ids::parameter_name, "Cutoff", nullptr);
    makeLane (2, 1, 74).setProperty (ids::parameter_name, "Cutoff", nullptr);
    makeLane (3, 1, 74);
    engine.connectValues();

    EXPECT_EQ (Gui::automationLaneLabel (engine, 11), "Filter");
    EXPECT_EQ (Gui::automationLaneLabel (engine, 12), "Cutoff");
    EXPECT_EQ (Gui::automationLaneLabel (engine, 13), "Auto 3");
    EXPECT_EQ (Gui::automationLaneLabel (engine, 40), "Auto 30") << "a lane without a node";
}

TEST_F (AutomationChips, ALaneIsSetUpWithATypeAndANumberUnlessItsTypeNeedsNone)
{
    struct Case { int type, destination; bool setUp; };
    // Types 1 and 3 are set up with a number, and 0 is a valid number while -1 is not. Types 4 to
    // 7 need none. Type 0 is refused although it has number 10.
    const Case cases[] { { 0, 10, false }, { 1, -1, false }, { 1, 0, true }, { 3, 5, true }, { 4, -1, true },
                         { 5, -1, true }, { 6, -1, true }, { 7, -1, true }, { 8, -1, false } };

    // Row i becomes node i + 1 and therefore lane 11 + i in the checks below.
    for (int i = 0; i < (int) std::size (cases); ++i)
        makeLane (i + 1, cases[i].type, cases[i].destination);
    engine.connectValues();

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].type);
        EXPECT_EQ (Gui::isAutomationLaneSetUp (engine, 11 + i), cases[i].setUp);
    }
}

TEST_F (AutomationChips, FullLanesAndNoShownSequencerLeaveNothingToAssign)
{
    for (int n = 1; n <= 32; ++n)
        makeLane (n, 1, n);
    engine.connectValues();

    juce::StringArray lines;
    EXPECT_FALSE (Gui::hasFreeAutomationLane (engine));
    EXPECT_EQ (Gui::automationAssignChipLabel (engine, lines), "Assign a free automation lane");
    EXPECT_EQ (lines, juce::StringArray ({ "none left" }));

    // A rhythm voice index that lands on the "none" clock.
    root.setProperty (ids::showRhythm, 1, nullptr);
    // A rhythm voice's clock is 16 plus its index, so index 111 gives 16 + 111 = 127.
    root.setProperty (ids::currentRhythmVoice, 127 - 16, nullptr);
    ASSERT_EQ (engine.shownSequencerClock(), 127);
    lines.clear();
    // Without a shown sequencer the label itself is empty, unlike the full case above, where it
    // stays and the line says "none left".
    EXPECT_TRUE (Gui::automationAssignChipLabel (engine, lines).isEmpty());
    EXPECT_TRUE (lines.isEmpty());
    EXPECT_FALSE (Gui::hasFreeAutomationLane (engine));
    EXPECT_TRUE (Gui::automationChipLanes (engine).isEmpty());
}

TEST_F (AutomationChips, TheChipsListOnlyTheShownSequencersLanes)
{
    // Lane 13 is made before lane 11, yet the list must come back in ascending order.
    makeLane (3, 1, 7);
    makeLane (1, 1, 7);
    // Clock 32 replaces the melodic one that makeLane wrote, which moves lane 12 to the chord
    // view.
    makeLane (2, 1, 8).setProperty (ids::sequencer, 32, nullptr);
    engine.connectValues();

    EXPECT_EQ (Gui::automationChipLanes (engine), juce::Array<int> ({ 11, 13 }));

    root.setProperty (ids::showChord, 1, nullptr);
    EXPECT_EQ (Gui::automationChipLanes (engine), juce::Array<int> ({ 12 }));

    root.setProperty (ids::showChord, 0, nullptr);
    root.setProperty (ids::showRhythm, 1, nullptr);
    EXPECT_TRUE (Gui::automationChipLanes (engine).isEmpty()) << "no lane follows a rhythm voice";
}

TEST_F (AutomationChips, TheSignatureChangesWithEverythingTheRowShows)
{
    makeLane (2, 1, 12, "Cutoff");
    auto lane = makeLane (3, 1, -1);
    root.setProperty (ids::shownAutomationLane, 12, nullptr);
    engine.connectValues();

    // The second field is the shown lane and the third the number of free lanes, 32 - 2 = 30. Each
    // lane follows with its label, after "+" when it is set up and "-" when it is not.
    EXPECT_EQ (Gui::automationChipSignature (engine), "0/12/30:12+Cutoff:13-Auto 3");

    // The changes build on each other and must run in this order: the fourth frees lane 15, which
    // the third assigned.
    const std::function<void()> changes[] {
        [&] { lane.setProperty (ids::name, "Res", nullptr); },                 // rename
        [&] { lane.setProperty (ids::number, 71, nullptr); },                  // set up
        [&] { makeLane (5, 1, 1); engine.connectValues(); },                   // assign
        [&] { engine.automationLanes.disconnectAutomationLane (15); },         // free
        [&] { root.setProperty (ids::shownAutomationLane, 13, nullptr); },     // another lane shown
    };

    auto before = Gui::automationChipSignature (engine);
    for (size_t i = 0; i < std::size (changes); ++i)
    {
        SCOPED_TRACE ((int) i);
        changes[i]();
        const auto after = Gui::automationChipSignature (engine);
        EXPECT_NE (after, before);
        // Each signature is compared with the one just before it, so a change that goes unnoticed
        // cannot hide behind an earlier one.
        before = after;
    }
    // Lane 15 has come and gone, so 30 lanes are free again, while the new name, the number and
    // the shown lane remain.
    EXPECT_EQ (before, "0/13/30:12+Cutoff:13+Res");
}

TEST_F (AutomationChips, TheChipMenuShowsAndDisconnectsThroughTheCallbacks)
{
    makeLane (2, 1, 12, "Cutoff");
    makeLane (3, 1, 13);
    root.setProperty (ids::shownAutomationLane, 12, nullptr);
    engine.connectValues();

    // Flattens a menu into one string of ids, enabled states and texts, with "-" for a separator,
    // so that one comparison covers the order as well.
    const auto rows = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            texts.add (item.isSeparator ? juce::String ("-")
                                        : juce::String (item.itemID) + (item.isEnabled ? " " : " (off) ") + item.text);
        }
        return texts.joinIntoString ("|");
    };

    // Lane 12 is the one shown already, so its Show row is disabled.
    EXPECT_EQ (rows (Gui::automationChipMenu (engine, 12)), "2 (off) Show Cutoff|-|1 Disconnect & clear Cutoff");
    EXPECT_EQ (rows (Gui::automationChipMenu (engine, 13)), "2 Show Auto 3|-|1 Disconnect & clear Auto 3");
    EXPECT_EQ (Gui::automationChipMenu (engine, 43).getNumItems(), 0);

    juce::StringArray calls;
    Gui::AutomationChipCallbacks callbacks;
    callbacks.showLane = [&] (int lane) { calls.add ("show " + juce::String (lane)); };
    callbacks.disconnectLane = [&] (int lane) { calls.add ("disconnect " + juce::String (lane)); };

    // Id 2 shows and id 1 disconnects. Id 0, which JUCE reports for a menu closed without a
    // choice, and the unknown id 7 must call nothing.
    for (const auto id : { 2, 1, 0, 7 })
        Gui::performAutomationChipMenuItem (id, 13, callbacks);
    // With no callbacks set, a valid id must pass without effect.
    Gui::performAutomationChipMenuItem (1, 13, {});
    EXPECT_EQ (calls.joinIntoString ("|"), "show 13|disconnect 13");

    // The strip's right click opens the menu; the chosen row reaches the callbacks.
    const auto previous = selkor::menu::getInterceptor();
    selkor::menu::setInterceptor ([] (juce::PopupMenu&, selkor::menu::Trigger trigger, std::function<void (int)> done)
                                  {
                                      EXPECT_EQ (trigger, selkor::menu::Trigger::contextClick);
                                      // Answers at once as if the user had picked the disconnect
                                      // row, so no menu window has to open.
                                      done (Gui::automationChipDisconnect);
                                      return true;
                                  });
    calls.clear();
    auto model = Gui::makeAutomationChipModel (engine, callbacks);
    ASSERT_NE (model.onChipContextClick, nullptr);
    model.onChipContextClick (13);
    selkor::menu::setInterceptor (previous);
    EXPECT_EQ (calls.joinIntoString ("|"), "disconnect 13");
    EXPECT_TRUE (model.isChipDimmed (11) == ! Gui::isAutomationLaneSetUp (engine, 11));
}

TEST_F (AutomationChips, TheRowDimsALaneThatIsNotSetUp)
{
    // The three nodes are lanes 11, 12 and 14, which become chips 0, 1 and 2 of the strip.
    makeLane (1, 1, 74, "Cutoff");
    makeLane (2, 1, -1);
    makeLane (4, 5, -1, "Pressure");
    root.setProperty (ids::shownAutomationLane, 11, nullptr);
    engine.connectValues();

    Gui::ChipStrip strip (Gui::makeAutomationChipModel (engine, {}));
    strip.setPackedLayout (true);
    strip.setMaxChipWidth (160.0f);
    strip.setBounds (0, 0, 420, 24);

    EXPECT_EQ (strip.chipBounds().size(), 3u);
    const auto picture = selkor::test::snapshotOf (strip);
    EXPECT_TRUE (selkor::test::writePng (picture, selkor::test::artefactFileFor()));

    // The faint label of the lane without a number against the full one beside it.
    const auto textArea = [&] (size_t chip) { return strip.chipBounds()[chip].toNearestInt().reduced (12, 6); };
    // Light text on a darker ground makes the brightest pixel a measure of how strongly the label
    // is drawn, whatever its letters are.
    const auto brightestText = [&] (size_t chip)
    {
        auto brightest = 0.0f;
        for (int y = textArea (chip).getY(); y < textArea (chip).getBottom(); ++y)
            for (int x = textArea (chip).getX(); x < textArea (chip).getRight(); ++x)
                brightest = std::max (brightest, selkor::test::pixelAt (picture, x, y).getPerceivedBrightness());
        return brightest;
    };
    // Both chips compared are lanes that are not shown; chip 0 is the shown one, and its highlight
    // would distort the ratio.
    EXPECT_LT (brightestText (1), 0.6f * brightestText (2)) << "Auto 2 has no number: dimmed; Pressure needs none";
}
