/*
 * Checks that pitchClassOfDegree folds out-of-range degrees and roots, negative ones included,
 * into a pitch class from 0 to 11.
 */
#include "Gui/StepsPanel.h"

#include <gtest/gtest.h>

TEST (StepsPanel, PitchClassOfDegreeWrapsDegreesAndRoots)
{
    const selkor::ScaleNotes cMajor { 7, { 0, 2, 4, 5, 7, 9, 11 } };
    const selkor::ScaleNotes empty;

    struct Case { const selkor::ScaleNotes& scale; int degree, root, pitchClass; };

    // Degree 9 of seven notes is index 2, so 4 plus root 2 gives 6. With an empty scale the root
    // alone decides: 14 gives 2.
    for (auto c : { Case { cMajor, 9, 2, 6 },      // degree 9 is the third an octave up
                    Case { cMajor, 6, 0, 11 },
                    Case { cMajor, 6, 3, 2 },      // wraps past B
                    Case { cMajor, -1, 0, 11 },    // counts from the top
                    Case { cMajor, 0, -1, 11 },
                    Case { empty, 4, 14, 2 },
                    Case { empty, 0, -13, 11 } })
    {
        SCOPED_TRACE (testing::Message() << "degree " << c.degree << ", root " << c.root);
        EXPECT_EQ (pitchClassOfDegree (c.scale, c.degree, c.root), c.pitchClass);
    }
}
