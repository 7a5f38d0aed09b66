#include "Gui/Controls/LayoutLadder.h"

#include <gtest/gtest.h>

#include <map>

using Gui::LayoutLadder;

namespace
{
    LayoutLadder::Rung fixedRung (const juce::String& name, int priority, std::vector<int> steps, bool late = false)
    {
        return { name, priority, late, [steps] (int) { return steps; } };
    }

    std::map<juce::String, int> levelsByName (const std::vector<std::pair<juce::String, int>>& solved)
    {
        std::map<juce::String, int> levels;
        for (const auto& [name, level] : solved)
            levels[name] = level;
        return levels;
    }

    /** The core would have `preferred + spare` with the current levels: available is that space
        with the shed areas shown again. A negative spare is a shortfall. */
    std::map<juce::String, int> solveWithSpare (LayoutLadder& ladder, int spare, int preferred = 1000)
    {
        return levelsByName (ladder.solve (preferred + spare - ladder.taken(), preferred));
    }

    // The editor's width ladder with the side panel closed, gutter and editor panel shown.
    LayoutLadder widthLadder()
    {
        LayoutLadder ladder;
        ladder.add (fixedRung ("sidePanel", 2, {}));
        ladder.add (fixedRung ("gutter", 6, { 140 }));
        ladder.add (fixedRung ("editor", 4, { 355 }));
        return ladder;
    }
}

TEST (LayoutLadder, AShortfallShedsTheEarliestRungAndTheSurplusMustExceedItsStepBy8ToGiveItBack)
{
    auto ladder = widthLadder();

    auto levels = solveWithSpare (ladder, -100);
    EXPECT_EQ (levels["editor"], 1);
    EXPECT_EQ (levels["gutter"], 0);
    EXPECT_EQ (levels["sidePanel"], 0);
    EXPECT_EQ (ladder.taken(), 355);

    struct Case { int surplus; int editorLevel; };
    for (const auto& c : { Case { 360, 1 }, Case { 362, 1 }, Case { 363, 0 } })
    {
        auto probe = ladder;
        const auto solved = solveWithSpare (probe, c.surplus);
        EXPECT_EQ (solved.at ("editor"), c.editorLevel) << "surplus " << c.surplus;
    }
}

TEST (LayoutLadder, AShortfallBeyondOneRungShedsTheNextInShedOrder)
{
    auto ladder = widthLadder();
    auto levels = solveWithSpare (ladder, -400);
    EXPECT_EQ (levels["editor"], 1);
    EXPECT_EQ (levels["gutter"], 1);
    EXPECT_EQ (ladder.taken(), 495);

    // Growing back: reverse shed order, so the gutter (shed last) returns first.
    levels = solveWithSpare (ladder, 148);
    EXPECT_EQ (levels["gutter"], 0);
    EXPECT_EQ (levels["editor"], 1);
}

TEST (LayoutLadder, StepsThatShrankClampTheLevelBeforeAnythingElse)
{
    LayoutLadder ladder;
    auto keyboardShown = true;
    ladder.add ({ "keyboard", 1, false, [&keyboardShown] (int) { return keyboardShown ? std::vector<int> { 80 } : std::vector<int>{}; } });
    ladder.add (fixedRung ("macros", 4, { 50 }));

    solveWithSpare (ladder, -100, 500);
    EXPECT_EQ (ladder.levelOf ("keyboard"), 1);
    EXPECT_EQ (ladder.levelOf ("macros"), 1);

    // The keyboard was hidden meanwhile: its level drops to 0 before the shortfall is counted,
    // and the macros stay shed for the 20 px still missing.
    keyboardShown = false;
    ladder.solve (500 - 20, 500);
    EXPECT_EQ (ladder.levelOf ("keyboard"), 0);
    EXPECT_EQ (ladder.levelOf ("macros"), 1);
    EXPECT_EQ (ladder.taken(), 50);
}

