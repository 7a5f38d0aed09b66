/*
 * Checks the strip that shows the track name and who directs the bond. The static helpers that
 * choose the line and the text colour are tested with plain values; the band itself is then run on
 * an engine with a fake bond, from refresh through to painted pixels.
 */
#include "Gui/Toolbar/BondTrackBand.h"

#include "Support/EngineFixture.h"
#include "Support/FakeBond.h"
#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

using namespace selkor::test;

TEST (BondTrackBandLines, TheDirectorLineNamesWhoDirects)
{
    struct Case { LeadElection election; const char* line; };

    // Rows run from the strongest rule to the weakest. Being the Director oneself beats any name
    // given. A standalone uses the second string, or "Selkor App" if that is empty. Another
    // plug-in uses the first string, then the second, then "another track".
    const Case cases[] {
        { {}, "No Director in this bond" },
        { { true, true, false, 1, "Keys", "Bitwig" }, "Director: me" },
        { { true, false, true, 2, "", "" }, "Director: Selkor App" },
        { { true, false, true, 2, "", "Studio rig" }, "Director: Studio rig" },
        { { true, false, false, 1, "Drums", "Bitwig" }, "Director: Drums" },
        { { true, false, false, 1, "", "Bitwig" }, "Director: Bitwig" },
        { { true, false, false, 0, "", "" }, "Director: another track" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        EXPECT_EQ (Gui::BondTrackBand::directorLine (c.election), c.line);
    }
}

// Hue and saturation stay equal, so brightness alone decides: 0.6 gives black and 0.4 gives white.
// Without a host colour the passed white is ignored.
TEST (BondTrackBandLines, TextIsBlackOnBrightHostColoursWhiteOnDarkOnesAndGreyWithout)
{
    EXPECT_EQ (Gui::BondTrackBand::textColourFor (true, juce::Colour::fromHSV (0.3f, 0.5f, 0.6f, 1.0f)), juce::Colours::black);
    EXPECT_EQ (Gui::BondTrackBand::textColourFor (true, juce::Colour::fromHSV (0.3f, 0.5f, 0.4f, 1.0f)), juce::Colours::white);
    EXPECT_EQ (Gui::BondTrackBand::textColourFor (false, juce::Colours::white), juce::Colour (0xFF9A9A9A));
}

struct BondTrackBandTest : EngineFixture
{
    FakeBond& bond = installFakeBond (engine);
};

TEST_F (BondTrackBandTest, RefreshReportsChangesAndPaintsOnTheHostColour)
{
    Gui::BondTrackBand band (engine);
    band.setBounds (0, 0, 320, 14);
    EXPECT_EQ (band.getDirectorLine(), "No Director in this bond");
    // The constructor has read the state already, so a refresh with nothing new reports false.
    EXPECT_FALSE (band.refresh());
    // Both start as true so that a false can only come from the band.
    bool clicks = true, childClicks = true;
    band.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    bondWith (engine, bond, "Studio", 2, 0);
    bond.fakeBus.members[1].directorFlag = true;
    bond.fakeBus.members[1].trackName = "Drums";
    engine.setTrackName ("Keys");
    EXPECT_TRUE (band.refresh());
    EXPECT_FALSE (band.refresh());
    EXPECT_EQ (band.getTrackName(), "Keys");
    EXPECT_EQ (band.getDirectorLine(), "Director: Drums");

    auto& colour = engine.hostTrackColour();
    // The colour is stored before the flag, so a reader that sees the flag set finds the colour in
    // place.
    colour.argb.store (juce::Colour::fromHSV (0.1f, 0.6f, 0.6f, 1.0f).getARGB());
    colour.present.store (true);
    const auto image = snapshotOf (band);
    // A pixel near the corner shows the bare background. Brightness 0.6 calls for black text,
    // which the next check looks for.
    EXPECT_EQ (pixelAt (image, 2, 2), juce::Colour::fromHSV (0.1f, 0.6f, 0.6f, 1.0f));
    EXPECT_GT (countPixelsNear (image, image.getBounds(), juce::Colours::black, 40), 0);
    saveSnapshot (band);
}
