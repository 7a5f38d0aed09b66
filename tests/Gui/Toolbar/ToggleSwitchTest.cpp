/*
 * Tests a toolbar switch that reads its state through callbacks, slides a knob across a track and
 * keeps a picture of itself between paints. A SwitchedState stands in for the engine: the switch
 * asks it for the state and the note, and a click or a menu choice flips it. The tests mostly call
 * timerCallback or refresh directly instead of waiting for the timer, so every knob position is
 * exact. Layout, the word beside the knob, dimming and the kept picture are checked by geometry
 * and by pixels of snapshots taken on a dark backdrop.
 */
#include "Gui/Toolbar/ToggleSwitch.h"

#include "Gui/Controls/TextFitting.h"
#include "Gui/Toolbar/ToolbarShadedPicture.h"
#include "Selkor.h"
#include "Style/Icons.h"
#include "Support/GuiSnapshot.h"
#include "Support/ItemToolbar.h"
#include "Support/KeptPictureWindow.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Support/TextWidths.h"

#include <gtest/gtest.h>

namespace
{
    namespace props = selkor::componentProperties;

    /** What the switch shows, kept outside it as the engine would keep it. */
    struct SwitchedState
    {
        bool on = false;
        juce::String note;
        // Counts real toggles, so a refused click can be told from one that flipped the state
        // twice.
        int toggles = 0;

        // The callbacks hold a pointer to this state and read it at each call, so a test can
        // change on or note directly and the switch sees it at its next poll or refresh. The state
        // must stay alive and in place while they can be called.
        void wire (Gui::ToggleSwitch& toggle)
        {
            toggle.isOn = [this] { return on; };
            toggle.noteText = [this] { return note; };
            toggle.onToggle = [this] { on = ! on; ++toggles; };
        }
    };

    /** A switch without an icon wired to a state, 60 x 30. */
    class WiredToggleSwitch : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Wired before it is sized, so the switch already has its callbacks when it is first
            // laid out.
            state.wire (toggle);
            toggle.setSize (60, 30);
        }

        Gui::ToggleSwitch toggle { 1, "Fill" };
        SwitchedState state;
    };

    /** A dark strip behind the switch, as the toolbar shows it. */
    struct SwitchBackdrop : juce::Component
    {
        explicit SwitchBackdrop (Gui::ToggleSwitch& toggle)
        {
            addAndMakeVisible (toggle);
            setSize (toggle.getWidth(), toggle.getHeight());
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1a1a1a)); }
    };

    // Saves a snapshot under the case name and also returns the image for pixel checks. The
    // backdrop has the switch's size, so image coordinates equal the switch's own.
    juce::Image snapshotOnBackdrop (Gui::ToggleSwitch& toggle, const juce::String& caseName)
    {
        SwitchBackdrop backdrop (toggle);
        selkor::test::saveSnapshot (backdrop, caseName);
        auto image = selkor::test::snapshotOf (backdrop);
        // The switch is only borrowed; taking it off leaves it free for the next backdrop.
        backdrop.removeChildComponent (&toggle);
        return image;
    }

    /** The track's centre row in the switch's own coordinates. */
    juce::Point<int> trackPoint (Gui::ToggleSwitch& toggle, float alongTrack)
    {
        // The track is given relative to the content area, so that area's position is added. A
        // fraction of 0 is the track's left edge and 1 its right edge.
        const auto track = toggle.trackArea().toFloat() + toggle.getContentArea().getPosition().toFloat();
        return { (int) (track.getX() + alongTrack * track.getWidth()), (int) track.getCentreY() };
    }

    // Drives the timer by hand and notes the knob position and the next interval after each tick.
    // The intervals are appended to the caller's list, which therefore gathers several calls until
    // it is cleared.
    std::vector<float> knobAfterTicks (Gui::ToggleSwitch& toggle, int ticks, std::vector<int>& intervals)
    {
        std::vector<float> positions;

        for (int i = 0; i < ticks; ++i)
        {
            toggle.timerCallback();
            positions.push_back (toggle.knobPosition());
            intervals.push_back (toggle.pollIntervalMs());
        }

        return positions;
    }
}

