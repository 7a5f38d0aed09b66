/*
 * Puts the panel's chord, rhythm and melodic bodies through a set of style libraries and stored
 * patterns, and compares the resulting label, button and tooltip texts. The usual order is to
 * write style files into the fixture's tree, load the library, pick a body with show (1, 0 for
 * chords, 0, 1 for rhythm, 0, 0 for melodic) and refresh the panel before reading it. The engine
 * is the shared state: the tests change its styles, parameters and pattern trees, and the panel
 * has to pick the changes up from there.
 */
#include "Gui/Dock/AlgorithmicGeneratorPanel.h"

#include "SelkorScales.h"
#include "Service/Patterns/ChordPattern.h"
#include "Support/GeneratorStyleLibrary.h"
#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

using Gui::AlgorithmicGeneratorPanel;
using selkor::test::GeneratorStyleFixture;

namespace
{
    namespace ids = selkor::ids;

    /** A rhythm style with a form of two states, "main_groove" the home one (longest dwell). */
    constexpr const char* generatorBodiesFormedStyle = R"({ "id": "formed", "extends": "groove", "name": "Formed",
        "entry": { "form": "song" },
        "rules": { "song": { "kind": "form", "start": "intro",
                             "states": { "intro": { "dwell": 2 }, "main_groove": { "dwell": 8 } } } } })";

    // The brief and the reasoning in the origin come back in the tooltip test, each under a
    // heading of its own, after the description and the provenance text.
    constexpr const char* generatorBodiesAskedStyle = R"({ "id": "asked", "extends": "groove", "name": "Asked",
        "meta": { "description": "Written on request.",
                  "origin": { "kind": "ai", "by": "Model", "at": "2024-03-02T08:00:00.000Z",
                              "brief": "a slow shuffle", "reasoning": "the kick stays sparse" } } })";
}

// Kinds 1 and 2 are the named ones. The neighbours 0 and 3 check that a kind outside that range
// gives an empty string.
TEST (GeneratorPanelBodyWords, UserChangeKindNames)
{
    EXPECT_EQ (AlgorithmicGeneratorPanel::userChangeKindName (1), "User Patch");
    EXPECT_EQ (AlgorithmicGeneratorPanel::userChangeKindName (2), "User Style");
    EXPECT_EQ (AlgorithmicGeneratorPanel::userChangeKindName (0), "");
    EXPECT_EQ (AlgorithmicGeneratorPanel::userChangeKindName (3), "");
}

TEST_F (GeneratorStyleFixture, WithoutStylesTheBodiesSaySo)
{
    const selkor::test::StyleTree empty;
    empty.factory.getChildFile ("chord").createDirectory();
    // The assignment destroys the previous loader, so a reference taken to it earlier would dangle
    // from here on. The panel already exists at this point and must find the new, empty library
    // when it refreshes.
    engine.styleLoader = std::make_unique<Service::StyleLoader> (empty.factory, empty.user);
    engine.styleLoader->loadStyleLibrary();
    panel->setSize (320, 600);

    show (0, 1);
    panel->refresh();
    EXPECT_EQ (panel->getStoryLabel().getText(), "No rhythm styles installed.");
    EXPECT_EQ (panel->getStyleButton().getButtonText(), "-");
    selkor::test::saveSnapshot (*panel, "no-rhythm-styles");

    show (0, 0);
    panel->refresh();
    EXPECT_EQ (panel->getStoryLabel().getText(), "No melodic styles installed.");
    EXPECT_EQ (panel->getStyleButton().getButtonText(), "-");
}

