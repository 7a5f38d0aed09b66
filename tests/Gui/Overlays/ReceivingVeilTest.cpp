/*
 * Checks a pill of text laid over a step grid that says why a part makes no sound. A test sets the
 * situation of the shown part and calls refresh; the veil then asks its provider, turns reason and
 * code into a sentence, and shows, fades or hides itself. Time is counted in refreshes, not by a
 * clock, so a test reaches a given moment by calling refresh that often. The veil carries a
 * dismissal, a resolved message and its countdown from one refresh to the next, so the order of
 * the calls decides the outcome.
 */
#include "Gui/Overlays/ReceivingVeil.h"

#include "Selkor.h"
#include "Support/GuiSnapshot.h"
#include "Support/MouseInput.h"
#include "Support/TextWidths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Gui::ReceivingVeil;
using Gui::SoundSituation;

namespace
{
    SoundSituation veilSituation (int reason, int code)
    {
        SoundSituation s;
        s.silenceReason = reason;
        s.code = code;
        return s;
    }

    /** A dark step grid with the veil over it, as the editor places it; the provider reads the
        situation live, so a test changes it and refreshes. */
    struct VeilOverGrid : public juce::Component
    {
        VeilOverGrid()
        {
            setSize (640, 200);
            // Added without being made visible, so a veil that shows up does so because a refresh
            // decided it.
            addChildComponent (veil);
            // A part other than the shown one gets a default situation, so a veil that asked for
            // the wrong part would not see the situation under test.
            veil.situationProvider = [this] (int part) { return part == shownPart ? now : SoundSituation {}; };
            veil.onFix = [this] (const SoundSituation& s) { fixed.push_back (s); };
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff1a1a1a));
            g.setColour (juce::Colour (0xff333333));

            for (int x = 0; x < getWidth(); x += 40)
                g.fillRect (x + 2, 40, 36, 120);
        }

        // Each call is one tick for the veil's dimming and fading; passing false tells the veil
        // that it may not show at present.
        void refresh (bool allowed = true) { veil.refresh (getLocalBounds(), allowed, shownPart); }

        /** The situation of the shown part becomes the reason and code, then one refresh. */
        void show (int reason, int code)
        {
            now = veilSituation (reason, code);
            refresh();
        }

        void refreshTimes (int count)
        {
            for (int i = 0; i < count; ++i)
                refresh();
        }

        juce::Point<float> pillCentre() const { return veil.pillBounds().getCentre().toFloat(); }

        juce::String holds() const { return veil.getProperties()[selkor::componentProperties::selkorHolds].toString(); }

        SoundSituation now;
        int shownPart = 0;
        std::vector<SoundSituation> fixed;
        // Declared last and so destroyed first: its callbacks reach into the members above through
        // this.
        ReceivingVeil veil;
    };

    // Has to match the font the veil measures its text with, since the expected pill width is
    // worked out from it.
    juce::Font veilTestFont() { return juce::Font (14.0f, juce::Font::bold); }
}