TEST (ToggleSwitch, StartsOffNamedByItsTitleAndPollingEveryQuarterSecond)
{
    Gui::ToggleSwitch toggle (7, "Fill");
    EXPECT_EQ (toggle.getItemId(), 7);
    // The visible text is the title in lower case, while the title itself keeps its capital.
    EXPECT_EQ (toggle.getButtonText(), "fill");
    EXPECT_EQ (toggle.getTitle(), "Fill");
    EXPECT_FALSE (toggle.shownOn());
    EXPECT_EQ (toggle.knobPosition(), 0.0f);
    EXPECT_EQ (toggle.pollIntervalMs(), 250);

    // Unset callbacks: off, no note, no action.
    toggle.setSize (60, 30);
    selkor::test::mouse::click (toggle, { 30.0f, 15.0f });
    toggle.timerCallback();
    EXPECT_FALSE (toggle.shownOn());
    EXPECT_EQ (toggle.getProperties()[props::selkorHolds].toString(), "off");
    EXPECT_EQ (toggle.getTooltip(), "Fill");

    toggle.setDescription ("Plays a fill at the end of the phrase.");
    // The description goes on a second line below the title, and without one the tooltip is the
    // title alone.
    EXPECT_EQ (toggle.getTooltip(), "Fill\nPlays a fill at the end of the phrase.");
}

TEST_F (WiredToggleSwitch, AStateFlippedElsewhereShowsAtTheNextPollAndTheKnobSlidesOver)
{
    // A first poll with the state still off, so the next one sees a real change.
    toggle.timerCallback();

    state.on = true;
    std::vector<int> intervals;
    const auto rising = knobAfterTicks (toggle, 1, intervals);
    EXPECT_TRUE (toggle.shownOn());
    EXPECT_EQ (toggle.getProperties()[props::selkorHolds].toString(), "on");
    // One tick moves the knob by 0.34 of its way, and the tick that notices the change already
    // takes the first step.
    ASSERT_NEAR (rising[0], 0.34f, 1e-5f);
    snapshotOnBackdrop (toggle, "sliding_on");

    const auto rest = knobAfterTicks (toggle, 3, intervals);
    EXPECT_NEAR (rest[0], 0.68f, 1e-5f);
    // 0.68 + 0.34 would be 1.02, so the knob is held at 1. That tick still asks for 16 ms; only
    // the next, which finds nothing left to move, goes back to 250.
    EXPECT_EQ (rest[1], 1.0f) << "the knob stops at its end";
    EXPECT_EQ (rest[2], 1.0f);
    EXPECT_EQ (intervals, (std::vector<int> { 16, 16, 16, 250 })) << "16 ms ticks while sliding, then the quarter-second poll";
    EXPECT_EQ (state.toggles, 0);
    snapshotOnBackdrop (toggle, "on");

    state.on = false;
    // Emptied because the helper appends. Going back the knob passes 0.66 and 0.32, and the third
    // step stops at 0 instead of -0.02.
    intervals.clear();
    const auto falling = knobAfterTicks (toggle, 4, intervals);
    EXPECT_NEAR (falling[0], 0.66f, 1e-5f);
    EXPECT_NEAR (falling[1], 0.32f, 1e-5f);
    EXPECT_EQ (falling[2], 0.0f);
    EXPECT_EQ (falling[3], 0.0f);
    EXPECT_EQ (intervals, (std::vector<int> { 16, 16, 16, 250 }));
    EXPECT_EQ (toggle.getProperties()[props::selkorHolds].toString(), "off");
    snapshotOnBackdrop (toggle, "off");
}

TEST_F (WiredToggleSwitch, AClickTogglesAndShowsTheNewStateAtOnce)
{
    selkor::test::mouse::click (toggle, { 30.0f, 15.0f });
    EXPECT_EQ (state.toggles, 1);
    // No tick has run since the click, so the switch has to read the state again as part of the
    // click itself.
    EXPECT_TRUE (toggle.shownOn());
    EXPECT_EQ (toggle.pollIntervalMs(), 16) << "the knob starts sliding";
}