TEST_F (GeneratorStyleFixture, TheChordScaleLineSaysWhoseScaleAndWhoseStyle)
{
    tree.copyShipped ("chord/pop-chords.style.json");
    // The patch carries the id of the shipped style copied above and overrides a single dotted
    // path. That makes the row a patched factory style, which the third case recognises by " -
    // User Patch". Both files have to be in the tree before the library is loaded.
    tree.write ("user/pop-chords.user.json", R"({ "macros.chord.richness": 50 })");
    loadLibrary();
    panel->setSize (320, 600);
    auto& library = *engine.styleLoader;

    int bakedRow = -1;

    // The search ends at the first row without a style file. If there is none, bakedRow stays -1
    // and the assertion below stops the test before it is used as a row.
    for (int i = 0; i < library.chordGenreCount() && bakedRow < 0; ++i)
        if (! library.chordGenreInfo (i).hasStyle)
            bakedRow = i;

    const auto padsRow = library.chordGenreIndex ("pop-chords");
    ASSERT_GE (bakedRow, 0);
    ASSERT_GE (padsRow, 0);
    const auto bakedScale = library.chordGenreRow (bakedRow)->settings.scale;
    // Picks a scale that differs from the row's own: a row scale of 2 gives 5, and a row scale of
    // 5 gives 6. The result is never 0, the value the other two cases use to leave the scale to
    // the style.
    const auto otherScale = bakedScale == 5 ? 6 : 5;
    const juce::String bakedScaleName (selkor::scaleNames[(size_t) bakedScale]);

    // A null contains or endsWith means that the case makes no such check. Further checks in the
    // loop depend on the row and the scale.
    struct Case { const char* what; int row; int scaleParameter; const char* contains; const char* endsWith; };

    const Case cases[] = {
        { "a row without a style file", bakedRow, 0, " (the style's; the chord scale is no harmonic field)", " - built-in table" },
        { "another chord scale than the row's", bakedRow, otherScale, nullptr, " - built-in table" },
        { "a patched factory style", padsRow, 0, " (the style's; the chord scale is no harmonic field)", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case sets both the row and the scale parameter, so nothing carries over from the
        // case before it.
        engine.setChordGenre (c.row);
        engine.setParameterChildValue ("CHORD:SCALE", (float) c.scaleParameter);
        show (1, 0);
        panel->refresh();
        const auto line = panel->getScaleLine().getText();

        if (c.contains != nullptr)
            EXPECT_TRUE (line.contains (c.contains)) << line;

        if (c.endsWith != nullptr)
            EXPECT_TRUE (line.endsWith (c.endsWith)) << line;

        if (c.row == bakedRow)
            EXPECT_FALSE (panel->getFlavourButton().isVisible()) << "no flavour row without a style";

        // Only the second case gets here, because otherScale is not 0. When the chosen scale
        // departs from the row's, the line must still name the style's own scale in brackets.
        if (c.scaleParameter == otherScale)
            EXPECT_TRUE (line.contains (" (style: " + bakedScaleName + ")")) << line;

        if (c.row == padsRow)
            EXPECT_TRUE (line.contains (" - User Patch")) << line;

        EXPECT_EQ (panel->getStyleButton().getButtonText(), juce::String (library.chordGenreRow (c.row)->name));
        selkor::test::saveSnapshot (*panel, c.what);
    }
}

// One panel goes through these steps in order, and each block starts from the state the previous
// one left. Moving a block changes what the later ones see.
TEST_F (GeneratorStyleFixture, TheRhythmBodyShowsStyleFlavourSectionAndStory)
{
    tree.write ("factory/rhythm/formed.style.json", generatorBodiesFormedStyle);
    loadLibrary();
    panel->setSize (320, 600);
    show (0, 1);

    // Flavours but no form: the flavour row, no section row; not rolled yet.
    storeStyle (true, "groove");
    panel->refresh();
    EXPECT_EQ (panel->getStyleButton().getButtonText(), "Groove");
    EXPECT_TRUE (panel->getFlavourButton().isVisible());
    EXPECT_EQ (panel->getFlavourButton().getButtonText(), "Plain");
    EXPECT_FALSE (panel->getSectionButton().isVisible());
    EXPECT_TRUE (panel->getStoryLabel().getText().startsWith ("Not rolled yet: "));
    // The property must hold the same text as the label, so the two have to be updated together.
    EXPECT_EQ (panel->getStoryLabel().getProperties()["selkorLongForm"].toString(), panel->getStoryLabel().getText());
    EXPECT_TRUE (panel->getStyleButton().getTooltip().startsWith ("Style\n"));
    EXPECT_EQ (panel->getStyleButton().getProperties()["selkorHolds"].toString(), "A steady groove");

    storeStyle (true, "groove", "dark");
    panel->refresh();
    EXPECT_EQ (panel->getFlavourButton().getButtonText(), "Dark");

    // A form: the section row, "Auto", the home state for a section the form lacks.
    storeStyle (true, "formed");
    struct Case { const char* stored; const char* shown; };

    // "gone" is not a state of the form. It resolves to "main_groove", whose dwell of 8 beats the
    // 2 of "intro", even though "intro" is the start state. The button text also shows that
    // underscores become spaces and words are capitalised.
    for (const auto& c : { Case { "auto", "Auto" }, Case { "intro", "Intro" }, Case { "gone", "Main Groove" } })
    {
        SCOPED_TRACE (c.stored);
        engine.setRhythmSection (c.stored);
        panel->refresh();
        EXPECT_TRUE (panel->getSectionButton().isVisible());
        EXPECT_EQ (panel->getSectionButton().getButtonText(), c.shown);
    }

    // Rolled by the grammar before stories were kept, then with a story.
    auto state = engine.parameters.state;
    state.appendChild (juce::ValueTree (ids::rhythm, { { ids::steps, 16 } }), nullptr);
    auto rhythm = engine.editableRhythmTree();
    // A source without a story selects the "Rolled before" text. Adding grammarStory below
    // replaces it with the story itself.
    rhythm.setProperty (ids::source, "grammar", nullptr);
    panel->refresh();
    EXPECT_EQ (panel->getStoryLabel().getText(), "Rolled before the story was kept; roll again to read it.");
    rhythm.setProperty (ids::grammarStory, "Four on the floor, a ghost on the and.", nullptr);
    panel->refresh();
    EXPECT_EQ (panel->getStoryLabel().getText(), "Four on the floor, a ghost on the and.");
    EXPECT_EQ (panel->getStoryLabel().getProperties()["selkorLongForm"].toString(), "Four on the floor, a ghost on the and.");
    selkor::test::saveSnapshot (*panel, "rhythm-body");

    // An unchanged key touches no child.
    panel->getStoryLabel().setText ("touched", juce::dontSendNotification);
    panel->refreshRhythmBody();
    EXPECT_EQ (panel->getStoryLabel().getText(), "touched");
}

TEST_F (GeneratorStyleFixture, NotRolledTextsAndTheStyleTooltip)
{
    tree.write ("factory/rhythm/asked.style.json", generatorBodiesAskedStyle);
    loadLibrary();
    auto& library = *engine.styleLoader;

    EXPECT_EQ (panel->styleTooltipText ("groove"), "A steady groove");
    // The expected text is worked out from the library: the fallback applies only when the style
    // has no description, otherwise the description wins.
    EXPECT_EQ (panel->styleTooltipText ("broken", "fallback"), library.styleDescription ("broken").isEmpty()
                                                                   ? juce::String ("fallback") : library.styleDescription ("broken"));
    // The long tooltip below is built from this origin, so the test stops here if the library did
    // not read it as an object.
    ASSERT_TRUE (library.origin ("asked").isObject());
    EXPECT_EQ (panel->styleTooltipText ("asked"), "Written on request.\n\n" + library.provenanceText ("asked")
                                                      + "\n\nAsked for: a slow shuffle\n\nWhy it reads as it does: the kick stays sparse");

    // The three hints differ in more than the last words: rhythm names a section change where
    // chords and melody name a style change.
    struct Case { const char* what; int chord, rhythm; const char* story; };
    const Case cases[] = {
        { "chord", 1, 0, "Not rolled yet: the dice (or a knob, flavour or style change) generates this progression from the style." },
        { "rhythm", 0, 1, "Not rolled yet: the dice (or a knob, flavour or section change) generates this pattern from the style." },
        { "melodic", 0, 0, "Not rolled yet: the dice (or a knob, flavour or style change) writes the line from the style." },
    };

    storeStyle (true, "groove");
    storeStyle (false, "keys");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        show (c.chord, c.rhythm);
        panel->refresh();
        EXPECT_EQ (panel->getStoryLabel().getText(), c.story);
    }

    // A chord pattern with a source but no story was rolled before stories were kept.
    auto state = engine.parameters.state;
    getOrCreateChordPattern (state, nullptr).setProperty (ids::source, "style", nullptr);
    show (1, 0);
    panel->refresh();
    EXPECT_EQ (panel->getStoryLabel().getText(), "Rolled before the story was kept; roll again to read it.");

    // Disabling the rows dims the fingerprint to 0.4 instead of hiding it, and enabling them again
    // must bring back full opacity.
    panel->setStyleRowsEnabled (false);
    EXPECT_FLOAT_EQ (panel->getFingerprintView().getAlpha(), 0.4f);
    EXPECT_FALSE (panel->getStyleButton().isEnabled());
    panel->setStyleRowsEnabled (true);
    EXPECT_FLOAT_EQ (panel->getFingerprintView().getAlpha(), 1.0f);
}
