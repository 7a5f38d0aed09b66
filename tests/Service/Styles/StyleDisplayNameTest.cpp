/*
 * Checks how a style id becomes a title for display, with one table of ids and the words expected
 * for them.
 */
#include "Service/Styles/StyleDisplayName.h"

#include <gtest/gtest.h>

TEST (StyleDisplayName, TurnsIdsIntoDisplayWords)
{
    struct Case { const char* id; const char* words; };

    // Underscores normally turn into spaces one for one, so padded__id keeps two, while outer
    // spaces go. A capital after a small letter starts a new word, which splits DnB into Dn B,
    // though DJs is kept whole. In b_a_c the leading b takes a hyphen to its neighbour and the
    // small word a stays lower case: B-a C.
    for (const auto& c : { Case { "deep_house", "Deep House" },
                           Case { "uk-garage", "UK-Garage" },
                           Case { "lofiHipHop", "Lofi Hip Hop" },
                           Case { "TB303", "TB303" },
                           Case { "x_ray", "X-Ray" },
                           Case { "drum_and_bass", "Drum and Bass" },
                           Case { "the_end", "The End" },
                           Case { "", "" },
                           // A lone letter hangs on only when it is the first word of a longer id.
                           Case { "x", "X" },
                           Case { "b_a_c", "B-a C" },
                           Case { "x-ray", "X-Ray" },
                           // Acronyms, mixed capitals and small words.
                           Case { "edm_fx_lp", "EDM FX LP" },
                           Case { "DJs", "DJs" },
                           Case { "DnB", "Dn B" },
                           Case { "rock_n_roll", "Rock n Roll" },
                           Case { "SHOUT", "SHOUT" },
                           Case { "  padded__id  ", "Padded  Id" } })
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (Service::displayNameFromId (c.id), juce::String (c.words));
    }
}