TEST_F (WiredToggleSwitch, WithANoteItRefusesClicksAndItsMenuExplainsWhy)
{
    // The comma makes the refresh run before the picture is taken. This undimmed off state is what
    // the dimmed one is measured against at the end.
    selkor::test::MenuCapture capture;    const auto plain = (toggle.refresh(), snapshotOnBackdrop (toggle, "available"));

    state.note = "Only a bonded instance can lead.";
    toggle.refresh();
    // The property holds the state on its first line and the note on its second; the note does not
    // replace the state.
    EXPECT_EQ (toggle.getProperties()[props::selkorHolds].toString(), "off\nOnly a bonded instance can lead.");

    selkor::test::mouse::click (toggle, { 30.0f, 15.0f });
    EXPECT_EQ (state.toggles, 0);
    EXPECT_FALSE (toggle.shownOn());

    selkor::test::mouse::rightClick (toggle, { 30.0f, 15.0f });
    ASSERT_EQ (capture.count(), 1);
    const auto& shown = capture.last();
    EXPECT_EQ (shown.trigger, selkor::menu::Trigger::contextClick);
    // The note is a third row below On and Off, disabled like them, so the menu gives the reason
    // without offering a choice.
    ASSERT_EQ (shown.rows.size(), 3u);
    EXPECT_EQ (shown.rows[0].text, "On");
    EXPECT_EQ (shown.rows[1].text, "Off");
    EXPECT_TRUE (shown.rows[1].ticked);
    EXPECT_FALSE (shown.rows[0].enabled || shown.rows[1].enabled);
    EXPECT_EQ (shown.rows[2].text, "Only a bonded instance can lead.");
    EXPECT_FALSE (shown.rows[2].enabled);
    EXPECT_FALSE (capture.pick ("On")) << "a disabled row cannot be chosen";
    capture.dismiss();
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (state.toggles, 0);

    // Drawn at 40 %: the white knob of the off state loses most of its light.
    const auto dimmed = snapshotOnBackdrop (toggle, "unavailable");
    // On a track of 34 by 14 the knob at rest covers 2 to 12, and 0.2 of the way is 6.8, well
    // inside it.
    const auto knob = trackPoint (toggle, 0.2f);
    // White at 40 % over the dark backdrop comes to a brightness of about 0.46, so a limit of 0.6
    // leaves room for small drawing differences.
    EXPECT_LT (dimmed.getPixelAt (knob.x, knob.y).getBrightness(),
               0.6f * plain.getPixelAt (knob.x, knob.y).getBrightness());
}

TEST (ToggleSwitch, TheMenuTogglesOnlyTowardsTheOtherState)
{
    selkor::test::MenuCapture capture;
    Gui::ToggleSwitch toggle (1, "Demo");
    SwitchedState state;
    state.wire (toggle);
    state.on = true;

    struct Case { const char* row; int toggles; bool on; };

    // The toggle counts run on through the rows. The state starts on, so On adds nothing, the
    // first Off makes it 1, the second Off leaves it there and the last On makes it 2. Each choice
    // names a wanted state; choosing the present one must not flip it.
    for (const auto& c : { Case { "On", 0, true }, Case { "Off", 1, false }, Case { "Off", 1, false }, Case { "On", 2, true } })
    {
        SCOPED_TRACE (c.row);
        toggle.showOnOffMenu();
        ASSERT_TRUE (capture.last().rows[0].enabled);
        ASSERT_TRUE (capture.pick (c.row));
        // Lets the menu's answer arrive before the toggles are counted.
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_EQ (state.toggles, c.toggles);
        EXPECT_EQ (toggle.shownOn(), c.on);
    }

    // An answer after the switch is gone does nothing.
    auto gone = std::make_unique<Gui::ToggleSwitch> (2, "Demo");
    state.wire (*gone);
    gone->showOnOffMenu();
    gone.reset();
    ASSERT_TRUE (capture.pick ("On"));
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (state.toggles, 2);
}

