/*
 * Checks the texts on the automation chips: the description of a single lane and the label that
 * offers a free one. Lanes are written into the state without undo, and connectValues is called
 * before the texts are read. Both functions return the title and put further details into an array
 * passed by the caller.
 */
#include "Gui/AutomationChips.h"
#include "Support/EngineStateFixture.h"

namespace
{
    namespace ids = selkor::ids;

    /** Automation lanes built in the state and bound, on the melodic clock the shown view follows. */
    class AutomationChips : public selkor::test::EngineStateFixture
    {
    protected:
        juce::ValueTree makeLane (int number, int type, int destination, const juce::String& name = {})
        {
            auto lane = getOrCreateAutomationLane (root, "automat" + juce::String (number), nullptr);
            lane.setProperty (ids::sequencer, engine.shownSequencerClock(), nullptr);
            lane.setProperty (ids::type, type, nullptr);
            lane.setProperty (ids::number, destination, nullptr);
            if (name.isNotEmpty())
                lane.setProperty (ids::name, name, nullptr);
            return lane;
        }
    };
}

TEST_F (AutomationChips, TheChipDescriptionSaysNameNumberShownAndSetUp)
{
    struct Case { int lane, type, destination; const char* name; bool shown; const char* title; const char* lines; };
    // Chip lanes are numbered 10 above the automation, so 13 is automat3. A name replaces the
    // numbered title and moves the number into the lines. With destination -1, type 1 counts as
    // not set up while type 5 does not; type 0 does even with a destination.
    const Case cases[] {
        { 12, 1, 74, "", false, "Automation 2\ncontext menu: disconnect", "" },
        { 13, 1, 74, "Filter", false, "Filter\ncontext menu: disconnect", "automation 3" },
        { 14, 1, -1, "", true, "Automation 4\ncontext menu: disconnect", "shown|not set up yet" },
        { 15, 5, -1, "Pitch", true, "Pitch\ncontext menu: disconnect", "automation 5|shown" },
        { 16, 0, 10, "", false, "Automation 6\ncontext menu: disconnect", "not set up yet" },
    };

    ASSERT_NE (engine.shownSequencerClock(), 127);
    for (const auto& c : cases)
        makeLane (c.lane - 10, c.type, c.destination, c.name);
    engine.connectValues();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lane);
        // Lane 11 belongs to none of the cases, so pointing there means the case's lane is not
        // shown.
        root.setProperty (ids::shownAutomationLane, c.shown ? c.lane : 11, nullptr);
        juce::StringArray lines;
        EXPECT_EQ (Gui::automationChipDescription (engine, c.lane, lines), c.title);
        EXPECT_EQ (lines.joinIntoString ("|"), c.lines);
    }

    // Just outside the 32 lanes, which run from 11 to 42.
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
    lines.clear();
    Gui::automationAssignChipLabel (engine, lines);
    EXPECT_EQ (lines, juce::StringArray ({ "30 left" }));
}
