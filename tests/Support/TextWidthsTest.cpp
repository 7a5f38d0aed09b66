/*
 * Checks the text measuring helper by relations between widths, after making sure that the default
 * font resolved to the expected face.
 */
#include "Support/TextWidths.h"

#include <gtest/gtest.h>

TEST (TextWidths, MeasuresThroughOneFontInTheTestMachinesFace)
{
    const selkor::test::TextWidths widths (juce::Font (14.0f));

    EXPECT_EQ (widths.typefaceName(), "DejaVu Sans") << "scripts/install-deps.sh installs fonts-dejavu-core";
    EXPECT_TRUE (widths.isNarrower ("Oct", "Octave"));
    EXPECT_FALSE (widths.isNarrower ("Octave", "Octave"));
    EXPECT_FLOAT_EQ (widths.of ("Octave"), widths.getFont().getStringWidthFloat ("Octave"));
    // A width equal to the text's own still fits; half a pixel less does not.
    EXPECT_TRUE (widths.fitsIn ("Octave", widths.of ("Octave")));
    EXPECT_FALSE (widths.fitsIn ("Octave", widths.of ("Octave") - 0.5f));
    EXPECT_FLOAT_EQ (widths.of ({}), 0.0f);

    // A wider font measures wider: the helper reads the font it was given, not a default.
    const selkor::test::TextWidths larger (juce::Font (28.0f));
    // The size doubles, and the factor 1.5 leaves room for widths that do not scale exactly.
    EXPECT_GT (larger.of ("Octave"), widths.of ("Octave") * 1.5f);
}