TEST (LayoutLadder, AStampedRungComesBackFirstAndWithoutTheSlack)
{
    LayoutLadder ladder;
    ladder.add (fixedRung ("keyboard", 1, { 80 }));
    ladder.add (fixedRung ("flowStrip", 5, { 28, 34 }));
    solveWithSpare (ladder, -200, 500);
    ASSERT_EQ (ladder.levelOf ("keyboard"), 1);
    ASSERT_EQ (ladder.levelOf ("flowStrip"), 2);

    // Without a stamp, 80 px of surplus gives nothing back: the flow strip's 34 needs 42 first,
    // then its 28 would need 36 of the remaining 46, and the keyboard's 80 needs 88.
    auto unstamped = ladder;
    solveWithSpare (unstamped, 80, 500);
    EXPECT_EQ (unstamped.levelOf ("keyboard"), 1);
    EXPECT_EQ (unstamped.levelOf ("flowStrip"), 0);

    ladder.stamp ("keyboard");
    solveWithSpare (ladder, 80, 500);
    EXPECT_EQ (ladder.levelOf ("keyboard"), 0);
    EXPECT_EQ (ladder.levelOf ("flowStrip"), 2);

    // Room for the flow strip too, then less room again: among unlate rungs the one with the
    // older (here: no) stamp sheds first, so the flow strip goes and the keyboard stays.
    solveWithSpare (ladder, 100, 500);
    ASSERT_EQ (ladder.levelOf ("flowStrip"), 0);
    solveWithSpare (ladder, -30, 500);
    EXPECT_EQ (ladder.levelOf ("keyboard"), 0);
    EXPECT_EQ (ladder.levelOf ("flowStrip"), 2);

    // Forgotten, the keyboard sheds first again; an unknown name changes nothing.
    ladder.forget ("keyboard");
    ladder.forget ("no such rung");
    solveWithSpare (ladder, 100, 500);
    ASSERT_EQ (ladder.levelOf ("flowStrip"), 0);
    solveWithSpare (ladder, -30, 500);
    EXPECT_EQ (ladder.levelOf ("keyboard"), 1);
    EXPECT_EQ (ladder.levelOf ("flowStrip"), 0);
}

TEST (LayoutLadder, RungsSortStablyWithLateRungsLast)
{
    LayoutLadder ladder;
    ladder.add (fixedRung ("leds", 7, { 10, 10 }, true));
    ladder.add (fixedRung ("b", 3, { 1 }));
    ladder.add (fixedRung ("a", 3, { 1 }));
    ladder.add (fixedRung ("first", 1, { 1 }));
    ladder.add (fixedRung ("early", 9, { 1 }));

    juce::StringArray names;
    for (auto i = 0; i < ladder.numRungs(); ++i)
        names.add (ladder.rung (i).name);
    EXPECT_EQ (names.joinIntoString (","), "first,b,a,early,leds");

    // The late rung sheds only after every other rung is exhausted.
    ladder.solve (0, 5);
    EXPECT_EQ (ladder.levelOf ("leds"), 1);
    EXPECT_EQ (ladder.levelOf ("early"), 1);
    EXPECT_EQ (ladder.taken(), 4 + 10);
}

TEST (LayoutLadder, ExtentForConvergesToWhatTheCoreNeeds)
{
    LayoutLadder ladder;
    // A side panel that sheds 32 px slices of whatever width it would be given.
    ladder.add ({ "sidePanel", 2, false, [] (int extra)
    {
        std::vector<int> steps (size_t ((300 + extra) / 32), 32);
        return steps;
    } });
    ladder.add (fixedRung ("editor", 4, { 355 }));

    EXPECT_EQ (ladder.extentFor ("sidePanel", 1000, 1000), 0) << "nothing shed: nothing needed";
    EXPECT_EQ (ladder.extentFor ("nobody", 0, 1000), 0);

    solveWithSpare (ladder, -70);
    ASSERT_EQ (ladder.levelOf ("sidePanel"), 3);
    // The core fits with the current levels; the panel needs its three shed slices back.
    EXPECT_EQ (ladder.extentFor ("sidePanel", 1000 - 96, 1000), 96);
    // With 20 px more missing, the answer adds them.
    EXPECT_EQ (ladder.extentFor ("sidePanel", 1000 - 96 - 20, 1000), 116);
    EXPECT_EQ (ladder.extentFor ("editor", 1000, 1000), 0) << "a rung not shed needs nothing";
}

TEST (LayoutLadder, ExtentForStopsAfterEightPassesOfARungThatNeverSettles)
{
    LayoutLadder ladder;
    auto calls = 0;
    // Each step grows with the extent asked about: the fixed point never comes.
    ladder.add ({ "greedy", 1, false, [&calls] (int extra) { ++calls; return std::vector<int> { 10 + extra }; } });
    ladder.solve (0, 5);
    ASSERT_EQ (ladder.levelOf ("greedy"), 1);

    calls = 0;
    const auto extent = ladder.extentFor ("greedy", 0, 0);
    EXPECT_EQ (calls - 1, 8) << "one call for taken(), then one per pass";
    EXPECT_GT (extent, 10);
}
