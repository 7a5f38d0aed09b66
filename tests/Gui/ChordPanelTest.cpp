/*
 * Checks that the chord accent is a magenta of hue 305, not the palette's chord colour, while the
 * engine does not report a trained chord line.
 */
#include "Gui/ChordPanel.h"
#include "SelkorEngine.h"
#include "SelkorPalette.h"
#include "Support/EngineFixture.h"

#include <gtest/gtest.h>

namespace
{
    class ChordAccent : public selkor::test::EngineFixture {};

    TEST_F (ChordAccent, MagentaUnlessTheTrainedModelWroteTheChordLine)
    {
        ASSERT_NE (engine.chordLineIsTrained(), 1);
        const auto accent = Gui::chordAccentColour (engine);
        EXPECT_EQ (accent, juce::Colour::fromHSL (305.0f / 360.0f, 1.0f, 0.55f, 1.0f));
        EXPECT_NE (accent, selkor::palette::chord);
    }
}
