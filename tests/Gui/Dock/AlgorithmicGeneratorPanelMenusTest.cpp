/*
 * Opens the panel's style, flavour and section menus with the popups captured instead of shown,
 * then picks rows by their text and checks what the engine stored. The fixture writes its own
 * style files next to the scenario's and loads the library before a test starts. Results arrive
 * through the message loop, so a test picks or dismisses, lets the loop go idle and only then
 * looks at the engine.
 */
#include "Gui/Dock/AlgorithmicGeneratorPanel.h"

#include "Service/Models/TrainedModelFiles.h"
#include "Support/GeneratorStyleLibrary.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

using selkor::test::GeneratorStyleFixture;
using selkor::test::MenuCapture;

namespace
{
    // The form starts in "intro", yet the section menu is expected to mark "main_groove" as home,
    // so start and home are different things here.
    constexpr const char* generatorMenusFormedStyle = R"({ "id": "formed", "extends": "groove", "name": "Formed",
        "entry": { "form": "song" },
        "rules": { "song": { "kind": "form", "start": "intro",
                             "states": { "intro": { "dwell": 2 }, "main_groove": { "dwell": 8 } } } } })";

    // The origin kind "ai" is what gives the menu row its " (AI)" suffix.
    constexpr const char* generatorMenusAiStyle = R"({ "id": "asked", "extends": "groove", "name": "Asked",
        "meta": { "origin": { "kind": "ai", "by": "Model", "at": "2024-03-02T08:00:00.000Z" } } })";

    struct GeneratorMenusFixture : GeneratorStyleFixture
    {
        GeneratorMenusFixture()
        {
            // The files have to be written before loadLibrary, which is what brings them into the
            // library.
            tree.write ("factory/rhythm/formed.style.json", generatorMenusFormedStyle);
            tree.write ("factory/rhythm/asked.style.json", generatorMenusAiStyle);
            loadLibrary();
            panel->setSize (320, 600);
        }

        // Picks a row in the last menu and lets the message loop settle, so the effects can be
        // checked on the next line. If the pick fails, the loop is not run and the result is
        // false.
        bool pick (const juce::String& path)
        {
            return menus.pick (path) && selkor::test::runMessageLoopUntilIdle();
        }

        MenuCapture menus;
    };
}

TEST_F (GeneratorMenusFixture, TheRhythmStyleMenuListsFactoryThenUserStyles)
{
    show (0, 1);
    storeStyle (true, "groove");
    panel->refresh();
    panel->getStyleButton().onClick();
    ASSERT_EQ (menus.count(), 1);

    // Walks the rows in menu order. A user row met before the header fails because headers is
    // still 0, and a header after a user row fails on userSeen.
    int headers = 0;
    bool userSeen = false;

    for (const auto& row : menus.last().rows)
    {
        if (row.isSectionHeader)
        {
            EXPECT_EQ (row.text, "User styles and patches");
            EXPECT_FALSE (userSeen) << "the header stands before the first user style";
            ++headers;
        }
        else if (row.text.endsWith (" (user patch)") || row.text.endsWith (" (user style)"))
        {
            userSeen = true;
            EXPECT_EQ (headers, 1);
        }
    }

    EXPECT_EQ (headers, 1);
    EXPECT_NE (menus.last().row ("Mine (user patch)"), nullptr);
    EXPECT_NE (menus.last().row ("Mine-Rules (user style)"), nullptr);
    EXPECT_NE (menus.last().row ("Asked (AI)"), nullptr);
    // An ASSERT, because the next line dereferences the row.
    ASSERT_NE (menus.last().row ("Groove"), nullptr);
    EXPECT_TRUE (menus.last().row ("Groove")->ticked);

    // A choice picks the style, rebuilds the body and re-reads the knobs.
    const auto rereads = panel->getCycleCounts().knobRereads;
    ASSERT_TRUE (pick ("Formed"));
    EXPECT_EQ (engine.currentRhythmStyleId(), "formed");
    EXPECT_EQ (panel->getStyleButton().getButtonText(), "Formed");
    // Exactly one more: a pick must not re-read the knobs twice, for instance once directly and
    // once more through the refresh.
    EXPECT_EQ (panel->getCycleCounts().knobRereads, rereads + 1);
    EXPECT_EQ (engine.undoManager.lastActionId, "rhythm-style");
}