//==============================================================================
TEST (ReceivingVeil, DiagnosisTellsWhyThePartIsSilent)
{
    struct Case
    {
        int reason, code, part;
        bool bonded, cast;
        int mismatch;
        const char* plugin;
        const char* device;
        const char* expected;
        bool fixable;
    };

    // The reason is looked at before the code: reason 1 with code 7 asks for play and says nothing
    // of a receiver. Within reason 4, code 11 comes before a device mismatch, and castInBond picks
    // between its two sentences. A mismatch counts for part 0 alone; the chord part with mismatch
    // 1 still gets the mute lane sentence. With reason 0 the code decides, and an empty plugin or
    // device name becomes "a plugin" or "a device".
    const Case cases[] = {
        { 1, 0, 0, false, false, 0, "", "", "Selkor follows your DAW's transport - press play there to hear it.", false },
        { 1, 7, 1, false, false, 0, "", "", "Press play to hear it - the parts run with the transport.", false },
        { 1, 5, 2, true, true, 0, "", "", "Press play to hear it - the parts run with the transport.", false },
        { 2, 0, 0, false, false, 0, "", "", "The melodic part is muted.", true },
        { 2, 7, 1, false, false, 0, "", "", "The rhythm part is muted.", true },
        { 2, 3, 5, false, false, 0, "", "", "The chord part is muted.", true },
        { 3, 0, 0, false, false, 0, "", "", "The melodic part has nothing written yet - throw the die.", false },
        { 3, 7, 2, false, false, 0, "", "", "The chord part has nothing written yet - throw the die.", false },
        { 4, 11, 1, true, true, 0, "", "", "Nobody in the bond plays the rhythm part.", true },
        { 4, 11, 0, true, false, 1, "", "", "This track is cast as no part of the bond, so none of its notes leave here.", true },
        { 4, 0, 1, false, false, 0, "", "", "The rhythm part has sent nothing for two bars - look at its mute lane.", true },
        { 4, 0, 2, false, false, 1, "", "", "The chord part has sent nothing for two bars - look at its mute lane.", true },
        { 4, 0, 0, false, false, 1, "", "", "The melodic part has no step on device B, and this track only sends device B's channels.", true },
        { 4, 0, 0, false, false, 2, "", "", "The melodic part has every step on device B, and this track only sends device A's channels.", true },
        { 4, 0, 0, false, false, 0, "", "", "The melodic part has sent nothing for two bars - look at its mute lane.", true },
        { 0, 2, 0, false, false, 0, "", "", "The melodic part goes to a plugin, which is not loaded. Load it or pick another target.", true },
        { 0, 2, 1, false, false, 0, "Surge XT", "", "The rhythm part goes to Surge XT, which is not loaded. Load it or pick another target.", true },
        { 0, 4, 2, false, false, 0, "", "", "The chord part goes to a device, which has no MIDI port yet. Give it one in the rig.", true },
        { 0, 4, 0, false, false, 0, "", "TD-3", "The melodic part goes to TD-3, which has no MIDI port yet. Give it one in the rig.", true },
        { 0, 7, 0, false, false, 0, "", "", "Nothing is receiving Selkor's notes yet. Pick a MIDI output or add a plugin.", true },
        { 0, 10, 1, false, false, 0, "", "", "Nothing plays these notes here. Switch the demo on to hear them, or bond this app with Selkor in your DAW.", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        VeilOverGrid grid;
        grid.now = veilSituation (c.reason, c.code);
        grid.now.bonded = c.bonded;
        grid.now.castInBond = c.cast;
        grid.now.melodicDeviceMismatch = c.mismatch;
        grid.now.pluginName = c.plugin;
        grid.now.deviceName = c.device;
        grid.shownPart = c.part;

        EXPECT_EQ (ReceivingVeil::diagnosisText (grid.now, c.part), juce::String (c.expected));
        EXPECT_EQ (ReceivingVeil::isFixable (grid.now), c.fixable);

        grid.refresh();
        EXPECT_TRUE (grid.veil.isVisible());
        EXPECT_EQ (grid.veil.getShownText(), juce::String (c.expected));
        EXPECT_EQ (grid.veil.getTooltip(), c.fixable ? juce::String ("Sound status\nOpen the panel that fixes it") : juce::String());
        EXPECT_EQ (grid.holds(), c.fixable ? juce::String (c.expected) : juce::String());
    }

    VeilOverGrid grid;
    grid.show (1, 0);
    selkor::test::saveSnapshot (grid, "transport");
    grid.show (0, 10);
    selkor::test::saveSnapshot (grid, "nothingPlays");
}

TEST (ReceivingVeil, NothingIsDiagnosedWhenTheNotesAreReceived)
{
    // Codes 2, 4, 7 and 10 are left out because with reason 0 they are problems of their own, with
    // a sentence and a fix.
    for (const int code : { 0, 1, 3, 5, 6, 8, 11 })
    {
        SCOPED_TRACE (code);
        VeilOverGrid grid;
        grid.now = veilSituation (0, code);

        EXPECT_TRUE (ReceivingVeil::diagnosisText (grid.now, 0).isEmpty());
        grid.refresh();
        EXPECT_FALSE (grid.veil.isVisible());
    }
}

TEST (ReceivingVeil, FixableExactlyForMutesSilentSendsAndSilentRoutes)
{
    // Per reason, the codes a fix exists for (-1: every code).
    struct Case { int reason; std::vector<int> fixableCodes; };

    // An empty list makes the search below fail for each code, so reasons 1 and 3 are never
    // fixable; -1 skips the search. With reason 0, code 4 is found and code 5 is not.
    const Case cases[] = { { 0, { 2, 4, 7, 10 } }, { 1, {} }, { 2, { -1 } }, { 3, {} }, { 4, { -1 } } };

    for (const auto& c : cases)
    {
        for (int code = 0; code <= 12; ++code)
        {
            SCOPED_TRACE (juce::String (c.reason) + " " + juce::String (code));
            const auto expected = c.fixableCodes == std::vector<int> { -1 }
                                  || std::find (c.fixableCodes.begin(), c.fixableCodes.end(), code) != c.fixableCodes.end();

            EXPECT_EQ (ReceivingVeil::isFixable (veilSituation (c.reason, code)), expected);
        }
    }
}

TEST (ReceivingVeil, ResolvedTextSaysWhereTheNotesGo)
{
    struct Case { int code, part; const char* plugin; const char* device; const char* port; const char* expected; };

    // Names are optional: a device with a port reads "TD-3 on USB MIDI 1", without one just
    // "TD-3", and without a name "the device". Codes 0 and 8 name no target and fall back to "is
    // receiving".
    const Case cases[] = {
        { 1, 0, "Surge XT", "", "", "The melodic part goes to Surge XT." },
        { 1, 1, "", "", "", "The rhythm part goes to the plugin." },
        { 3, 0, "", "TD-3", "USB MIDI 1", "The melodic part goes to TD-3 on USB MIDI 1." },
        { 3, 2, "", "TD-3", "", "The chord part goes to TD-3." },
        { 3, 1, "", "", "", "The rhythm part goes to the device." },
        { 5, 0, "", "", "USB MIDI 1", "The melodic part goes to USB MIDI 1." },
        { 6, 2, "", "", "", "The chord part goes to the virtual MIDI port." },
        { 0, 0, "", "", "", "The melodic part is receiving." },
        { 8, 1, "", "", "", "The rhythm part is receiving." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        auto s = veilSituation (0, c.code);
        s.pluginName = c.plugin;
        s.deviceName = c.device;
        s.portName = c.port;
        EXPECT_EQ (ReceivingVeil::resolvedText (s, c.part), juce::String (c.expected));
    }
}

//==============================================================================
TEST (ReceivingVeil, AMutedPartShowsCallsTheFixAndGoesWithoutResolvedText)
{
    VeilOverGrid grid;
    grid.show (2, 1);

    ASSERT_TRUE (grid.veil.isVisible());
    EXPECT_EQ (grid.veil.getShownText(), juce::String ("The melodic part is muted."));
    selkor::test::saveSnapshot (grid, "muted");

    selkor::test::mouse::rightClick (grid.veil, grid.pillCentre());
    EXPECT_TRUE (grid.fixed.empty());

    selkor::test::mouse::click (grid.veil, grid.pillCentre());
    ASSERT_EQ (grid.fixed.size(), 1u);
    EXPECT_EQ (grid.fixed[0].silenceReason, 2);
    // The click reports the situation and does not hide the pill; the message leaves when the
    // situation itself changes.
    EXPECT_TRUE (grid.veil.isVisible());

    // Ending a mute hides the veil at once. A resolved message, with its countdown, is for a route
    // that starts to be received, as from code 7 to code 5 further down.
    grid.show (0, 1);
    EXPECT_FALSE (grid.veil.isVisible());
    EXPECT_TRUE (grid.veil.getShownText().isEmpty());
    EXPECT_EQ (grid.veil.getFadeCountdown(), 0);
}

TEST (ReceivingVeil, AFixableProblemWithoutAFixFunctionStays)
{
    VeilOverGrid grid;
    grid.veil.onFix = nullptr;
    grid.show (0, 7);

    // A fixable message is not dismissed by a click, even with no function to call, so the problem
    // stays in sight after the next refresh too.
    selkor::test::mouse::click (grid.veil, grid.pillCentre());
    grid.refresh();
    EXPECT_TRUE (grid.veil.isVisible());
    EXPECT_FALSE (grid.veil.getShownText().isEmpty());
}

TEST (ReceivingVeil, APickedOutputIsToldForSixtyRefreshesFadingOverTheLastTen)
{
    VeilOverGrid grid;
    // The problem has to be on show first: the resolved message comes from the change from code 7
    // to code 5, not from code 5 alone.
    grid.show (0, 7);
    ASSERT_TRUE (grid.veil.isVisible());

    grid.now = veilSituation (0, 5);
    grid.now.portName = "USB MIDI 1";

    std::vector<float> strengths;

    for (int i = 1; i <= 60; ++i)
    {
        grid.refresh();

        if (i == 1)
        {
            EXPECT_EQ (grid.veil.getShownText(), juce::String ("The melodic part goes to USB MIDI 1."));
            EXPECT_TRUE (grid.veil.getTooltip().isEmpty());
            EXPECT_TRUE (grid.holds().isEmpty());
            const auto centre = grid.veil.pillBounds().getCentre();
            // The resolved pill lets the mouse through to the grid, since there is nothing left to
            // click.
            EXPECT_FALSE (grid.veil.hitTest (centre.x, centre.y));
            selkor::test::saveSnapshot (grid, "resolved");
        }

        if (i == 55)
            selkor::test::saveSnapshot (grid, "resolvedFading");

        if (i < 60)
        {
            SCOPED_TRACE (i);
            ASSERT_TRUE (grid.veil.isVisible());
            strengths.push_back (grid.veil.pillStrength());
        }
    }

    EXPECT_FALSE (grid.veil.isVisible());
    EXPECT_TRUE (grid.veil.getShownText().isEmpty());

    // Refresh i sits at index i - 1, so indices 0 to 49 are refreshes 1 to 50 at full strength.
    // The next nine must fall each time and end near 0.1, which fits a tenth per remaining
    // refresh: one is left after the fifty-ninth.
    for (size_t i = 0; i < 50; ++i)
        EXPECT_FLOAT_EQ (strengths[i], 1.0f) << i;

    for (size_t i = 50; i < strengths.size(); ++i)
        EXPECT_LT (strengths[i], strengths[i - 1]) << i;

    EXPECT_NEAR (strengths.back(), 0.1f, 1.0e-4f);
}

TEST (ReceivingVeil, ADismissedMessageStaysAwayWhileItsSituationLasts)
{
    VeilOverGrid grid;
    // Reason 1 has no fix, so a click on the pill dismisses the message and must not reach onFix.
    grid.show (1, 3);
    ASSERT_TRUE (grid.veil.isVisible());

    selkor::test::mouse::click (grid.veil, grid.pillCentre());
    EXPECT_TRUE (grid.fixed.empty());
    EXPECT_FALSE (grid.veil.isVisible());

    grid.refreshTimes (5);
    EXPECT_FALSE (grid.veil.isVisible());

    // One refresh with the veil not allowed forgets the dismissal, so the unchanged situation is
    // told again at the next allowed one.
    grid.refresh (false);
    grid.refresh();
    EXPECT_TRUE (grid.veil.isVisible());
    EXPECT_EQ (grid.veil.getShownText(), juce::String ("Press play to hear it - the parts run with the transport."));
}

TEST (ReceivingVeil, ADismissedMessageReturnsAfterItsSituationChanged)
{
    VeilOverGrid grid;
    grid.show (1, 3);
    selkor::test::mouse::click (grid.veil, grid.pillCentre());

    // A single refresh in a received situation is enough to end the dismissal, even though the
    // same reason and code come back right after.
    grid.show (0, 3);
    grid.show (1, 3);

    EXPECT_TRUE (grid.veil.isVisible());
    EXPECT_FALSE (grid.veil.getShownText().isEmpty());
}

TEST (ReceivingVeil, SwitchingThePartStopsAResolvedMessage)
{
    VeilOverGrid grid;
    grid.show (0, 7);
    grid.now = veilSituation (0, 6);
    grid.refreshTimes (3);
    ASSERT_GT (grid.veil.getFadeCountdown(), 0);

    // The provider now gives part 1 the same received situation. The running message was about
    // part 0, so it has to stop rather than go on under the other part's name, and the later
    // refreshes must not revive it.
    grid.shownPart = 1;
    grid.refresh();
    EXPECT_FALSE (grid.veil.isVisible());
    EXPECT_EQ (grid.veil.getFadeCountdown(), 0);

    grid.refreshTimes (3);
    EXPECT_FALSE (grid.veil.isVisible());
}

TEST (ReceivingVeil, TheProblemOfTheOtherPartShowsAfterASwitch)
{
    VeilOverGrid grid;
    grid.show (2, 0);
    grid.shownPart = 1;
    grid.refresh();
    EXPECT_EQ (grid.veil.getShownText(), juce::String ("The rhythm part is muted."));

    grid.shownPart = 0;
    grid.refresh();
    EXPECT_TRUE (grid.veil.isVisible());
    EXPECT_EQ (grid.veil.getShownText(), juce::String ("The melodic part is muted."));
}

TEST (ReceivingVeil, ThePillDimsToHalfAfterFifteenTicksAndHoverRestoresIt)
{
    VeilOverGrid grid;
    const auto backdrop = selkor::test::snapshotOf (grid);
    grid.now = veilSituation (2, 0);

    // Strength stays 1 for 15 ticks, then falls by 0.05 a tick: 0.95 at tick 16 and 1 - 10 * 0.05
    // = 0.5 at tick 25. The 20 ticks after that show that it stops at half.
    grid.refreshTimes (15);
    EXPECT_FLOAT_EQ (grid.veil.pillStrength(), 1.0f);

    // The shadow darkens the grid just below the pill, less so once the pill dims.
    const auto pill = grid.veil.pillBounds();
    // The pill is centred near x = 320, in a gap between two bars. Moving 20 to the right lands in
    // the bar from 322 to 357, and y = 117 + 3 = 120 is inside it too, where the lighter grey
    // leaves room for the shadow to darken.
    const juce::Point<int> belowPill { pill.getCentreX() + 20, pill.getBottom() + 3 };
    const auto brightnessBelowPill = [&] (const juce::Image& image)
    {
        return selkor::test::pixelAt (image, belowPill.x, belowPill.y).getPerceivedBrightness();
    };
    const auto fullShadow = brightnessBelowPill (selkor::test::snapshotOf (grid));
    EXPECT_LT (fullShadow, brightnessBelowPill (backdrop));

    grid.refresh();
    EXPECT_NEAR (grid.veil.pillStrength(), 0.95f, 1.0e-5f);

    grid.refreshTimes (9);
    EXPECT_NEAR (grid.veil.pillStrength(), 0.5f, 1.0e-5f);

    grid.refreshTimes (20);
    EXPECT_NEAR (grid.veil.pillStrength(), 0.5f, 1.0e-5f);
    selkor::test::saveSnapshot (grid, "dimmed");
    const auto dimmedShadow = brightnessBelowPill (selkor::test::snapshotOf (grid));
    EXPECT_GT (dimmedShadow, fullShadow);
    EXPECT_LT (dimmedShadow, brightnessBelowPill (backdrop));

    selkor::test::mouse::move (grid.veil, grid.pillCentre());
    EXPECT_TRUE (grid.veil.isPillHovered());
    EXPECT_FLOAT_EQ (grid.veil.pillStrength(), 1.0f);
    EXPECT_EQ (grid.veil.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    selkor::test::saveSnapshot (grid, "hovered");

    // This point is inside the veil and outside the pill. Leaving the pill goes back to the dimmed
    // strength and does not start the count of ticks again.
    selkor::test::mouse::move (grid.veil, { 4.0f, 4.0f });
    EXPECT_FALSE (grid.veil.isPillHovered());
    EXPECT_EQ (grid.veil.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_NEAR (grid.veil.pillStrength(), 0.5f, 1.0e-5f);
}

TEST (ReceivingVeil, HitsOnlyInsideThePill)
{
    const selkor::test::TextWidths widths (veilTestFont());

    for (const int width : { 640, 200 })
    {
        SCOPED_TRACE (width);
        VeilOverGrid grid;
        grid.setSize (width, 160);
        grid.show (0, 7);

        const auto text = grid.veil.getShownText();
        // Text width rounded up plus 32, at most the veil's width less 8. In the 200 pixel grid
        // that caps the pill at 192, so a long sentence cannot widen it past the grid.
        const auto expectedWidth = std::min ((int) std::ceil (widths.of (text)) + 32, width - 8);
        const auto pill = grid.veil.pillBounds();

        EXPECT_EQ (pill.getWidth(), expectedWidth);
        EXPECT_EQ (pill.getHeight(), 34);
        EXPECT_EQ (pill.getY(), 80 - 17);
        EXPECT_LE (std::abs (pill.getCentreX() - width / 2), 1);

        EXPECT_TRUE (grid.veil.hitTest (pill.getX(), pill.getY()));
        // Right and bottom are exclusive edges in a juce::Rectangle, so the last pixel inside is
        // one less, and getBottom() itself is already outside.
        EXPECT_TRUE (grid.veil.hitTest (pill.getRight() - 1, pill.getBottom() - 1));
        EXPECT_FALSE (grid.veil.hitTest (pill.getX() - 1, pill.getCentreY()));
        EXPECT_FALSE (grid.veil.hitTest (pill.getCentreX(), pill.getY() - 1));
        EXPECT_FALSE (grid.veil.hitTest (pill.getCentreX(), pill.getBottom()));
        EXPECT_FALSE (grid.veil.hitTest (2, 2));

        selkor::test::saveSnapshot (grid, "width" + juce::String (width));
    }
}

TEST (ReceivingVeil, NotAllowedOrNoAreaHidesIt)
{
    VeilOverGrid grid;
    grid.show (2, 0);
    ASSERT_TRUE (grid.veil.isVisible());

    grid.refresh (false);
    EXPECT_FALSE (grid.veil.isVisible());
    // Hiding resets the tick count, so a pill that comes back does not start out dimmed.
    EXPECT_EQ (grid.veil.getShownTicks(), 0);

    grid.refresh();
    ASSERT_TRUE (grid.veil.isVisible());
    grid.veil.refresh ({}, true, 0);
    EXPECT_FALSE (grid.veil.isVisible());
}

TEST (ReceivingVeil, FollowsTheAreaItIsGiven)
{
    VeilOverGrid grid;
    grid.now = veilSituation (2, 0);
    grid.veil.refresh ({ 10, 20, 300, 100 }, true, 0);
    EXPECT_EQ (grid.veil.getBounds(), juce::Rectangle<int> (10, 20, 300, 100));

    // The second call moves and resizes a veil that is already showing, so the bounds have to
    // follow later refreshes too, not just the first.
    grid.veil.refresh ({ 0, 0, 400, 120 }, true, 0);
    EXPECT_EQ (grid.veil.getBounds(), juce::Rectangle<int> (0, 0, 400, 120));
    EXPECT_EQ (grid.veil.getTitle(), juce::String ("Nothing is receiving"));
}