TEST_F (WiredToggleSwitch, ARightPressGoesToItsOwnContextMenuWhenItHasOne)
{
    selkor::test::MenuCapture capture;
    juce::Point<float> pressedAt;
    // The handler receives the original mouse event, and while it is set the switch's own On and
    // Off menu stays closed.
    toggle.onContextMenu = [&pressedAt] (const juce::MouseEvent& event) { pressedAt = event.position; };

    selkor::test::mouse::rightClick (toggle, { 12.0f, 9.0f });
    EXPECT_EQ (pressedAt, juce::Point<float> (12.0f, 9.0f));
    EXPECT_EQ (capture.count(), 0);
    EXPECT_EQ (state.toggles, 0);
}

TEST (ToggleSwitch, SizesLeaveRoomForTheTrackOrTheIcon)
{
    struct Case { const char* name; bool withIcon; int base; };

    // The base width is 40 for the bare track and 26 with an icon, where the track is shorter.
    for (const auto& c : { Case { "without an icon", false, 40 }, Case { "with an icon", true, 26 } })
    {
        SCOPED_TRACE (c.name);
        Gui::ToggleSwitch toggle (1, "Fill", c.withIcon ? selkor::tintedIcon ("toolbar-fill", juce::Colours::white) : nullptr);
        // The label has to be narrower than the base, or it would decide the width instead.
        ASSERT_LT (selkor::chipWidthFor ("fill", 30), c.base);

        int preferred = 0, minimum = 0, maximum = 0;
        ASSERT_TRUE (toggle.getToolbarItemSizes (30, false, preferred, minimum, maximum));
        EXPECT_EQ (preferred, c.base);
        EXPECT_EQ (minimum, c.base);
        EXPECT_EQ (maximum, c.base);
        EXPECT_FALSE (toggle.getToolbarItemSizes (30, true, preferred, minimum, maximum)) << "no vertical bar";
    }

    // A label wider than the base widens the switch.
    Gui::ToggleSwitch wide (1, "Director of the whole bond");
    // Measured in lower case, because that is the text the switch shows.
    const auto chip = selkor::chipWidthFor ("director of the whole bond", 30);
    ASSERT_GT (chip, 40);
    int preferred = 0, minimum = 0, maximum = 0;
    ASSERT_TRUE (wide.getToolbarItemSizes (30, false, preferred, minimum, maximum));
    EXPECT_EQ (preferred, chip);
    EXPECT_EQ (maximum, chip);
}

TEST (ToggleSwitch, TheTrackAndTheIconAreLaidOutInTheContentArea)
{
    struct Case { const char* name; bool withIcon; juce::Rectangle<int> area, track, icon; };

    // The track is 34 by 14 without an icon and 20 by 11 with one, and the contents are centred.
    // In 54 by 34 the bare track starts at (54 - 34) / 2 = 10 and (34 - 14) / 2 = 10. With an
    // icon, 14 + 3 + 11 = 28 leaves 3 above, so the icon is at 3 and the track at 20. A height of
    // 21 leaves 21 - 11 - 3 = 7 for the icon; a height of 14 leaves 0, so the icon goes and the
    // track is centred alone.
    for (const auto& c : { Case { "no icon", false, { 0, 0, 54, 34 }, { 10, 10, 34, 14 }, {} },
                           Case { "no icon, low", false, { 0, 0, 55, 9 }, { 10, 0, 34, 9 }, {} },
                           Case { "icon above a 3 px gap", true, { 0, 0, 54, 34 }, { 17, 20, 20, 11 }, { 17, 3, 20, 14 } },
                           Case { "icon, shorter", true, { 0, 0, 41, 21 }, { 10, 10, 20, 11 }, { 10, 0, 20, 7 } },
                           Case { "no room for the icon", true, { 0, 0, 54, 14 }, { 17, 1, 20, 11 }, {} } })
    {
        SCOPED_TRACE (c.name);
        Gui::ToggleSwitch toggle (1, "Fill", c.withIcon ? selkor::tintedIcon ("toolbar-fill", juce::Colours::white) : nullptr);
        // Called directly, so the area is exactly the one in the row.
        toggle.contentAreaChanged (c.area);
        EXPECT_EQ (toggle.trackArea(), c.track);
        EXPECT_EQ (toggle.iconArea(), c.icon);
    }

    Gui::ToggleSwitch withIcon (1, "Fill", selkor::tintedIcon ("toolbar-fill", juce::Colours::white));
    SwitchedState state;
    state.wire (withIcon);
    state.on = true;
    withIcon.setSize (50, 40);
    // Three ticks bring the knob to its end and the fourth finds it at rest, so the picture shows
    // the settled state.
    for (int i = 0; i < 4; ++i)
        withIcon.timerCallback();

    const auto image = snapshotOnBackdrop (withIcon, "with_icon_on");
    const auto amber = juce::Colour (0xffffb000);
    const auto track = withIcon.trackArea() + withIcon.getContentArea().getPosition();
    // The track is amber at 85 % over the backdrop, so the colour to look for is the blend and not
    // the amber itself.
    const auto amberOnBackdrop = juce::Colour (0xff1a1a1a).overlaidWith (amber.withAlpha (0.85f));
    EXPECT_GT (selkor::test::countPixelsNear (image, track, amberOnBackdrop, 8), 20);
    EXPECT_TRUE (withIcon.wordArea().isEmpty()) << "no word beside the knob under an icon";
}

