/*
 * Checks how the macros of a form state reach the knobs of a chord parameter record. Each test
 * loads a small style with two states, calls chordSectionKnobs with a genre, a section name and a
 * seed, then looks at the returned state name and the changed record. A state sets only the knobs
 * it names, so the starting values of the record matter in each comparison.
 */
#include "Service/Chords/ChordSectionKnobs.h"

#include "Service/Chords/ChordProgressionGenerator.h"
#include "Service/Grammar/FormStatesAndLayers.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/ChordFormStyle.h"

#include <gtest/gtest.h>

namespace
{
    // "chorus" dwells longest and is the home state.
    constexpr const char* chordSectionStates = R"({
        "verse": {"dwell": 4, "exits": {"chorus": 1}, "macros": {"flow": 20, "richness": 90.7}},
        "chorus": {"dwell": 16, "exits": {"verse": 1}, "macros": {"flow": 100, "surprise": 7, "natural": 33.9}}
    })";
}

TEST (ChordSectionKnobs, TheChosenStateGivesItsMacrosAndItsName)
{
    // Macros are percentages cut to whole numbers before scaling: 90.7 gives 0.9, 33.9 gives 0.33
    // and 7 gives 0.07. "verse" names no surprise or natural and "chorus" no richness, so those
    // columns show the start values.
    struct Case
    {
        const char* section;
        const char* state;
        double flow, richness, surprise, natural;
    };

    // Start values of the record: flow 0.5, richness 0.3, surprise 0.1, natural 0.7.
    const Case cases[] {
        { "verse", "verse", 0.2, 0.9, 0.1, 0.7 },
        { "chorus", "chorus", 1.0, 0.3, 0.07, 0.33 },
        { "nowhere", "chorus", 1.0, 0.3, 0.07, 0.33 },
        { "", "chorus", 1.0, 0.3, 0.07, 0.33 },
        // A state name matches exactly: blanks around it or another case play the home state.
        { " verse ", "chorus", 1.0, 0.3, 0.07, 0.33 },
        { "Verse", "chorus", 1.0, 0.3, 0.07, 0.33 },
    };

    selkor::test::ChordFormStyle style;
    const auto library = style.load (chordSectionStates, "verse");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.section);
        // A new record for each row, since knobs that a state leaves out would otherwise carry
        // over from the row before.
        selkor::ChordGenParams params;

        EXPECT_EQ (chordSectionKnobs (*library, 2, c.section, 5, params), c.state);
        EXPECT_DOUBLE_EQ (params.flow, c.flow);
        EXPECT_DOUBLE_EQ (params.richness, c.richness);
        EXPECT_DOUBLE_EQ (params.surprise, c.surprise);
        EXPECT_DOUBLE_EQ (params.natural, c.natural);
        // Knobs no state names keep their values.
        EXPECT_DOUBLE_EQ (params.smoothness, 0.6);
    }
}

TEST (ChordSectionKnobs, AutoDrawsAStateFromTheSeed)
{
    selkor::test::ChordFormStyle style;
    const auto library = style.load (chordSectionStates, "verse");
    const auto document = library->resolvedDocument ("pop-chords");
    juce::StringArray drawn;

    for (std::uint64_t seed = 1; seed <= 40; ++seed)
    {
        selkor::ChordGenParams params;
        const auto state = chordSectionKnobs (*library, 2, "auto", seed, params);

        // The expected state comes from the form chooser itself, given the same document and seed,
        // so both must keep drawing alike.
        EXPECT_EQ (state, Service::RhythmGrammar::chooseFormState (document, "auto", seed));
        EXPECT_DOUBLE_EQ (params.flow, state == "verse" ? 0.2 : 1.0);
        drawn.addIfNotAlreadyThere (state);
    }

    // The order of first appearance depends on the seeds, so the names are sorted before
    // comparing. Both states have to turn up within 40 seeds.
    drawn.sort (false);
    EXPECT_EQ (drawn, juce::StringArray ({ "chorus", "verse" }));
}

TEST (ChordSectionKnobs, NoStyleOrNoFormLeavesTheRecord)
{
    selkor::test::ChordFormStyle style;

    struct Case { const char* name; int genre; bool withForm; };

    // Row 0 of the table names no chord style; the Pop style without a form has no states.
    for (const auto& c : { Case { "row without a style", 0, true }, Case { "style without a form", 2, false } })
    {
        SCOPED_TRACE (c.name);
        const auto library = style.load (c.withForm ? chordSectionStates : "", "verse");
        // The first case makes sense only while row 0 has no style, so a changed table stops the
        // test here.
        ASSERT_TRUE (library->chordGenreInfo (0).styleId.isEmpty());

        selkor::ChordGenParams params;
        // Values away from the defaults, so that a reset of the record would show as well as a
        // macro being applied.
        params.flow = 0.42;
        params.surprise = 0.24;

        EXPECT_EQ (chordSectionKnobs (*library, c.genre, "chorus", 5, params), juce::String());
        EXPECT_DOUBLE_EQ (params.flow, 0.42);
        EXPECT_DOUBLE_EQ (params.surprise, 0.24);
        EXPECT_DOUBLE_EQ (params.natural, 0.7);
    }
}