TEST_F (GeneratorMenusFixture, FlavourMenusOfferPlainFirst)
{
    show (0, 1);
    storeStyle (true, "groove", "dark");
    panel->refresh();
    panel->getFlavourButton().onClick();
    ASSERT_EQ (menus.count(), 1);
    // The expected rows come from the loader, so the test holds for however many flavours "groove"
    // has; "Plain" adds one.
    const auto flavours = engine.styleLoader->flavourIds ("groove");
    const auto paths = menus.last().choicePaths();
    ASSERT_EQ (paths.size(), flavours.size() + 1);
    EXPECT_EQ (paths[0], "Plain");
    EXPECT_TRUE (paths.contains ("Dark"));
    EXPECT_TRUE (paths.contains ("Deep Cut"));
    // Row ids run one ahead of the flavour index: flavour 0 has id 2, since "Plain" stands before
    // it. JUCE keeps id 0 for a menu closed without a choice.
    EXPECT_EQ (menus.last().rowWithId (2)->text, engine.styleLoader->flavourName ("groove", flavours[0]));
    EXPECT_TRUE (menus.last().row ("Dark")->ticked);

    ASSERT_TRUE (pick ("Plain"));
    EXPECT_EQ (engine.styleLoader->defaultFlavour ("groove"), "");
    EXPECT_EQ (panel->getFlavourButton().getButtonText(), "Plain");

    // A style without flavours offers "Plain" alone.
    storeStyle (true, "solo");
    panel->refresh();
    panel->showRhythmFlavourMenu();
    EXPECT_EQ (menus.last().choicePaths(), juce::StringArray ({ "Plain" }));
    // Closes the menu and drains its callback, so nothing is pending when the fixture is torn
    // down.
    EXPECT_TRUE (menus.dismiss());
    selkor::test::runMessageLoopUntilIdle();
}

TEST_F (GeneratorMenusFixture, TheSectionMenuStoresForTheViewItOpenedIn)
{
    show (0, 1);
    storeStyle (true, "formed");
    panel->refresh();
    panel->getSectionButton().onClick();
    ASSERT_EQ (menus.count(), 1);
    EXPECT_EQ (menus.last().choicePaths(), juce::StringArray ({ "Intro", "Main Groove (home)", "Auto" }));
    // "Auto" is listed last but has id 1, so ids do not follow the order on screen.
    EXPECT_EQ (menus.last().rowWithId (1)->text, "Auto");
    EXPECT_TRUE (menus.last().row ("Main Groove (home)")->ticked) << "nothing stored: the home state";

    const auto& rows = menus.last().rows;
    // Two states, a separator and "Auto" make four rows, while choicePaths above lists three
    // because a separator is no choice. The size check also guards the index below.
    ASSERT_GE (rows.size(), (size_t) 4);
    EXPECT_TRUE (rows[rows.size() - 2].isSeparator);

    // The user switches to the melodic view while the menu is open.
    const auto melodicBefore = engine.getMelodicSection();
    // The choice must go to the view that was current when the menu opened. Reading the view at
    // pick time would store "intro" for the melodic part.
    show (0, 0);
    ASSERT_TRUE (pick ("Intro"));
    EXPECT_EQ (engine.getRhythmSection(), "intro");
    EXPECT_EQ (engine.getMelodicSection(), melodicBefore);

    // A dismissed menu, or a menu whose panel is gone, changes nothing.
    show (0, 1);
    panel->refresh();
    panel->showSectionMenu();
    EXPECT_TRUE (menus.dismiss());
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (engine.getRhythmSection(), "intro");

    panel->showSectionMenu();
    // Destroys the panel while its menu is still open. The menu still accepts the pick, so the
    // callback has to cope with a missing panel and leave the section alone.
    panel.reset();
    EXPECT_TRUE (menus.pick ("Auto"));
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (engine.getRhythmSection(), "intro");
}

TEST_F (GeneratorMenusFixture, TrainedChordStylesNeedTheirModelFile)
{
    show (1, 0);
    auto& library = *engine.styleLoader;
    // More than one row is needed, because row 1 is the one picked at the end.
    const auto rows = library.chordGenreCount();
    ASSERT_GT (rows, 1);

    panel->showStyleMenu();
    EXPECT_EQ (menus.last().choicePaths().size(), rows) << "algorithmic: every row";
    menus.dismiss();
    selkor::test::runMessageLoopUntilIdle();

    // Trained needs the current genre's model too.
    const auto current = (int) engine.chordGenre();
    // Row 1 must not be current already, or picking it later would prove nothing.
    ASSERT_NE (current, 1);
    // The menu goes by the file's presence, so placeholder text is enough. trainedGenreIndex
    // translates a library row into the number its model file goes by.
    ASSERT_TRUE (selkor::chordModelFile (library.trainedGenreIndex (1)).replaceWithText ("model"));
    ASSERT_TRUE (selkor::chordModelFile (library.trainedGenreIndex (current)).replaceWithText ("model"));
    setSource ("CHORD:SOURCE", true);
    ASSERT_TRUE (engine.chordSourceIsTrained());
    panel->showStyleMenu();
    const auto shown = menus.last().choicePaths();
    EXPECT_LT (shown.size(), rows);
    EXPECT_TRUE (shown.contains (juce::String (library.chordGenreRow (1)->name)));

    for (const auto& text : shown)
    {
        // The menu gives only text, so the row is found again by name. It stays -1 when nothing
        // matches, and the ASSERT stops before that reaches the library.
        int row = -1;

        for (int i = 0; i < rows && row < 0; ++i)
            if (juce::String (library.chordGenreRow (i)->name) == text)
                row = i;

        ASSERT_GE (row, 0) << text;
        EXPECT_TRUE (selkor::chordModelFile (library.trainedGenreIndex (row)).existsAsFile()) << text;
    }

    // Picking a row sets the genre through the engine.
    ASSERT_TRUE (pick (juce::String (library.chordGenreRow (1)->name)));
    EXPECT_EQ ((int) engine.chordGenre(), 1);
    EXPECT_EQ (engine.undoManager.lastActionId, "chord-genre-preset");
}