TEST_F (WiredToggleSwitch, TheWordShowsOnlyWhereItFitsBesideTheKnob)
{
    toggle.refresh();

    const selkor::test::TextWidths words (juce::Font (8.0f));
    const auto track = toggle.trackArea().toFloat();
    // The knob keeps 2 px clear above and below, so a track 14 high has a knob of 10.
    const auto knobDiameter = track.getHeight() - 4.0f;

    // Off, knob left: "off" right of the knob.
    auto word = toggle.wordArea();
    // Beside the resting knob there are 34 - 14 + 2 = 22 px, and the word must fit with 2 px to
    // spare. Checking this first makes sure the font here really leaves room for the word.
    ASSERT_TRUE (words.fitsIn ("off", track.getWidth() - track.getHeight() + 2.0f - 2.0f));
    ASSERT_FALSE (word.isEmpty());
    EXPECT_FLOAT_EQ (word.getRight(), track.getRight());
    EXPECT_FLOAT_EQ (word.getX(), track.getX() + 2.0f + knobDiameter);
    snapshotOnBackdrop (toggle, "word_off");

    // A third of the way over, the part left of the knob is too narrow for "on".
    state.on = true;
    toggle.timerCallback();
    // The knob's left edge: 2 + (34 - 14) * 0.34 = 8.8 px into the track after one tick. With 2 px
    // to spare that leaves 6.8, too little for the word.
    const auto besideKnob = 2.0f + (track.getWidth() - track.getHeight()) * toggle.knobPosition();
    ASSERT_FALSE (words.fitsIn ("on", besideKnob - 2.0f));
    EXPECT_TRUE (toggle.wordArea().isEmpty());
    const auto sliding = snapshotOnBackdrop (toggle, "word_hidden_while_sliding");

    // Two more ticks take the knob from 0.34 past 0.68 to its end, which frees the left side for
    // the word.
    toggle.timerCallback();
    toggle.timerCallback();
    word = toggle.wordArea();
    ASSERT_FALSE (word.isEmpty());
    EXPECT_FLOAT_EQ (word.getX(), track.getX());
    EXPECT_FLOAT_EQ (word.getRight(), track.getRight() - 2.0f - knobDiameter);
    const auto on = snapshotOnBackdrop (toggle, "word_on");

    // The black word on the amber track, left of the knob; while sliding the amber there is plain.
    const auto origin = toggle.getContentArea().getPosition();
    // Counts pixels below half brightness. It only means something inside the track, as the
    // backdrop is dark too.
    const auto darkIn = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int dark = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                dark += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;
        return dark;
    };
    // Shrunk so that the track's edges and the backdrop stay out of the count, then moved from the
    // content area's coordinates to those of the image.
    const auto wordPixels = word.toNearestInt().reduced (2, 3) + origin;
    EXPECT_GT (darkIn (on, wordPixels), 3);
    // The same region, cut off a pixel before the sliding knob. With the word hidden nothing dark
    // may remain there.
    EXPECT_EQ (darkIn (sliding, wordPixels.withRight ((int) (track.getX() + besideKnob) - 1 + origin.x)), 0);
}

TEST (ToggleSwitchPicture, TheKeptPictureIsWhatAFreshDrawingDrawsAfterEveryChange)
{
    // One switch with a word beside its knob and one under an icon, labelled, on a toolbar.
    SwitchedState plainState, iconState;
    selkor::test::ItemToolbar bar ({ [] (int itemId) { return new Gui::ToggleSwitch (itemId, "Fill"); },
                                     [] (int itemId)
                                     { return new Gui::ToggleSwitch (itemId, "Fill", selkor::tintedIcon ("toolbar-fill", juce::Colours::white)); } },
                                   200, 56);
    bar.bar.setStyle (juce::Toolbar::iconsWithText);
    // The window paints the bar in two ways: painted (true) lets the switches keep their pictures,
    // and painted (false) gives the fresh drawing they are compared with.
    selkor::test::KeptPictureWindow window (bar);
    auto& plain = bar.item<Gui::ToggleSwitch> (0);
    auto& withIcon = bar.item<Gui::ToggleSwitch> (1);
    // Wired only now, because the bar creates the switches itself.
    plainState.wire (plain);
    iconState.wire (withIcon);
    const auto refreshBoth = [&] { plain.refresh(); withIcon.refresh(); };
    const auto slideBoth = [&] { plain.timerCallback(); withIcon.timerCallback(); };

    window.painted (true);
    // The flag tells about the last paint alone, so it is read straight after the paint it belongs
    // to.
    ASSERT_TRUE (Gui::ToolbarShadedPicture::lastPaintRedrew (plain)) << "a window's paint keeps a picture";
    window.painted (true);
    EXPECT_FALSE (Gui::ToolbarShadedPicture::lastPaintRedrew (plain)) << "an unchanged switch copies its picture";

    struct Case
    {
        const char* name;
        std::function<void()> change;
    };

    // The changes build on each other and their order matters: the knob can only slide after the
    // switch has been turned on, and labelled again undoes icons only. Together they cover the
    // state, the knob, the note, the bar's style and colour, its size and its position; even a
    // plain move has to redraw the picture.
    const std::vector<Case> cases {
        { "switched on", [&] { plainState.on = iconState.on = true; refreshBoth(); } },
        { "the knob a step over", slideBoth },
        { "the knob two steps over", slideBoth },
        { "the knob at the end", slideBoth },
        { "a note dims it", [&] { plainState.note = iconState.note = "Not while recording"; refreshBoth(); } },
        { "the note gone and switched off", [&] { plainState.note = iconState.note = {}; plainState.on = iconState.on = false; refreshBoth(); } },
        { "the knob sliding back", slideBoth },
        { "icons only", [&] { bar.bar.setStyle (juce::Toolbar::iconsOnly); } },
        { "another shading", [&] { bar.bar.setColour (juce::Toolbar::backgroundColourId, juce::Colour (0xff303850)); } },
        { "labelled again", [&] { bar.bar.setStyle (juce::Toolbar::iconsWithText); } },
        { "a shallower bar", [&] { bar.setSize (200, 40); } },
        { "the bar moved", [&] { bar.setTopLeftPosition (12, 250); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change();
        const auto kept = window.painted (true);
        // Read before the fresh paint below, which would otherwise be the last one.
        EXPECT_TRUE (Gui::ToolbarShadedPicture::lastPaintRedrew (plain)) << "the change is seen";
        EXPECT_EQ (selkor::test::countDifferingPixels (kept, window.painted (false)), 0) << "the kept picture is a fresh drawing";
        // A second paint with no change between must reuse the picture, or it would be drawn anew
        // every time.
        window.painted (true);
        EXPECT_FALSE (Gui::ToolbarShadedPicture::lastPaintRedrew (plain)) << "and is kept while nothing changes";
    }

    // Here only the result is compared, not whether the hover caused a redraw.
    plain.setState (juce::Button::buttonOver);
    EXPECT_EQ (selkor::test::countDifferingPixels (window.painted (true), window.painted (false)), 0) << "under the mouse";
    EXPECT_TRUE (selkor::test::writePng (window.painted (true), selkor::test::artefactFileFor()));
}
